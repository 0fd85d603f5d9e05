/*
 * Packages from any thread are parsed and inserted by stamp into entries_ under lock_, and a loop
 * timer releases the front one once DueLocked reaches zero or less, feeds it to the reassembly,
 * and decodes each completed frame before handing it to OnFrame. The own preview skips the
 * waiting: ShowCodedFrame decodes on the camera's thread into the shared Mailbox and posts at most
 * one pending delivery to the loop. The frame-number check and key-frame wait in TakeFrameLocked
 * serve both paths, so they share last_number_ and wait_key_. Start must run before anything is
 * accepted.
 */
#include "media/VideoCache.h"

#include "media/StampOrder.h"

namespace kel {

TVideoCache::TVideoCache(ILoop& loop) : loop_(loop), play_timer_(loop, kPlayTickMs)
{
    play_timer_.OnTimer = [this](TTimer&) { OnPlayTimer(); };
}

TVideoCache::~TVideoCache()
{
    Stop();
    // A picture still on its way finds the mailbox gone.
    mailbox_.reset();
}

void TVideoCache::Start()
{
    // Stopping first drops whatever still waits and leaves wait_key_ set, so a restart always
    // begins at a key frame.
    Stop();
    decoder_.Start();
    combine_.Reset();
    // The silence and gone timeouts count from here, so OnFrame(nullptr) comes 500 ms after Start
    // if no picture arrives.
    last_output_ = loop_.Now();
    silent_ = false;
    gone_ = false;
    play_timer_.SetEnabled(true);
    // Set last, so AddPackage and ShowCodedFrame calls that check it afterwards meet the freshly
    // reset state.
    active_ = true;
}

void TVideoCache::Stop()
{
    // Cleared first, so AddPackage calls that start afterwards return before the entries are
    // cleared.
    active_ = false;
    play_timer_.SetEnabled(false);
    decoder_.Stop();
    std::lock_guard g(lock_);
    ResetLocked();
}

void TVideoCache::ResetLocked()
{
    entries_.clear();
    // The next package becomes the new base of the play-out clock; counts_ and restart_ are kept.
    has_base_ = false;
    has_released_ = false;
    wait_key_ = true;
    // -1 keeps the next frame's number from being taken as a gap.
    last_number_ = -1;
}

// Example: base_stamp_ 1000, base_tick_ 5000, delay 1000; stamp 1400 at now 6200 gives 400 + 1000
// - 1200 = 200 ms still to wait.
int32_t TVideoCache::DueLocked(uint32_t stamp, Tick now) const
{
    // Wrap-safe: the stamp's distance from the first one, the delay, less
    // the time since the first one arrived.
    return static_cast<int32_t>(stamp - base_stamp_ + static_cast<uint32_t>(play_delay_.load()) - (now - base_tick_));
}

void TVideoCache::AddPackage(std::span<const uint8_t> package)
{
    if (!active_) return;
    auto p = ReadVideoPackage(package);
    std::lock_guard g(lock_);
    if (!p) {
        ++counts_.malformed;
        return;
    }
    const uint32_t stamp = p->header.stamp;
    const Tick now = loop_.Now();
    if (has_base_) {
        // A sender that started over, or clocks far apart: this package
        // opens a new stream rather than waiting behind the old one.
        const int32_t due = DueLocked(stamp, now);
        // combine_ belongs to the loop, so its reset is left to the next tick through restart_.
        if (due > kResetDistanceMs || due < -kResetDistanceMs) {
            ResetLocked();
            restart_ = true;
            ++counts_.resets;
        }
    }
    if (!has_base_) {
        has_base_ = true;
        base_stamp_ = stamp;
        base_tick_ = now;
    }
    // A stamp equal to or older than the last released one is dropped.
    if (has_released_ && TickDiff(stamp, last_released_) <= 0) {
        ++counts_.late;
        return;
    }
    InsertByStamp(entries_, stamp, package, kMaxEntries, counts_);
}

void TVideoCache::OnPlayTimer()
{
    // Without OnFrame nothing is released; packages pile up until kMaxEntries and are then counted
    // as full.
    if (!active_ || !OnFrame) return;
    const Tick now = loop_.Now();
    // The step is chosen under lock_ and carried out after it is released, because Release takes
    // lock_ itself and OnFrame runs outside it.
    enum class Step { Nothing, Silence, Gone, Reset, Release } step = Step::Nothing;
    std::vector<uint8_t> package;
    {
        std::lock_guard g(lock_);
        if (restart_) {
            restart_ = false;
            combine_.Reset();
        }
        if (entries_.empty()) {
            // Both timeouts run from last_output_: with nothing arriving after an output at t,
            // Silence comes at t+501 ms and Gone at t+2001 ms, once each, until the next output
            // clears the flags.
            const uint32_t quiet = TickElapsed(now, last_output_);
            if (!silent_ && quiet > kSilenceMs) step = Step::Silence;
            else if (silent_ && !gone_ && quiet > kGoneMs) step = Step::Gone;
        } else {
            const uint32_t stamp = entries_.front().stamp;
            const int32_t due = DueLocked(stamp, now);
            if (due > kResetDistanceMs || due < -kResetDistanceMs) {
                ResetLocked();
                ++counts_.resets;
                step = Step::Reset;
            } else if (due <= 0) {
                package = std::move(entries_.front().bytes);
                // Recorded so AddPackage drops anything not newer than this.
                last_released_ = stamp;
                has_released_ = true;
                entries_.pop_front();
                step = Step::Release;
            }
        }
    }
    switch (step) {
    case Step::Nothing:
        break;
    case Step::Silence:
        silent_ = true;
        Show(nullptr);
        break;
    case Step::Gone:
        gone_ = true;
        if (OnGone) OnGone();
        break;
    case Step::Reset:
        // The clocks are too far apart: start over as a new viewer would.
        decoder_.Start();
        combine_.Reset();
        break;
    case Step::Release:
        Release(package);
        break;
    }
}

void TVideoCache::Release(const std::vector<uint8_t>& package)
{
    // Empty until the frame's last package has come.
    auto frame = combine_.Combine(package);
    if (frame.empty()) return;
    auto h = ReadVideoHeader(frame);
    bool decode = false;
    {
        std::lock_guard g(lock_);
        decode = TakeFrameLocked(*h);
        if (!decode) ++counts_.skipped;
    }
    // A skipped frame still counts as output for the silence timer; OnFrame gets nullptr and the
    // drawer keeps the last picture.
    last_output_ = loop_.Now();
    silent_ = false;
    gone_ = false;
    if (!decode) {
        Show(nullptr);
        return;
    }
    auto decoded = decoder_.Decode(frame);
    if (decoded.empty() || !PictureFromFrame(decoded, picture_)) {
        std::lock_guard g(lock_);
        // The following delta frames would refer to a picture this decoder lacks, so they are
        // skipped until a key frame.
        wait_key_ = true;
        ++counts_.failed;
    } else {
        std::lock_guard g(lock_);
        ++counts_.shown;
    }
    Show(decoded.empty() ? nullptr : &picture_);
}

bool TVideoCache::TakeFrameLocked(const TVideoFrameHeader& h)
{
    // Any number but the next one means frames were lost (or the sender
    // started over): what follows refers to pictures this decoder lacks.
    if (last_number_ >= 0 && int64_t{h.number} != last_number_ + 1) wait_key_ = true;
    // Example: after 41 comes 43, so wait_key_ is set; if 43 is a key frame it clears at once,
    // otherwise 44 and later are skipped until one.
    last_number_ = h.number;
    if (wait_key_ && h.IsKey()) wait_key_ = false;
    return !wait_key_;
}

void TVideoCache::ShowCodedFrame(std::span<const uint8_t> coded_frame)
{
    if (!active_) return;
    auto h = ReadVideoHeader(coded_frame);
    if (!h) return;
    {
        std::lock_guard g(lock_);
        if (!TakeFrameLocked(*h)) {
            ++counts_.skipped;
            return;
        }
    }
    auto decoded = decoder_.Decode(coded_frame);
    // The local copy keeps the mailbox alive for the rest of this call.
    std::shared_ptr<Mailbox> box = mailbox_;
    bool post = false;
    {
        std::lock_guard b(box->lock);
        if (!decoded.empty() && PictureFromFrame(decoded, box->picture)) {
            // Only one post is outstanding; a camera faster than the loop overwrites the waiting
            // picture instead of queueing more.
            post = !box->pending;
            box->pending = true;
        }
    }
    {
        std::lock_guard g(lock_);
        if (decoded.empty()) {
            wait_key_ = true;
            ++counts_.failed;
        } else {
            ++counts_.shown;
        }
    }
    if (post)
        loop_.Post([weak = std::weak_ptr<Mailbox>(box), this] {
            if (weak.lock()) DeliverPosted();
        });
}

void TVideoCache::DeliverPosted()
{
    {
        std::lock_guard b(mailbox_->lock);
        // Taking the picture and clearing pending lets the next camera frame post again.
        std::swap(posted_, mailbox_->picture);
        mailbox_->pending = false;
    }
    // After Stop the picture is still taken from the mailbox but not shown.
    if (!active_) return;
    last_output_ = loop_.Now();
    silent_ = false;
    gone_ = false;
    Show(&posted_);
}

void TVideoCache::Show(const TVideoPicture* picture)
{
    if (OnFrame) OnFrame(picture);
}

size_t TVideoCache::Waiting() const
{
    std::lock_guard g(lock_);
    return entries_.size();
}

bool TVideoCache::WaitingForKey() const
{
    std::lock_guard g(lock_);
    return wait_key_;
}

TVideoCache::Counts TVideoCache::Counted() const
{
    std::lock_guard g(lock_);
    return counts_;
}

} // namespace kel
