/*
 * Runs each room's microphones: a fixed set of public mic slots, a waiting queue, and time limits
 * on the slots. The state lives in the room's Mics extension as Slots, the time each slot was
 * taken in Since, and Queue. Requests arrive through the registered codes, and a member's
 * departure releases his mic. TakeSlot fills a slot, Enqueue appends to the queue, and Promote
 * moves queue heads into free slots. The periodic CheckTimes updates the time used, drops holders
 * past their limit and promotes. LeaveState clears the user's slot, queue place and record, runs
 * the MicEnded hooks and broadcasts the drop.
 */
#include "mic/MicService.h"

#include <algorithm>
#include <limits>

#include "core/ServerConfig.h"
#include "platform/Loop.h"
#include "protocol/LayoutSupport.h"
#include "protocol/MicNotices.h"
#include "protocol/MicRequests.h"
#include "protocol/RoomMessages.h"

namespace kel::server {

// The periodic check runs CheckTimes, whose result tells whether any slot is still held; TakeSlot
// wakes it whenever a slot is taken.
MicService::MicService(IRoomApi& rooms, CodeDispatcher& codes) : rooms_(rooms), check_(rooms.Checks().Add(kCheckMs, [this] { return CheckTimes(); })) {
    const std::string owner = "mic";
    codes.Register(MicRequest::kCode, owner, [this](const Inbound& in) { Ask(in); });
    codes.Register(LeaveMicRequest::kCode, owner, [this](const Inbound& in) { Leave(in); });
    codes.Register(HoldOnMicRequest::kCode, owner, [this](const Inbound& in) { HoldOn(in); });
    codes.Register(HoldOffMicRequest::kCode, owner, [this](const Inbound& in) { HoldOff(in); });
    codes.Register(AddMicTimeRequest::kCode, owner, [this](const Inbound& in) { AddTime(in); });
    codes.Register(MicOrderRequest::kCode, owner, [this](const Inbound& in) { SetOrder(in); });
    // Each new member gets the room's mic lists.
    rooms_.Hooks().MemberEntered.push_back([this](RoomState& room, Member& m) { SendEntryLists(room, m); });
    // A member who leaves gives up his mic; a re-entry passes MicDown::kReentered where the user's
    // own id goes otherwise.
    rooms_.Hooks().MemberLeaving.push_back([this](RoomState& room, int32_t user_id, Departure why) {
        Release(room.Id(), user_id, why == Departure::Reentered ? MicDown::kReentered : user_id);
    });
}

// Returns 0 for an unknown room, a room without Mics or a slot out of range, which matches the
// value of an empty slot.
int32_t MicService::SlotHolder(int32_t room_id, int slot) {
    RoomState* room = rooms_.FindRoom(room_id);
    const Mics* m = room ? room->FindExtension<Mics>() : nullptr;
    if (!m || slot < 0 || slot >= kSlots) return 0;
    return m->Slots[static_cast<size_t>(slot)];
}

// Checks every room and is true if the user holds a public or private mic in any of them.
bool MicService::HoldsMic(int32_t user_id) {
    bool holds = false;
    rooms_.ForEachRoom([&](RoomState& room) {
        const Member* m = room.Find(user_id);
        if (m && (m->Record.MicState == mt_PubMic || IsPrivateMic(m->Record.MicState))) holds = true;
    });
    return holds;
}

std::vector<int32_t> MicService::Queue(int32_t room_id) {
    RoomState* room = rooms_.FindRoom(room_id);
    const Mics* m = room ? room->FindExtension<Mics>() : nullptr;
    return m ? m->Queue : std::vector<int32_t>{};
}

// Returns -1 when every slot is taken.
int MicService::FreeSlot(const Mics& m) {
    for (int k = 0; k < kSlots; ++k)
        if (m.Slots[static_cast<size_t>(k)] == 0) return k;
    return -1;
}

int MicService::SlotOf(const Mics& m, int32_t user_id) {
    for (int k = 0; k < kSlots; ++k)
        if (m.Slots[static_cast<size_t>(k)] == user_id) return k;
    return -1;
}

// The room's queue minutes limit ordinary users on a public mic; staff and
// managers talk as long as they like.
int32_t MicService::TimeLimitFor(RoomState& room, int32_t user_id) const {
    const Member* m = room.Find(user_id);
    // Returns -1 for no limit, both for a member not found and for any manager rank above 0.
    if (!m || ManagerRank(m->Record) > 0) return -1;
    const int32_t minutes = room.Info().AutoQueueMinutes;
    if (minutes <= 0) return -1;
    // Converts minutes to milliseconds and clamps: 5 becomes 300000, while 40000 would give
    // 2400000000 and is capped at 2147483647.
    return static_cast<int32_t>(std::min<int64_t>(int64_t{minutes} * 60000, std::numeric_limits<int32_t>::max()));
}

void MicService::Refuse(const Inbound& in, int32_t key, int32_t reason) {
    MicRefused r;
    r.Key = key;
    r.Reason = reason;
    rooms_.Reply(in, Encode(r));
}

// Grant goes to the user alone and carries the media endpoint; SetState is the room-wide
// broadcast.
void MicService::Grant(RoomState& room, int32_t user_id, uint8_t state) {
    const Member* m = room.Find(user_id);
    if (!m) return;
    MicGranted g;
    g.Key = user_id;
    g.State = state;
    g.MediaIp = rooms_.Config().MediaIp();
    g.MediaPort = rooms_.Config().PortMedia;
    rooms_.Send(*m, Encode(g));
}

void MicService::SetState(RoomState& room, int32_t user_id, int32_t op_id, uint8_t old_state, uint8_t state) {
    Member* m = room.Find(user_id);
    if (!m) return;
    TUserInfoUserMng& u = m->Record;
    const Mics& mics = room.Extension<Mics>();
    u.MicState = state;
    MicChanged c;
    c.UserID = user_id;
    c.NickName = u.NickName;
    c.OperatorID = op_id;
    const Member* op = room.Find(op_id);
    // The operator's nickname falls back to the user's own when the operator is not in the room,
    // as when the user acts for himself.
    c.OperatorNick = op ? op->Record.NickName : u.NickName;
    c.OldState = old_state;
    c.NewState = state;
    // Slot is -1 for a user who is queued rather than seated.
    c.Slot = static_cast<int16_t>(SlotOf(mics, user_id));
    c.MediaIp = rooms_.Config().MediaIp();
    c.MediaPort = rooms_.Config().PortMedia;
    c.MicTimeUsed = u.MicTimeUsed;
    c.MicTimeLimit = u.MicTimeLimit;
    c.MicOrder = u.MicOrder;
    rooms_.Broadcast(room, 0, Encode(c));
}

void MicService::LeaveState(RoomState& room, int32_t user_id, int32_t op_id, int16_t reason, bool silent) {
    Member* m = room.Find(user_id);
    if (!m) return;
    TUserInfoUserMng& u = m->Record;
    Mics& mics = room.Extension<Mics>();
    const int slot = SlotOf(mics, user_id);
    if (slot >= 0) mics.Slots[static_cast<size_t>(slot)] = 0;
    // std::erase returns how many entries it removed, so this is true only if the user was queued.
    const bool queued = std::erase(mics.Queue, user_id) > 0;
    const uint8_t old_state = u.MicState;
    u.MicState = mt_NotInMic;
    u.MicTimeUsed = 0;
    u.MicTimeLimit = 0;
    u.MicOrder = -1;
    // The users behind him move up, so their MicOrder must match their new queue positions.
    if (queued) Renumber(room);
    // The hooks run even for a silent leave, but only if the user was on a mic or in the queue.
    if (old_state != mt_NotInMic)
        for (auto& hook : rooms_.Hooks().MicEnded) hook(room, user_id, old_state);
    if (silent || old_state == mt_NotInMic) return;
    MicDown d;
    d.OperatorID = op_id;
    const Member* op = room.Find(op_id);
    // An operator not in the room is shown under a fixed system nickname.
    d.OperatorNick = op ? op->Record.NickName : std::string("系统");
    d.UserID = user_id;
    d.NickName = u.NickName;
    d.Slot = static_cast<int16_t>(slot);
    d.Reason = reason;
    rooms_.Broadcast(room, 0, Encode(d));
}

// The slot must be in 0..kSlots-1 and is not checked here; Since starts the clock that CheckTimes
// reads.
void MicService::TakeSlot(RoomState& room, int32_t user_id, int slot, int32_t op_id, uint8_t old_state) {
    Member* m = room.Find(user_id);
    if (!m) return;
    Mics& mics = room.Extension<Mics>();
    mics.Slots[static_cast<size_t>(slot)] = user_id;
    mics.Since[static_cast<size_t>(slot)] = rooms_.Loop().Now();
    rooms_.Checks().Wake(check_);
    TUserInfoUserMng& u = m->Record;
    u.MicTimeUsed = 0;
    // A limit of -1 means no limit; CheckTimes enforces only positive limits.
    u.MicTimeLimit = TimeLimitFor(room, user_id);
    u.MicOrder = -1;
    Grant(room, user_id, mt_PubMic);
    SetState(room, user_id, op_id, old_state, mt_PubMic);
}

// MicOrder is the queue index, starting at 0 for the head; ids not found in the room keep their
// place but get no update.
void MicService::Renumber(RoomState& room) {
    const Mics& mics = room.Extension<Mics>();
    for (size_t i = 0; i < mics.Queue.size(); ++i)
        if (Member* m = room.Find(mics.Queue[i])) m->Record.MicOrder = static_cast<int16_t>(i);
}

void MicService::Enqueue(RoomState& room, int32_t user_id, uint8_t old_state) {
    Mics& mics = room.Extension<Mics>();
    mics.Queue.push_back(user_id);
    Renumber(room);
    // A queued user is in state mt_SetterMic and counts as his own operator.
    SetState(room, user_id, user_id, old_state, mt_SetterMic);
}

// Fills free slots from the head of the queue: with 2 free slots and a queue of [7,9,4], 7 and 9
// are seated and 4 becomes MicOrder 0. If the head is not in the room, TakeSlot fills nothing and
// the same slot goes to the next user. The queue shrinks on every pass, so the loop ends.
void MicService::Promote(RoomState& room) {
    if (room.Info().AutoQueueOff != 0) return;
    Mics& mics = room.Extension<Mics>();
    for (int slot = FreeSlot(mics); slot >= 0 && !mics.Queue.empty(); slot = FreeSlot(mics)) {
        const int32_t next = mics.Queue.front();
        mics.Queue.erase(mics.Queue.begin());
        Renumber(room);
        TakeSlot(room, next, slot, next, mt_SetterMic);
    }
}

bool MicService::CheckTimes() {
    const Tick now = rooms_.Loop().Now();
    bool held = false;
    rooms_.ForEachRoom([&](RoomState& room) {
        Mics* mics = room.FindExtension<Mics>();
        if (!mics) return;
        bool freed = false;
        for (int k = 0; k < kSlots; ++k) {
            const int32_t id = mics->Slots[static_cast<size_t>(k)];
            Member* m = id == 0 ? nullptr : room.Find(id);
            if (!m) continue;
            TUserInfoUserMng& u = m->Record;
            // Elapsed time since the slot was taken, clamped to int32: with a limit of 300000 ms,
            // a used time of 300500 drops the holder with kTimeUp.
            const uint32_t used = TickElapsed(now, mics->Since[static_cast<size_t>(k)]);
            u.MicTimeUsed = static_cast<int32_t>(std::min<uint32_t>(used, std::numeric_limits<int32_t>::max()));
            if (u.MicTimeLimit > 0 && u.MicTimeUsed >= u.MicTimeLimit) {
                LeaveState(room, id, MicDown::kSystem, MicDownReason::kTimeUp, false);
                freed = true;
            }
        }
        // Promotes once, after every expired holder in the room is gone, so all freed slots fill
        // together.
        if (freed) Promote(room);
        // Counted after promotion, so a slot just filled from the queue keeps the check running.
        for (int32_t id : mics->Slots) held = held || id != 0;
    });
    return held;
}

// The room's mic entries: everybody on a mic or in the queue.
std::vector<TMicEntry> MicService::Entries(RoomState& room) const {
    // Includes queued users (Slot -1) along with those seated, in the order the room's members are
    // iterated.
    std::vector<TMicEntry> out;
    const Mics& mics = room.Extension<Mics>();
    for (const auto& [id, m] : room.Members()) {
        if (m.Record.MicState == mt_NotInMic) continue;
        TMicEntry e;
        e.UserID = id;
        e.Slot = static_cast<int16_t>(SlotOf(mics, id));
        e.State = m.Record.MicState;
        e.MediaIp = rooms_.Config().MediaIp();
        e.MediaPort = rooms_.Config().PortMedia;
        e.MicTimeUsed = m.Record.MicTimeUsed;
        e.MicTimeLimit = m.Record.MicTimeLimit;
        out.push_back(e);
    }
    return out;
}

void MicService::BroadcastMicList(RoomState& room) {
    MicStateList l;
    l.Entries = Entries(room);
    rooms_.Broadcast(room, 0, Encode(l));
}

void MicService::SendEntryLists(RoomState& room, const Member& to) {
    // This may also drop expired holders and promote before the lists are built.
    CheckTimes();  // the time used as of now
    UserMicStates states;
    states.Entries = Entries(room);
    MicStateList list;
    list.Entries = states.Entries;
    MicQueueList queue;
    queue.UserIDs = room.Extension<Mics>().Queue;
    // The same entries go out twice, as two message types, followed by the queue's ids in order.
    rooms_.Send(to, Encode(states));
    rooms_.Send(to, Encode(list));
    rooms_.Send(to, Encode(queue));
}

} // namespace kel::server
