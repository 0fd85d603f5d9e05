/*
 * Runs the mic logic for the own user and for the room. It sends mic, leave, hold, add-time and
 * queue-order requests through the room session, and tracks kSlots public mic slots. Each slot
 * holds one user number, or 0 when empty, and the IMicView shows or drops the matching window. The
 * constructor registers handlers for the mic server commands, all under the owner "mic". A timer
 * runs while Start has been called and any slot is held; each tick counts down the mic time of
 * holders that have a positive limit. Shutdown stops the timer, leaves the mic if the own sender
 * still runs, and empties every slot.
 */
#include "features/mic/MicControl.h"

#include "config/Rights.h"
#include "protocol/MicStates.h"
#include "protocol/UserKinds.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "config/RightQuery.h"
#include "foundation/kelDebug.h"
#include "protocol/LayoutSupport.h"
#include "protocol/MicRequests.h"
#include "room/EventOverTime.h"
#include "room/UserManage.h"
#include "room/RoomUserLists.h"

namespace kel {

namespace {

// Lines from Private and Public use the full-width colon; PrivateAnswer uses kAnswerPrefix with
// the ASCII colon.
constexpr const char* kPrefix = "【系统】：";
constexpr const char* kAnswerPrefix = "【系统】:";
constexpr const char* kNoRight = "您的权限不够！";


// Only a positive limit counts down; -1, 0 (and any other negative value
// a server might send) mean no limit.
bool HasLimit(int32_t limit) { return limit > 0; }

} // namespace

TMicControl::TMicControl(IRoomSession& room, IMicView& view)
    : room_(room), view_(view), loop_(room.Loop()), tick_(loop_, kTickMs), last_count_(loop_.Now()) {
    // The timer only drives UpdateMicTimes. UpdateTick decides whether it runs.
    tick_.OnTimer = [this](TTimer&) { UpdateMicTimes(); };
    // The bind helper routes each command code to one member handler, registered under the owner
    // "mic".
    auto bind = [this](int32_t code, void (TMicControl::*fn)(const std::vector<uint8_t>&)) {
        room_.Own(code, "mic", [this, fn](const IRoomSession::Block& m) { (this->*fn)(m); });
    };
    bind(cmd::kAskMicAnswer, &TMicControl::OnMicAnswer);
    bind(cmd::kMicGranted, &TMicControl::OnMicGranted);
    bind(cmd::kMicChanged, &TMicControl::OnMicChanged);
    bind(cmd::kUserLeftMic, &TMicControl::OnMicDown);
    bind(cmd::kMicStateList, &TMicControl::OnMicList);
    bind(cmd::kMicQueueList, &TMicControl::OnQueueList);
    bind(cmd::kUserListMicStates, &TMicControl::OnUserMicStates);
    bind(cmd::kHoldMicAnswer, &TMicControl::OnHoldOnAnswer);
    bind(cmd::kReleaseHeldMicAnswer, &TMicControl::OnHoldOffAnswer);
    bind(cmd::kAddMicTimeAnswer, &TMicControl::OnAddMicTimeAnswer);
    bind(cmd::kMicTimeAdded, &TMicControl::OnMicTimeAdded);
    bind(cmd::kSetMicOrderAnswer, &TMicControl::OnMicOrderAnswer);
    bind(cmd::kMicQueueReordered, &TMicControl::OnMicQueueReordered);
}

// Disabling the tick stops the timer from calling UpdateMicTimes on this object.
TMicControl::~TMicControl() { tick_.SetEnabled(false); }

void TMicControl::Start() {
    started_ = true;
    UpdateTick();
}

// The timer runs only after Start and while some slot is non-zero. When it switches on from off,
// last_count_ is reset so the idle time before is not charged to anyone's mic time.
void TMicControl::UpdateTick() {
    const bool held = std::any_of(slots_.begin(), slots_.end(), [](int32_t id) { return id != 0; });
    const bool on = started_ && held;
    if (on && !tick_.Enabled()) last_count_ = loop_.Now();
    tick_.SetEnabled(on);
}

void TMicControl::Shutdown() {
    started_ = false;
    tick_.SetEnabled(false);
    // A running sender means the own user still holds a mic: leave it
    // rather than let the server keep a silent mic until the stay expires.
    if (sender_->Running()) {
        sender_->Stop();
        SendLeave();
    }
    // Each held slot is cleared and reported to the view with StopPublicMicView. Empty slots are
    // skipped.
    for (int k = 0; k < kSlots; ++k) StopSlot(k);
}

// ---- texts

void TMicControl::Private(int style, const std::string& text) {
    room_.SystemLine(TScreen::Private, style, kPrefix, text);
}

void TMicControl::PrivateAnswer(int style, const std::string& text) {
    room_.SystemLine(TScreen::Private, style, kAnswerPrefix, text);
}

void TMicControl::Public(int style, const std::string& text) {
    room_.SystemLine(TScreen::Public, style, kPrefix, text);
}

// Returns false for items this class does not handle.
bool TMicControl::MenuAction(int32_t user_id, SubMenuEnum item) {
    switch (item) {
    case SubMenuEnum::AddCancelMic: OnAddCancelMic(user_id); return true;
    case SubMenuEnum::AddMicTime: OnAddMicTime(user_id); return true;
    case SubMenuEnum::smeSetMicOrder: OnSetMicOrder(); return true;
    default: return false;
    }
}

// The bit is tested against the room's right level for the own user.
bool TMicControl::Right(int bit) const { return TRightQuery::HasRight(room_.RightLevel(), bit); }

// ---- own requests

void TMicControl::ReqMic(uint8_t state) {
    if (state == mt_NotInMic) {
        if (room_.MicState() != mt_NotInMic) SendLeaveMic();
        else Private(2, "你没有上麦,不能下麦！");
        return;
    }
    // The own entry in the user list gives the type and manager level. If the own user is not
    // listed yet, the room session's values are used instead.
    const TUserInfoUserMng* me = room_.Directory().FindUser(room_.MyUserID());
    const int32_t type = me ? me->UserType : room_.UserType();
    const int32_t level = me ? me->ManagerLevel : room_.ManagerLevel();
    switch (MayTakeMic(room_.MicRight(), state, type, level, room_.RoomInfo().NoRegisteredOnMic)) {
    case MicAsk::RegisteredBarred: Private(1, "本房间禁止注册用户上公麦！"); return;
    case MicAsk::NoRight: Private(1, kNoRight); return;
    case MicAsk::Allowed: break;
    }
    // A paid private mic is requested only when AskPaidMic is assigned, returns true, and fills in
    // a positive gift and count. Otherwise nothing is sent and no line is shown.
    if (state == mt_ChaPriMic) {
        int16_t gift = 0, count = 0;
        if (AskPaidMic && AskPaidMic(gift, count) && gift > 0 && count > 0) SendMicRequest(mt_ChaPriMic, gift, count);
        return;
    }
    SendMicRequest(state, 0, 0);
}

void TMicControl::SendMicRequest(uint8_t state, int16_t gift_id, int16_t gift_count) {
    MicRequest r;
    r.Head = room_.Header();
    r.State = state;
    r.GiftID = gift_id;
    r.GiftCount = gift_count;
    room_.SendRoomMessage(Encode(r));
    // A wait for the kAskMic answer is registered under the own user number.
    room_.Waits().AddWait(cmd::kAskMic, room_.MyUserID());
}

void TMicControl::SendLeaveMic() {
    // The refusal needs both conditions: a non-zero mic state or a held slot alone is enough to
    // send the leave.
    if (room_.MicState() == 0 && my_slot_ < 0) {
        Private(2, "你没有上麦！");
        return;
    }
    SendLeave();
}

// The mic state becomes 0 and my_slot_ becomes -1 at once, before any answer from the server.
void TMicControl::SendLeave() {
    // Leaving ends the own stream at once, not only when the server's 9014 comes.
    if (sender_->Running()) sender_->Stop();
    LeaveMicRequest r;
    r.Head = room_.Header();
    room_.SendRoomMessage(Encode(r));
    room_.SetMicState(0);
    my_slot_ = -1;
}

void TMicControl::EnableAudio(bool on) {
    send_audio_ = on;
    sender_->SendAudio(on);
}

// ---- on other users

bool TMicControl::IsOnMic(int32_t user_id) const {
    // User 0 is excluded from the slot search because empty slots hold 0.
    if (room_.OnMic().contains(user_id)) return true;
    return user_id != 0 && std::find(slots_.begin(), slots_.end(), user_id) != slots_.end();
}

// An unknown user is ignored without a message. A missing right shows kNoRight. The own user is
// left alone. A user on a slot, in the on-mic set or on a private mic is released; anyone else is
// held on the mic.
void TMicControl::OnAddCancelMic(int32_t user_id) {
    const TUserInfoUserMng* u = room_.Directory().FindUser(user_id);
    if (!u) return;
    if (!Right(right::kHoldMic)) return Private(1, kNoRight);
    if (user_id == room_.MyUserID()) return;
    if (IsOnMic(user_id) || IsPrivateMic(u->MicState)) SendHoldOffMic(user_id);
    else SendHoldOnMic(user_id);
}

void TMicControl::OnAddMicTime(int32_t user_id) {
    if (Right(right::kMicTime)) SendAddMicTime(user_id);
    else Private(1, kNoRight);
}

// Fills the fields that the hold-on, hold-off and add-time requests share: the header, the own
// nickname and the target user.
template <class R>
R TMicControl::Targeted(int32_t user_id) const {
    R r;
    r.Head = room_.Header();
    r.NickName = room_.MyNick();
    r.TargetID = user_id;
    return r;
}

void TMicControl::SendHoldOnMic(int32_t user_id) { room_.SendRoomMessage(Encode(Targeted<HoldOnMicRequest>(user_id))); }

void TMicControl::SendHoldOffMic(int32_t user_id) { room_.SendRoomMessage(Encode(Targeted<HoldOffMicRequest>(user_id))); }

void TMicControl::SendAddMicTime(int32_t user_id) { room_.SendRoomMessage(Encode(Targeted<AddMicTimeRequest>(user_id))); }

// Collects the users in state mt_SetterMic, ordered by MicOrder. stable_sort keeps list order
// among equal orders; for example, A(2), B(1), C(1) gives B, C, A.
std::vector<int32_t> TMicControl::QueuedUsers() const {
    std::vector<const TUserInfoUserMng*> queued;
    const TUserManage& dir = room_.Directory();
    for (size_t i = 0; i < dir.Count(); ++i)
        if (dir.Items(i)->MicState == mt_SetterMic) queued.push_back(dir.Items(i));
    std::stable_sort(queued.begin(), queued.end(),
                     [](const auto* a, const auto* b) { return a->MicOrder < b->MicOrder; });
    std::vector<int32_t> ids;
    for (const auto* u : queued) ids.push_back(u->UserID);
    return ids;
}

// The flag keeps a second dialog from opening while EditMicOrder runs. EditMicOrder may reorder
// the vector in place, and the result is sent only when it returns true.
void TMicControl::OnSetMicOrder() {
    if (!Right(right::kMicTime)) return Private(1, kNoRight);
    // One dialog at a time.
    if (order_dialog_open_ || !EditMicOrder) return;
    std::vector<int32_t> order = QueuedUsers();
    order_dialog_open_ = true;
    const bool ok = EditMicOrder(order);
    order_dialog_open_ = false;
    if (ok) SendMicOrder(order);
}

void TMicControl::SendMicOrder(const std::vector<int32_t>& order) {
    // An empty queue sends nothing.
    if (order.empty()) return;
    try {
        MicOrderRequest r;
        r.Head = room_.Header();
        r.NickName = room_.MyNick();
        r.UserIDs = order;
        room_.SendRoomMessage(Encode(r));
    } catch (const std::exception& e) {
        Log(std::string("SendAnsUserList, ") + e.what());
    }
}

// The first value is true for a plain user on the public mic, or for any time limit other than -1
// or 0. The second is true when chat is forbidden. An unknown user gives false, false.
std::pair<bool, bool> TMicControl::QueryMicMenu(int32_t user_id) const {
    const TUserInfoUserMng* u = room_.Directory().FindUser(user_id);
    if (!u) return {false, false};
    const bool plain_on_pub = u->MicState == mt_PubMic && IsPlainUser(*u);
    const bool limited = u->MicTimeLimit != -1 && u->MicTimeLimit != 0;
    return {plain_on_pub || limited, u->ChatForbidden != 0};
}

// A slot outside 0..kSlots-1 reads as empty (0).
int32_t TMicControl::SlotUser(int slot) const {
    return slot >= 0 && slot < kSlots ? slots_[static_cast<size_t>(slot)] : 0;
}

// ---- slots

void TMicControl::StartSlot(int slot, int32_t user_id, uint32_t media_ip, uint16_t media_port) {
    // An unknown user or a bad slot is ignored. Any slot already showing this user, and the target
    // slot, are stopped first, so the view gets each stop before the new start.
    TUserInfoUserMng* u = room_.Directory().FindUser(user_id);
    if (!u || slot < 0 || slot >= kSlots) return;
    // One user shows on one slot only.
    for (int k = 0; k < kSlots; ++k)
        if (slots_[static_cast<size_t>(k)] == user_id || k == slot) StopSlot(k);
    TPublicMicView v;
    v.Slot = slot;
    v.User = *u;
    v.MediaIp = media_ip;
    v.MediaPort = media_port;
    v.MediaTicket = MediaTicket;
    v.Own = user_id == room_.MyUserID();
    // The management rights are filled in only for other users; for the own window they keep their
    // defaults.
    if (!v.Own) {
        v.MayKick = Right(right::kKick);
        v.MayForbidChat = Right(right::kForbidChat);
        v.MayAddTime = Right(right::kMicTime);
        v.MayTakeOff = Right(right::kHoldMic);
    }
    v.AudioOn = AudioOn[static_cast<size_t>(slot)];
    v.VideoOn = VideoOn[static_cast<size_t>(slot)];
    slots_[static_cast<size_t>(slot)] = user_id;
    UpdateTick();
    view_.StartPublicMicView(v);
}

// Slot must be in 0..kSlots-1, which is not checked here. An empty slot returns early, so the view
// is never told to stop a slot twice.
void TMicControl::StopSlot(int slot) {
    int32_t& shown = slots_[static_cast<size_t>(slot)];
    if (shown == 0) return;
    shown = 0;
    UpdateTick();
    view_.StopPublicMicView(slot);
}

void TMicControl::UserLeft(int32_t user_id) {
    for (int k = 0; k < kSlots; ++k)
        if (slots_[static_cast<size_t>(k)] == user_id) StopSlot(k);
}

void TMicControl::UpdateMicTimes() {
    const Tick now = loop_.Now();
    const uint32_t elapsed = TickElapsed(now, last_count_);
    // last_count_ stays put until kCountdownMs has passed. Short ticks therefore add up and are
    // charged together.
    if (elapsed < kCountdownMs) return;
    for (int k = 0; k < kSlots; ++k) {
        TUserInfoUserMng* u = room_.Directory().FindUser(slots_[static_cast<size_t>(k)]);
        if (!u || !HasLimit(u->MicTimeLimit)) continue;
        // A negative used time counts as 0, and the sum is clamped to the int32_t maximum. For
        // example, limit 60000, used 58000 and 1000 ms elapsed gives used 59000 and 1000 left. The
        // remaining time shown never drops below 0.
        const int64_t used = std::max<int64_t>(0, u->MicTimeUsed) + elapsed;
        u->MicTimeUsed = static_cast<int32_t>(std::min<int64_t>(used, std::numeric_limits<int32_t>::max()));
        view_.PublicMicTime(k, std::max(0, u->MicTimeLimit - u->MicTimeUsed));
    }
    last_count_ = now;
}

// Moves row `from` to row `onto`; an `onto` out of range means the last row. For example,
// [A,B,C,D] from 1 onto 3 inserts B at 4, giving [A,B,C,D,B], then erases index 1, giving
// [A,C,D,B]. From 3 onto 0, D is inserted at 0 and the old copy at 4 is erased, giving [D,A,B,C].
void DropQueueRow(std::vector<int32_t>& rows, int from, int onto) {
    const int n = static_cast<int>(rows.size());
    if (from < 0 || from >= n) return;
    if (onto < 0 || onto >= n) onto = n - 1;
    if (onto == from) return;
    const int32_t moved = rows[static_cast<size_t>(from)];
    // The copy goes below a target further down, above one further up.
    const int at = from < onto ? onto + 1 : onto;
    rows.insert(rows.begin() + at, moved);
    rows.erase(rows.begin() + (from < at ? from : from + 1));
}

} // namespace kel
