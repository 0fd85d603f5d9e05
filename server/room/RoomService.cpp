/*
 * Wires one server group's room port together. The sessions are built around the shared code
 * dispatcher, and each feature service then registers its codes with it. OnMessage hands every
 * inbound request to whichever owner claimed its code. Notices the server starts itself go out
 * through the sessions' broadcast. ShareLoudspeakers links the loudspeaker services of several
 * groups, so that one group's broadcasts and balance changes reach all of them.
 */
#include "room/RoomService.h"

#include "protocol/LayoutSupport.h"
#include "protocol/RoomUserMessages.h"

namespace kel::server {

RoomService::RoomService(int group, ILoop& loop, Storage& db, const ServerConfig& cfg, Community& community,
                         IMessageSink& out, ServerLog& log, DropLog& drops)
    : sessions_(group, loop, db, cfg, community, out, log, drops, codes_),
      queries_(sessions_, db, codes_),
      chat_(sessions_, codes_),
      mic_(sessions_, codes_),
      gifts_(sessions_, codes_, db), laba_(sessions_, codes_, db),
      settings_(sessions_, codes_) {}

void RoomService::OnMessage(const Inbound& in) {
    // Dispatch returning false means no service registered the code; the request is only logged as
    // a drop and gets no answer.
    if (!codes_.Dispatch(in)) sessions_.Drop(in, "code not served on the room port");
}

int RoomService::AnnounceRestart(int32_t room_id, const std::string& reason) {
    RoomRestartNotice n;
    n.Reason = reason;
    const auto msg = Encode(n);
    int told = 0;
    // Room 0 means every loaded room of this group; a room that is not in memory tells nobody and
    // returns 0, though the log line is still written.
    if (room_id == 0) {
        told = sessions_.BroadcastAll(msg);
    } else if (RoomState* room = sessions_.FindRoom(room_id)) {
        sessions_.Broadcast(*room, 0, msg);
        told = static_cast<int>(room->Members().size());
    }
    sessions_.Log().Line("room: restart notice to " + std::to_string(told) + " users" +
                         (room_id ? " of room " + std::to_string(room_id) : std::string()));
    return told;
}

int RoomService::BalanceChanged(int32_t user_id, int32_t coins) { return gifts_.TellBalance(user_id, coins); }

void ShareLoudspeakers(const std::vector<RoomService*>& groups) {
    for (RoomService* g : groups) {
        // The groups vector is copied into each lambda, so every listed RoomService must outlive
        // the Laba hooks of all the others.
        g->Laba().BroadcastEverywhere = [groups](const std::vector<uint8_t>& msg) {
            int reached = 0;
            for (RoomService* each : groups) reached += each->Rooms().BroadcastAll(msg);
            return reached;
        };
        g->Laba().CoinsChanged = [groups](int32_t user_id, int32_t coins) {
            for (RoomService* each : groups) each->BalanceChanged(user_id, coins);
        };
    }
}

} // namespace kel::server
