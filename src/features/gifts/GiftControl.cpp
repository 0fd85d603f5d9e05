/*
 * Handles one room's gift and exchange traffic. The constructor registers six message handlers
 * under "gifts". The handlers decode each message, end wait entries, update coins_ and score_,
 * record gift details, queue received gifts as batches, and pass lines to the view. Outgoing
 * gifts, which are rate-limited, and exchanges both send a room message and add a wait that the
 * matching answer ends. Queued batches are shown one step at a time by PaceStep while the room's
 * gift pacing is on. Balance changes reach the view through ShowCoins, ShowScore and
 * BalancesChanged.
 */
#include "features/gifts/GiftControl.h"

#include <algorithm>

#include "config/Gift.h"
#include "config/RightQuery.h"
#include "features/chat/RoomBanner.h"
#include "features/gifts/GiftTexts.h"
#include "foundation/kelUtils.h"
#include "protocol/ChatMessages.h"
#include "protocol/GiftMessages.h"
#include "protocol/LayoutSupport.h"
#include "protocol/MicMessages.h"
#include "protocol/RoomUserMessages.h"
#include "room/EventOverTime.h"
#include "room/UserManage.h"

namespace kel {

namespace {

constexpr const char* kPrefix = "【系统】:";
constexpr const char* kNoticePrefix = "【系统消息】：";
constexpr int32_t kExchangeRight = 7;

} // namespace

const std::vector<int32_t>& TGiftControl::Codes() {
    // These are the same six codes that the constructor binds.
    static const std::vector<int32_t> codes = {cmd::kSendGiftAnswer, cmd::kGiftReceived, cmd::kExchangeGiftAnswer,
                                               cmd::kGiftEvent,      cmd::kGiftBroadcast, cmd::kBalanceChanged};
    return codes;
}

TGiftControl::TGiftControl(IRoomSession& room, IGiftView& view)
    : room_(room), view_(view), last_gift_(room.Loop().Now()) {
    LocalTime = LocalClockText;
    auto bind = [this](int32_t code, void (TGiftControl::*fn)(const std::vector<uint8_t>&)) {
        room_.Own(code, "gifts", [this, fn](const IRoomSession::Block& m) { (this->*fn)(m); });
    };
    bind(cmd::kSendGiftAnswer, &TGiftControl::OnGiftAnswer);
    bind(cmd::kGiftReceived, &TGiftControl::OnGiftGiven);
    bind(cmd::kExchangeGiftAnswer, &TGiftControl::OnExchangeAnswer);
    bind(cmd::kGiftEvent, &TGiftControl::OnGiftEvent);
    bind(cmd::kGiftBroadcast, &TGiftControl::OnGiftBroadcast);
    bind(cmd::kBalanceChanged, &TGiftControl::OnBalanceChanged);
}

void TGiftControl::Private(int style, const std::string& text) {
    room_.SystemLine(TScreen::Private, style, kPrefix, text);
}

void TGiftControl::SetBalances(int64_t coins, int64_t score) {
    coins_ = coins;
    score_ = score;
    view_.ShowCoins(coins_);
    view_.ShowScore(score_);
}

void TGiftControl::StoreBalances() { view_.BalancesChanged(coins_, score_); }

// ---- giving

void TGiftControl::GiveGift(int32_t receiver, int32_t gift_id, int32_t count) {
    const Tick now = room_.Loop().Now();
    // last_gift_ moves only when a gift is actually sent, so a refused attempt does not extend the
    // wait.
    if (TickElapsed(now, last_gift_) < gift_limits::kGiftIntervalMs) {
        Private(2, kTooFast);
        return;
    }
    SendGift(receiver, gift_id, count);
    last_gift_ = now;
}

void TGiftControl::SendGift(int32_t receiver, int32_t gift_id, int32_t count) {
    SendGiftRequest r;
    r.Head = room_.Header();
    r.ReceiverID = receiver;
    r.GiftID = gift_id;
    r.Count = count;
    room_.SendRoomMessage(Encode(r));
    // The wait is keyed by the receiver. Either the answer or this user's own GiftGiven broadcast
    // ends it.
    room_.Waits().AddWait(cmd::kSendGift, receiver);
}

void TGiftControl::SelectReceiver(int32_t user_id) {
    // A user cannot target themselves, and a user missing from the directory is ignored.
    if (user_id == room_.MyUserID()) return;
    if (const TUserInfoUserMng* u = room_.Directory().FindUser(user_id)) view_.AddGiftTarget(user_id, u->NickName);
}

bool TGiftControl::MenuAction(int32_t user_id, SubMenuEnum item) {
    // Menu items other than selectGive are left unhandled and return false.
    if (item != SubMenuEnum::selectGive) return false;
    SelectReceiver(user_id);
    return true;
}

void TGiftControl::UserLeft(int32_t user_id, bool) {
    // Pending batches and the user's entry in the view are dropped. The auto-open record is erased
    // too, so the user can be auto-opened again after returning.
    batches_.RemoveUser(user_id);
    auto_opened_.erase(user_id);
    view_.RemoveGiftTarget(user_id);
}

// ---- answers and broadcasts

void TGiftControl::OnGiftAnswer(const std::vector<uint8_t>& m) {
    auto a = Decode<SendGiftAnswer>(m);
    if (!a) return;
    room_.Waits().EndWait(cmd::kSendGift, a->ReceiverID);
    // A result of zero or less only ends the wait and reports nothing.
    if (a->Result <= 0) return;
    if (auto text = GiftAnswerText(a->Result, a->Given)) Private(1, *text);
    if (IsShortOfCoins(a->Result)) ShortOfCoins(a->ReceiverID);
    else if (a->Result == kOpensConfirmMic) OpensConfirmMic(a->ReceiverID);
}

// The paid private mic of the receiver is paid for by gifts: without coins
// for them, watching it ends.
void TGiftControl::ShortOfCoins(int32_t receiver) {
    view_.RechargeLine({}, kRechargeCaption);
    if (!PrivateMics) return;
    // auto makes a copy, so StopWatching inside the loop does not change the list being walked.
    const auto windows = PrivateMics->Windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        // Only the receiver's paid private mic windows are closed, with one recharge line for
        // each.
        if (it->first != receiver || it->second != static_cast<uint8_t>(TInMicType::mt_ChaPriMic)) continue;
        view_.RechargeLine(kPaidMicClosing, kPaidMicRecharge);
        PrivateMics->StopWatching(it->first);
    }
}

