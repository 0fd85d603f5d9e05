/*
 * An H.264 encoder handle is created and deleted under lock_ by StartLocked and StopLocked. Encode
 * checks the raw frame, enforces the compress rate, restarts the encoder when the frame size
 * differs, and writes a header with a running frame number and key flag in front of the coded
 * data. The result points into out_, which is reused, so it holds only until the next Encode;
 * nothing comes out until StartEncoder has run.
 */
#include "media/VideoCompress.h"

#include "In.h"
#include "platform/Tick.h"
#include "protocol/VideoLayout.h"

namespace kel {

TVideoCompress::TVideoCompress() : out_(kVideoHeaderBytes + kVideoMaxDataBytes) {}

TVideoCompress::~TVideoCompress() { StopEncoder(); }

void TVideoCompress::StartEncoder()
{
    std::lock_guard g(lock_);
    StartLocked();
}

void TVideoCompress::StopEncoder()
{
    std::lock_guard g(lock_);
    StopLocked();
}

void TVideoCompress::StartLocked()
{
    StopLocked();
    // Frame numbers restart at 0 with every encoder.
    counter_ = 0;
    handle_ = CreateH264Encoder(kUsage, param_rate_, width_, height_, param_period_, kQualityStep);
    ++created_;
    running_ = true;
}

void TVideoCompress::StopLocked()
{
    running_ = false;
    if (handle_) DeleteH264Encoder(handle_);
    handle_ = 0;
}

bool TVideoCompress::Running() const
{
    std::lock_guard g(lock_);
    return running_;
}

void TVideoCompress::SetMode(int32_t mode)
{
    auto size = VideoModeSize(mode);
    // An unknown mode is ignored; a valid one takes effect at the next encoder start.
    if (!size) return;
    std::lock_guard g(lock_);
    mode_ = mode;
    width_ = size->width;
    height_ = size->height;
}

int32_t TVideoCompress::Mode() const
{
    std::lock_guard g(lock_);
    return mode_;
}

int32_t TVideoCompress::Width() const
{
    std::lock_guard g(lock_);
    return width_;
}

int32_t TVideoCompress::Height() const
{
    std::lock_guard g(lock_);
    return height_;
}

void TVideoCompress::SetCompressFrameRate(int32_t rate)
{
    std::lock_guard g(lock_);
    rate_ = rate;
}

void TVideoCompress::SetEncoderParams(int32_t frame_rate, int32_t key_period)
{
    std::lock_guard g(lock_);
    param_rate_ = frame_rate;
    param_period_ = key_period;
}

int TVideoCompress::Created() const
{
    std::lock_guard g(lock_);
    return created_;
}

int TVideoCompress::Encode(std::span<const uint8_t> raw_frame, std::span<const uint8_t>& coded_frame)
{
    coded_frame = {};
    auto raw = ReadVideoHeader(raw_frame);
    // Example: 320×240 needs data_size 230400 and a buffer of exactly the header plus 230400
    // bytes.
    if (!raw || !IsVideoPicture(*raw) || raw->data_size != raw->width * raw->height * 3 ||
        raw_frame.size() - kVideoHeaderBytes != static_cast<size_t>(raw->data_size))
        return -1;
    std::lock_guard g(lock_);
    const Tick now = GetTickCount();
    if (!running_ || rate_ <= 0) return -1;
    // Integer interval: rate 8 gives 125 ms, so a frame 100 ms after the last encoded one returns
    // -1.
    if (has_last_ && TickElapsed(now, last_tick_) < static_cast<uint32_t>(1000 / rate_)) return -1;
    if (raw->width != width_ || raw->height != height_) {
        mode_ = raw->mode;
        width_ = raw->width;
        height_ = raw->height;
        // The frame's own mode and size are adopted and the encoder is recreated to match them.
        StartLocked();
    }
    if (!running_ || !handle_) return -1;
    // In: the room after the header; out: the coded size.
    int32_t size = kVideoMaxDataBytes;
    uint8_t key = 0;
    const int32_t r = EncodeH264Data(handle_, raw_frame.data() + kVideoHeaderBytes, raw->data_size,
                                     out_.data() + kVideoHeaderBytes, &size, &key);
    if (r != IN_OK || size <= 0) return -1;
    TVideoFrameHeader h;
    h.number = counter_++;
    h.mode = mode_;
    h.width = width_;
    h.height = height_;
    h.flags = static_cast<uint8_t>(kVideoFlagH264 | (key ? kVideoFlagKey : 0));
    h.data_size = size;
    WriteVideoHeader(out_, h);
    has_last_ = true;
    // Updated only on success, so a failed encode does not delay the next frame.
    last_tick_ = now;
    coded_frame = std::span<const uint8_t>(out_.data(), kVideoHeaderBytes + static_cast<size_t>(size));
    return 0;
}

} // namespace kel
