// The mic requests of the room server's members (MicService): asking for
// and leaving a mic, holding others on and off, mic time and queue order.
#include <algorithm>
#include <limits>

#include "core/Moderation.h"
#include "mic/MicService.h"
#include "protocol/LayoutSupport.h"
#include "protocol/MicNotices.h"
#include "protocol/MicRequests.h"

namespace kel::server {

// Checks in turn the mic right, a paid mic's gift condition, a repeat of the current state and a
// room's ban on private mics, each with its own refusal code. A public mic then takes a free slot
// or the queue; any other state is entered after leaving the current one.
void MicService::Ask(const Inbound& in) {
    auto r = ReadRequest<MicRequest>(rooms_, in, "mic request");
    if (!r) return;
    auto& [req, me, room] = *r;
    const int32_t id = me.Record.UserID;
    const uint8_t want = req.State, cur = me.Record.MicState;
    if (MayTakeMic(me.Record.MicRight, want, me.Record.UserType, me.Record.ManagerLevel,
                   room.Info().NoRegisteredOnMic) != MicAsk::Allowed)
        return Refuse(in, id, MicRefusal::kNoRight);
    // A paid mic needs its condition: a gift and a count of 1 to 3000.
    if (want == mt_ChaPriMic && (req.GiftID <= 0 || req.GiftCount <= 0 || req.GiftCount > kMaxPaidMicCount))
        return Refuse(in, id, MicRefusal::kNoRight);
    // The refusal depends on the state asked for: repeating the queue gives kAlreadyQueued,
    // repeating a private kind gives kSamePrivateMic, anything else gives kSameState.
    if (want == cur)
        return Refuse(in, id,
                      want == mt_SetterMic  ? MicRefusal::kAlreadyQueued
                      : IsPrivateMic(want) ? MicRefusal::kSamePrivateMic
                                           : MicRefusal::kSameState);
    if (IsPrivateMic(want) && PrivateMicForbidden(room, id)) return Refuse(in, id, MicRefusal::kPrivateForbidden);

    Mics& mics = room.Extension<Mics>();
    if (want == mt_PubMic) {
        const int slot = FreeSlot(mics);
        // With every slot taken, a room whose automatic queue is off refuses with kQueueFull.
        // Otherwise the member is moved onto the queue, unless he is already there, and the
        // kQueued code tells him he waits.
        if (slot < 0) {
            if (room.Info().AutoQueueOff != 0) return Refuse(in, id, MicRefusal::kQueueFull);
            if (cur != mt_SetterMic) {
                LeaveState(room, id, id, SwitchReason(cur, mt_SetterMic), false);
                Enqueue(room, id, cur);
            }
            return Refuse(in, id, MicRefusal::kQueued);
        }
        // From the queue the 8033 itself takes him off the queue list.
        LeaveState(room, id, id, SwitchReason(cur, mt_PubMic), cur == mt_SetterMic);
        TakeSlot(room, id, slot, id, cur);
        return;
    }
    // Read before LeaveState frees the slot; afterwards SlotOf would no longer find him, and the
    // freed slot would not reach the queue.
    const bool had_slot = SlotOf(mics, id) >= 0;
    // A switch between two kinds of private mic skips LeaveState, so no 9014 is sent and SetState
    // below moves him straight to the new kind.
    if (cur != mt_NotInMic && !(IsPrivateMic(cur) && IsPrivateMic(want)))
        LeaveState(room, id, id, SwitchReason(cur, want), false);
    if (had_slot) Promote(room);
    // Promote right after Enqueue may seat him at once if a slot is free and the automatic queue
    // is on.
    if (want == mt_SetterMic) {
        Grant(room, id, mt_SetterMic);
        Enqueue(room, id, cur);
        Promote(room);
        return;
    }
    Member* again = rooms_.FindMember(req.Head);
    if (!again) return;
    // A private mic starts with no time used and a limit of -1; AddTime only raises positive
    // limits.
    again->Record.MicTimeUsed = 0;
    again->Record.MicTimeLimit = -1;
    Grant(room, id, want);
    SetState(room, id, id, cur, want);
    // Only a paid private mic passes its gift and count to the hooks; other kinds pass zeros,
    // which PriMicService::MicSet stores as the owner's condition.
    const bool paid = want == mt_ChaPriMic;
    for (auto& hook : rooms_.Hooks().PrivateMicSet)
        hook(room, id, want, paid ? req.GiftID : 0, paid ? req.GiftCount : 0);
}

// A member on no mic gets no answer; otherwise a freed public slot goes to the queue.
void MicService::Leave(const Inbound& in) {
    auto r = ReadRequest<LeaveMicRequest>(rooms_, in, "leave-mic request");
    if (!r || r->From.Record.MicState == mt_NotInMic) return;
    RoomState& room = r->Room;
    const int32_t id = r->From.Record.UserID;
    const bool had_slot = SlotOf(room.Extension<Mics>(), id) >= 0;
    LeaveState(room, id, id, MicDownReason::kLeft, false);
    if (had_slot) Promote(room);
}

void MicService::Release(int32_t room_id, int32_t user_id, int32_t operator_id, int16_t reason) {
    RoomState* room = rooms_.FindRoom(room_id);
    const Member* m = room ? room->Find(user_id) : nullptr;
    if (!m || m->Record.MicState == mt_NotInMic) return;
    const bool had_slot = SlotOf(room->Extension<Mics>(), user_id) >= 0;
    LeaveState(*room, user_id, operator_id, reason, false);
    if (had_slot) Promote(*room);
}

// The checks run in a fixed order and the first that fails picks the answer; kDone is answered
// before the target's state changes.
void MicService::HoldOn(const Inbound& in) {
    auto r = ReadRequest<HoldOnMicRequest>(rooms_, in, "hold-on request");
    if (!r) return;
    auto& [req, op, room] = *r;
    const int32_t op_id = op.Record.UserID;
    if (!HasRight(op.Record.RightLevel, right::kHoldMic)) return Answer<HoldOnMicAnswer>(in, HoldOnResult::kNoRight);
    const Member* t = room.Find(req.TargetID);
    if (!t || req.TargetID == op_id) return Answer<HoldOnMicAnswer>(in, HoldOnResult::kNoSuchUser);
    const TUserInfoUserMng& target = t->Record;
    if (target.UserType == kGuest) return Answer<HoldOnMicAnswer>(in, HoldOnResult::kTargetIsGuest);
    if (target.MicState == mt_PubMic) return Answer<HoldOnMicAnswer>(in, HoldOnResult::kAlreadyOnPublicMic);
    // Only a target ranked above zero can outrank: 2 against 2 is refused, 0 against 0 allowed,
    // unlike HoldOff, which refuses any equal rank.
    if (ManagerRank(target) >= ManagerRank(op.Record) && ManagerRank(target) > 0)
        return Answer<HoldOnMicAnswer>(in, HoldOnResult::kOutranks);
    const int slot = FreeSlot(room.Extension<Mics>());
    if (slot < 0) return Answer<HoldOnMicAnswer>(in, HoldOnResult::kNoFreeMic);
    Answer<HoldOnMicAnswer>(in, HoldOnResult::kDone);
    const uint8_t cur = target.MicState;
    const int16_t reason = cur == mt_SetterMic  ? MicDownReason::kQueueHeldToPublic
                           : IsPrivateMic(cur) ? MicDownReason::kPrivateHeldToPublic
                                               : MicDownReason::kLeft;
    // Silent for a target on no mic, who has nothing to leave; TakeSlot always gets mt_NotInMic as
    // the old state.
    LeaveState(room, req.TargetID, op_id, reason, cur == mt_NotInMic);
    TakeSlot(room, req.TargetID, slot, op_id, mt_NotInMic);
}

void MicService::HoldOff(const Inbound& in) {
    auto r = ReadRequest<HoldOffMicRequest>(rooms_, in, "hold-off request");
    if (!r) return;
    auto& [req, op, room] = *r;
    const int32_t op_id = op.Record.UserID;
    if (!HasRight(op.Record.RightLevel, right::kHoldMic))
        return Answer<HoldOffMicAnswer>(in, HoldOffResult::kNotAllowed);
    const Member* t = room.Find(req.TargetID);
    if (!t || t->Record.MicState == mt_NotInMic) return Answer<HoldOffMicAnswer>(in, HoldOffResult::kNotOnMic);
    if (ManagerRank(t->Record) >= ManagerRank(op.Record))
        return Answer<HoldOffMicAnswer>(in, HoldOffResult::kNotAllowed);
    Answer<HoldOffMicAnswer>(in, HoldOffResult::kDone);
    // Release does the leaving with reason kHeldOff and hands a freed public slot to the queue.
    Release(room.Id(), req.TargetID, op_id, MicDownReason::kHeldOff);
}

void MicService::AddTime(const Inbound& in) {
    auto r = ReadRequest<AddMicTimeRequest>(rooms_, in, "add-mic-time request");
    if (!r) return;
    auto& [req, op, room] = *r;
    if (!HasRight(op.Record.RightLevel, right::kMicTime))
        return Answer<AddMicTimeAnswer>(in, AddMicTimeResult::kNoRight);
    Member* t = room.Find(req.TargetID);
    if (!t) return Answer<AddMicTimeAnswer>(in, AddMicTimeResult::kNoSuchUser);
    TUserInfoUserMng& target = t->Record;
    if (target.MicState != mt_PubMic) return Answer<AddMicTimeAnswer>(in, AddMicTimeResult::kNotOnPublicMic);
    // Only a positive limit grows, summed in 64 bits and capped at the int32 maximum: 600000
    // becomes 900000. Other limits stay, yet both broadcasts still go out.
    if (target.MicTimeLimit > 0)
        target.MicTimeLimit = static_cast<int32_t>(
            std::min<int64_t>(int64_t{target.MicTimeLimit} + kAddedTimeMs, std::numeric_limits<int32_t>::max()));
    MicTimeAdded n;
    n.UserID = target.UserID;
    n.NickName = target.NickName;
    n.OperatorID = op.Record.UserID;
    n.OperatorNick = op.Record.NickName;
    rooms_.Broadcast(room, 0, Encode(n));
    BroadcastMicList(room);
}

void MicService::SetOrder(const Inbound& in) {
    auto r = ReadRequest<MicOrderRequest>(rooms_, in, "queue order");
    if (!r) return;
    auto& [req, op, room] = *r;
    if (!HasRight(op.Record.RightLevel, right::kMicTime)) return Answer<MicOrderAnswer>(in, MicOrderResult::kNoRight);
    Mics& mics = room.Extension<Mics>();
    // The listed users who still wait, in the new order; whoever the list
    // missed keeps his turn behind them.
    std::vector<int32_t> order;
    // Example: queue [5, 7, 9] and list [9, 4, 9, 5] give [9, 5], since 4 waits nowhere and the
    // second 9 repeats; the next loop appends 7.
    for (int32_t id : req.UserIDs)
        if (std::find(mics.Queue.begin(), mics.Queue.end(), id) != mics.Queue.end() &&
            std::find(order.begin(), order.end(), id) == order.end())
            order.push_back(id);
    for (int32_t id : mics.Queue)
        if (std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
    mics.Queue = order;
    Renumber(room);
    Answer<MicOrderAnswer>(in, MicOrderResult::kDone);
    MicQueueReordered n;
    n.OperatorID = op.Record.UserID;
    n.OperatorNick = op.Record.NickName;
    n.UserIDs = order;
    rooms_.Broadcast(room, 0, Encode(n));
}

} // namespace kel::server
