/*
 * Implements the receiving chain of one per-mic window. The constructor wires the video cache's,
 * the audio receiver's and the transport's callbacks; the first two reach the view only while
 * `active_` is set, so nothing is shown after StopView. StartView resets the counters and starts
 * the cache, the receiver and, unless the stream is the own one, the transport. StopView stops
 * them in the opposite order. Route, on the receive thread, sorts each packet by channel into the
 * receiver or the cache.
 */
#include "features/media/AVRecv.h"

#include <exception>

#include "protocol/MediaPackets.h"

namespace kel {

TkelAVRecv::TkelAVRecv(ILoop& loop, IAudioPlayback& out, int mic_position)
    : audio_(loop, out), video_(loop), udp_(loop), mic_position_(mic_position) {
    // The cache calls on the loop's thread; nullptr means keep the last picture.
    video_.OnFrame = [this](const TVideoPicture* picture) {
        // A null picture keeps the last one; pictures that come while video is off are dropped and
        // not counted in `pictures_`.
        if (!picture || !active_ || !video_on_) return;
        ++pictures_;
        if (view_) view_->VideoPicture(*picture);
    };
    video_.OnGone = [this] {
        if (active_ && view_) view_->VideoGone();
    };
    audio_.OnVolumeChange = [this](TkelAudioRecv&, int level) {
        if (active_ && view_) view_->Volume(level);
    };
    udp_.OnAVPack = [this](TkelRecvUDP&, uint8_t channel, const uint8_t* pack, int32_t size) { Route(channel, pack, size); };
}

TkelAVRecv::~TkelAVRecv() {
    // With the view cleared, StopView sends no ViewStopped during destruction.
    view_ = nullptr;
    StopView();
}

void TkelAVRecv::StartView(const TAVRecvStart& start) {
    if (active_) StopView();
    shown_ = start;
    audio_packets_ = 0;
    pictures_ = 0;
    video_.Start();
    audio_.Start(start.UserID, start.NickName, start.Port, start.Ip, start.IsSelf);
    // The new receiver takes the remembered switch, which SetAudio only passed on while active.
    audio_.SetActive(audio_on_);
    // The own stream has no transport: its level and pictures come from the own sender.
    if (!start.IsSelf) udp_.Start(start.UserID, start.NickName, start.Ticket, true, true, start.Port, start.Ip, false);
    active_ = true;
    if (view_) {
        view_->ViewStarted(shown_);
        view_->AudioSwitched(audio_on_);
        view_->VideoSwitched(video_on_);
    }
}

void TkelAVRecv::StopView() {
    if (!active_) return;
    active_ = false;
    // The transport first: closing its endpoint joins the receive thread,
    // so no packet is on its way into the receiver when that stops.
    udp_.Stop();
    audio_.Stop();
    video_.Stop();
    // Shown() returns an empty start once stopped.
    shown_ = TAVRecvStart{};
    if (view_) view_->ViewStopped();
}

void TkelAVRecv::SetAudio(bool on) {
    audio_on_ = on;
    if (active_) audio_.SetActive(on);
    if (view_) view_->AudioSwitched(on);
}

void TkelAVRecv::SetVideo(bool on) {
    // The cache keeps running; the switch only gates Route and OnFrame, so switching back shows
    // pictures at once.
    video_on_ = on;
    if (view_) view_->VideoSwitched(on);
}

void TkelAVRecv::MicTime(int32_t remaining_ms) {
    if (active_ && view_) view_->MicTime(remaining_ms);
}

void TkelAVRecv::Route(uint8_t channel, const uint8_t* pack, int32_t size) {
    // One bad packet must not end the receive thread's batch.
    try {
        if (channel == kMediaChannelAudio) {
            ++audio_packets_;
            audio_.AddChunk(std::span<const uint8_t>(pack, static_cast<size_t>(size)));
        } else if (channel == kMediaChannelVideo) {
            // `video_on_` is atomic because it is read here on the receive thread.
            if (video_on_) video_.AddPackage(std::span<const uint8_t>(pack, static_cast<size_t>(size)));
        }
    } catch (const std::exception&) {
    }
}

} // namespace kel
