#pragma once
// The rights the server hands out: the hall rights word of a stored user,
// and the room action rights and mic rights of a user entering a room.
#include <cstdint>

#include "config/Rights.h"
#include "core/Storage.h"
#include "protocol/UserKinds.h"

namespace kel::server {

// The hall rights word of a stored user; members may be in several rooms.
inline int32_t HallRights(const UserRow& u) {
    int32_t r = u.Rights;
    if (u.Type >= kMemberVip) r |= Bit(right::kSeveralRooms);
    return r;
}

// Action rights in a room for a user of `type` with the hall rights word
// `hall` and the room's manager level.
inline int32_t RoomRights(int16_t type, int32_t hall, int16_t manager_level) {
    int32_t r = hall;
    if (type >= kMemberVip) r |= Bit(right::kExchangeGifts);
    if (type == kStaff || manager_level == kRoomOwner) r |= kOwnerRights;
    else if (manager_level == kRoomManager) r |= kManagerRights;
    else if (manager_level == kTempManager) r |= kTempManagerRights;
    return r;
}

// Guests may only queue for a mic; registered users every state but the
// paid private mic; members and managers all six.
inline int32_t MicRights(int16_t type, int16_t manager_level) {
    if (type >= kMemberVip || manager_level != kNoManager) return kAllMicRights;
    if (type == kRegistered) return kUnpaidMicRights;
    return kQueueOnlyMicRights;
}

} // namespace kel::server
