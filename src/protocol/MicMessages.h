#pragma once
// The 21-byte mic entry and the two room-wide mic
// lists: 8000 (current mic states) and 8011 (the mic queue).
#include <cstdint>
#include <vector>

#include "foundation/WireReader.h"
#include "foundation/WireWriter.h"
#include "protocol/Commands.h"
#include "protocol/MicStates.h"

namespace kel {

struct TMicEntry {
    static constexpr size_t kLength = 21;

    int32_t UserID = 0;
    int16_t Slot = -1;          // public mic 0..2; negative = no public mic
    uint8_t State = 0;          // TInMicType
    uint32_t MediaIp = 0;       // network byte order
    uint16_t MediaPort = 0;
    int32_t MicTimeUsed = 0;    // ms
    int32_t MicTimeLimit = 0;   // ms

    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 8000: 16 int32 count; 20 count mic entries.
struct MicStateList {
    static constexpr int32_t kCode = cmd::kMicStateList;
    std::vector<TMicEntry> Entries;

    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

// 8011: 16 int32 count; 20 count pairs {int32 user number, int32 unused}, in
// queue order.
struct MicQueueList {
    static constexpr int32_t kCode = cmd::kMicQueueList;
    std::vector<int32_t> UserIDs;

    void Write(WireWriter& w) const;
    bool Read(WireReader& r);
};

} // namespace kel
