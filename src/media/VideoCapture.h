#pragma once
// TVideoCapture: the camera end of the own video. It opens the chosen
// camera at the size of the video mode, lets through at most
// CaptureFrameRate pictures a second, and hands each one on as a raw frame
// (the 37-byte header, then the picture in the stream's layout: blue,
// green, red, rows bottom-up) to the frame handler, on the camera's thread.
//
// The throttle keeps a due time one interval after the last delivery's due
// time and lets a picture through once it is no more than a quarter of an
// interval early. A camera running at exactly the capture rate therefore
// does not lose every other picture to a millisecond of jitter, and the
// long-run rate never exceeds the capture rate. A rate of 0 or less lets
// nothing through.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "platform/Camera.h"
#include "platform/Tick.h"

namespace kel {

class TVideoCapture {
public:
    // The raw frame, valid only during the call.
    using THandler = std::function<void(std::span<const uint8_t> raw_frame)>;

    explicit TVideoCapture(ICamera& camera);
    ~TVideoCapture();
    TVideoCapture(const TVideoCapture&) = delete;
    TVideoCapture& operator=(const TVideoCapture&) = delete;

    // Opens device DevIndex at the current mode's size. False, capturing
    // nothing, when the index is not one of the camera's devices or the
    // camera refuses.
    bool OpenCapture();
    // When it returns, the handler is not running and is not called again.
    void CloseCapture();
    bool Capturing() const { return capturing_; }

    // Set while closed; a new mode takes effect at the next OpenCapture.
    void SetDevIndex(int32_t index) { dev_index_ = index; }
    int32_t DevIndex() const { return dev_index_; }
    void SetMode(int32_t mode) { mode_ = mode; }
    int32_t Mode() const { return mode_; }
    void SetCaptureFrameRate(int32_t rate) { rate_ = rate; }
    int32_t CaptureFrameRate() const { return rate_; }
    void SetHandler(THandler handler);

    struct Counts {
        uint64_t delivered = 0, throttled = 0, wrong_size = 0;
    };
    Counts Counted() const;

    // The rate the camera is asked for: the capture rate, within what
    // cameras offer.
    static int32_t CameraRate(int32_t capture_rate);

private:
    void OnCameraFrame(const TVideoFrame& frame);
    bool Throttle(Tick now);

    ICamera& camera_;
    std::atomic<int32_t> dev_index_{0};
    std::atomic<int32_t> mode_{3};
    std::atomic<int32_t> rate_{8};
    std::atomic<bool> capturing_{false};

    // While open: the size the camera was opened at.
    int32_t open_mode_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;

    std::mutex handler_lock_;
    THandler handler_;
    mutable std::mutex counts_lock_;
    Counts counts_;

    // Camera thread only.
    bool has_due_ = false;
    Tick due_ = 0;
    std::vector<uint8_t> frame_;
};

} // namespace kel
