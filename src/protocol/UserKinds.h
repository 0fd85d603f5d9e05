#pragma once
// Who a user is in a room, as user records and entry answers carry it: his
// user type (class) and his manager level in the room, and the small rules
// both the client and the server derive from the two.
#include <cstdint>

namespace kel {

// The user type of a record (int16 on the wire). Everything above
// kRegistered is a member class; kStaff runs the community.
enum TUserType : int16_t {
    kGuest = 1,
    kRegistered = 2,
    kMemberVip = 3,
    kMemberGold = 4,
    kMemberDiamond = 5,
    kStaff = 9,
};

// The manager level of a user in one room (int16 on the wire); above 0 is
// a manager of some rank.
enum TManagerLevel : int16_t {
    kNoManager = 0,
    kRoomManager = 1,
    kRoomOwner = 2,     // owner and vice owners
    kTempManager = 3,
};

// The rules take the two values as the records hold them; the windows keep
// them widened to int32, so the parameters are int32.

// A guest without a manager level: what the user directory and the user
// menus call a guest.
constexpr bool IsGuest(int32_t type, int32_t level) { return type == kGuest && level < 1; }
// Anything but a plain guest: registered users, members and managers. The
// toolbar's fonts, emoticons, flowers, loudspeaker and dice need it.
constexpr bool IsNotGuest(int32_t type, int32_t level) { return type > kGuest || level > 0; }
// A registered user without a manager level.
constexpr bool IsPlainRegistered(int32_t type, int32_t level) { return type == kRegistered && level < 1; }
// A member class or a manager of the room.
constexpr bool IsMemberOrManager(int32_t type, int32_t level) { return type > kRegistered || level > 0; }
// A guest or registered user without a manager level: the users the
// room's chat bars, chat waits and mic limits bind.
constexpr bool IsPlainUser(int32_t type, int32_t level) { return !IsMemberOrManager(type, level); }
constexpr bool IsManager(int32_t level) { return level > 0; }

// Who may act on whom (hold on or off a mic, kick): staff above owners
// above managers above temporary managers above everybody else (0).
constexpr int ManagerRank(int32_t type, int32_t level) {
    if (type == kStaff) return 4;
    switch (level) {
    case kRoomOwner: return 3;
    case kRoomManager: return 2;
    case kTempManager: return 1;
    default: return 0;
    }
}

// Who may change a room's owners, its kind and its password: the
// community's staff, and the manager levels 6 and 20 that a wider
// community hands out above a room's own managers.
constexpr bool MayEditOwnership(int32_t type, int32_t level) { return type == kStaff || level == 6 || level == 20; }

// The same rules for any record that holds the two values (user records,
// the own user, the chat rules' user).
template <class R>
concept HasUserKind = requires(const R& r) {
    r.UserType;
    r.ManagerLevel;
};
template <HasUserKind R> constexpr bool IsGuest(const R& r) { return IsGuest(r.UserType, r.ManagerLevel); }
template <HasUserKind R> constexpr bool IsNotGuest(const R& r) { return IsNotGuest(r.UserType, r.ManagerLevel); }
template <HasUserKind R> constexpr bool IsPlainRegistered(const R& r) {
    return IsPlainRegistered(r.UserType, r.ManagerLevel);
}
template <HasUserKind R> constexpr bool IsMemberOrManager(const R& r) {
    return IsMemberOrManager(r.UserType, r.ManagerLevel);
}
template <HasUserKind R> constexpr bool IsPlainUser(const R& r) { return IsPlainUser(r.UserType, r.ManagerLevel); }
template <HasUserKind R> constexpr int ManagerRank(const R& r) { return ManagerRank(r.UserType, r.ManagerLevel); }

} // namespace kel
