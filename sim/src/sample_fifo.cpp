#include "sample_fifo.h"

namespace kqsim {

std::size_t SampleFifo::push(std::span<const std::uint16_t> words, std::uint16_t flip) {
    const std::size_t taken = std::min(words.size(), depth_ - fill_);
    // The free space is at most two contiguous runs: up to the end of the ring, then from its start.
    const std::size_t tail = (head_ + fill_) & mask_;
    const std::size_t firstRun = std::min(taken, ring_.size() - tail);
    const auto flipped = [flip](std::uint16_t word) { return static_cast<std::uint16_t>(word ^ flip); };
    std::transform(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(firstRun),
                   ring_.begin() + static_cast<std::ptrdiff_t>(tail), flipped);
    std::transform(words.begin() + static_cast<std::ptrdiff_t>(firstRun),
                   words.begin() + static_cast<std::ptrdiff_t>(taken), ring_.begin(), flipped);
    fill_ += taken;
    return taken;
}

std::uint16_t SampleFifo::statusWord() const {
    std::uint16_t word = 0;
    if (full()) word |= kFifoFullBit;
    if (empty()) word |= kFifoEmptyBit;
    if (underrun_) word |= kFifoUnderrunBit;
    return word;
}

}  // namespace kqsim