// Enough was given to open the receiver's confirm-required private mic
// without his confirmation; it is asked for once per receiver and stay.
void TGiftControl::OpensConfirmMic(int32_t receiver) {
    // A room gift switch of 0 turns this feature off.
    if (room_.RoomInfo().GiftSwitch == 0) return;
    const TUserInfoUserMng* u = room_.Directory().FindUser(receiver);
    // The receiver must be in the confirm-required mic state, and must not already be in one of
    // the windows.
    if (!u || u->MicState != static_cast<uint8_t>(TInMicType::mt_ChePriMic)) return;
    if (PrivateMics) {
        for (const auto& [user, state] : PrivateMics->Windows())
            if (user == receiver) return;
    }
    // insert fails for a receiver already asked, so the request happens once per receiver until
    // they leave.
    if (!auto_opened_.insert(receiver).second) return;
    Private(2, kConfirmMicOpens);
    if (PrivateMics) PrivateMics->RequestWatch(receiver);
}

void TGiftControl::OnGiftGiven(const std::vector<uint8_t>& m) {
    auto g = Decode<GiftGiven>(m);
    if (!g) return;
    const int32_t me = room_.MyUserID();
    // A gift has no answer of its own when it succeeds: its broadcast ends
    // the giver's wait, so a success is never reported as a time-out.
    if (g->GiverID == me) room_.Waits().EndWait(cmd::kSendGift, g->ReceiverID);
    // No gift has fewer than one item; such a broadcast is not a gift.
    if (g->Count < 1) return;
    // The cleaned nicknames are used in the batch, the detail item and the notice alike.
    const std::string giver = CleanNickname(g->GiverNick);
    const std::string receiver = CleanNickname(g->ReceiverNick);

    TGiftBatch b;
    b.GiverID = g->GiverID;
    b.GiverNick = giver;
    b.ReceiverID = g->ReceiverID;
    b.ReceiverNick = receiver;
    b.GiverLevel = g->GiverLevel;
    b.ReceiverLevel = g->ReceiverLevel;
    b.GiftID = g->GiftID;
    // The pacing shows at most the count box's largest count, so a forged
    // count cannot keep the screens busy for ever.
    b.Remaining = b.Count = std::min(g->Count, gift_limits::kMaxCount);
    // The running total shown begins at the server's total before this gift.
    b.TotalShown = g->TotalBefore;
    b.PricePerGift = g->PricePerGift;
    b.ValuePerGift = g->ValuePerGift;
    b.GiverCoinsAfter = g->GiverCoinsAfter;
    b.GiverScoreAfter = g->GiverScoreAfter;
    b.ReceiverCoinsAfter = g->ReceiverCoinsAfter;
    b.ReceiverScoreAfter = g->ReceiverScoreAfter;
    b.CreditedInCoins = g->CreditedInCoins != 0;
    b.Unit = g->Unit;
    b.GiftName = g->GiftName;
    batches_.Add(std::move(b));
    // Pacing is turned on here, and PaceStep turns it off once every batch has been shown.
    room_.SetGiftPacing(true);

    TGiftDetailItem item;
    item.GiverID = g->GiverID;
    item.GiverNick = giver;
    item.ReceiverID = g->ReceiverID;
    item.ReceiverNick = receiver;
    item.GiftID = g->GiftID;
    item.GiftName = g->GiftName;
    // The detail item keeps the full count, while the batch count above is capped.
    item.Count = g->Count;
    item.Price = g->PricePerGift;
    item.Value = g->ValuePerGift;

    // Only the receiver sees the notice, and never for the quiet kind of gift.
    if (g->Kind != GiftGiven::kQuietKind && g->ReceiverID == me)
        room_.SystemLine(TScreen::Private, 2, kNoticePrefix,
                         GiftNoticeText(giver, g->GiverID, g->Count, g->Unit, g->GiftName, LocalTime()));
    // The labels follow while the batch is shown; the balances are the
    // server's at once.
    if (g->ReceiverID == me) {
        // No label is redrawn here, only BalancesChanged is called; the labels are updated by
        // PaceStep.
        detail_.AddReceived(item);
        coins_ = g->ReceiverCoinsAfter;
        score_ = g->ReceiverScoreAfter;
        StoreBalances();
    } else if (g->GiverID == me) {
        detail_.AddSent(item);
        coins_ = g->GiverCoinsAfter;
        score_ = g->GiverScoreAfter;
        StoreBalances();
    }
}

