/*
 * Frames come from the camera on its thread into OnCameraFrame, which checks the size, throttles,
 * writes the header and converts the picture into frame_, a buffer kept for the whole capture,
 * then calls the handler under handler_lock_. OpenCapture fixes the mode and size for the session;
 * the atomic settings can be changed from any thread.
 */
#include "media/VideoCapture.h"

#include <algorithm>
#include <libyuv/planar_functions.h>

#include "protocol/VideoLayout.h"

namespace kel {

TVideoCapture::TVideoCapture(ICamera& camera)
    : camera_(camera), frame_(kVideoHeaderBytes + static_cast<size_t>(VideoModeSize(vm640)->Bytes()))
{
}

TVideoCapture::~TVideoCapture() { CloseCapture(); }

// Example: 0 becomes 1, 60 becomes 30.
int32_t TVideoCapture::CameraRate(int32_t capture_rate) { return std::clamp(capture_rate, 1, 30); }

void TVideoCapture::SetHandler(THandler handler)
{
    std::lock_guard g(handler_lock_);
    handler_ = std::move(handler);
}

bool TVideoCapture::OpenCapture()
{
    CloseCapture();
    const int32_t index = dev_index_;
    const auto size = VideoModeSize(mode_);
    if (!size || index < 0 || static_cast<size_t>(index) >= camera_.Devices().size()) return false;
    open_mode_ = mode_;
    width_ = size->width;
    height_ = size->height;
    // The first picture after opening always passes the throttle.
    has_due_ = false;
    if (!camera_.Open(index, width_, height_, CameraRate(rate_),
                      [this](const TVideoFrame& f) { OnCameraFrame(f); }))
        return false;
    capturing_ = true;
    return true;
}

void TVideoCapture::CloseCapture()
{
    // Cleared before Close so frames arriving meanwhile return at once.
    capturing_ = false;
    camera_.Close();
}

bool TVideoCapture::Throttle(Tick now)
{
    const int32_t rate = rate_;
    if (rate <= 0) return false;
    const double interval = 1000.0 / rate;
    // Example: rate 8 gives 125 ms, so a picture up to 31 ms early passes; with due_ 1000, one at
    // 970 passes and sets due_ to 1125, while one at 1260 is more than an interval late and sets
    // due_ to 1385.
    if (has_due_ && TickDiff(now, due_) < -static_cast<int32_t>(interval / 4)) return false;
    // The next picture is due one interval after this one was due; after a
    // pause it counts from now.
    const bool behind = !has_due_ || TickDiff(now, due_) > static_cast<int32_t>(interval);
    due_ = (behind ? now : due_) + static_cast<Tick>(interval + 0.5);
    has_due_ = true;
    return true;
}

void TVideoCapture::OnCameraFrame(const TVideoFrame& f)
{
    if (!capturing_) return;
    const Tick now = GetTickCount();
    // Three bytes per pixel.
    const int32_t bytes = width_ * height_ * 3;
    if (f.width != width_ || f.height != height_ || !f.data || f.size != static_cast<size_t>(bytes)) {
        std::lock_guard g(counts_lock_);
        ++counts_.wrong_size;
        return;
    }
    if (!Throttle(now)) {
        std::lock_guard g(counts_lock_);
        ++counts_.throttled;
        return;
    }
    TVideoFrameHeader h;
    h.mode = open_mode_;
    h.width = width_;
    h.height = height_;
    h.stamp = now;
    h.data_size = bytes;
    WriteVideoHeader(frame_, h);
    // Top-down red, green, blue from the camera into bottom-up blue, green,
    // red: libyuv's RAW to RGB24 swaps the two, the negative height flips.
    libyuv::RAWToRGB24(f.data, width_ * 3, frame_.data() + kVideoHeaderBytes, width_ * 3, width_, -height_);
    {
        std::lock_guard c(counts_lock_);
        ++counts_.delivered;
    }
    // Held during the call, so SetHandler waits for a running handler to finish.
    std::lock_guard g(handler_lock_);
    if (handler_) handler_(std::span<const uint8_t>(frame_.data(), kVideoHeaderBytes + static_cast<size_t>(bytes)));
}

TVideoCapture::Counts TVideoCapture::Counted() const
{
    std::lock_guard g(counts_lock_);
    return counts_;
}

} // namespace kel
