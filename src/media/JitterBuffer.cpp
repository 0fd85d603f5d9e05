/*
 * Holds received audio chunks in stamp order and hands out one per play-timer tick once it is due.
 * The first chunk after a reset anchors the schedule by pairing its stamp with the loop's tick.
 * AddChunk and the timer share the entries under lock_, and the last played stamp turns away
 * chunks that arrive after their turn.
 */
#include "media/JitterBuffer.h"

#include "media/StampOrder.h"
#include "protocol/AudioLayout.h"

namespace kel {

TAudioCache::TAudioCache(ILoop& loop) : loop_(loop), play_timer_(loop, kPlayTickMs)
{
    play_timer_.OnTimer = [this](TTimer&) { OnPlayTimer(); };
}

TAudioCache::~TAudioCache() { Stop(); }

void TAudioCache::Start()
{
    {
        std::lock_guard g(lock_);
        entries_.clear();
        has_base_ = false;
        has_played_ = false;
    }
    play_timer_.SetEnabled(true);
    active_ = true;
}

void TAudioCache::Stop()
{
    active_ = false;
    play_timer_.SetEnabled(false);
    std::lock_guard g(lock_);
    ResetLocked();
}

void TAudioCache::ResetLocked()
{
    entries_.clear();
    has_base_ = false;
    has_played_ = false;
}

int32_t TAudioCache::DueLocked(uint32_t stamp, Tick now) const
{
    // Takes the unsigned difference, then casts it to signed, so the result stays right across the
    // wrap. With base stamp 1000 at tick 5000 and a 60 ms delay, stamp 1040 is due at 5100; at now
    // 5080 it returns 20, meaning 20 ms to wait.
    return static_cast<int32_t>(stamp + static_cast<uint32_t>(play_delay_.load()) + base_tick_ - base_stamp_ - now);
}

void TAudioCache::AddChunk(std::span<const uint8_t> chunk)
{
    if (!active_) return;
    auto view = ReadAudioChunk(chunk);
    std::lock_guard g(lock_);
    if (!view) {
        ++counts_.malformed;
        return;
    }
    const uint32_t stamp = view->stamp;
    const Tick now = loop_.Now();
    if (has_base_) {
        int32_t due = DueLocked(stamp, now);
        // A chunk this far from the schedule, ahead or behind, drops everything held and
        // re-anchors the schedule on itself.
        if (due >= kResetDistanceMs || due <= -kResetDistanceMs) {
            ResetLocked();
            ++counts_.resets;
        }
    }
    if (!has_base_) {
        has_base_ = true;
        base_stamp_ = stamp;
        base_tick_ = now;
    }
    // A stamp at or before the last one played comes too late to be heard and is only counted.
    if (has_played_ && TickDiff(stamp, last_played_) <= 0) {
        ++counts_.late;
        return;
    }
    InsertByStamp(entries_, stamp, chunk, kMaxEntries, counts_);
}

void TAudioCache::OnPlayTimer()
{
    if (!active_ || !OnOut) return;
    std::vector<uint8_t> out;
    {
        std::lock_guard g(lock_);
        if (entries_.empty()) return;
        int32_t due = DueLocked(entries_.front().stamp, loop_.Now());
        // The head of the queue is checked against the same distance, so a stale queue is dropped
        // instead of being played in a burst.
        if (due >= kResetDistanceMs || due <= -kResetDistanceMs) {
            ResetLocked();
            ++counts_.resets;
            return;
        }
        // Not due yet: a later tick will try again.
        if (due > 0) return;
        out = std::move(entries_.front().bytes);
        last_played_ = entries_.front().stamp;
        has_played_ = true;
        entries_.pop_front();
        ++counts_.played;
    }
    // OnOut runs after the lock is released, so its work does not hold up AddChunk.
    OnOut(out);
}

size_t TAudioCache::Waiting() const
{
    std::lock_guard g(lock_);
    return entries_.size();
}

TAudioCache::Counts TAudioCache::Counted() const
{
    std::lock_guard g(lock_);
    return counts_;
}

} // namespace kel
