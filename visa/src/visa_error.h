// A failure that carries the VISA status it stands for, thrown where an operation cannot go on
// (a network peer's error, an operation the far side does not support) and turned into that status
// at the C boundary.
#pragma once

#include <stdexcept>

#include "visa.h"

namespace kqvisa {

class VisaError : public std::runtime_error {
public:
    VisaError(ViStatus status, const char* what) : std::runtime_error(what), status_(status) {}
    ViStatus status() const { return status_; }

private:
    ViStatus status_;
};

}  // namespace kqvisa
