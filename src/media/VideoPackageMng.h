#pragma once
// Coded frames into video packages and back. The sender cuts each frame
// into packages of at most 1000 data bytes; the receiver appends the
// packages of one frame number in the order the jitter buffer releases
// them (packages carry no index) until the frame's data size is reached.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "protocol/VideoLayout.h"

namespace kel {

class TVideoSplitPackage {
public:
    // Package `index` of `coded_frame` (header and data), valid until the
    // next call; empty when the frame has no such package. `more` tells
    // whether another package follows.
    std::span<uint8_t> Split(std::span<const uint8_t> coded_frame, int32_t index, bool& more);

private:
    std::array<uint8_t, 2000> package_{};
};

class TVideoCombinPackage {
public:
    // Header and data of the largest frame that is assembled.
    static constexpr size_t kBufferBytes = 100000;

    TVideoCombinPackage() : buffer_(kBufferBytes) {}

    // Adds a package. When it completes a frame, the frame (its first
    // package's header, then the data) is returned, valid until the next
    // call; otherwise the result is empty.
    //
    // A package of another frame number (or another data size) starts a
    // new frame. A frame is not assembled at all when its header is not a
    // picture of one of the modes, or when header and data would exceed the
    // buffer; a package that would run past the frame's data size ends the
    // frame. A completed frame is returned once: a trailing package with no
    // data (after a data size that is a multiple of 1000) does not hand it
    // out again.
    std::span<const uint8_t> Combine(std::span<const uint8_t> package);

    // Forgets the frame being assembled.
    void Reset() { state_ = State::None; }

    struct Counts {
        uint64_t malformed = 0, refused = 0, overrun = 0, completed = 0;
    };
    const Counts& Counted() const { return counts_; }

private:
    enum class State { None, Assembling, Complete, Refused };
    std::vector<uint8_t> buffer_;
    State state_ = State::None;
    uint32_t number_ = 0;
    int32_t data_size_ = 0;
    int32_t assembled_ = 0;
    Counts counts_;
};

} // namespace kel
