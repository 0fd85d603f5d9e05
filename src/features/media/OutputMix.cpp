/*
 * Mixes several 16-bit PCM streams into one playback device. Each TStream is an IAudioPlayback.
 * Its Open joins the mix: the first stream to join opens the device with its format and starts the
 * loop timer. Later streams must match that format. Play appends samples to the stream's own
 * queue. On each timer tick, OnTick takes the elapsed time's worth of samples from every ready
 * queue, sums and clips them, and writes the block to the device. The open list, the format and
 * every stream's queue state are shared under lock_. The last stream to leave closes the device.
 */
#include "features/media/OutputMix.h"

#include <algorithm>

namespace kel {

class TOutputMix::TStream : public IAudioPlayback {
public:
    explicit TStream(TOutputMix& mix) : mix_(mix) {}
    // Leaving the mix on destruction is why the mix has to outlive its streams.
    ~TStream() override { Close(); }
    std::vector<std::string> Devices() override { return mix_.device_.Devices(); }
    // The device index is ignored: all streams play on the mix's device. Closing first lets an
    // open stream be reopened with fresh state.
    bool Open(int, const TPcmFormat& format) override {
        Close();
        return mix_.Join(this, format, error_);
    }
    void Play(const uint8_t* data, size_t size) override {
        std::lock_guard g(mix_.lock_);
        if (!open_) return;
        // The queue cap in samples. For example, 8000 Hz mono gives 8000 * 1 * 500 / 1000 = 4000
        // samples.
        const size_t max = static_cast<size_t>(mix_.format_.rate) * mix_.format_.channels * kMaxQueuedMs / 1000;
        const auto* pcm = reinterpret_cast<const int16_t*>(data);
        // The wait is counted from the first block that arrives into an empty queue, so later
        // blocks do not push the start back.
        if (waiting_ && queue_.empty()) ready_at_ = mix_.loop_.Now() + kTickMs;
        // Data is read as int16 samples, so an odd trailing byte is ignored. Samples beyond the
        // cap are dropped.
        for (size_t i = 0; i < size / 2 && queue_.size() < max; ++i) queue_.push_back(pcm[i]);
    }
    // Leave returns at once for a stream that is not open, so closing twice, or closing before any
    // Open, does nothing.
    void Close() override { mix_.Leave(this); }
    bool IsOpen() const override {
        std::lock_guard g(mix_.lock_);
        return open_;
    }
    std::string LastError() const override { return error_; }

    TOutputMix& mix_;
    std::string error_;
    // Under the mix's lock.
    bool open_ = false;
    std::deque<int16_t> queue_;
    bool waiting_ = true;
    Tick ready_at_ = 0;
};

TOutputMix::TOutputMix(ILoop& loop, IAudioPlayback& device, int device_index)
    : loop_(loop), device_(device), device_index_(device_index), tick_(loop, kTickMs) {
    tick_.OnTimer = [this](TTimer&) { OnTick(); };
}

TOutputMix::~TOutputMix() {
    // The timer is stopped before the device closes, so no tick writes to a closed device.
    tick_.SetEnabled(false);
    if (device_.IsOpen()) device_.Close();
}

std::unique_ptr<IAudioPlayback> TOutputMix::AddStream() { return std::make_unique<TStream>(*this); }

bool TOutputMix::DeviceOpen() const { return device_.IsOpen(); }

Tick TOutputMix::OpenedAt() const {
    std::lock_guard g(lock_);
    return opened_;
}

bool TOutputMix::Join(TStream* s, const TPcmFormat& format, std::string& error) {
    std::lock_guard g(lock_);
    // Only the first stream decides the format. A join that fails to open the device leaves the
    // mix empty.
    if (open_.empty()) {
        if (!device_.Open(device_index_, format)) {
            error = device_.LastError();
            return false;
        }
        format_ = format;
        // Resetting last_ makes the first tick count only the time since the device opened.
        last_ = opened_ = loop_.Now();
        tick_.SetEnabled(true);
    } else if (!(format.rate == format_.rate && format.channels == format_.channels && format.bits == format_.bits)) {
        error = "the mix plays one format";
        return false;
    }
    // A stream that joins again starts with an empty queue and waits one tick, like a new one.
    s->open_ = true;
    s->queue_.clear();
    s->waiting_ = true;
    open_.push_back(s);
    return true;
}

void TOutputMix::Leave(TStream* s) {
    std::lock_guard g(lock_);
    if (!s->open_) return;
    s->open_ = false;
    s->queue_.clear();
    std::erase(open_, s);
    // Once empty, the mix is free to reopen the device with another format on the next Join.
    if (open_.empty()) {
        tick_.SetEnabled(false);
        device_.Close();
    }
}

void TOutputMix::OnTick() {
    std::vector<int16_t> out;
    {
        std::lock_guard g(lock_);
        const Tick now = loop_.Now();
        // The elapsed time is capped at 100 ms, so a stalled loop produces at most 100 ms of audio
        // in one block. For example, a tick that comes 250 ms late mixes only 100 ms.
        const uint32_t ms = std::min<uint32_t>(TickElapsed(now, last_), 100);
        last_ = now;
        // For example, 8000 Hz mono over 10 ms gives 8000 * 1 * 10 / 1000 = 80 samples. An elapsed
        // time of 0 ms gives none.
        const size_t n = static_cast<size_t>(format_.rate) * format_.channels * ms / 1000;
        // Summing into 32 bits keeps loud streams from wrapping before the clip.
        std::vector<int32_t> sum(n, 0);
        for (TStream* s : open_) {
            if (s->waiting_) {
                // A waiting stream is skipped until it has data and its ready tick has come.
                if (s->queue_.empty() || TickDiff(now, s->ready_at_) < 0) continue;
                s->waiting_ = false;
            }
            const size_t take = std::min(n, s->queue_.size());
            if (take < n) s->waiting_ = true;  // ran short: the next block waits a tick
            for (size_t i = 0; i < take; ++i) sum[i] += s->queue_[i];
            s->queue_.erase(s->queue_.begin(), s->queue_.begin() + static_cast<std::ptrdiff_t>(take));
        }
        out.resize(n);
        // For example, 30000 + 10000 = 40000 is clipped to 32767.
        for (size_t i = 0; i < n; ++i) out[i] = static_cast<int16_t>(std::clamp(sum[i], -32768, 32767));
    }
    // The device is written outside the lock, so streams calling Play are not held up by the
    // write. An empty block, when no time passed, is not written.
    if (!out.empty()) device_.Play(reinterpret_cast<const uint8_t*>(out.data()), out.size() * 2);
}

} // namespace kel
