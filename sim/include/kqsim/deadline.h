// How long a caller waits for a module, a lock or the chassis server: a point on the steady clock,
// or nothing for no limit. Waits for other programs run on the wall clock, never the simulated one.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace kqsim {

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// The deadline `timeout` from now; nothing for no timeout.
inline Deadline deadlineAfter(std::optional<std::chrono::milliseconds> timeout) {
    if (!timeout) return std::nullopt;
    return std::chrono::steady_clock::now() + *timeout;
}

// What is left until `deadline` in whole milliseconds (0 once it has passed), or nothing for none.
inline std::optional<std::uint32_t> millisecondsLeft(const Deadline& deadline) {
    if (!deadline) return std::nullopt;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return 0;
    constexpr std::int64_t kLargest = 0xFFFFFFFE;  // 0xFFFFFFFF stands for no limit on the wire
    return static_cast<std::uint32_t>(left.count() < kLargest ? left.count() : kLargest);
}

// poll(2)'s timeout until `deadline`: -1 for none, 0 once it has passed.
inline int pollTimeout(const Deadline& deadline) {
    const auto left = millisecondsLeft(deadline);
    if (!left) return -1;
    return static_cast<int>(*left < (1u << 30) ? *left : (1u << 30));
}

}  // namespace kqsim
