#pragma once
// Several mics play at once through one output device (a device can be
// opened only once): each receiver plays into a stream of the mixer, a
// virtual playback device; the mixer adds the streams up, each at its own
// volume or muted, clips the sum instead of letting it wrap round, and
// writes one stream to the real device. What it writes is also the echo
// reference of the own microphone.
//
// The mix runs on the loop: every 10 ms it takes as many samples from each
// stream as the time that passed calls for, so the receivers' play-out
// timing (their jitter buffers on the same loop) carries through, on
// virtual time in the tests. A stream that starts, or runs dry and starts
// again, waits one tick before it is taken from, so that a block arriving
// a little late next time does not leave a gap. The device is open while
// at least one stream is.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/EchoReference.h"
#include "platform/AudioDevice.h"
#include "platform/Timer.h"

namespace kel {

class TPlaybackMixer {
public:
    static constexpr uint32_t kTickMs = 10;
    static constexpr uint32_t kPrerollMs = 10;
    // A stream holds at most this much; what comes beyond it is dropped
    // (the stream is ahead of the clock and would only grow its delay).
    static constexpr uint32_t kMaxQueuedMs = 500;
    // After a stall of the loop, at most this much is mixed at once; the
    // rest of the missed time is skipped, not played late.
    static constexpr uint32_t kMaxBurstMs = 100;
    // The gauge level covers this much mixed time.
    static constexpr uint32_t kLevelWindowMs = 100;

    class TStream;

    // `format` is the one format every stream and the device play in (the
    // audio stream's 16 kHz mono 16-bit by default).
    TPlaybackMixer(ILoop& loop, IAudioPlayback& device, int device_index = 0,
                   TPcmFormat format = TPcmFormat{16000, 1, 16});
    ~TPlaybackMixer();
    TPlaybackMixer(const TPlaybackMixer&) = delete;
    TPlaybackMixer& operator=(const TPlaybackMixer&) = delete;

    // A new stream, closed until its owner opens it (TkelAudioRecv's Start
    // does). The mixer must outlive its streams.
    std::unique_ptr<TStream> AddStream(std::string name = {});

    // Where the mix is handed as the echo reference (null for nowhere); it
    // must outlive the mixer or be unset first. Set replaces every
    // reference with this one; several room windows of one program each add
    // their own microphone's reference, and remove it before it goes.
    void SetEchoReference(TEchoReference* reference);
    void AddEchoReference(TEchoReference* reference);
    void RemoveEchoReference(TEchoReference* reference);
    // Silence written ahead when the device opens, so that the device's
    // queue rides out the loop's timer jitter (20 ms by default; 0 for a
    // recording sink whose sample positions should match the clock).
    void SetDeviceLead(uint32_t ms) { lead_ms_ = ms; }

    const TPcmFormat& Format() const { return format_; }
    bool DeviceOpen() const;
    int OpenStreams() const;
    // Why the device did not open.
    std::string LastError() const;
    // Samples written to the device since it last opened (without the lead).
    uint64_t SamplesMixed() const;
    // The peak of what the mix wrote over its last 100 ms, 0..100 % of full
    // scale (the speakers' meter). Read without waiting, from any thread.
    int Level() const { return level_; }

private:
    friend class TStream;
    bool StreamOpen(TStream* s, int index, const TPcmFormat& format, std::string& error);
    void StreamClose(TStream* s);
    void StreamPlay(TStream* s, const uint8_t* data, size_t size);
    void OnTick();
    size_t SamplesFor(uint64_t ms) const { return static_cast<size_t>(ms * format_.rate / 1000) * format_.channels; }

    ILoop& loop_;
    IAudioPlayback& device_;
    int device_index_;
    TPcmFormat format_;
    TTimer tick_;
    std::atomic<uint32_t> lead_ms_{20};

    mutable std::mutex lock_;
    std::vector<TStream*> open_;
    std::vector<TEchoReference*> references_;
    bool device_open_ = false;
    std::string error_;
    // Loop thread only.
    Tick last_tick_ = 0;
    uint64_t elapsed_ms_ = 0;
    uint64_t mixed_ = 0;
    std::vector<int32_t> acc_;
    std::vector<int16_t> out_;
    std::vector<TEchoReference*> writing_;
    int out_peak_ = 0;
    size_t out_window_ = 0;
    std::atomic<int> level_{0};
};

// One mic's voice as the mixer takes it: an IAudioPlayback that a
// TkelAudioRecv plays into. Play is safe from any thread.
class TPlaybackMixer::TStream : public IAudioPlayback {
public:
    ~TStream() override;

    std::vector<std::string> Devices() override;
    // Joins the mix (opening the device for the first stream). Only the
    // mixer's format is taken; `index` is ignored: the mixer owns the device.
    bool Open(int index, const TPcmFormat& format) override;
    void Play(const uint8_t* data, size_t size) override;
    void Close() override;
    bool IsOpen() const override;
    std::string LastError() const override;

    // 0..100 (% of the samples' own level); 100 at the start.
    void SetVolume(int percent);
    int Volume() const { return volume_; }
    // A muted stream goes on being taken at its pace but adds nothing.
    void SetMute(bool on) { muted_ = on; }
    bool Muted() const { return muted_; }
    // The gauge: the peak of the stream's own samples (before volume and
    // mute) over the last 100 ms mixed, 0..100 % of full scale. Read
    // without waiting, from any thread.
    int Level() const { return level_; }
    const std::string& Name() const { return name_; }
    // Samples waiting to be mixed, and samples dropped because the stream
    // ran ahead of the mix.
    size_t Queued() const;
    uint64_t Dropped() const;

private:
    friend class TPlaybackMixer;
    TStream(TPlaybackMixer& mixer, std::string name) : mixer_(mixer), name_(std::move(name)) {}

    TPlaybackMixer& mixer_;
    std::string name_;
    std::atomic<int> volume_{100};
    std::atomic<bool> muted_{false};
    std::atomic<int> level_{0};
    // Under the mixer's lock.
    bool open_ = false;
    std::string error_;
    std::deque<int16_t> queue_;
    bool started_ = false;
    bool waiting_ = false; // has samples, pre-roll running until ready_at_
    Tick ready_at_ = 0;
    uint64_t dropped_ = 0;
    int window_peak_ = 0;
    size_t window_samples_ = 0;
};

} // namespace kel
