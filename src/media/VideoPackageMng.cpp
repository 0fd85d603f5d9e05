/*
 * Splits coded frames into packages with WriteVideoPackage and puts them back together in
 * TVideoCombinPackage. The combiner is a small state machine keyed by frame number and data size,
 * and its one buffer holds at most one frame at a time.
 */
#include "media/VideoPackageMng.h"

#include <cstring>

namespace kel {

std::span<uint8_t> TVideoSplitPackage::Split(std::span<const uint8_t> coded_frame, int32_t index, bool& more)
{
    const size_t len = WriteVideoPackage(package_, coded_frame, index, more);
    return std::span<uint8_t>(package_.data(), len);
}

std::span<const uint8_t> TVideoCombinPackage::Combine(std::span<const uint8_t> package)
{
    auto p = ReadVideoPackage(package);
    if (!p) {
        ++counts_.malformed;
        return {};
    }
    const TVideoFrameHeader& h = p->header;
    const int32_t piece = h.piece;
    // A package continues the current frame only when both its number and its data size match. In
    // the Complete or Refused state, further packages of that frame are dropped, so a frame is
    // handed out only once.
    if (state_ != State::None && h.number == number_ && h.data_size == data_size_) {
        if (state_ != State::Assembling) return {};
        // The check compares against the room that is left, so it cannot overflow. With a data
        // size of 2500 and 2000 bytes assembled, any piece over 500 ends the frame.
        if (piece > data_size_ - assembled_) {
            ++counts_.overrun;
            state_ = State::Refused;
            return {};
        }
        std::memcpy(buffer_.data() + kVideoHeaderBytes + assembled_, p->piece.data(), static_cast<size_t>(piece));
        assembled_ += piece;
    } else {
        number_ = h.number;
        data_size_ = h.data_size;
        assembled_ = 0;
        const int32_t room = static_cast<int32_t>(kBufferBytes - kVideoHeaderBytes);
        if (!IsVideoPicture(h) || data_size_ <= 0 || data_size_ > room || piece > data_size_) {
            ++counts_.refused;
            state_ = State::Refused;
            return {};
        }
        state_ = State::Assembling;
        // The package starts with the header and its piece follows directly, so one copy stores
        // both the frame's header and its first data.
        std::memcpy(buffer_.data(), package.data(), kVideoHeaderBytes + static_cast<size_t>(piece));
        assembled_ = piece;
    }
    if (assembled_ != data_size_) return {};
    state_ = State::Complete;
    ++counts_.completed;
    return std::span<const uint8_t>(buffer_.data(), kVideoHeaderBytes + static_cast<size_t>(assembled_));
}

} // namespace kel