void TGiftControl::PaceStep() {
    auto step = batches_.Step(room_.RoomInfo().GiftPacingStep, room_.MyUserID());
    // Nothing left to show: the pacing rests until the next batch comes.
    if (batches_.Empty()) room_.SetGiftPacing(false);
    if (!step) return;
    view_.GiftLine(step->Line);
    // A step may also carry one balance value, which updates the matching label.
    if (step->Balance == GiftPaceStep::Coins) view_.ShowCoins(step->BalanceValue);
    else if (step->Balance == GiftPaceStep::Score) view_.ShowScore(step->BalanceValue);
}

void TGiftControl::OnGiftEvent(const std::vector<uint8_t>& m) {
    auto e = Decode<GiftEventNotice>(m);
    if (!e) return;
    const TGift* gifts = room_.Context().Gifts;
    // Events for gifts missing from the catalogue, or with no catalogue at all, are dropped.
    if (!gifts || !gifts->FindGift(e->Event.GiftID)) return;
    e->Event.GiverNick = CleanNickname(e->Event.GiverNick);
    e->Event.ReceiverNick = CleanNickname(e->Event.ReceiverNick);
    view_.GiftEventLine(e->Event);
}

void TGiftControl::OnGiftBroadcast(const std::vector<uint8_t>& m) {
    auto b = Decode<GiftBroadcast>(m);
    const TGift* gifts = room_.Context().Gifts;
    // If the message does not decode or there is no catalogue, nothing is shown. An unknown gift
    // is dropped too, because GiftBroadcastText then returns nothing.
    if (!b || !gifts) return;
    b->GiverNick = CleanNickname(b->GiverNick);
    b->ReceiverNick = CleanNickname(b->ReceiverNick);
    if (auto text = GiftBroadcastText(*b, *gifts)) view_.BroadcastText(*text, b->RoomID);
}

void TGiftControl::OnBalanceChanged(const std::vector<uint8_t>& m) {
    auto b = Decode<BalanceChanged>(m);
    if (!b) return;
    // Only coins are replaced; the score keeps its current value.
    coins_ = b->Coins;
    view_.ShowCoins(coins_);
    StoreBalances();
}

// ---- exchange

void TGiftControl::OpenExchange() {
    if (!TRightQuery::HasRight(room_.RightLevel(), kExchangeRight)) {
        Private(1, kNoExchangeRight);
        return;
    }
    view_.ShowExchange(score_);
}

bool TGiftControl::ConfirmExchange(std::string_view current, std::string_view value) {
    // The result follows TfrmExchangeGift::OnConfirm: true only when the request was sent. A
    // refusal is shown in a message box.
    const TExchangeCheck c = CheckExchange(current, value);
    if (!c.Ok) {
        view_.MessageBox(c.Refusal);
        return false;
    }
    SendExchange(c.Value);
    return true;
}

void TGiftControl::SendExchange(int32_t value) {
    ExchangeGiftRequest r;
    r.Head = room_.Header();
    r.Score = value;
    room_.SendRoomMessage(Encode(r));
    // The wait is keyed by this user's id, and the answer ends it by its UserID.
    room_.Waits().AddWait(cmd::kExchangeGift, room_.MyUserID());
}

void TGiftControl::OnExchangeAnswer(const std::vector<uint8_t>& m) {
    auto a = Decode<ExchangeGiftAnswer>(m);
    if (!a) return;
    // The wait ends for whatever user the answer names, before the ownership check below.
    room_.Waits().EndWait(cmd::kExchangeGift, a->UserID);
    // An answer for somebody else's request moves nothing of ours.
    if (a->UserID != room_.MyUserID()) return;
    if (a->Result != 0) {
        if (auto text = ExchangeRefusalText(a->Result)) Private(2, *text);
        return;
    }
    // A success moves score into coins; negative amounts are no exchange.
    if (a->CoinsCredited < 0 || a->ScoreDebited < 0) return;
    Private(1, kExchangeDone);
    // For example, score 5000 with 1000 debited and 100 credited gives score 4000 and 100 more
    // coins.
    score_ -= a->ScoreDebited;
    coins_ += a->CoinsCredited;
    view_.ShowCoins(coins_);
    view_.ShowScore(score_);
    StoreBalances();
    view_.MessageBox(ExchangeDoneBox(a->ScoreDebited, a->CoinsCredited));
}

} // namespace kel
