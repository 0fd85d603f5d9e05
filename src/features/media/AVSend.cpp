/*
 * Implements the own sender's chain. Start stops any running chain, registers the transport with
 * the grant's relay, sets up the video sender from the grant and starts the camera and microphone
 * when allowed. The switches are remembered in `audio_on_` and `video_on_` and applied at once
 * only while sending. The capture's and the camera's threads hand finished data back through the
 * private sink methods, which send it on the matching channel.
 */
#include "features/media/AVSend.h"

#include "foundation/kelDebug.h"
#include "foundation/kelUtils.h"
#include "protocol/MediaPackets.h"

namespace kel {

// With no device (-1) the audio sender is built on device 0 but `has_device_` keeps it from ever
// starting.
TkelAVSend::TkelAVSend(ILoop& loop, IAudioCapture& capture, int audio_device)
    : udp_(loop), audio_(loop, capture, *this, audio_device < 0 ? 0 : audio_device), video_(*this), has_device_(audio_device >= 0) {}

TkelAVSend::~TkelAVSend() { Stop(); }

void TkelAVSend::Start(const TOwnSenderStart& how) {
    // A second grant stops the running chain first; Stop returns at once when nothing runs.
    Stop();
    udp_.Start(how.UserID, how.NickName, how.MediaTicket, how.MediaPort, how.MediaIp);
    sending_ = true;
    ++starts_;
    Log("own sender: to relay " + AddressToText(how.MediaIp) + ":" + std::to_string(how.MediaPort));
    how_ = how;
    video_.SetVideoMode(how.VideoMode);
    video_.SetCaptureFrameRate(how.FrameRate);
    video_.SetCompressFrameRate(how.CompressionRate);
    // The camera starts only when its switch is on and a settings file names it.
    if (video_on_ && !avset_file_.empty())
        video_.StartWithSettings(how.UserID, how.NickName, how.MediaPort, how.MediaIp, avset_file_);
    if (!has_device_) return;
    // A failed microphone only loses the voice; the transport stays registered.
    if (audio_.Start(how.UserID, how.NickName, how.MediaPort, how.MediaIp) != 0)
        Log("own sender: no voice, " + audio_.LastError());
    audio_.EnableAudio(audio_on_);
}

void TkelAVSend::Stop() {
    if (!sending_) return;
    sending_ = false;
    // The capture first: when it is closed no device thread sends any more.
    audio_.Stop();
    video_.Stop();
    udp_.Stop();
}

void TkelAVSend::SendAudio(bool on) {
    audio_on_ = on;
    if (sending_ && has_device_) audio_.EnableAudio(on);
}

void TkelAVSend::SendVideo(bool on) {
    video_on_ = on;
    // Outside a sending period only the switch is kept; a restart uses the last grant held in
    // `how_`.
    if (!sending_ || avset_file_.empty()) return;
    if (!on) video_.Stop();
    else if (!video_.Sending())
        video_.StartWithSettings(how_.UserID, how_.NickName, how_.MediaPort, how_.MediaIp, avset_file_);
}

void TkelAVSend::SendAudioChunk(std::span<const uint8_t> chunk) {
    // Runs on the capture's device thread; Stop closes the capture before the transport for that
    // reason.
    udp_.SendData(kMediaChannelAudio, chunk.data(), static_cast<int32_t>(chunk.size()));
}

void TkelAVSend::SendVideoPackage(std::span<const uint8_t> package) {
    udp_.SendData(kMediaChannelVideo, package.data(), static_cast<int32_t>(package.size()));
}

} // namespace kel
