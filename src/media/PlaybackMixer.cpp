/*
 * Mixes several PCM streams into one playback device. Each TStream queues its samples under the
 * mixer's lock. A loop timer, enabled only while the device is open, adds up every started
 * stream's samples scaled by its volume, clamps the sum to 16 bits, plays it and writes it to each
 * echo reference. The device opens with the first stream and closes with the last. Each tick mixes
 * as many samples as the loop's clock says have passed since the device opened, so the device is
 * fed at the clock's pace.
 */
#include "media/PlaybackMixer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace kel {

TPlaybackMixer::TPlaybackMixer(ILoop& loop, IAudioPlayback& device, int device_index, TPcmFormat format)
    : loop_(loop), device_(device), device_index_(device_index), format_(format), tick_(loop, kTickMs)
{
    tick_.OnTimer = [this](TTimer&) { OnTick(); };
}

TPlaybackMixer::~TPlaybackMixer()
{
    tick_.SetEnabled(false);
    std::lock_guard g(lock_);
    // Streams still alive are marked closed, so their own later Close finds nothing to do.
    for (TStream* s : open_) s->open_ = false;
    open_.clear();
    if (device_open_) device_.Close();
    device_open_ = false;
}

std::unique_ptr<TPlaybackMixer::TStream> TPlaybackMixer::AddStream(std::string name)
{
    return std::unique_ptr<TStream>(new TStream(*this, std::move(name)));
}

void TPlaybackMixer::SetEchoReference(TEchoReference* reference)
{
    // Replaces every reference with this one, or with none on null.
    std::lock_guard g(lock_);
    references_.clear();
    if (reference) references_.push_back(reference);
}

void TPlaybackMixer::AddEchoReference(TEchoReference* reference)
{
    std::lock_guard g(lock_);
    // A reference already in the list is not added twice.
    if (reference && std::find(references_.begin(), references_.end(), reference) == references_.end())
        references_.push_back(reference);
}

void TPlaybackMixer::RemoveEchoReference(TEchoReference* reference)
{
    std::lock_guard g(lock_);
    std::erase(references_, reference);
}

bool TPlaybackMixer::DeviceOpen() const
{
    std::lock_guard g(lock_);
    return device_open_;
}

int TPlaybackMixer::OpenStreams() const
{
    std::lock_guard g(lock_);
    return static_cast<int>(open_.size());
}

std::string TPlaybackMixer::LastError() const
{
    std::lock_guard g(lock_);
    return error_;
}

uint64_t TPlaybackMixer::SamplesMixed() const
{
    std::lock_guard g(lock_);
    return mixed_;
}

bool TPlaybackMixer::StreamOpen(TStream* s, int, const TPcmFormat& format, std::string& error)
{
    std::lock_guard g(lock_);
    // Only the mix's own format is taken; nothing is converted.
    if (!(format == format_)) {
        error = "the mix plays " + std::to_string(format_.rate) + " Hz, " + std::to_string(format_.channels) +
                " channel(s), " + std::to_string(format_.bits) + "-bit only";
        return false;
    }
    // Opening an open stream again keeps its queue.
    if (s->open_) return true;
    if (!device_open_) {
        if (!device_.Open(device_index_, format_)) {
            error_ = device_.LastError();
            error = error_;
            return false;
        }
        error_.clear();
        device_open_ = true;
        // The clock starts at the opening, so the first tick mixes only the time passed since
        // then.
        last_tick_ = loop_.Now();
        elapsed_ms_ = 0;
        mixed_ = 0;
        // Silence queued ahead of the first tick gives the device a cushion against late ticks.
        if (const uint32_t lead = lead_ms_; lead > 0) {
            const std::vector<int16_t> silence(SamplesFor(lead), 0);
            device_.Play(reinterpret_cast<const uint8_t*>(silence.data()), silence.size() * sizeof(int16_t));
        }
        tick_.SetEnabled(true);
    }
    // A newly opened stream starts empty and must wait its pre-roll again.
    s->open_ = true;
    s->queue_.clear();
    s->started_ = s->waiting_ = false;
    s->window_peak_ = 0;
    s->window_samples_ = 0;
    s->level_ = 0;
    open_.push_back(s);
    return true;
}

void TPlaybackMixer::StreamClose(TStream* s)
{
    std::lock_guard g(lock_);
    if (!s->open_) return;
    s->open_ = false;
    s->queue_.clear();
    s->level_ = 0;
    std::erase(open_, s);
    // The last stream to close stops the timer and closes the device. The next open writes the
    // lead silence again.
    if (open_.empty() && device_open_) {
        tick_.SetEnabled(false);
        device_.Close();
        device_open_ = false;
        level_ = 0;
    }
}

void TPlaybackMixer::StreamPlay(TStream* s, const uint8_t* data, size_t size)
{
    if (!data) return;
    const size_t n = size / sizeof(int16_t);
    std::lock_guard g(lock_);
    if (!s->open_) return;
    // The queue is capped at kMaxQueuedMs of samples, and the rest of a block is dropped and
    // counted. With room for 100, 80 queued and a 50-sample block, 20 are taken and 30 dropped.
    const size_t room = SamplesFor(kMaxQueuedMs);
    const size_t take = std::min(n, room > s->queue_.size() ? room - s->queue_.size() : 0);
    const size_t old = s->queue_.size();
    s->queue_.resize(old + take);
    for (size_t i = 0; i < take; ++i) {
        int16_t v;
        // memcpy, because the bytes need not be aligned for int16_t.
        std::memcpy(&v, data + i * sizeof(int16_t), sizeof v);
        s->queue_[old + i] = v;
    }
    s->dropped_ += n - take;
}

