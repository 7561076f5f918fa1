// A session that is gone (the chassis server went away, the module can no longer be reached): the
// panel says so once and shows itself unconnected, as after Close.
#pragma once

#include "kq7120.h"

// True for a status that says the instrument session is gone: VI_ERROR_CONN_LOST, VI_ERROR_INV_OBJECT
// (the session is no longer valid) and VI_ERROR_RSRC_NFOUND (the module cannot be found).
bool sessionGone(ViStatus status);

// When a module is connected and `status` says its session is gone: closes what is left of the
// session, shows the panel unconnected with its error indicator lit, and says so in one pop-up; the
// failure pop-ups the same operator action still brings are only logged. Returns true then, else false
// with nothing changed.
bool HandleLostConnection(ViStatus status);
