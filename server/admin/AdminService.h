#pragma once
// The administration of the room server: kicks with or without black-listing
// the user or his address (19003 -> 19004, 9005), forbidding chat for 30
// minutes and allowing it again (19111 -> 19112, 8007), forbidding a
// private mic (80031), appointing managers and temporary managers (19018,
// 19017 -> 9019, 9018), the manager changes of the user management window
// (80012 -> 8014 or 80040, 80027 -> 8028) and its black lists and manager
// lists (80004/80005, 80006/80013, 80007/80008, 80009, 80025/80026).
// Every request is checked against the requester's rights and standing;
// refusals answer with their codes or, where the conversation has none, are
// dropped and logged. Runs on the loop thread.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "core/CodeDispatcher.h"
#include "core/RoomApi.h"
#include "core/Storage.h"

namespace kel::server {

class AdminService {
public:
    // How long a chat ban lasts unless lifted.
    static constexpr uint32_t kChatBanMs = 30 * 60 * 1000;
    // How often the bans that ran out are looked for.
    static constexpr uint32_t kBanCheckMs = 1000;

    AdminService(IRoomApi& rooms, Storage& db, CodeDispatcher& codes);

    // The chat bans still running.
    size_t ChatBans() const { return chat_bans_.size(); }

private:
    void Kick(const Inbound& in);
    void ForbidChat(const Inbound& in);
    void ForbidPriMic(const Inbound& in);
    void AppointManager(const Inbound& in);
    void AppointTempManager(const Inbound& in);
    void ChangeManager(const Inbound& in);
    void DismissTempManager(const Inbound& in);
    void UserBlackListQuery(const Inbound& in);
    void ChangeUserBlackList(const Inbound& in);
    void AddressBlackListQuery(const Inbound& in);
    void ChangeAddressBlackList(const Inbound& in);
    void TempManagerListQuery(const Inbound& in);

    // Sets a member's chat ban and tells the room (operator 0: the system).
    void SetChatBan(RoomState& room, Member& subject, bool forbidden, int32_t op_id, const std::string& op_nick);
    // Lifts the chat bans whose time is up; whether any ban is left.
    bool ExpireChatBans();
    // Gives a user a new manager level: stored, and written into his record
    // when he is in the room. The record as the notices carry it.
    TUserInfoUserMng Regrant(RoomState& room, int32_t user_id, int16_t level);

    IRoomApi& rooms_;
    Storage& db_;
    // When each ban ends, by (room, user).
    std::map<std::pair<int32_t, int32_t>, Tick> chat_bans_;
    int ban_check_;
};

} // namespace kel::server
