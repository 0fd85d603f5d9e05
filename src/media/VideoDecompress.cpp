/*
 * Decodes coded frames into bottom-up blue-green-red pictures through the Out library's H.264
 * decoder, with one lock shared by Start, Stop, Decode and the getters. Start only arms the object
 * and drops any decoder. Decode creates the decoder lazily, at the size in the first frame's
 * header, and creates it again when a later header names another size. It then puts the input's
 * header in front of the picture and patches the header's data size.
 */
#include "media/VideoDecompress.h"

#include <cstring>

#include "Out.h"
#include "protocol/VideoLayout.h"

namespace kel {

// The buffer holds one header plus the most data the decoder is allowed to write, which matches
// the size limit passed to DecodeH264Data.
TVideoDecompress::TVideoDecompress() : out_(kVideoHeaderBytes + kVideoMaxDataBytes) {}

TVideoDecompress::~TVideoDecompress() { Stop(); }

void TVideoDecompress::Recreate()
{
    Delete();
    handle_ = CreateH264Decoder(width_, height_);
    ++created_;
}

void TVideoDecompress::Delete()
{
    if (handle_) DeleteH264Decoder(handle_);
    handle_ = 0;
}

void TVideoDecompress::Start()
{
    std::lock_guard g(lock_);
    // The decoder is made for the size of the first frame that comes,
    // rather than for a size that may never be sent.
    Delete();
    running_ = true;
}

void TVideoDecompress::Stop()
{
    std::lock_guard g(lock_);
    Delete();
    running_ = false;
}

bool TVideoDecompress::Running() const
{
    std::lock_guard g(lock_);
    return running_;
}

int TVideoDecompress::Created() const
{
    std::lock_guard g(lock_);
    return created_;
}

std::span<const uint8_t> TVideoDecompress::Decode(std::span<const uint8_t> coded_frame)
{
    auto h = ReadVideoHeader(coded_frame);
    if (!h || !IsVideoPicture(*h) || h->data_size <= 0 ||
        coded_frame.size() - kVideoHeaderBytes != static_cast<size_t>(h->data_size))
        return {};
    std::lock_guard g(lock_);
    if (!running_) return {};
    // When CreateH264Decoder returns 0, handle_ stays 0 and the next check refuses the frame.
    // Every later frame then tries to create a decoder again.
    if (!handle_ || h->width != width_ || h->height != height_) {
        mode_ = h->mode;
        width_ = h->width;
        height_ = h->height;
        Recreate();
    }
    if (!handle_) return {};
    int32_t size = kVideoMaxDataBytes;
    const int32_t r = DecodeH264Data(handle_, coded_frame.data() + kVideoHeaderBytes, h->data_size,
                                     out_.data() + kVideoHeaderBytes, &size, OUT_LAYOUT_BGR24_BOTTOM_UP);
    // A success code alone is not enough: the picture must be width*height*3 bytes. For example,
    // 320x240 must give 230400 bytes, or nothing is returned.
    if (r != OUT_OK || size != width_ * height_ * 3) return {};
    std::memcpy(out_.data(), coded_frame.data(), kVideoHeaderBytes);
    PatchVideoDataSize(out_, size);
    return std::span<const uint8_t>(out_.data(), kVideoHeaderBytes + static_cast<size_t>(size));
}

} // namespace kel
