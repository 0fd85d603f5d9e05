/*
 * Runs the own video sender. Start makes the camera through the factory and a TVideoCapture whose
 * handler calls OnRawFrame. OnRawFrame encodes each picture, shows the coded frame to the viewers,
 * splits it into stamped packages for the sink and adds to the counts. sending_ is atomic because
 * the loop's thread writes it while the camera's thread reads it; the viewers and the counts each
 * have their own lock.
 */
#include "media/VideoSend.h"

#include <algorithm>

#include "platform/DeviceRegistry.h"
#include "platform/IniFile.h"
#include "protocol/VideoLayout.h"

namespace kel {

TkelVideoSend::TkelVideoSend(IVideoPackageSink& sink, TCameraFactory make_camera)
    : sink_(sink), make_camera_(make_camera ? std::move(make_camera) : TCameraFactory(MakeCamera))
{
    compress_.SetMode(mode_);
    compress_.SetCompressFrameRate(compress_rate_);
}

TkelVideoSend::~TkelVideoSend() { Stop(); }

void TkelVideoSend::Start(int32_t user_id, std::string nick, int32_t dev_index, uint16_t port, uint32_t ip,
                          const std::string& camera)
{
    // Stop runs first, so a repeated Start releases the previous camera and encoder before new
    // ones are made.
    Stop();
    user_id_ = user_id;
    nick_ = std::move(nick);
    port_ = port;
    ip_ = ip;
    // The encoder is started before the camera opens, so the first picture meets a running
    // encoder.
    compress_.StartEncoder();
    sending_ = true;
    // The factory may return null. In that case no capture exists and nothing is sent, yet
    // sending_ stays true.
    camera_ = make_camera_(camera);
    if (camera_) {
        capture_ = std::make_unique<TVideoCapture>(*camera_);
        capture_->SetMode(mode_);
        capture_->SetCaptureFrameRate(capture_rate_);
        capture_->SetDevIndex(dev_index);
        capture_->SetHandler([this](std::span<const uint8_t> raw) { OnRawFrame(raw); });
        capture_->OpenCapture();
    }
}

void TkelVideoSend::StartWithSettings(int32_t user_id, std::string nick, uint16_t port, uint32_t ip,
                                      const std::string& avset_file)
{
    TIniFile ini(avset_file);
    const TDeviceChoice choice = ChooseDevices(&ini);
    Start(user_id, std::move(nick), ini.ReadInteger("AVSet", "VideoDrvIndex", 0), port, ip, choice.camera);
}

void TkelVideoSend::Stop()
{
    sending_ = false;
    // The camera first: once it is closed no picture is in the encoder.
    if (capture_) capture_->CloseCapture();
    capture_.reset();
    camera_.reset();
    compress_.StopEncoder();
}

void TkelVideoSend::SetVideoMode(int32_t mode)
{
    // A mode that VideoModeSize does not know is ignored. Neither the capture nor the encoder
    // switches now; both pick up mode_ at the next Start.
    if (!VideoModeSize(mode) || mode == mode_) return;
    mode_ = mode;
    compress_.SetMode(mode);
}

void TkelVideoSend::SetCaptureFrameRate(int32_t rate)
{
    capture_rate_ = rate;
    if (capture_) capture_->SetCaptureFrameRate(rate);
}

void TkelVideoSend::SetCompressFrameRate(int32_t rate)
{
    compress_rate_ = rate;
    compress_.SetCompressFrameRate(rate);
}

void TkelVideoSend::AddViewer(IVideoViewer* viewer)
{
    std::lock_guard g(viewers_lock_);
    if (viewer && std::find(viewers_.begin(), viewers_.end(), viewer) == viewers_.end()) viewers_.push_back(viewer);
}

void TkelVideoSend::RemoveViewer(IVideoViewer* viewer)
{
    std::lock_guard g(viewers_lock_);
    std::erase(viewers_, viewer);
}

void TkelVideoSend::OnRawFrame(std::span<const uint8_t> raw_frame)
{
    // Pictures that arrive after Stop cleared the flag are dropped before encoding.
    if (!sending_) return;
    std::span<const uint8_t> coded;
    if (compress_.Encode(raw_frame, coded) != 0) return;
    {
        std::lock_guard g(viewers_lock_);
        for (IVideoViewer* v : viewers_) v->ShowCodedFrame(coded);
    }
    uint64_t packages = 0;
    bool more = true;
    // Package indices count up from 0 until Split reports that no package follows, or returns an
    // empty one.
    for (int32_t i = 0; more; ++i) {
        auto package = split_.Split(coded, i, more);
        if (package.empty()) break;
        // Each package gets its own stamp from stamps_, not one stamp per frame.
        PatchVideoStamp(package, stamps_.Next());
        sink_.SendVideoPackage(package);
        ++packages;
    }
    // The frame's numbers are collected first and added in one step under counts_lock_, so Counted
    // never sees half of a frame.
    std::lock_guard g(counts_lock_);
    ++counts_.frames;
    counts_.packages += packages;
    counts_.bytes += coded.size();
}

TkelVideoSend::Counts TkelVideoSend::Counted() const
{
    std::lock_guard g(counts_lock_);
    return counts_;
}

} // namespace kel
