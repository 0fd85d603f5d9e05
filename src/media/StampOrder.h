#pragma once
// The audio and the video jitter buffers keep what waits to be played in a
// list ordered by stamp. Stamps wrap, so they are compared by their signed
// distance, never as plain numbers.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/Tick.h"

namespace kel {

// Puts `data` with `stamp` into `entries` (ascending by stamp; each entry
// has `stamp` and its bytes). A stamp that is already there counts as a
// duplicate and a list holding `max_entries` as full; both are dropped.
template <class List, class Counts>
void InsertByStamp(List& entries, uint32_t stamp, std::span<const uint8_t> data, size_t max_entries,
                   Counts& counts) {
    auto it = entries.begin();
    for (; it != entries.end(); ++it) {
        const int32_t d = TickDiff(stamp, it->stamp);
        if (d == 0) {
            ++counts.duplicate;
            return;
        }
        if (d < 0) break;
    }
    if (entries.size() >= max_entries) {
        ++counts.full;
        return;
    }
    entries.insert(it, {stamp, std::vector<uint8_t>(data.begin(), data.end())});
}

} // namespace kel
