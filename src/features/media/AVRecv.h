#pragma once
// TkelAVRecv: the logic of one per-mic A/V window without its widgets. It
// registers as a viewer of the holder's stream on the relay, routes the
// audio channel into its TkelAudioRecv (jitter buffer, decoder, playback
// into its stream of the room's mix, level) and the video channel into its
// TVideoCache (reassembly, decoder), and tells its view what to show. An
// own window (the local user holds the mic) receives nothing: the own
// sender reports the level and hands its coded frames to the cache.
//
// Threads: StartView, StopView and the switches belong to the loop's
// thread, and so do all calls into the view (the level comes from the
// receiver's level timer on the loop, the pictures from the cache's play
// timer or its post to the loop). The transport's receive thread only puts
// packets into the caches, which lock.
#include <atomic>
#include <cstdint>
#include <functional>

#include "features/media/AVRecvView.h"
#include "media/AudioRecv.h"
#include "media/MediaComponents.h"
#include "media/VideoCache.h"

namespace kel {

class TkelAVRecv {
public:
    // `out` is where this window plays: its stream of the room's mix.
    TkelAVRecv(ILoop& loop, IAudioPlayback& out, int mic_position = -1);
    ~TkelAVRecv();
    TkelAVRecv(const TkelAVRecv&) = delete;
    TkelAVRecv& operator=(const TkelAVRecv&) = delete;

    void SetView(IAVRecvView* view) { view_ = view; }

    // Shows `start`'s stream; a window that shows one already stops it
    // first, so nothing plays twice.
    void StartView(const TAVRecvStart& start);
    void StopView();
    bool Active() const { return active_; }
    const TAVRecvStart& Shown() const { return shown_; }
    int MicPosition() const { return mic_position_; }

    // The audio switch: a muted holder's chunks are neither kept nor played.
    void AudioOn() { SetAudio(true); }
    void AudioOff() { SetAudio(false); }
    void SetAudio(bool on);
    bool AudioIsOn() const { return audio_on_; }
    void VideoOn() { SetVideo(true); }
    void VideoOff() { SetVideo(false); }
    void SetVideo(bool on);
    bool VideoIsOn() const { return video_on_; }
    void MicTime(int32_t remaining_ms);

    TkelAudioRecv& kelAudioRecv() { return audio_; }
    // The video part; the own sender's viewer while this is the own window.
    TVideoCache& VideoCache() { return video_; }
    // Pictures handed to the view since the start.
    uint64_t Pictures() const { return pictures_; }
    TkelRecvUDP& kelRecvUDP() { return udp_; }
    // Audio chunks routed from the network since the start.
    uint64_t AudioPackets() const { return audio_packets_; }

private:
    void Route(uint8_t channel, const uint8_t* pack, int32_t size);  // receive thread

    TkelAudioRecv audio_;
    TVideoCache video_;
    TkelRecvUDP udp_;
    int mic_position_;
    IAVRecvView* view_ = nullptr;
    TAVRecvStart shown_;
    bool active_ = false;
    bool audio_on_ = true;
    std::atomic<bool> video_on_{true};
    std::atomic<uint64_t> audio_packets_{0};
    uint64_t pictures_ = 0;
};

} // namespace kel
