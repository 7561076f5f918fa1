/*
 * Copies the newest samples out of the ring, oldest first, by stepping back from the next write
 * slot.
 */
#include "output_history.h"

#include <algorithm>

namespace kqsim {

std::vector<OutputSample> OutputHistory::recent(std::size_t count) const {
    const std::size_t taken = std::min(count, count_);
    std::vector<OutputSample> samples;
    samples.reserve(taken);
    for (std::size_t i = taken; i > 0; --i) samples.push_back(ring_[(next_ - i) & kMask]);
    return samples;
}

}  // namespace kqsim
