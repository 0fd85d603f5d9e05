/*
 * Keeps the stays of one server group's rooms in memory and answers the four session codes it
 * registers. A user first asks for entry: when the checks pass, a Pending record with a fresh
 * ticket is parked in the room's Waiting map and the answer carries that ticket. The enter request
 * then trades the ticket for a Member, sends the user list and runs the MemberEntered hooks.
 * Keep-alives refresh a member's endpoint and time, and one due check removes silent stays and
 * unused entries. Every removal runs the MemberLeaving hooks before the member is erased, then
 * republishes the room's count to the community.
 */
#include "room/RoomSessions.h"

#include <algorithm>

#include "core/GrantedRights.h"
#include "core/TextChecks.h"
#include "protocol/LayoutSupport.h"
#include "protocol/MicNotices.h"
#include "protocol/RoomEntryMessages.h"
#include "protocol/RoomMessages.h"

namespace kel::server {

namespace {

const char kNoSuchRoom[] = "房间不存在";
const char kRoomClosed[] = "房间已关闭";
const char kNotVerified[] = "用户验证失败，请重新登录";
const char kBlackListed[] = "您已被禁止进入该房间";
const char kRoomFull[] = "房间人数已满";
const char kBalanceTooLow[] = "您的余额不足，不能进入该房间";
const char kPopularOnly[] = "您的号码只能进人气房间！";
const char kEntriesTooOften[] = "进入房间太频繁，请稍后再试";

} // namespace

RoomSessions::RoomSessions(int group, ILoop& loop, Storage& db, const ServerConfig& cfg, Community& community,
                           IMessageSink& out, ServerLog& log, DropLog& drops, CodeDispatcher& codes)
    : group_(group), loop_(loop), db_(db), cfg_(cfg), community_(community), out_(out), log_(log), drops_(drops),
      checks_(loop), expiry_(checks_.Add(cfg.SessionCheckMs, [this] { return Expire(); })) {
    const std::string owner = "room sessions";
    // Each code is claimed under the one owner name, so the dispatcher can report which service
    // holds a code.
    codes.Register(RoomEntryRequest::kCode, owner, [this](const Inbound& in) { Entry(in); });
    codes.Register(EnterRoomRequest::kCode, owner, [this](const Inbound& in) { Enter(in); });
    codes.Register(RoomKeepAlive::kCode, owner, [this](const Inbound& in) { KeepAlive(in); });
    codes.Register(LeaveRoomRequest::kCode, owner, [this](const Inbound& in) { Leave(in); });
}

// A room that is not loaded counts as 0 members.
int32_t RoomSessions::MemberCount(int32_t room_id) const {
    auto it = rooms_.find(room_id);
    return it == rooms_.end() ? 0 : static_cast<int32_t>(it->second.Members().size());
}

void RoomSessions::Drop(const Inbound& in, const std::string& why) {
    drops_.Dropped(in.Ip, in.Port, loop_.Now(), why);
}

// Called after each change of a room's stays, including a repeated enter, so the community's count
// follows the map.
void RoomSessions::Publish(int32_t room_id) { community_.SetRoomCount(room_id, MemberCount(room_id)); }

RoomState* RoomSessions::FindRoom(int32_t room_id) {
    auto it = rooms_.find(room_id);
    return it == rooms_.end() ? nullptr : &it->second;
}

// Rooms of another group are refused even when storage has them; a loaded room stays in rooms_,
// and later calls reuse it without reading storage.
RoomSessions::HeldRoom* RoomSessions::LoadRoom(int32_t room_id) {
    auto it = rooms_.find(room_id);
    if (it != rooms_.end()) return &it->second;
    auto row = db_.FindRoom(room_id);
    if (!row || row->Info.ServerGroup != group_) return nullptr;
    return &rooms_.try_emplace(room_id, std::move(*row)).first->second;
}

void RoomSessions::ForEachRoom(const std::function<void(RoomState&)>& f) {
    for (auto& [id, room] : rooms_) f(room);
}

// Storage is written first; a room already in memory takes the new row at once, and one not yet
// loaded reads it from storage on first use.
void RoomSessions::SaveRecord(const RoomRow& row) {
    db_.SaveRoom(row);
    auto it = rooms_.find(row.Info.RoomID);
    if (it != rooms_.end()) it->second.SetRow(row);
}

// Every refusal sends the answer with only an error text and logs through the rate-limited drop
// log; a grant parks a Pending record until the enter request.
void RoomSessions::Entry(const Inbound& in) {
    auto req = Decode<RoomEntryRequest>(in.Plain);
    if (!req) return Drop(in, "short room entry request");

    RoomEntryAnswer a;
    a.UserID = req->UserID;
    auto refuse = [&](const std::string& text) {
        a.ErrorText = text;
        out_.Send(in.Ip, in.Port, Encode(a));
        drops_.Limited(in.Ip, in.Port, loop_.Now(),
                       "room: entry of " + std::to_string(req->UserID) + " to room " + std::to_string(req->RoomID) +
                           " from " + Endpoint(in.Ip, in.Port) + " refused: " + text);
    };

    // The checks run in this order, so a missing or closed room is refused before the per-address
    // entry rate is consulted, and the rate before any password is compared.
    HeldRoom* room = LoadRoom(req->RoomID);
    if (!room) return refuse(kNoSuchRoom);
    if (room->Row().Closed) return refuse(kRoomClosed);
    if (!community_.EntryAllowed(in.Ip, cfg_.EntriesPerMinute, loop_.Now())) return refuse(kEntriesTooOften);

    std::optional<UserRow> user;
    // UserID 0 is a guest with no stored record; any other id must exist, must not be blocked for
    // password failures, and must match the digest, and each mismatch is reported to the
    // community.
    if (req->UserID != 0) {
        user = db_.FindUser(req->UserID);
        if (!user || community_.PasswordBlocked(user->Id, loop_.Now())) return refuse(kNotVerified);
        if (NormalDigest(req->PasswordDigest) != user->Digest) {
            community_.PasswordFailed(user->Id, loop_.Now());
            return refuse(kNotVerified);
        }
    }
    const int32_t account = user ? user->Id : 0;
    // The address blacklist keeps guests out as well; the user blacklist applies only to accounts.
    if (db_.IsAddressBlack(room->Id(), in.Ip) || (user && db_.IsUserBlack(room->Id(), account)))
        return refuse(kBlackListed);

    const int16_t type = user ? user->Type : static_cast<int16_t>(kGuest);
    const int16_t level = db_.ManagerLevelOf(room->Id(), account);
    // Staff type or any manager level in this room skips the room password, class, balance and
    // room-full checks below, but not the guest rule or the Waiting limit.
    const bool staff = type == kStaff || level != kNoManager;
    const TRoomInfo& info = room->Info();
    // Guests may enter only rooms whose record is marked Popular.
    if (!user && !room->Row().Popular) return refuse(kPopularOnly);
    if (!staff && info.NeedPassword && req->RoomPassword != info.Password) return refuse(kWrongRoomPasswordText);
    // A class below the room's minimum also names the room in UpgradeRoomID of the refusal.
    if (!staff && type < info.MinUserClass) {
        a.UpgradeRoomID = info.RoomID;
        return refuse(kLevelTooLowText);
    }
    if (!staff && user && user->Coins < info.MinBalance) return refuse(kBalanceTooLow);
    // MaxUsers 0 means no limit; with MaxUsers 50 and 50 members present, a non-staff entry is
    // refused.
    if (!staff && info.MaxUsers > 0 && MemberCount(info.RoomID) >= info.MaxUsers) return refuse(kRoomFull);

    HeldRoom& r = *room;
    // Granted entries wait for their enter request; a flood of entry
    // requests cannot make them pile up without bound.
    if (r.Waiting.size() >= kMaxWaiting && !r.Waiting.count(account)) return refuse(kRoomFull);
    // Accounts keep their own id; a guest gets a number from the community, and 0 means none is
    // free, which is answered as a full room.
    int32_t number = account;
    if (!user) {
        number = community_.TakeGuestNumber();
        if (number == 0) return refuse(kRoomFull);
    }
    // Guests get no hall rights.
    const int32_t hall = user ? HallRights(*user) : 0;

    Pending p;
    p.Ticket = community_.RandomTicket();
    p.Issued = loop_.Now();
    TUserInfoUserMng& u = p.Record;
    u.UserID = number;
    // A guest's nickname carries at most the last five digits of his number: number 1234567 gives
    // the suffix 34567.
    u.NickName = user ? user->NickName : std::string("游客") + std::to_string(number % 100000);
    u.HeadIndex = user ? user->HeadIndex : 0;
    GrantInRoom(u, type, hall, level);
    u.MicOrder = -1;
    u.Hidden = HasRight(hall, right::kHidden) ? 1 : 0;
    // The rights are read back from the record GrantInRoom filled, before p is copied into
    // Waiting.
    const int32_t rights = u.RightLevel;
    const int32_t mic = u.MicRight;
    // A second entry under the same number before its enter request replaces the earlier Pending
    // and its ticket.
    r.Waiting[number] = p;
    checks_.Wake(expiry_);
    // The entry comes from the hall's endpoint, which holds the media ticket.
    community_.Tickets().Entered(in.Ip, in.Port, number);

    a.UserID = number;
    a.RoomTicket = p.Ticket;
    a.UserType = type;
    a.ManagerLevel = level;
    a.MicRight = mic;
    a.RightLevel = rights;
    a.Room = info;
    // Only those who may change the settings see the room password.
    if (!HasRight(rights, right::kRoomSettings)) a.Room.Password.clear();
    out_.Send(in.Ip, in.Port, Encode(a));
    log_.Line("room: entry of " + std::to_string(number) + " to room " + std::to_string(info.RoomID) + " from " +
              Endpoint(in.Ip, in.Port) + " granted");
}

// Uses the member's own request allowance at RequestsPerSecond; on false the drop is already
// logged, so the caller only has to stop.
bool RoomSessions::Admit(Member& from, const Inbound& in) {
    const int32_t rate = cfg_.RequestsPerSecond;
    if (from.Requests.Take(rate, loop_.Now())) return true;
    Drop(in, "requests faster than " + std::to_string(rate) + " a second");
    return false;
}

// A request names room, user and ticket, and all three must match a present member, so a ticket
// from an earlier stay finds nothing.
Member* RoomSessions::FindMember(const RoomRequestHeader& h) {
    auto r = rooms_.find(h.RoomID);
    if (r == rooms_.end()) return nullptr;
    Member* m = r->second.Find(h.UserID);
    return m && m->Ticket == h.RoomTicket ? m : nullptr;
}

void RoomSessions::Send(const Member& to, const std::vector<uint8_t>& msg) { out_.Send(to.Ip, to.Port, msg); }

void RoomSessions::Reply(const Inbound& in, const std::vector<uint8_t>& msg) { out_.Send(in.Ip, in.Port, msg); }

// except_user is compared with each member id; callers pass the sender's id so that he does not
// receive his own notice.
void RoomSessions::Broadcast(const RoomState& room, int32_t except_user, const std::vector<uint8_t>& msg) {
    for (const auto& [id, m] : room.Members())
        if (id != except_user) out_.Send(m.Ip, m.Port, msg);
}

// The count is of members addressed, not of messages known to arrive.
int RoomSessions::BroadcastAll(const std::vector<uint8_t>& msg) {
    int n = 0;
    for (const auto& [room_id, room] : rooms_) {
        Broadcast(room, 0, msg);
        n += static_cast<int>(room.Members().size());
    }
    return n;
}

// Sends the members in entry order by Seq, in messages of kUsersPerList records: 95 members go out
// as 40, 40 and 15.
void RoomSessions::SendUserList(const RoomState& room, const Member& to) {
    std::vector<const Member*> order;
    for (const auto& [id, m] : room.Members()) order.push_back(&m);
    std::sort(order.begin(), order.end(), [](const Member* a, const Member* b) { return a->Seq < b->Seq; });
    for (size_t i = 0; i < order.size(); i += kUsersPerList) {
        UserListMessage list;
        list.Code = UserListMessage::kCodeWithNotices;
        for (size_t k = i; k < order.size() && k < i + kUsersPerList; ++k) list.Users.push_back(order[k]->Record);
        out_.Send(to.Ip, to.Port, Encode(list));
    }
}

void RoomSessions::Enter(const Inbound& in) {
    auto req = Decode<EnterRoomRequest>(in.Plain);
    if (!req) return Drop(in, "short enter request");
    auto rit = rooms_.find(req->RoomID);
    if (rit == rooms_.end()) return Drop(in, "enter request for a room without entry");
    HeldRoom& room = rit->second;

    bool announce = false;
    auto pit = room.Waiting.find(req->UserID);
    Member* member = nullptr;
    // A Pending with the matching ticket is consumed; a present member with the same id is taken
    // over and keeps his Seq, so his place in the user list stays, while a new member gets the
    // next Seq and is announced.
    if (pit != room.Waiting.end() && pit->second.Ticket == req->RoomTicket) {
        if (Member* existing = room.Find(req->UserID)) {
            // A second window of a user already present takes over the
            // stay; what the first one held (his mic) ends.
            for (auto& hook : hooks_.MemberLeaving) hook(room, req->UserID, Departure::Reentered);
            existing->Record = pit->second.Record;
            existing->Ticket = pit->second.Ticket;
            member = existing;
        } else {
            Member m;
            m.Record = pit->second.Record;
            m.Ticket = pit->second.Ticket;
            m.Seq = next_seq_++;
            // Decided once per stay; it picks the format of the entry and leave notices broadcast
            // for this member.
            m.PlainNotices = IsPlainUser(m.Record);
            member = &room.Members().emplace(req->UserID, m).first->second;
            checks_.Wake(expiry_);
            announce = true;
        }
        room.Waiting.erase(pit);
    } else {
        // Without a Pending, only the ticket the member already holds is accepted, and nothing is
        // announced again.
        member = room.Find(req->UserID);
        if (!member || member->Ticket != req->RoomTicket) return Drop(in, "enter request with no matching ticket");
        // the same window asking again
    }

    // In every accepted case the endpoint and time are refreshed and a new Echo is issued; the
    // answer, the full user list and the hooks then go to this endpoint.
    member->Ip = in.Ip;
    member->Port = in.Port;
    member->LastSeen = loop_.Now();
    member->Echo = community_.NewConnection();
    Publish(req->RoomID);

    EnterRoomAnswer answer;
    answer.Echo = member->Echo;
    out_.Send(in.Ip, in.Port, Encode(answer));
    SendUserList(room, *member);
    for (auto& hook : hooks_.MemberEntered) hook(room, *member);

    if (announce) {
        // The two notice formats carry the same record; which one is sent follows the member's
        // PlainNotices flag.
        if (member->PlainNotices) {
            UserEnteredPlain n;
            n.User = member->Record;
            n.UserID = member->Record.UserID;
            Broadcast(room, req->UserID, Encode(n));
        } else {
            UserEnteredNotice n;
            n.UserID = member->Record.UserID;
            n.User = member->Record;
            Broadcast(room, req->UserID, Encode(n));
        }
        log_.Line("room: user " + std::to_string(req->UserID) + " entered room " + std::to_string(req->RoomID) +
                  " from " + Endpoint(in.Ip, in.Port));
    }
}

// Each keep-alive also moves the stay to the sending endpoint and issues a new Echo, returned in
// the answer.
void RoomSessions::KeepAlive(const Inbound& in) {
    auto req = Decode<RoomKeepAlive>(in.Plain);
    if (!req) return Drop(in, "short room keep-alive");
    Member* m = FindMember(req->Head);
    if (!m) return Drop(in, "room keep-alive of no stay");
    m->LastSeen = loop_.Now();
    m->Ip = in.Ip;
    m->Port = in.Port;
    m->Echo = community_.NewConnection();
    KeepAliveAnswer a;
    a.Connection = m->Echo;
    out_.Send(in.Ip, in.Port, Encode(a));
}

void RoomSessions::Leave(const Inbound& in) {
    auto req = Decode<LeaveRoomRequest>(in.Plain);
    if (!req) return Drop(in, "short leave request");
    // FindMember has found the room, so at() cannot throw here.
    if (!FindMember(req->Head)) return Drop(in, "leave request of no stay");
    RemoveMember(rooms_.at(req->Head.RoomID), req->Head.UserID, Departure::Left);
}

// The RoomState passed in is looked up again by id to reach the HeldRoom; the given notice
// replaces the usual leave notice and goes to the leaver too.
void RoomSessions::EndStay(RoomState& room, int32_t user_id, const std::vector<uint8_t>& notice) {
    auto it = rooms_.find(room.Id());
    if (it != rooms_.end()) RemoveMember(it->second, user_id, Departure::Removed, &notice);
}

void RoomSessions::RemoveMember(HeldRoom& room, int32_t user_id, Departure why, const std::vector<uint8_t>* notice) {
    // Does nothing for a user who is not present.
    if (!room.Find(user_id)) return;
    // Whoever leaves the room frees his mic first, so that the others see
    // the slot empty before he is gone.
    for (auto& hook : hooks_.MemberLeaving) hook(room, user_id, why);
    // The member is looked up again after the hooks, and the removal stops if he is gone by then.
    auto mit = room.Members().find(user_id);
    if (mit == room.Members().end()) return;
    // Copied before the erase, because the endpoint and nickname are still needed for the notices.
    Member m = mit->second;
    room.Members().erase(mit);
    Publish(room.Id());
    if (notice) {
        Broadcast(room, user_id, *notice);
        out_.Send(m.Ip, m.Port, *notice);
    } else if (m.PlainNotices) {
        UserLeftPlain n;
        n.UserID = user_id;
        n.NickName = m.Record.NickName;
        Broadcast(room, user_id, Encode(n));
    } else {
        UserLeftNotice n;
        n.UserID = user_id;
        n.NickName = m.Record.NickName;
        Broadcast(room, user_id, Encode(n));
    }
    // A guest number goes back to the community only when no Pending holds it, since a waiting
    // entry under that number still uses it.
    if (Community::IsGuestNumber(user_id) && !room.Waiting.count(user_id)) community_.ReleaseGuestNumber(user_id);
    log_.Line("room: user " + std::to_string(user_id) + (why == Departure::TimedOut ? " timed out of" : why == Departure::Removed ? " was removed from" : " left") +
              " room " + std::to_string(room.Id()));
}

// Silent ids are collected first and removed afterwards, because RemoveMember erases from the map
// being walked. With SessionTimeoutMs 60000, a member last seen 61 s ago is removed and one seen
// 59 s ago stays; unused entries older than the same timeout are discarded.
bool RoomSessions::Expire() {
    const Tick now = loop_.Now();
    for (auto& [room_id, room] : rooms_) {
        std::vector<int32_t> silent;
        for (const auto& [id, m] : room.Members())
            if (TickElapsed(now, m.LastSeen) > cfg_.SessionTimeoutMs) silent.push_back(id);
        for (int32_t id : silent) RemoveMember(room, id, Departure::TimedOut);
        for (auto it = room.Waiting.begin(); it != room.Waiting.end();) {
            if (TickElapsed(now, it->second.Issued) > cfg_.SessionTimeoutMs) {
                // A stale entry frees its guest number only if no member holds that number.
                if (Community::IsGuestNumber(it->first) && !room.Members().count(it->first))
                    community_.ReleaseGuestNumber(it->first);
                it = room.Waiting.erase(it);
            } else {
                ++it;
            }
        }
    }
    // True while any room still has a member or a waiting entry.
    for (const auto& [room_id, room] : rooms_)
        if (!room.Members().empty() || !room.Waiting.empty()) return true;
    return false;
}

} // namespace kel::server
