// The FIFO that streams samples to the outputs in FIFO mode: a fixed-depth queue of DAC codes with
// the status word the controller reads from the module's registers. Playback takes a word per
// channel at every sample clock, so the ring's room is a power of two and a position wraps with a
// mask.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "kqsim/kq_module_types.h"
#include "zeroed_buffer.h"

namespace kqsim {

// Bits of the FIFO status word.
inline constexpr std::uint16_t kFifoFullBit = 0x8000;
inline constexpr std::uint16_t kFifoEmptyBit = 0x4000;
inline constexpr std::uint16_t kFifoUnderrunBit = 0x2000;

class SampleFifo {
public:
    explicit SampleFifo(std::size_t depth = kFifoDepthWords)
        : depth_(std::max<std::size_t>(depth, 1)), ring_(std::bit_ceil(depth_)), mask_(ring_.size() - 1) {}

    std::size_t depth() const { return depth_; }
    std::size_t fill() const { return fill_; }
    bool full() const { return fill_ == depth_; }
    bool empty() const { return fill_ == 0; }

    // Takes words until the FIFO is full, each XORed with `flip` on the way in (the data format's
    // bit 15, or 0); returns how many it took.
    std::size_t push(std::span<const std::uint16_t> words, std::uint16_t flip = 0);
    // The oldest frame.size() codes, taken out; false (and nothing taken) when fewer are queued.
    bool popFrame(std::span<std::uint16_t> frame) {
        if (frame.size() > fill_) return false;
        for (std::uint16_t& code : frame) {
            code = ring_[head_];
            head_ = (head_ + 1) & mask_;
        }
        fill_ -= frame.size();
        return true;
    }
    // Discards the oldest `count` codes (all when fewer are queued).
    void drop(std::size_t count) {
        const std::size_t dropped = std::min(count, fill_);
        head_ = (head_ + dropped) & mask_;
        fill_ -= dropped;
    }
    // Empties the FIFO and forgets an underrun.
    void clear() {
        head_ = 0;
        fill_ = 0;
        underrun_ = false;
    }

    // Playback records that the FIFO ran dry while generating.
    void markUnderrun() { underrun_ = true; }
    bool underrun() const { return underrun_; }
    std::uint16_t statusWord() const;

private:
    std::size_t depth_;
    ZeroedBuffer<std::uint16_t> ring_;
    std::size_t mask_;
    std::size_t head_ = 0;  // oldest code
    std::size_t fill_ = 0;
    bool underrun_ = false;
};

}  // namespace kqsim
