/*
 * Handles the room moderation requests: kicks, chat and private-mic bans, permanent and temporary
 * managers, and the user and address black lists. The constructor registers one handler per
 * request code with the dispatcher; each handler reads its request through ReadRequest, checks the
 * sender's right and, where a member is the subject, his rank, then answers, drops the request or
 * stores and broadcasts the change. The manager handlers share Regrant, which writes the level to
 * storage and rebuilds the affected record. Chat bans live only in chat_bans_, with an expiry per
 * room and user; a periodic check lifts them and the entry hook applies them again.
 */
#include "admin/AdminService.h"

#include "core/GrantedRights.h"
#include "core/Moderation.h"
#include "core/ServerLog.h"
#include "foundation/kelUtils.h"
#include "platform/Loop.h"
#include "protocol/AdminMessages.h"
#include "protocol/LayoutSupport.h"

namespace kel::server {

namespace {

// Rank 0 means no standing at all; higher numbers stand higher, as Outranks compares them.
int RankOfMember(const Member& m) { return ModerationRank(m.Record.UserType, m.Record.ManagerLevel); }

// A manager may act on those who stand below him; everybody without a
// standing is below every manager.
bool Outranks(const Member& actor, const Member& subject) {
    const int s = RankOfMember(subject);
    // A subject of rank 0 can be acted on by anybody, even by another member of rank 0; otherwise
    // equal ranks protect each other, so rank 2 against rank 2 gives false.
    return s == 0 || RankOfMember(actor) > s;
}

std::string Who(const Member& m) { return std::to_string(m.Record.UserID); }

} // namespace

AdminService::AdminService(IRoomApi& rooms, Storage& db, CodeDispatcher& codes)
    : rooms_(rooms), db_(db), ban_check_(rooms.Checks().Add(kBanCheckMs, [this] { return ExpireChatBans(); })) {
    const std::string owner = "admin";
    auto reg = [&](int32_t code, void (AdminService::*fn)(const Inbound&)) {
        // Each code is bound to a member function through this, tagged with the owner "admin", so
        // the service must outlive these dispatcher entries.
        codes.Register(code, owner, [this, fn](const Inbound& in) { (this->*fn)(in); });
    };
    reg(KickRequest::kCode, &AdminService::Kick);
    reg(ForbidChatRequest::kCode, &AdminService::ForbidChat);
    reg(ForbidPriMicRequest::kCode, &AdminService::ForbidPriMic);
    reg(AppointManagerRequest::kCode, &AdminService::AppointManager);
    reg(AppointTempManagerRequest::kCode, &AdminService::AppointTempManager);
    reg(ManagerChangeRequest::kCode, &AdminService::ChangeManager);
    reg(DismissTempManagerRequest::kCode, &AdminService::DismissTempManager);
    reg(kel::UserBlackListQuery::kCode, &AdminService::UserBlackListQuery);
    reg(UserBlackListChangeRequest::kCode, &AdminService::ChangeUserBlackList);
    reg(kel::AddressBlackListQuery::kCode, &AdminService::AddressBlackListQuery);
    reg(AddressBlackListChangeRequest::kCode, &AdminService::ChangeAddressBlackList);
    reg(kel::TempManagerListQuery::kCode, &AdminService::TempManagerListQuery);

    // A banned user who leaves and comes back is still banned.
    rooms_.Hooks().MemberEntered.push_back([this](RoomState& room, Member& m) {
        // Looks up the room and user pair only; an entry whose time has passed but that the check
        // has not yet removed still sets the flag.
        if (chat_bans_.count({room.Id(), m.Record.UserID})) m.Record.ChatForbidden = 1;
    });
}

// ---- kicks

void AdminService::Kick(const Inbound& in) {
    auto r = ReadRequest<KickRequest>(rooms_, in, "kick");
    if (!r) return;
    const KickRequest& req = r->Msg;
    Member& from = r->From;
    // An unknown kind is dropped without any answer, before rights are checked.
    if (req.Kind < kKickOnly || req.Kind > kKickAndBlackAddress) return rooms_.Drop(in, "kick of an unknown kind");
    KickAnswer a;
    a.TargetID = req.TargetID;
    // Sends the answer for every outcome; only refusals are logged here, and a completed kick is
    // logged below with its room.
    auto answer = [&](int32_t result) {
        a.Result = result;
        rooms_.Reply(in, Encode(a));
        if (result != kKickDone)
            rooms_.Log().Line("room: kick of " + std::to_string(req.TargetID) + " by " + Who(from) + " refused (" +
                              std::to_string(result) + ")");
    };
    // A plain kick needs the kick right; either black-listing kind needs the black-list right.
    const int need = req.Kind == kKickOnly ? right::kKick : right::kBlackList;
    // Kicking oneself is refused as kKickNoRight. The checks run in this order, so a missing right
    // is reported even when the target is absent.
    if (!HasRight(from.Record.RightLevel, need) || req.TargetID == from.Record.UserID) return answer(kKickNoRight);
    Member* target = r->Room.Find(req.TargetID);
    if (!target) return answer(kKickTargetAbsent);
    if (!Outranks(from, *target)) return answer(kKickImmune);
    // Only the user black list refuses guests; a guest can still be kicked and his address
    // black-listed.
    if (req.Kind == kKickAndBlackUser && IsGuest(target->Record.UserType, target->Record.ManagerLevel))
        return answer(kKickGuestNotBlack);

    // The black-list entry is stored before the answer goes out and before the member is removed.
    if (req.Kind == kKickAndBlackUser) db_.SetUserBlack(r->Room.Id(), target->Record.UserID, true);
    if (req.Kind == kKickAndBlackAddress) db_.SetAddressBlack(r->Room.Id(), target->Ip, true);
    answer(kKickDone);
    // The notice and the log line read the target's record before EndStay, which is given only the
    // id.
    UserRemovedNotice n;
    n.OperatorID = from.Record.UserID;
    n.OperatorNick = from.Record.NickName;
    n.Kind = req.Kind;
    n.SubjectID = target->Record.UserID;
    n.SubjectNick = target->Record.NickName;
    rooms_.Log().Line("room: " + Who(from) + " removed " + Who(*target) + " from room " +
                      std::to_string(r->Room.Id()) + ", kind " + std::to_string(req.Kind));
    rooms_.EndStay(r->Room, target->Record.UserID, Encode(n));
}

// ---- chat bans

void AdminService::ForbidChat(const Inbound& in) {
    auto r = ReadRequest<ForbidChatRequest>(rooms_, in, "chat ban");
    if (!r) return;
    const ForbidChatRequest& req = r->Msg;
    Member& from = r->From;
    ForbidChatAnswer a;
    a.TargetID = req.TargetID;
    // Status echoes the request as 0 or 1, whatever the outcome.
    a.Status = req.Forbidden ? 1 : 0;
    Member* target = r->Room.Find(req.TargetID);
    // A missing right, a self-ban and a target the sender does not outrank all answer
    // kForbidNoRight; only an absent target gets its own result.
    if (!HasRight(from.Record.RightLevel, right::kForbidChat) || req.TargetID == from.Record.UserID)
        a.Result = kForbidNoRight;
    else if (!target)
        a.Result = kForbidTargetAbsent;
    else if (!Outranks(from, *target))
        a.Result = kForbidNoRight;
    // The answer goes out before the ban changes, and refused requests stop right after it.
    rooms_.Reply(in, Encode(a));
    if (a.Result != kForbidDone) return;
    // The flag the requester saw: 0 forbids, anything else allows again.
    SetChatBan(r->Room, *target, req.Forbidden == 0, from.Record.UserID, from.Record.NickName);
}

void AdminService::SetChatBan(RoomState& room, Member& subject, bool forbidden, int32_t op_id,
                              const std::string& op_nick) {
    const auto key = std::make_pair(room.Id(), subject.Record.UserID);
    if (forbidden) {
        // Forbidding somebody again restarts the period from now.
        chat_bans_[key] = rooms_.Loop().Now() + kChatBanMs;
        rooms_.Checks().Wake(ban_check_);
    } else {
        // Erasing an absent key changes nothing, so allowing somebody who was never banned still
        // sends the notice.
        chat_bans_.erase(key);
    }
    subject.Record.ChatForbidden = forbidden ? 1 : 0;
    ChatForbiddenNotice n;
    n.OperatorID = op_id;
    n.OperatorNick = op_nick;
    // Kind is 0 for a ban and 1 for a lift, the reverse of ChatForbidden.
    n.Kind = forbidden ? 0 : 1;
    n.SubjectID = subject.Record.UserID;
    n.SubjectNick = subject.Record.NickName;
    rooms_.Broadcast(room, 0, Encode(n));
    rooms_.Log().Line("room: chat of " + Who(subject) + " in room " + std::to_string(room.Id()) +
                      (forbidden ? " forbidden by " : " allowed by ") + std::to_string(op_id));
}

bool AdminService::ExpireChatBans() {
    const Tick now = rooms_.Loop().Now();
    for (auto it = chat_bans_.begin(); it != chat_bans_.end();) {
        // A ban not yet due stays: with an expiry of 5000 and now at 4990 the difference is -10.
        if (TickDiff(now, it->second) < 0) {
            ++it;
            continue;
        }
        const auto [room_id, user_id] = it->first;
        // Erased first, since SetChatBan with false would erase the same key; erase hands back the
        // next entry, so the loop goes on.
        it = chat_bans_.erase(it);
        RoomState* room = rooms_.FindRoom(room_id);
        Member* m = room ? room->Find(user_id) : nullptr;
        // Only a member still in the room and still flagged gets the lift and its notice, with
        // operator 0 and no nick; for anybody else the entry simply goes.
        if (m && m->Record.ChatForbidden) SetChatBan(*room, *m, false, 0, "");
    }
    // False once no ban is left.
    return !chat_bans_.empty();
}

// ---- private mics

void AdminService::ForbidPriMic(const Inbound& in) {
    auto r = ReadRequest<ForbidPriMicRequest>(rooms_, in, "private mic ban");
    if (!r) return;
    Member& from = r->From;
    Member* target = r->Room.Find(r->Msg.TargetID);
    // No answer in any case: refusals are dropped, and success only adds the id to the room's
    // PrivateMicBans set and logs it, with no notice.
    if (!HasRight(from.Record.RightLevel, right::kHoldMic)) return rooms_.Drop(in, "private mic ban without the right");
    // Banning oneself is caught by comparing the two members' addresses.
    if (!target || target == &from || !Outranks(from, *target)) return rooms_.Drop(in, "private mic ban refused");
    r->Room.Extension<PrivateMicBans>().Users.insert(target->Record.UserID);
    rooms_.Log().Line("room: private mic of " + Who(*target) + " forbidden by " + Who(from));
}

// ---- managers

TUserInfoUserMng AdminService::Regrant(RoomState& room, int32_t user_id, int16_t level) {
    // Storage first, then the record: GrantInRoom works from the account's type and hall rights
    // together with the new level.
    db_.SetManager(room.Id(), user_id, level);
    const std::optional<UserRow> account = db_.FindUser(user_id);
    // Without an account the user is treated as a guest with no hall rights.
    const int16_t type = account ? account->Type : static_cast<int16_t>(kGuest);
    const int32_t hall = account ? HallRights(*account) : 0;
    // A member in the room has his live record changed, and a copy is returned for the notice.
    if (Member* m = room.Find(user_id)) {
        GrantInRoom(m->Record, type, hall, level);
        return m->Record;
    }
    // Somebody who is not in the room: the record as his entry would make it.
    TUserInfoUserMng u;
    u.UserID = user_id;
    u.NickName = account ? account->NickName : std::string();
    u.HeadIndex = account ? account->HeadIndex : 0;
    u.MicOrder = -1;
    GrantInRoom(u, type, hall, level);
    return u;
}

void AdminService::AppointManager(const Inbound& in) {
    auto r = ReadRequest<AppointManagerRequest>(rooms_, in, "manager appointment");
    if (!r) return;
    Member& from = r->From;
    ManagerChangeRefused refused;
    Member* target = r->Room.Find(r->Msg.TargetID);
    // The refusals are tried in order; an absent target is the only one dropped without an answer.
    if (from.Record.Hidden) refused.Result = ManagerChangeRefused::kHiddenUser;
    else if (!HasRight(from.Record.RightLevel, right::kManagers)) refused.Result = ManagerChangeRefused::kNoRight;
    else if (!target) return rooms_.Drop(in, "manager appointment of somebody absent");
    else if (IsGuest(target->Record.UserType, target->Record.ManagerLevel)) refused.Result = ManagerChangeRefused::kGuest;
    else if (RankOfMember(*target) >= ModerationRank(kRegistered, kRoomManager))
        refused.Result = ManagerChangeRefused::kAlreadyManager;
    // A nonzero Result marks a refusal.
    if (refused.Result) return rooms_.Reply(in, Encode(refused));
    ManagerAppointedNotice n;
    n.OperatorID = from.Record.UserID;
    n.OperatorNick = from.Record.NickName;
    n.User = Regrant(r->Room, target->Record.UserID, kRoomManager);
    rooms_.Broadcast(r->Room, 0, Encode(n));
    rooms_.Log().Line("room: " + Who(*target) + " made manager of room " + std::to_string(r->Room.Id()) + " by " + Who(from));
}

void AdminService::AppointTempManager(const Inbound& in) {
    auto r = ReadRequest<AppointTempManagerRequest>(rooms_, in, "temporary manager appointment");
    if (!r) return;
    Member& from = r->From;
    Member* target = r->Room.Find(r->Msg.TargetID);
    if (!HasRight(from.Record.RightLevel, right::kTempManagers))
        return rooms_.Drop(in, "temporary manager appointment without the right");
    // Only a non-guest member present in the room with rank 0 can become a temporary manager;
    // every refusal is dropped without an answer.
    if (!target || IsGuest(target->Record.UserType, target->Record.ManagerLevel) || RankOfMember(*target) != 0)
        return rooms_.Drop(in, "temporary manager appointment of a guest, a manager or somebody absent");
    TempManagerAppointedNotice n;
    n.OperatorID = from.Record.UserID;
    n.OperatorNick = from.Record.NickName;
    n.User = Regrant(r->Room, target->Record.UserID, kTempManager);
    rooms_.Broadcast(r->Room, 0, Encode(n));
    rooms_.Log().Line("room: " + Who(*target) + " made temporary manager of room " + std::to_string(r->Room.Id()) +
                      " by " + Who(from));
}

void AdminService::ChangeManager(const Inbound& in) {
    auto r = ReadRequest<ManagerChangeRequest>(rooms_, in, "manager change");
    if (!r) return;
    const ManagerChangeRequest& req = r->Msg;
    Member& from = r->From;
    if (req.Action != kListAdd && req.Action != kListRemove) return rooms_.Drop(in, "manager change of no action");
    ManagerChangeRefused refused;
    // Works on the id alone, so the user need not be in the room; an id of 0 or less is not looked
    // up and counts as a guest when adding.
    const std::optional<UserRow> account = req.UserID > 0 ? db_.FindUser(req.UserID) : std::nullopt;
    const int16_t level = db_.ManagerLevelOf(r->Room.Id(), req.UserID);
    if (from.Record.Hidden) refused.Result = ManagerChangeRefused::kHiddenUser;
    else if (!HasRight(from.Record.RightLevel, right::kManagers)) refused.Result = ManagerChangeRefused::kNoRight;
    else if (req.Action == kListAdd && (!account || account->Type == kGuest)) refused.Result = ManagerChangeRefused::kGuest;
    else if (req.Action == kListAdd && (level == kRoomManager || level == kRoomOwner || account->Type == kStaff))
        refused.Result = ManagerChangeRefused::kAlreadyManager;
    if (refused.Result) return rooms_.Reply(in, Encode(refused));
    // Only a manager can be removed; owners stay what the room record says.
    if (req.Action == kListRemove && level != kRoomManager) return rooms_.Drop(in, "removal of somebody who is no manager");

    ManagerChangedNotice n;
    n.OperatorID = from.Record.UserID;
    n.OperatorNick = from.Record.NickName;
    n.Action = req.Action;
    n.User = Regrant(r->Room, req.UserID, req.Action == kListAdd ? kRoomManager : kNoManager);
    rooms_.Broadcast(r->Room, 0, Encode(n));
    rooms_.Log().Line("room: manager " + std::to_string(req.UserID) + (req.Action == kListAdd ? " added to" : " removed from") +
                      " room " + std::to_string(r->Room.Id()) + " by " + Who(from));
}

void AdminService::DismissTempManager(const Inbound& in) {
    auto r = ReadRequest<DismissTempManagerRequest>(rooms_, in, "temporary manager dismissal");
    if (!r) return;
    Member& from = r->From;
    if (!HasRight(from.Record.RightLevel, right::kTempManagers))
        return rooms_.Drop(in, "temporary manager dismissal without the right");
    // The stored level decides, so a temporary manager who is not in the room can be dismissed
    // too.
    if (db_.ManagerLevelOf(r->Room.Id(), r->Msg.UserID) != kTempManager)
        return rooms_.Drop(in, "dismissal of somebody who is no temporary manager");
    TempManagerDismissedNotice n;
    n.OperatorID = from.Record.UserID;
    n.OperatorNick = from.Record.NickName;
    n.User = Regrant(r->Room, r->Msg.UserID, kNoManager);
    rooms_.Broadcast(r->Room, 0, Encode(n));
    rooms_.Log().Line("room: temporary manager " + std::to_string(r->Msg.UserID) + " dismissed by " + Who(from));
}

void AdminService::TempManagerListQuery(const Inbound& in) {
    auto r = ReadRequest<kel::TempManagerListQuery>(rooms_, in, "temporary manager list query");
    if (!r) return;
    if (!HasRight(r->From.Record.RightLevel, right::kTempManagers))
        return rooms_.Drop(in, "temporary manager list query without the right");
    TempManagerList list;
    // Read from storage, so the list includes temporary managers who are not in the room.
    for (auto& [id, nick] : db_.ManagersAt(r->Room.Id(), kTempManager)) list.Users.push_back({id, nick});
    rooms_.Reply(in, Encode(list));
}

// ---- black lists

void AdminService::UserBlackListQuery(const Inbound& in) {
    auto r = ReadRequest<kel::UserBlackListQuery>(rooms_, in, "user black list query");
    if (!r) return;
    if (!HasRight(r->From.Record.RightLevel, right::kBlackList))
        return rooms_.Drop(in, "user black list query without the right");
    UserBlackList list;
    for (auto& [id, nick] : db_.UserBlackList(r->Room.Id())) list.Users.push_back({id, nick});
    rooms_.Reply(in, Encode(list));
}

void AdminService::ChangeUserBlackList(const Inbound& in) {
    auto r = ReadRequest<UserBlackListChangeRequest>(rooms_, in, "user black list change");
    if (!r) return;
    const UserBlackListChangeRequest& req = r->Msg;
    if (!HasRight(r->From.Record.RightLevel, right::kBlackList))
        return rooms_.Drop(in, "user black list change without the right");
    if (req.Action == kListRemove) {
        // Answered by nothing: the window took the line away already.
        db_.SetUserBlack(r->Room.Id(), req.UserID, false);
        return;
    }
    if (req.Action != kListAdd) return rooms_.Drop(in, "user black list change of no action");
    UserBlackListAnswer a;
    a.UserID = req.UserID;
    const std::optional<UserRow> account = req.UserID > 0 ? db_.FindUser(req.UserID) : std::nullopt;
    // Guests, unknown ids, staff and anybody with a stored manager level of any kind cannot be
    // black-listed; each outcome is answered.
    if (!account || account->Type == kGuest) a.Result = UserBlackListAnswer::kIsGuest;
    else if (account->Type == kStaff || db_.ManagerLevelOf(r->Room.Id(), req.UserID) != kNoManager)
        a.Result = UserBlackListAnswer::kIsManager;
    else db_.SetUserBlack(r->Room.Id(), req.UserID, true);
    rooms_.Reply(in, Encode(a));
}

void AdminService::AddressBlackListQuery(const Inbound& in) {
    auto r = ReadRequest<kel::AddressBlackListQuery>(rooms_, in, "address black list query");
    if (!r) return;
    if (!HasRight(r->From.Record.RightLevel, right::kBlackList))
        return rooms_.Drop(in, "address black list query without the right");
    AddressBlackList list;
    // Addresses are stored as 32-bit numbers and sent back as text.
    for (uint32_t ip : db_.AddressBlackList(r->Room.Id())) list.Addresses.push_back(AddressToText(ip));
    rooms_.Reply(in, Encode(list));
}

void AdminService::ChangeAddressBlackList(const Inbound& in) {
    auto r = ReadRequest<AddressBlackListChangeRequest>(rooms_, in, "address black list change");
    if (!r) return;
    const AddressBlackListChangeRequest& req = r->Msg;
    if (!HasRight(r->From.Record.RightLevel, right::kBlackList))
        return rooms_.Drop(in, "address black list change without the right");
    const std::optional<uint32_t> ip = ParseDottedAddress(req.Address);
    // A change needs an address that parses and one of the two actions; a request that fails
    // either is dropped.
    if (!ip || (req.Action != kListAdd && req.Action != kListRemove))
        return rooms_.Drop(in, "address black list change that names no address or action");
    // No answer is sent; the change is only logged. Adding an address already listed or removing
    // one that is not listed goes to storage all the same.
    db_.SetAddressBlack(r->Room.Id(), *ip, req.Action == kListAdd);
    rooms_.Log().Line("room: address " + req.Address + (req.Action == kListAdd ? " black-listed in" : " allowed again in") +
                      " room " + std::to_string(r->Room.Id()) + " by " + Who(r->From));
}

} // namespace kel::server
