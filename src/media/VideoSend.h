#pragma once
// TkelVideoSend: the video half of the own sender. While sending, the
// camera's pictures (TVideoCapture) are encoded (TVideoCompress); each
// coded frame is shown to the attached viewers (the own mic window's
// cache), then cut into packages that are stamped and handed to the
// package sink (the media transport's video channel). All of that runs on
// the camera's thread; Start, Stop and the settings belong to the loop's.
//
// Stop closes the camera first, which returns only once no picture is
// being handled, and frees the encoder after that; a viewer removed with
// RemoveViewer is not called again once that returns.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/GetTick.h"
#include "media/VideoCapture.h"
#include "media/VideoCompress.h"
#include "media/VideoPackageMng.h"
#include "media/VideoViewer.h"
#include "platform/Camera.h"

namespace kel {

class TkelVideoSend {
public:
    // Makes the camera backend of a name as AVSet.ini's [Devices] section
    // gives it ("v4l2", "pattern", ...).
    using TCameraFactory = std::function<std::unique_ptr<ICamera>(const std::string& name)>;

    // Without a factory the real backends of the device registry are used.
    explicit TkelVideoSend(IVideoPackageSink& sink, TCameraFactory make_camera = nullptr);
    ~TkelVideoSend();
    TkelVideoSend(const TkelVideoSend&) = delete;
    TkelVideoSend& operator=(const TkelVideoSend&) = delete;

    // Starts sending from camera `dev_index` of backend `camera`. The media
    // server's address is only kept. No camera, an index outside its
    // devices, or a camera that refuses the size: nothing is captured or
    // sent, and the sender counts as sending all the same.
    void Start(int32_t user_id, std::string nick, int32_t dev_index, uint16_t port, uint32_t ip,
               const std::string& camera = "v4l2");
    // As Start, with the backend and VideoDrvIndex read afresh from the
    // setup wizard's file (the wizard may have changed them meanwhile; the
    // environment's KEL_CAMERA still overrides the backend).
    void StartWithSettings(int32_t user_id, std::string nick, uint16_t port, uint32_t ip,
                           const std::string& avset_file);
    void Stop();
    bool Sending() const { return sending_; }
    bool Capturing() const { return capture_ && capture_->Capturing(); }

    // Written before Start; a mode written while sending applies at the next Start.
    void SetVideoMode(int32_t mode);
    int32_t VideoMode() const { return mode_; }
    void SetCaptureFrameRate(int32_t rate);
    int32_t CaptureFrameRate() const { return capture_rate_; }
    void SetCompressFrameRate(int32_t rate);
    int32_t CompressFrameRate() const { return compress_rate_; }

    // The own window's viewer; adding twice keeps one entry.
    void AddViewer(IVideoViewer* viewer);
    void RemoveViewer(IVideoViewer* viewer);

    int32_t UserID() const { return user_id_; }
    const std::string& NickName() const { return nick_; }
    const TVideoCompress& Compressor() const { return compress_; }
    struct Counts {
        uint64_t frames = 0, packages = 0, bytes = 0;
    };
    Counts Counted() const;

private:
    void OnRawFrame(std::span<const uint8_t> raw_frame); // camera thread

    IVideoPackageSink& sink_;
    TCameraFactory make_camera_;
    std::unique_ptr<ICamera> camera_;
    std::unique_ptr<TVideoCapture> capture_;
    TVideoCompress compress_;
    TVideoSplitPackage split_;
    TGetTick stamps_;

    int32_t user_id_ = 0;
    std::string nick_;
    uint16_t port_ = 0;
    uint32_t ip_ = 0;
    int32_t mode_ = 3; // vm352
    int32_t capture_rate_ = 8;
    int32_t compress_rate_ = 8;
    std::atomic<bool> sending_{false};

    std::mutex viewers_lock_; // held while the viewers are called
    std::vector<IVideoViewer*> viewers_;
    mutable std::mutex counts_lock_;
    Counts counts_;
};

} // namespace kel
