// The two sessions a chassis server benchmark compares: one on a chassis of this process, then one
// on the server's.
#pragma once

#include <cstdlib>
#include <string>

#include "kq7120.h"
#include "kqsim/chassis_link.h"
#include "kqsim/mainframe_in_use.h"

// Opens `resource` on each chassis; false when either cannot be opened.
inline bool openInProcessAndServed(const char* resource, const std::string& serverSocket,
                                   ViSession& inProcess, ViSession& served) {
    unsetenv(kqsim::kServerSocketVariable);
    setenv("XDG_RUNTIME_DIR", "/nonexistent", 1);  // no server at the default socket either
    kqsim::installMainframe(nullptr);
    if (kq7120_init(resource, kq7120_INIT_ID_QUERY, kq7120_INIT_RESET, &inProcess) != VI_SUCCESS)
        return false;
    setenv(kqsim::kServerSocketVariable, serverSocket.c_str(), 1);
    kqsim::installMainframe(nullptr);
    return kq7120_init(resource, kq7120_INIT_ID_QUERY, kq7120_INIT_RESET, &served) == VI_SUCCESS;
}