void TPlaybackMixer::OnTick()
{
    const Tick now = loop_.Now();
    // Time is accumulated and the target is derived from the total, so rounding in SamplesFor does
    // not pile up from tick to tick.
    elapsed_ms_ += TickElapsed(now, last_tick_);
    last_tick_ = now;
    const uint64_t target = static_cast<uint64_t>(SamplesFor(elapsed_ms_));
    if (target <= mixed_) return;
    size_t n = static_cast<size_t>(target - mixed_);
    // After this branch, mixed_ + n equals target, so only one tick's worth is mixed and the
    // backlog is not played at all.
    if (n > SamplesFor(kMaxBurstMs)) {
        // The loop stalled: the device has run dry meanwhile; play on from now.
        mixed_ = target - SamplesFor(kTickMs);
        n = SamplesFor(kTickMs);
    }
    // The sum stays wider than 16 bits until the clamp below.
    acc_.assign(n, 0);
    const size_t window = SamplesFor(kLevelWindowMs);
    {
        std::lock_guard g(lock_);
        // If the device closed since the tick began, the tick returns without mixing and mixed_
        // stays where it was.
        if (!device_open_) return;
        // The list is copied under the lock, so the writes after the lock is released use a stable
        // list.
        writing_ = references_;
        for (TStream* s : open_) {
            // A stream with queued samples starts only kPrerollMs after they are first seen, which
            // lets its queue build.
            if (!s->started_ && !s->queue_.empty()) {
                if (!s->waiting_) {
                    s->waiting_ = true;
                    s->ready_at_ = now + kPrerollMs;
                }
                if (TickDiff(now, s->ready_at_) >= 0) s->started_ = true;
            }
            size_t take = 0;
            if (s->started_) {
                take = std::min(n, s->queue_.size());
                const int volume = s->muted_ ? 0 : s->volume_.load();
                for (size_t i = 0; i < take; ++i) {
                    const int v = s->queue_[i];
                    s->window_peak_ = std::max(s->window_peak_, std::abs(v));
                    // Volume is a percent: a sample of 20000 at volume 50 adds 10000. A muted
                    // stream's samples are still used up.
                    acc_[i] += v * volume / 100;
                }
                s->queue_.erase(s->queue_.begin(), s->queue_.begin() + static_cast<std::ptrdiff_t>(take));
                if (take < n) s->started_ = s->waiting_ = false; // ran dry: the next voice waits its pre-roll
            }
            // The level window runs on mixed time, voice or not.
            s->window_samples_ += n;
            if (s->window_samples_ >= window) {
                // Level as a percent of full scale: a peak of 16384 gives 50.
                s->level_ = s->window_peak_ * 100 / 32768;
                s->window_peak_ = 0;
                s->window_samples_ = 0;
            }
        }
        mixed_ += n;
    }
    out_.resize(n);
    // Out-of-range sums saturate: two streams at 30000 and 10000 add up to 40000, which plays as
    // 32767.
    for (size_t i = 0; i < n; ++i) {
        out_[i] = static_cast<int16_t>(std::clamp<int32_t>(acc_[i], std::numeric_limits<int16_t>::min(),
                                                           std::numeric_limits<int16_t>::max()));
        out_peak_ = std::max(out_peak_, std::abs(int{out_[i]}));
    }
    out_window_ += n;
    if (out_window_ >= window) {
        level_ = out_peak_ * 100 / 32768;
        out_peak_ = 0;
        out_window_ = 0;
    }
    // The device gets the block before the references do, and both get the same samples.
    device_.Play(reinterpret_cast<const uint8_t*>(out_.data()), out_.size() * sizeof(int16_t));
    // Removing a reference happens on this thread too, so none is gone here.
    for (TEchoReference* r : writing_) r->Write(out_);
}

TPlaybackMixer::TStream::~TStream() { Close(); }

// The mix offers a single device, so Open's index is not used.
std::vector<std::string> TPlaybackMixer::TStream::Devices() { return {"Mix"}; }

bool TPlaybackMixer::TStream::Open(int index, const TPcmFormat& format)
{
    std::string error;
    // StreamOpen takes the lock on its own, so the error is stored afterwards under a second lock.
    const bool ok = mixer_.StreamOpen(this, index, format, error);
    std::lock_guard g(mixer_.lock_);
    error_ = error;
    return ok;
}

void TPlaybackMixer::TStream::Play(const uint8_t* data, size_t size) { mixer_.StreamPlay(this, data, size); }

void TPlaybackMixer::TStream::Close() { mixer_.StreamClose(this); }

bool TPlaybackMixer::TStream::IsOpen() const
{
    std::lock_guard g(mixer_.lock_);
    return open_;
}

std::string TPlaybackMixer::TStream::LastError() const
{
    std::lock_guard g(mixer_.lock_);
    return error_;
}

// The volume is clamped to 0..100. It is stored in volume_, which the tick reads through load()
// without the lock.
void TPlaybackMixer::TStream::SetVolume(int percent) { volume_ = std::clamp(percent, 0, 100); }

size_t TPlaybackMixer::TStream::Queued() const
{
    std::lock_guard g(mixer_.lock_);
    return queue_.size();
}

uint64_t TPlaybackMixer::TStream::Dropped() const
{
    std::lock_guard g(mixer_.lock_);
    return dropped_;
}

} // namespace kel
