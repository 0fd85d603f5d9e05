#pragma once
// The stays in the rooms of one server group: room entry (20010/20011),
// entering (20013, answered by 20111, the user list, then what the
// features add, and announced to the others), keep-alive and leaving, and
// the removal of stays that went silent. It holds each room's state in
// memory and is the room API the feature services use. Runs on the loop
// thread.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/CodeDispatcher.h"
#include "core/Community.h"
#include "core/MessageSink.h"
#include "core/RoomApi.h"
#include "core/ServerConfig.h"
#include "core/ServerLog.h"
#include "core/Storage.h"
#include "platform/Loop.h"
#include "platform/Timer.h"

namespace kel::server {

class RoomSessions : public IRoomApi {
public:
    RoomSessions(int group, ILoop& loop, Storage& db, const ServerConfig& cfg, Community& community,
                 IMessageSink& out, ServerLog& log, DropLog& drops, CodeDispatcher& codes);

    int Group() const { return group_; }
    int32_t MemberCount(int32_t room_id) const;

    // User records per list message, so that a full room goes out in
    // several modest messages.
    static constexpr size_t kUsersPerList = 40;
    // Granted entries not yet used, per room.
    static constexpr size_t kMaxWaiting = 1000;

    // IRoomApi
    RoomState* FindRoom(int32_t room_id) override;
    void ForEachRoom(const std::function<void(RoomState&)>& f) override;
    Member* FindMember(const RoomRequestHeader& h) override;
    void Send(const Member& to, const std::vector<uint8_t>& msg) override;
    void Reply(const Inbound& in, const std::vector<uint8_t>& msg) override;
    void Broadcast(const RoomState& room, int32_t except_user, const std::vector<uint8_t>& msg) override;
    int BroadcastAll(const std::vector<uint8_t>& msg) override;
    void EndStay(RoomState& room, int32_t user_id, const std::vector<uint8_t>& notice) override;
    void SaveRecord(const RoomRow& row) override;
    void Drop(const Inbound& in, const std::string& why) override;
    bool Admit(Member& from, const Inbound& in) override;
    RoomHooks& Hooks() override { return hooks_; }
    ILoop& Loop() override { return loop_; }
    DueChecks& Checks() override { return checks_; }
    const ServerConfig& Config() const override { return cfg_; }
    ServerLog& Log() override { return log_; }

private:
    struct Pending {
        TUserInfoUserMng Record;
        int32_t Ticket = 0;
        Tick Issued = 0;
    };
    // A room as this class holds it: the state the features see, the
    // entries granted and not yet used, and the right to change the record.
    class HeldRoom : public RoomState {
    public:
        using RoomState::RoomState;
        using RoomState::SetRow;
        std::map<int32_t, Pending> Waiting;
    };

    void Entry(const Inbound& in);
    void Enter(const Inbound& in);
    void KeepAlive(const Inbound& in);
    void Leave(const Inbound& in);

    // The room in memory, loaded from storage on first use; null when it
    // does not exist or belongs to another server group.
    HeldRoom* LoadRoom(int32_t room_id);
    // `notice` replaces the leave notice and reaches the leaving member too.
    void RemoveMember(HeldRoom& room, int32_t user_id, Departure why, const std::vector<uint8_t>* notice = nullptr);
    void SendUserList(const RoomState& room, const Member& to);
    // Removes the silent stays and stale entries; whether any stay or
    // entry is left to watch.
    bool Expire();
    void Publish(int32_t room_id);

    const int group_;
    ILoop& loop_;
    Storage& db_;
    const ServerConfig& cfg_;
    Community& community_;
    IMessageSink& out_;
    ServerLog& log_;
    DropLog& drops_;
    DueChecks checks_;
    int expiry_;
    RoomHooks hooks_;
    std::map<int32_t, HeldRoom> rooms_;
    uint64_t next_seq_ = 1;
};

} // namespace kel::server
