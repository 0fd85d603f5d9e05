/*
 * Keeps the played samples in a deque under one lock, and carries a debt from Read to Write: each
 * silent sample a Read pads out raises the debt, and the next Write throws away that many samples
 * before it appends.
 */
#include "media/EchoReference.h"

#include <algorithm>

namespace kel {

// A bound of 0 is raised to 1, so a Write always keeps at least its newest sample.
TEchoReference::TEchoReference(size_t max_backlog, size_t max_debt)
    : max_backlog_(std::max<size_t>(max_backlog, 1)), max_debt_(max_debt)
{
}

void TEchoReference::Write(std::span<const int16_t> played)
{
    std::lock_guard g(lock_);
    // The debt is settled first. With a debt of 100, a 160-sample block loses 100 and appends 60;
    // a 40-sample block would be skipped whole, leaving a debt of 60.
    const size_t skip = std::min(debt_, played.size());
    debt_ -= skip;
    dropped_ += skip;
    played = played.subspan(skip);
    // A block at least as long as the bound replaces the backlog with its own last max_backlog_
    // samples. With a bound of 4800, a backlog of 1000 and a 5000-sample block, 1000 + 200 count
    // as dropped.
    if (played.size() >= max_backlog_) {
        dropped_ += samples_.size() + (played.size() - max_backlog_);
        samples_.assign(played.end() - static_cast<std::ptrdiff_t>(max_backlog_), played.end());
        return;
    }
    // Otherwise only enough of the oldest samples go: a backlog of 4000 plus 1600 new gives 5600,
    // so 800 are erased.
    const size_t over = samples_.size() + played.size();
    if (over > max_backlog_) {
        const size_t drop = over - max_backlog_;
        samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(drop));
        dropped_ += drop;
    }
    samples_.insert(samples_.end(), played.begin(), played.end());
}

size_t TEchoReference::Read(std::span<int16_t> out)
{
    std::lock_guard g(lock_);
    const size_t n = std::min(out.size(), samples_.size());
    std::copy_n(samples_.begin(), n, out.begin());
    samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(n));
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), int16_t{0});
    // The debt grows by the silence handed out, up to max_debt_. A 1600-sample read with 600
    // waiting adds 1000.
    debt_ = std::min(max_debt_, debt_ + (out.size() - n));
    return n;
}

void TEchoReference::Clear()
{
    std::lock_guard g(lock_);
    samples_.clear();
    // dropped_ is left alone, so the count runs on across restarts.
    debt_ = 0;
}

size_t TEchoReference::Waiting() const
{
    std::lock_guard g(lock_);
    return samples_.size();
}

uint64_t TEchoReference::Dropped() const
{
    std::lock_guard g(lock_);
    return dropped_;
}

} // namespace kel
