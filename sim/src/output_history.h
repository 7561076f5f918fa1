// The recent values of one channel's DAC: a ring of the last kOutputHistoryLength samples, oldest
// first when read. Playback records every sample of every channel, so recording is a store and a
// masked step.
#pragma once

#include <bit>
#include <cstddef>
#include <vector>

#include "internal_symbol.h"
#include "kqsim/kq_module_types.h"
#include "zeroed_buffer.h"

namespace kqsim {

class KQSIM_INTERNAL OutputHistory {
public:
    OutputHistory() : ring_(kOutputHistoryLength) {}

    void record(SimClock::time_point time, double volts) {
        ring_[next_] = {time, volts};
        next_ = (next_ + 1) & kMask;
        if (count_ < kOutputHistoryLength) ++count_;
    }
    std::size_t size() const { return count_; }
    // The `count` most recent samples (all when fewer are kept), oldest first.
    std::vector<OutputSample> recent(std::size_t count) const;

private:
    static_assert(std::has_single_bit(kOutputHistoryLength));
    static constexpr std::size_t kMask = kOutputHistoryLength - 1;

    ZeroedBuffer<OutputSample> ring_;
    std::size_t next_ = 0;  // where the next sample goes
    std::size_t count_ = 0;
};

}  // namespace kqsim
