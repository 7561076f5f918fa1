// A module named by its descriptor instead of found by the chassis scan: one on the network
// (TCPIP::HOST::vxi0,24::INSTR), from the command line or typed into the connection dialog.
#pragma once

#include <string>

#include "kq7120.h"

// Whether the chassis scan cannot list `descriptor`, so it is opened as it is named.
bool isNetworkDescriptor(const std::string& descriptor);

// Opens the module (kq7120_init with the given identity check and reset) and, on success, shows it
// connected the way a module of the scan is: title, slot, channels, model. Returns the init status.
[[nodiscard]] ViStatus openTypedModule(const std::string& descriptor, ViUInt16 idQuery, ViUInt16 reset);

// The host of the open module when it is one on the network, else "".
std::string connectedHost();
