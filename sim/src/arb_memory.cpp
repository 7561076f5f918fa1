/*
 * Keeps waveform segments in a map keyed by segment number and charges their declared sizes
 * against one shared pool, counted in used_. Every creation or size change, whether from define,
 * resize, write or copy, passes through reserve, which does the pool check and the count together.
 * Readers treat the points between the end of a channel's stored array and the segment size as
 * kZeroVoltsCode. Each mutator returns err::noError or an SCPI error number.
 */
#include "arb_memory.h"

#include <algorithm>

#include "scpi/error_queue.h"

namespace kqsim {

namespace err = scpi::err;

std::size_t ArbMemory::size(int segment) const {
    const auto found = segments_.find(segment);
    return found == segments_.end() ? 0 : found->second.size;
}

int ArbMemory::reserve(int segment, std::size_t points) {
    // A segment of zero points is refused rather than created.
    if (points == 0) return err::dataOutOfRange;
    const std::size_t current = size(segment);
    // Only growth is checked against the pool, so shrinking always succeeds: with current 100 and
    // points 150, the extra 50 must fit in available().
    if (points > current && points - current > available()) return err::outOfMemory;
    // operator[] creates a new segment here, which happens only after the pool check has passed.
    Segment& target = segments_[segment];
    // Subtracting current first keeps the count right in both directions: used 300, current 100,
    // points 40 gives 240.
    used_ = used_ - current + points;
    target.size = points;
    // Only arrays longer than the new size are cut; shorter ones stay short and read as 0 V past
    // their end.
    for (auto& data : target.channels) {
        if (data.size() > points) data.resize(points);
    }
    return err::noError;
}

int ArbMemory::define(int segment, std::size_t points) { return reserve(segment, points); }

int ArbMemory::resize(int segment, std::size_t points) {
    if (!defined(segment)) return err::illegalParameterValue;
    return reserve(segment, points);
}

void ArbMemory::removeAll() {
    segments_.clear();
    used_ = 0;
}

int ArbMemory::write(int segment, int channel, std::size_t start, std::span<const std::uint16_t> codes,
                     std::uint16_t flip) {
    // Empty input changes nothing and does not create the segment.
    if (codes.empty()) return err::noError;
    const std::size_t end = start + codes.size();
    if (end > size(segment)) {
        // A refusal returns before any code is stored, so the channel stays as it was.
        if (const int refused = reserve(segment, end)) return refused;
    }
    auto& data = segments_[segment].channels[static_cast<std::size_t>(channel - 1)];
    // Padding keeps unwritten points before start at 0 V: four codes at start 10 into an empty
    // channel give 14 entries, the first 10 at kZeroVoltsCode.
    if (data.size() < end) data.resize(end, kZeroVoltsCode);
    std::transform(codes.begin(), codes.end(), data.begin() + static_cast<std::ptrdiff_t>(start),
                   [flip](std::uint16_t code) { return static_cast<std::uint16_t>(code ^ flip); });
    return err::noError;
}

int ArbMemory::setPoint(int segment, int channel, std::size_t offset, std::uint16_t code) {
    if (!defined(segment)) return err::illegalParameterValue;
    if (offset >= size(segment)) return err::dataOutOfRange;
    // The offset was already checked against the size, so this write never grows the segment.
    const std::uint16_t one[] = {code};
    return write(segment, channel, offset, one);
}

std::span<const std::uint16_t> ArbMemory::storedPoints(int segment, int channel) const {
    const auto found = segments_.find(segment);
    if (found == segments_.end()) return {};
    return found->second.channels[static_cast<std::size_t>(channel - 1)];
}

std::uint16_t ArbMemory::point(int segment, int channel, std::size_t offset) const {
    const auto found = segments_.find(segment);
    if (found == segments_.end()) return kZeroVoltsCode;
    const auto& data = found->second.channels[static_cast<std::size_t>(channel - 1)];
    // An offset past the stored array, though inside the segment, reads as 0 V.
    return offset < data.size() ? data[offset] : kZeroVoltsCode;
}

std::vector<std::uint16_t> ArbMemory::channelData(int segment, int channel) const {
    const auto found = segments_.find(segment);
    if (found == segments_.end()) return {};
    std::vector<std::uint16_t> data = found->second.channels[static_cast<std::size_t>(channel - 1)];
    // Pads with kZeroVoltsCode or truncates, so the result always has exactly the segment's size.
    data.resize(found->second.size, kZeroVoltsCode);
    return data;
}

int ArbMemory::copy(int destinationSegment, int destinationChannel, int sourceSegment, int sourceChannel) {
    if (!defined(sourceSegment)) return err::illegalParameterValue;
    // The source is copied out first, so copying a channel onto itself reads the old values.
    const std::vector<std::uint16_t> source = channelData(sourceSegment, sourceChannel);
    if (!defined(destinationSegment)) {
        if (const int refused = reserve(destinationSegment, source.size())) return refused;
    }
    // A 500-point source into a 300-point destination copies 300 points; into an 800-point one it
    // writes 500 and leaves points 500-799 as they were.
    const std::size_t count = std::min(source.size(), size(destinationSegment));
    return write(destinationSegment, destinationChannel, 0, std::span(source).first(count));
}

}  // namespace kqsim
