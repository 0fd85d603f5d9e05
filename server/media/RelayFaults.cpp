/*
 * Damages outgoing datagrams under one mutex by dropping some, letting the next one overtake a
 * parked one, and holding them back by a fixed delay. Offer rolls for a drop first, then may park
 * the datagram until the next survivor, which leaves ahead of it. With a delay, both go into held_
 * and leave once due. Due flushes a parked datagram that nothing overtook, along with any held
 * ones now due.
 */
#include "media/RelayFaults.h"

namespace kel::server {

void RelayFaults::Set(int drop_percent, int reorder_percent, uint32_t delay_ms) {
    std::lock_guard g(lock_);
    drop_ = drop_percent;
    reorder_ = reorder_percent;
    delay_ = delay_ms;
}

void RelayFaults::Offer(uint32_t ip, uint16_t port, std::span<const uint8_t> bytes, Tick now,
                        std::vector<Datagram>& out) {
    std::lock_guard g(lock_);
    std::uniform_int_distribution<int> pct(0, 99);
    // Rolls 0..99, so drop 0 never loses a datagram and drop 100 always does.
    if (pct(rng_) < drop_) {
        ++dropped_;
        return;
    }
    Datagram d{ip, port, std::vector<uint8_t>(bytes.begin(), bytes.end()), now + delay_};
    // Only one datagram is parked at a time, and the reorder roll is made only while none is.
    if (!overtaken_ && pct(rng_) < reorder_) {
        ++reordered_;
        overtaken_ = std::move(d);
        return;
    }
    auto leave = [&](Datagram x) {
        if (delay_ == 0)
            out.push_back(std::move(x));
        else
            held_.push_back(std::move(x));
    };
    leave(std::move(d));
    // The parked datagram is queued after the new one, which is what makes it overtaken.
    if (overtaken_) {
        leave(std::move(*overtaken_));
        overtaken_.reset();
    }
    if (delay_ != 0) {
        // Release in order whatever is due, also this one with a delay of 0.
        while (!held_.empty() && TickDiff(now, held_.front().due) >= 0) {
            out.push_back(std::move(held_.front()));
            held_.pop_front();
        }
    }
}

void RelayFaults::Due(Tick now, std::vector<Datagram>& out) {
    std::lock_guard g(lock_);
    // One that no other came to overtake leaves after its own time.
    if (overtaken_ && TickDiff(now, overtaken_->due) > 0) {
        out.push_back(std::move(*overtaken_));
        overtaken_.reset();
    }
    while (!held_.empty() && TickDiff(now, held_.front().due) >= 0) {
        out.push_back(std::move(held_.front()));
        held_.pop_front();
    }
}

bool RelayFaults::Holding() const {
    std::lock_guard g(lock_);
    return !held_.empty() || overtaken_.has_value();
}

uint64_t RelayFaults::Dropped() const {
    std::lock_guard g(lock_);
    return dropped_;
}

uint64_t RelayFaults::Reordered() const {
    std::lock_guard g(lock_);
    return reordered_;
}

} // namespace kel::server
