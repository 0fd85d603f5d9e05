#pragma once
// What a room feature on the server sees of the rooms of its server group:
// the members and the record of each room, sending to one member, to a room
// or to every room, writing the room record through to storage, and the
// moments other features may need to act on (a member entered, a member is
// leaving, a mic ended). The room sessions implement it; every feature
// service reaches the rooms only through it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "core/Allowance.h"
#include "core/DueChecks.h"
#include "core/MessageSink.h"
#include "core/Storage.h"
#include "platform/Tick.h"
#include "protocol/HallMessages.h"
#include "protocol/LayoutSupport.h"
#include "protocol/RoomHeader.h"
#include "protocol/UserRecord.h"

namespace kel {
class ILoop;
}

namespace kel::server {

struct ServerConfig;
class ServerLog;

// One stay of a user in a room.
struct Member {
    TUserInfoUserMng Record;   // what every list shows of him
    uint32_t Ip = 0;           // network byte order
    uint16_t Port = 0;
    int32_t Ticket = 0;
    ConnectionPair Echo;
    Tick LastSeen = 0;
    uint64_t Seq = 0;          // arrival order
    bool PlainNotices = false; // announced with 20016, so leaves with 20017
    Allowance Requests;        // of ServerConfig's RequestsPerSecond
};

// One room of the server group, held in memory while the server runs: its
// record (loaded from storage once, written through on every change), its
// members, and one extension per feature that keeps room state of its own.
class RoomState {
public:
    explicit RoomState(RoomRow row) : row_(std::move(row)) {}

    int32_t Id() const { return row_.Info.RoomID; }
    const RoomRow& Row() const { return row_; }
    const TRoomInfo& Info() const { return row_.Info; }

    std::map<int32_t, Member>& Members() { return members_; }
    const std::map<int32_t, Member>& Members() const { return members_; }
    Member* Find(int32_t user_id) {
        auto it = members_.find(user_id);
        return it == members_.end() ? nullptr : &it->second;
    }

    // The feature's own state in this room, made on first use.
    template <class T>
    T& Extension() {
        auto& slot = extensions_[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }
    // The feature's state if it has made one.
    template <class T>
    T* FindExtension() {
        auto it = extensions_.find(std::type_index(typeid(T)));
        return it == extensions_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

protected:
    // Only the holder of the rooms changes the record, through
    // IRoomApi::SaveRecord, which writes it to storage as well.
    void SetRow(RoomRow row) { row_ = std::move(row); }

private:
    RoomRow row_;
    std::map<int32_t, Member> members_;
    std::map<std::type_index, std::shared_ptr<void>> extensions_;
};

// Why a member is leaving his stay.
enum class Departure {
    Left,        // he asked to leave
    TimedOut,    // he went silent
    Reentered,   // a second window of his took over the stay
    Removed,     // a manager or the system removed him (IRoomApi::EndStay)
};

// Moments a feature may subscribe to; subscribers run in the order they
// subscribed.
struct RoomHooks {
    // A member entered and has his user list; features send what they add
    // to the entry (the mic lists).
    std::vector<std::function<void(RoomState&, Member&)>> MemberEntered;
    // A member is about to leave (or a second window takes over his stay,
    // with `Departure::Reentered`); he is still in the room.
    std::vector<std::function<void(RoomState&, int32_t user_id, Departure)>> MemberLeaving;
    // A member left the mic state `old_state`; he may take another state at
    // once.
    std::vector<std::function<void(RoomState&, int32_t user_id, uint8_t old_state)>> MicEnded;
    // A member took the private mic state `state` (2..5, after its 8033),
    // also from another private state; `gift_id` and `gift_count` are the
    // paid mic's condition (0 for the other kinds).
    std::vector<std::function<void(RoomState&, int32_t user_id, uint8_t state, int32_t gift_id, int32_t gift_count)>>
        PrivateMicSet;
};

class IRoomApi {
public:
    virtual ~IRoomApi() = default;

    // The room of this server group, or null when nobody entered it since
    // the start.
    virtual RoomState* FindRoom(int32_t room_id) = 0;
    // Every room in memory, in room number order.
    virtual void ForEachRoom(const std::function<void(RoomState&)>& f) = 0;
    // The member a room request names, if his ticket matches.
    virtual Member* FindMember(const RoomRequestHeader& h) = 0;

    virtual void Send(const Member& to, const std::vector<uint8_t>& msg) = 0;
    // An answer to where a request came from.
    virtual void Reply(const Inbound& in, const std::vector<uint8_t>& msg) = 0;
    // To every member of the room but `except_user` (0: to all).
    virtual void Broadcast(const RoomState& room, int32_t except_user, const std::vector<uint8_t>& msg) = 0;
    // To every member of every room; the number of members reached.
    virtual int BroadcastAll(const std::vector<uint8_t>& msg) = 0;

    // Ends a member's stay without his asking: what he held is released
    // (MemberLeaving with `Departure::Removed`), he leaves the room, and
    // `notice` (in place of the leave notice) goes to everybody who was in
    // the room, him included. Nothing happens when he is not there.
    virtual void EndStay(RoomState& room, int32_t user_id, const std::vector<uint8_t>& notice) = 0;

    // Stores a changed room record and keeps it as the room's record.
    virtual void SaveRecord(const RoomRow& row) = 0;

    // A request that is dropped, logged at most once a minute per source.
    virtual void Drop(const Inbound& in, const std::string& why) = 0;
    // Whether the stay may make one more request now (ServerConfig's
    // RequestsPerSecond); a request past the bound is dropped here.
    virtual bool Admit(Member& from, const Inbound& in) = 0;

    virtual RoomHooks& Hooks() = 0;
    virtual ILoop& Loop() = 0;
    // The group's periodic checks, armed only while one has work.
    virtual DueChecks& Checks() = 0;
    virtual const ServerConfig& Config() const = 0;
    virtual ServerLog& Log() = 0;
};

// A room request as a handler starts from: the message, the member who
// sent it and his room.
template <class T>
struct MemberRequest {
    T Msg;
    Member& From;
    RoomState& Room;
};

// Decodes a request that opens with the room request header and finds its
// sender; a message too short for `T` ("bad <what>"), from no stay
// ("<what> of no stay") or past the stay's request bound is dropped and
// gives nothing.
template <class T>
std::optional<MemberRequest<T>> ReadRequest(IRoomApi& rooms, const Inbound& in, const std::string& what) {
    auto msg = Decode<T>(in.Plain);
    if (!msg) {
        rooms.Drop(in, "bad " + what);
        return std::nullopt;
    }
    Member* from = rooms.FindMember(msg->Head);
    if (!from) {
        rooms.Drop(in, what + " of no stay");
        return std::nullopt;
    }
    if (!rooms.Admit(*from, in)) return std::nullopt;
    RoomState& room = *rooms.FindRoom(msg->Head.RoomID);
    return MemberRequest<T>{std::move(*msg), *from, room};
}

} // namespace kel::server
