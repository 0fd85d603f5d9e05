#pragma once
// TkelAVSend: the own sender of a mic holder. A mic grant starts it: the
// transport registers with the relay named in the grant, and the
// microphone's chunks go out on the audio channel through it. Leaving the
// mic, being taken off it and closing the room window stop it; a second
// grant stops the running chain before it starts again, so nothing is ever
// sent twice. The camera's pictures go out on the video channel through
// the same transport (TkelVideoSend), once a settings file names the
// camera.
//
// The grant's video mode, capture rate and compression rate are the video
// sender's settings for the stream it starts.
//
// Threads: Start, Stop, SendAudio and SendVideo belong to the loop's thread. The
// capture's and the camera's device threads encode and send; Stop closes
// the microphone, then the camera (each joins its thread) before the
// transport goes, so nothing is sent through a transport being freed.
#include <cstdint>
#include <span>
#include <string>

#include "features/mic/OwnSender.h"
#include "media/AudioSend.h"
#include "media/MediaComponents.h"
#include "media/VideoSend.h"

namespace kel {

class TkelAVSend : public IOwnSender, private IAudioChunkSink, private IVideoPackageSink {
public:
    // `audio_device` indexes `capture`'s devices; -1 means the user chose
    // none: the stream registers but carries no voice.
    TkelAVSend(ILoop& loop, IAudioCapture& capture, int audio_device);
    ~TkelAVSend() override;
    TkelAVSend(const TkelAVSend&) = delete;
    TkelAVSend& operator=(const TkelAVSend&) = delete;

    // IOwnSender
    void Start(const TOwnSenderStart& how) override;
    void Stop() override;
    bool Running() const override { return sending_; }
    // Opens or closes the microphone within a sending period; remembered
    // for the next start.
    void SendAudio(bool on) override;

    // Starts or stops the camera within a sending period (the own mic
    // window's video switch); remembered for the next start.
    void SendVideo(bool on);
    bool VideoOn() const { return video_on_; }

    bool Sending() const { return sending_; }
    bool AudioOn() const { return audio_on_; }
    // How many starts and stops the chain went through (a second grant
    // shows as a stop before its start).
    int Starts() const { return starts_; }

    // The own window's audio part, which shows the own level.
    void AddMonitor(TkelAudioRecv* recv) { audio_.AddMonitor(recv); }
    void RemoveMonitor(TkelAudioRecv* recv) { audio_.RemoveMonitor(recv); }

    // The setup wizard's file the camera is read from at each start; empty
    // (the default) sends no video.
    void SetVideoSettingsFile(std::string avset_file) { avset_file_ = std::move(avset_file); }
    // The own window's video part, which shows the own preview.
    void AddViewer(IVideoViewer* viewer) { video_.AddViewer(viewer); }
    void RemoveViewer(IVideoViewer* viewer) { video_.RemoveViewer(viewer); }

    TkelSendUDP& kelSendUDP() { return udp_; }
    TkelAudioSend& kelAudioSend() { return audio_; }
    TkelVideoSend& kelVideoSend() { return video_; }

private:
    // A finished chunk, on the capture's device thread.
    void SendAudioChunk(std::span<const uint8_t> chunk) override;
    // A stamped video package, on the camera's thread.
    void SendVideoPackage(std::span<const uint8_t> package) override;

    TkelSendUDP udp_;
    TkelAudioSend audio_;
    TkelVideoSend video_;
    std::string avset_file_;
    bool has_device_;
    bool sending_ = false;
    bool audio_on_ = false;
    bool video_on_ = true;
    TOwnSenderStart how_;
    int starts_ = 0;
};

} // namespace kel
