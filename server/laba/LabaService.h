#pragma once
// The loudspeakers of the room server. A member who is not a guest sends a
// loudspeaker (81018); it costs coins by its kind, taken in one storage
// transaction that never leaves a balance below zero. Without the coins he
// gets 81020 with result 7 and his balance, and nothing is taken or sent.
// Otherwise he gets 81020 with result 0 and the balance after the charge,
// every stay of his 10140 with it, and every room of the community, on every server group of this server,
// gets the loudspeaker (8003) under the sender's own name and room. Runs on
// the loop thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/CodeDispatcher.h"
#include "core/RoomApi.h"
#include "core/Storage.h"

namespace kel::server {

class LabaService {
public:
    // Coins per loudspeaker of each kind.
    static constexpr int32_t kSmallPrice = 100;
    static constexpr int32_t kBigPrice = 500;
    static int32_t Price(uint8_t kind);

    LabaService(IRoomApi& rooms, CodeDispatcher& codes, Storage& db);

    // Sends a loudspeaker to every room of the community and gives the
    // number of members reached; this group's rooms until the server
    // widens it to all its groups.
    std::function<int(const std::vector<uint8_t>& msg)> BroadcastEverywhere;

    // Tells every stay of a user, in every group, his coins after a charge
    // (10140), so that his other room windows show them too; this group's
    // stays until the server widens it.
    std::function<void(int32_t user_id, int32_t coins)> CoinsChanged;

    // The operator's official loudspeaker (sender 0, no room, free); the
    // number of members reached.
    int Official(const std::string& text);

private:
    void Send(const Inbound& in);

    IRoomApi& rooms_;
    Storage& db_;
};

} // namespace kel::server
