#pragma once
// The sending side of a mic holder's voice: blocks of a tenth of a second
// from the recording device are metered, encoded, wrapped into numbered and
// stamped audio chunks and handed to a chunk sink (the media transport's
// audio channel). The capture runs on its device's thread; the level timer
// on the loop.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "media/AudioFormat.h"
#include "media/AudioLevel.h"
#include "media/GetTick.h"
#include "media/OpusCodec.h"
#include "platform/AudioDevice.h"
#include "platform/Timer.h"

namespace kel {

class TkelAudioRecv;

// Where finished chunks go. Called on the capture's device thread.
class IAudioChunkSink {
public:
    virtual ~IAudioChunkSink() = default;
    virtual void SendAudioChunk(std::span<const uint8_t> chunk) = 0;
};

// A stage that works on every captured block before it is metered and
// encoded (echo and noise processing). Called on the capture's device
// thread, one call at a time.
class IAudioBlockFilter {
public:
    virtual ~IAudioBlockFilter() = default;
    // Changes the block of 16-bit samples in place.
    virtual void Process(std::span<int16_t> pcm) = 0;
    // The capture (re)opened; called before its first block.
    virtual void CaptureStarted() {}
};

class TkelAudioSend {
public:
    TkelAudioSend(ILoop& loop, IAudioCapture& capture, IAudioChunkSink& sink, int device = 0);
    ~TkelAudioSend();
    TkelAudioSend(const TkelAudioSend&) = delete;
    TkelAudioSend& operator=(const TkelAudioSend&) = delete;

    // Starts sending as `user_id`; the media server's address is only kept.
    // 0 when the capture runs; -1 when there is no recording device, the
    // codec cannot be set up or the device does not open (nothing is sent
    // then, but the sender stays started so that EnableAudio can retry).
    int Start(int32_t user_id, std::string nick, uint16_t port, uint32_t ip);
    void Stop();
    // Opens or closes the capture while started; the sender stays started.
    int EnableAudio(bool on);

    bool Active() const { return active_; }
    bool HasSent() const { return has_sent_; }
    bool Capturing() const { return capture_.IsOpen(); }
    // True when the system has at least one recording device.
    bool HasAudio() const;
    int32_t UserID() const { return user_id_; }
    const std::string& NickName() const { return nick_; }
    const std::string& LastError() const { return error_; }

    // The stage every captured block goes through before the meter and the
    // encoder; null for none. A change takes effect at the next block; a
    // filter that is replaced may still be finishing a block, so it must
    // live on until the capture is closed (Stop or EnableAudio(false)).
    void SetBlockFilter(IAudioBlockFilter* filter) { filter_ = filter; }
    IAudioBlockFilter* BlockFilter() const { return filter_; }

    // Receivers that show the own level (the own mic window).
    void AddMonitor(TkelAudioRecv* recv);
    void RemoveMonitor(TkelAudioRecv* recv);
    // Fired every 100 ms with the own level (0..218) once a chunk went out.
    std::function<void(int level)> OnVolumeChange;

    const TAudioLevelMeter& Meter() const { return meter_; }

private:
    int StartCapture();
    void StopCapture();
    void OnBlock(const uint8_t* data, size_t size); // device thread
    void SendBlock(std::span<int16_t> pcm);
    void OnLevelTimer();

    ILoop& loop_;
    IAudioCapture& capture_;
    IAudioChunkSink& sink_;
    int device_;
    TTimer level_timer_;
    TAudioLevelMeter meter_{32};
    TStreamFormat format_;
    TOpusEncoder encoder_;
    TGetTick stamps_;

    int32_t user_id_ = 0;
    std::string nick_;
    uint16_t port_ = 0;
    uint32_t ip_ = 0;
    std::string error_;
    std::vector<TkelAudioRecv*> monitors_;
    std::atomic<IAudioBlockFilter*> filter_{nullptr};

    std::atomic<bool> active_{false};
    std::atomic<bool> has_sent_{false};
    // Touched only by the device thread while the capture is open.
    uint32_t number_ = 0;
    std::vector<int16_t> pending_;
};

} // namespace kel
