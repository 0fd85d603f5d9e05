#pragma once
// Several mics play at once through one output device (a device opens only
// once): each window plays into a stream of this mix, which adds the
// streams up, clips the sum and writes it to the device every 10 ms on the
// loop, taking from each stream as much as the time that passed calls for.
// A stream that starts, or ran short, waits one tick before it is taken
// from again, so that a block arriving a little after the mix's tick
// leaves no gap. The device is open while at least one stream is.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/AudioDevice.h"
#include "platform/Timer.h"

namespace kel {

class TOutputMix {
public:
    static constexpr uint32_t kTickMs = 10;
    // A stream holds at most this much; more is dropped (it ran ahead).
    static constexpr uint32_t kMaxQueuedMs = 500;

    TOutputMix(ILoop& loop, IAudioPlayback& device, int device_index);
    ~TOutputMix();
    TOutputMix(const TOutputMix&) = delete;
    TOutputMix& operator=(const TOutputMix&) = delete;

    // A stream of the mix; the mix must outlive it.
    std::unique_ptr<IAudioPlayback> AddStream();
    bool DeviceOpen() const;
    // The tick the device last opened at; sample k of what it was given
    // since then stands for that tick + k / rate seconds.
    Tick OpenedAt() const;

private:
    class TStream;
    bool Join(TStream* s, const TPcmFormat& format, std::string& error);
    void Leave(TStream* s);
    void OnTick();

    ILoop& loop_;
    IAudioPlayback& device_;
    int device_index_;
    TTimer tick_;
    mutable std::mutex lock_;
    std::vector<TStream*> open_;
    TPcmFormat format_{};
    Tick last_ = 0;
    Tick opened_ = 0;
};

} // namespace kel
