#include "media/StreamRing.h"

#include <cstring>

namespace kel::server {

void StreamRing::Put(uint32_t seq, std::span<const uint8_t> packet) {
    if (packet.empty() || packet.size() > kSlotBytes) return;
    // Left unfilled: a slot is read only after a packet has been written there.
    if (!bytes_) bytes_ = std::make_unique_for_overwrite<uint8_t[]>(size_t{kSlots} * kSlotBytes);
    const uint32_t k = seq % kSlots;
    std::memcpy(bytes_.get() + size_t{k} * kSlotBytes, packet.data(), packet.size());
    slots_[k] = {seq, static_cast<uint16_t>(packet.size())};
}

std::span<const uint8_t> StreamRing::Get(uint32_t seq) const {
    const Slot& s = slots_[seq % kSlots];
    if (!bytes_ || s.len == 0 || s.seq != seq) return {};
    return {bytes_.get() + size_t{seq % kSlots} * kSlotBytes, s.len};
}

} // namespace kel::server
