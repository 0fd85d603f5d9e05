#pragma once
// What the administration decides and other services check: the users of a
// room whose private mic a manager has forbidden. Kept as the room's
// extension while the server runs; the private mic requests are refused
// for them.
#include <cstdint>
#include <set>

#include "core/RoomApi.h"

namespace kel::server {

struct PrivateMicBans {
    std::set<int32_t> Users;
};

inline bool PrivateMicForbidden(RoomState& room, int32_t user_id) {
    const PrivateMicBans* bans = room.FindExtension<PrivateMicBans>();
    return bans && bans->Users.count(user_id) != 0;
}

} // namespace kel::server
