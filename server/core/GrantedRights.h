#pragma once
// The rights the server hands out: the hall rights word of a stored user,
// and the room action rights and mic rights of a user entering a room.
#include <cstdint>

#include "config/Rights.h"
#include "core/Storage.h"
#include "protocol/UserKinds.h"
#include "protocol/UserRecord.h"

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

// How a user is shown in the lists of a room by his kind and manager level.
struct Rank {
    const char* title;   // shown in entry notices
    const char* level;   // key of the client's level catalogue (UserLevel.ini)
    uint8_t sort;        // lower is listed first
    int32_t colour;      // red in the low byte
};

inline Rank RankOf(int16_t type, int16_t manager_level) {
    if (type == kStaff) return {"站长", "站长", 0, 0x0000ff};
    if (manager_level == kRoomOwner) return {"室主", "管理员", 1, 0x0000ff};
    if (manager_level == kRoomManager) return {"管理员", "管理员", 2, 0x0080ff};
    if (manager_level == kTempManager) return {"临时管理", "巡管", 3, 0x0080ff};
    if (type == kMemberDiamond) return {"钻石会员", "钻石会员", 4, 0x800080};
    if (type == kMemberGold) return {"金卡会员", "金卡会员", 5, 0x008080};
    if (type == kMemberVip) return {"会员", "会员", 6, 0x808000};
    if (type == kRegistered) return {"注册用户", "注册用户", 8, 0};
    return {"游客", "游客", 9, 0x808080};
}

// Writes what a user's kind, hall rights word and manager level grant into
// his room record: the level, both rights masks and how the lists show him.
inline void GrantInRoom(TUserInfoUserMng& u, int16_t type, int32_t hall, int16_t manager_level) {
    const Rank rank = RankOf(type, manager_level);
    u.UserType = type;
    u.ManagerLevel = manager_level;
    u.TitleText = rank.title;
    u.LevelName = rank.level;
    u.NickColor = rank.colour;
    u.SortRank = rank.sort;
    u.RightLevel = RoomRights(type, hall, manager_level);
    u.MicRight = MicRights(type, manager_level);
}

// The standing of a user in a room for moderation: who may act on whom.
// Staff stand above owners, owners above managers, managers above
// temporary managers, and those above everybody else.
inline int ModerationRank(int16_t type, int16_t manager_level) {
    if (type == kStaff) return 4;
    if (manager_level == kRoomOwner) return 3;
    if (manager_level == kRoomManager) return 2;
    if (manager_level == kTempManager) return 1;
    return 0;
}

} // namespace kel::server
