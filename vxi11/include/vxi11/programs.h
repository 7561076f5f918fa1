// The three VXI-11 programs and their procedure numbers. The client serves the interrupt program to
// the device; the other two are the device's.
#pragma once

#include <cstdint>

namespace vxi11 {

inline constexpr std::uint32_t kDeviceCoreProgram = 0x0607AF;
inline constexpr std::uint32_t kDeviceAsyncProgram = 0x0607B0;
inline constexpr std::uint32_t kDeviceIntrProgram = 0x0607B1;
inline constexpr std::uint32_t kDeviceVersion = 1;  // of all three programs

enum class CoreProcedure : std::uint32_t {
    null = 0,
    create_link = 10,
    device_write = 11,
    device_read = 12,
    device_readstb = 13,
    device_trigger = 14,
    device_clear = 15,
    device_remote = 16,
    device_local = 17,
    device_lock = 18,
    device_unlock = 19,
    device_enable_srq = 20,
    device_docmd = 22,
    destroy_link = 23,
    create_intr_chan = 25,
    destroy_intr_chan = 26,
};

enum class AsyncProcedure : std::uint32_t {
    null = 0,
    device_abort = 1,
};

enum class IntrProcedure : std::uint32_t {
    null = 0,
    device_intr_srq = 30,
};

}  // namespace vxi11
