#pragma once
// The receiver's memory of the chunks it has taken, for suppressing
// duplicates: (sender IP, sender port, chunk id) keys in arrival order.
// Before a new key is added while more than `limit` are held, the oldest is
// forgotten, so at most limit + 1 keys are held. A key is also forgotten
// once it is older than the lifetime: a sender transmits a chunk at most
// four times, 500 ms apart, so no true duplicate comes that late, while a
// new socket that the system gave the same port starts its chunk ids at 1
// again and would otherwise have its first chunks acknowledged and dropped.
//
// The keys are fixed-size records in a hash set (no text, no per-key
// string): the receive thread looks one up for every chunk that arrives.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_set>

#include "platform/Tick.h"

namespace kel {

class SeenChunks {
public:
    static constexpr uint32_t kDefaultLifetimeMs = 10000;
    explicit SeenChunks(size_t limit, uint32_t lifetime_ms = kDefaultLifetimeMs);

    // False when the key is held already (a duplicate); otherwise it is
    // remembered, as seen at `now`, and the result is true. `now` never
    // goes back between calls.
    bool Remember(uint32_t ip, uint16_t port, int32_t chunk_id, Tick now);
    void Clear();
    size_t Count() const { return order_.size(); }

private:
    struct Key {
        uint32_t ip;
        uint16_t port;
        int32_t id;
        bool operator==(const Key&) const = default;
    };
    struct Hash {
        size_t operator()(const Key& k) const noexcept;
    };
    struct Seen {
        Key key;
        Tick at;
    };
    size_t limit_;
    uint32_t lifetime_ms_;
    std::unordered_set<Key, Hash> keys_;
    std::deque<Seen> order_; // arrival order, hence also by age
};

} // namespace kel
