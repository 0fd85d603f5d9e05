#pragma once
// The last packets of one stream on one channel, exactly as the sender sent
// them, so that a viewer's resend request can be answered from the relay.
// Slot k holds the packet whose sequence number modulo kSlots is k; the
// bytes are allocated with the first packet and reused from then on.
#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace kel::server {

class StreamRing {
public:
    static constexpr uint32_t kSlots = 200;
    static constexpr size_t kSlotBytes = 2048;

    // Keeps a whole data packet (at most kSlotBytes) numbered `seq`.
    void Put(uint32_t seq, std::span<const uint8_t> packet);
    // The packet numbered `seq`, empty when it was never kept or has been
    // overwritten since.
    std::span<const uint8_t> Get(uint32_t seq) const;

private:
    struct Slot {
        uint32_t seq = 0;
        uint16_t len = 0;  // 0: empty
    };
    std::unique_ptr<uint8_t[]> bytes_;
    std::array<Slot, kSlots> slots_{};
};

} // namespace kel::server
