#pragma once
// The room server of one server group: the stays in its rooms (the room
// API) and one service per room feature, each owning the request codes it
// registered. A request whose code nobody owns is dropped. Runs on the
// loop thread.
#include <cstdint>
#include <string>
#include <vector>

#include "chat/ChatService.h"
#include "core/CodeDispatcher.h"
#include "core/Community.h"
#include "core/MessageSink.h"
#include "core/ServerConfig.h"
#include "core/ServerLog.h"
#include "core/Storage.h"
#include "gifts/GiftService.h"
#include "laba/LabaService.h"
#include "mic/MicService.h"
#include "platform/Loop.h"
#include "room/RoomSessions.h"
#include "room/RoomUserQueries.h"
#include "settings/SettingsService.h"

namespace kel::server {

class RoomService {
public:
    // Throws DispatchError when two services claim one code.
    RoomService(int group, ILoop& loop, Storage& db, const ServerConfig& cfg, Community& community,
                IMessageSink& out, ServerLog& log, DropLog& drops);

    void OnMessage(const Inbound& in);

    int Group() const { return sessions_.Group(); }
    // The room API the services use.
    IRoomApi& Rooms() { return sessions_; }
    // Who owns which code on this port.
    const CodeDispatcher& Codes() const { return codes_; }
    // The chat of this server group (announcements go through it).
    ChatService& Chat() { return chat_; }
    // The mics of this server group's rooms.
    MicService& Mics() { return mic_; }
    // The gifts and balances of this server group's rooms.
    GiftService& Gifts() { return gifts_; }
    // The loudspeakers sent from this server group's rooms.
    LabaService& Laba() { return laba_; }

    // Operator's notice that the room (0: every room of this group) will
    // restart in ten minutes (8005).
    int AnnounceRestart(int32_t room_id, const std::string& reason);
    // Tells every stay of the user his new coin balance (10140).
    int BalanceChanged(int32_t user_id, int32_t coins);
    int32_t MemberCount(int32_t room_id) const { return sessions_.MemberCount(room_id); }
    // Stores a changed room record; the rooms go by it from now on.
    void SaveRoom(const RoomRow& row) { sessions_.SaveRecord(row); }

    static constexpr size_t kUsersPerList = RoomSessions::kUsersPerList;
    static constexpr size_t kMaxWaiting = RoomSessions::kMaxWaiting;

private:
    CodeDispatcher codes_{"room port", {Conversation::RoomEntry, Conversation::Room}};
    RoomSessions sessions_;
    // The feature services, after the sessions whose hooks they join.
    RoomUserQueries queries_;
    ChatService chat_;
    MicService mic_;
    GiftService gifts_;
    LabaService laba_;
    SettingsService settings_;
};

// A loudspeaker sent from any of `groups` reaches every room of all of
// them: the community's rooms on this server.
void ShareLoudspeakers(const std::vector<RoomService*>& groups);

} // namespace kel::server
