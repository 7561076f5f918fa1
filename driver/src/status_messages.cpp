// Status texts and the argument checks every driver function starts with.
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "c_boundary.h"
#include "kq7120.h"
#include "status_check.h"
#include "text_output.h"
#include "visa_binding.h"

namespace kq7120 {
namespace {

// Driver codes take 0xBFFC0800..0xBFFC0FFE, but only the first 0x17 have texts of their own.
constexpr std::uint32_t kDriverCodeBase = 0xBFFC0800u;
constexpr std::uint32_t kDriverCodeLast = 0xBFFC0FFEu;
// Codes 0xBFFC0001..0xBFFC0008 map one-to-one onto kParameterMessages.
constexpr std::uint32_t kParameterCodeFirst = 0xBFFC0001u;
constexpr std::uint32_t kParameterCodeLast = 0xBFFC0008u;

// Texts of the driver's own codes, indexed by code - 0xBFFC0800.
constexpr std::array<std::string_view, 0x17> kDriverMessages = {
    "Invalid Manufacturer ID",
    "Invalid Model Code",
    "Unknown Error Code",
    "Value of code parameter does not match the currently programmed security code",
    "Queue (length) Overflow",
    "Invalid ID Response",
    "Error writing to the SCPI Log File",
    "Error opening the SCPI Log File",
    "Error closing the SCPI Log File",
    "Device Not Ready. You can try Error Query Panel",
    "Read Buffer Full",
    "Error in *IDN? query response",
    "Instrument Error. Use Error Query Panel",
    "Error calibrating offset/gain",
    "Error storing calibration data",
    "Error setting output voltage",
    "Error setting trigger parameters",
    "Running low on system resources",
    "Error Setting Scan Mode",
    "Error Setting Scan Limit",
    "Error Setting Scan List",
    "Trigger source should be TTLT0-7 or EXT for SCAN mode ON or LOOP",
    "Invalid Scan Mode transition from ON to LOOP or LOOP to ON",
};
// The table's length is tied to the last driver code, so adding a code without its text stops the
// build.
static_assert(kDriverMessages.size() ==
              static_cast<std::uint32_t>(kq7120_INVALID_SCAN_MODE_TRANSITION) - kDriverCodeBase + 1);

// Without a VISA there is no one to ask for this text, and the reader needs to know what to do.
constexpr std::string_view kLibraryNotFoundMessage =
    "VI_ERROR_LIBRARY_NFOUND: the VISA library could not be loaded. Set KQ7120_VISA_LIBRARY to the path "
    "of a VISA library, or put the simulator's PREFIX/lib/kq7120-sim on LD_LIBRARY_PATH.";
// Strictly shorter than the caller's buffer, so the whole text and its terminating null fit.
static_assert(kLibraryNotFoundMessage.size() < kCallerTextCapacity);

// The driver's register functions on a module reached through another maker's network gateway, which
// carries messages but not register access.
constexpr std::string_view kNoRegisterAccessMessage =
    "VI_ERROR_NSUP_OPER: this connection to the module carries messages but no register access (a VXI-11 "
    "gateway without our register commands). The message-based functions work; register-based ones do not.";
static_assert(kNoRegisterAccessMessage.size() < kCallerTextCapacity);

constexpr std::array<std::string_view, 8> kParameterMessages = {
    "Error in Parameter 1", "Error in Parameter 2", "Error in Parameter 3", "Error in Parameter 4",
    "Error in Parameter 5", "Error in Parameter 6", "Error in Parameter 7", "Error in Parameter 8",
};

}  // namespace
}  // namespace kq7120

using namespace kq7120;

// Tries the driver range, then the parameter range, then the two special texts, and only then asks
// VISA; once errorMessage is non-null the function returns VI_SUCCESS whatever the code.
ViStatus kq7120_error_message(ViSession instHndl, ViStatus errorCode, ViChar errorMessage[]) {
    return guardedCall([&]() -> ViStatus {
        if (!errorMessage) return VI_ERROR_PARAMETER3;
        // As unsigned, the negative status codes compare in the same order as their hex values.
        const auto code = static_cast<std::uint32_t>(errorCode);
        if (code >= kDriverCodeBase && code <= kDriverCodeLast) {
            const std::uint32_t index = code - kDriverCodeBase;
            // 0xBFFC0801 gives index 1, "Invalid Model Code"; 0xBFFC0900 gives index 0x100, past
            // the table, so the generic text is used.
            copyText(index < kDriverMessages.size() ? kDriverMessages[index] : "Unknown Error Code",
                     errorMessage, kCallerTextCapacity);
        } else if (code >= kParameterCodeFirst && code <= kParameterCodeLast) {
            // 0xBFFC0003 gives index 2, "Error in Parameter 3".
            copyText(kParameterMessages[code - kParameterCodeFirst], errorMessage, kCallerTextCapacity);
        } else if (errorCode == VI_ERROR_LIBRARY_NFOUND) {
            copyText(kLibraryNotFoundMessage, errorMessage, kCallerTextCapacity);
        } else if (errorCode == VI_ERROR_NSUP_OPER) {
            copyText(kNoRegisterAccessMessage, errorMessage, kCallerTextCapacity);
        } else if (!isPlainSuccess(visa::statusDesc(instHndl, errorCode, errorMessage))) {
            copyText("Unknown Error", errorMessage, kCallerTextCapacity);
        }
        return VI_SUCCESS;
    });
}

ViStatus kq7120_errorMessage(ViSession instHndl, ViStatus errorCode, ViChar errorMessage[]) {
    return kq7120_error_message(instHndl, errorCode, errorMessage);
}

// Both bounds are inclusive; the caller's own errCode comes back for a value outside them.
ViStatus kq7120_invalidIntegerRange(ViInt16 inputVal, ViInt16 min, ViInt16 max, ViStatus errCode) {
    return inputVal < min || inputVal > max ? errCode : VI_SUCCESS;
}

ViStatus kq7120_invalidLongIntRange(ViInt32 inputVal, ViInt32 min, ViInt32 max, ViStatus errCode) {
    return inputVal < min || inputVal > max ? errCode : VI_SUCCESS;
}

// The infinities are refused even with the widest bounds, which is what checkFinite relies on.
ViStatus kq7120_invalidRealRange(ViReal64 inputVal, ViReal64 min, ViReal64 max, ViStatus errCode) {
    // NaN compares false with everything, so it would slip past the two bounds.
    return !std::isfinite(inputVal) || min > inputVal || inputVal > max ? errCode : VI_SUCCESS;
}

// Only a zero handle is refused; whether the session is still open is not checked.
ViStatus kq7120_invalidSession(ViSession instHndl) {
    return instHndl == 0 ? VI_ERROR_INV_OBJECT : VI_SUCCESS;
}
