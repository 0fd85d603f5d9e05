#pragma once
// The relay's test hook: what it forwards to viewers passes through here
// and may be lost, overtaken by the next datagram, or held back for a
// while, so that the viewers' repair and ordering can be tried against
// the real relay. The choices follow a seeded generator, so a run repeats.
// Resend answers are not touched: they are the repair being tried. Safe
// from any thread.
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "platform/Tick.h"

namespace kel::server {

class RelayFaults {
public:
    struct Datagram {
        uint32_t ip = 0;
        uint16_t port = 0;
        std::vector<uint8_t> bytes;
        Tick due = 0;
    };

    explicit RelayFaults(uint32_t seed = 1) : rng_(seed) {}

    // Percentages of forwarded datagrams lost and overtaken, and how long
    // every forwarded datagram is held back (0: none).
    void Set(int drop_percent, int reorder_percent, uint32_t delay_ms);

    // One datagram on its way out at `now`: what leaves now (it, an
    // earlier one it overtook, held ones now due) is appended to `out`.
    void Offer(uint32_t ip, uint16_t port, std::span<const uint8_t> bytes, Tick now, std::vector<Datagram>& out);
    // The held datagrams due at `now`.
    void Due(Tick now, std::vector<Datagram>& out);
    bool Holding() const;

    uint64_t Dropped() const;
    uint64_t Reordered() const;

private:
    mutable std::mutex lock_;
    std::mt19937 rng_;
    int drop_ = 0, reorder_ = 0;
    uint32_t delay_ = 0;
    std::optional<Datagram> overtaken_;  // waits for the next one
    std::deque<Datagram> held_;          // in due order
    uint64_t dropped_ = 0, reordered_ = 0;
};

} // namespace kel::server
