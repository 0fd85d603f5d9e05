/*
 * Gives gifts and exchanges score into coins for room members, answering the requests the
 * constructor registers with the code dispatcher. Give checks a request against the server's own
 * copy of the gift catalogue and the giver's last gift time, then leaves the debit and credit to a
 * single storage call. It tells the room, the giver and every stay of the users whose coins
 * changed. Large gifts go to every room and to a bounded luxury list that each entering member
 * receives. last_gift_ is forgotten when a member leaves a room.
 */
#include "gifts/GiftService.h"

#include <chrono>

#include "platform/Loop.h"
#include "protocol/ChatMessages.h"
#include "protocol/GiftMessages.h"
#include "protocol/LayoutSupport.h"
#include "protocol/RoomUserMessages.h"
#include "protocol/UserKinds.h"

namespace kel::server {

namespace {

// Days since 1899-12-30 with the time of day as the fraction, as the gift
// event record carries it (UTC).
double DayTimeNow() {
    using namespace std::chrono;
    // Seconds since the Unix epoch; 25569 is the day number of 1970-01-01 on this scale, so noon
    // of that day gives 25569.5.
    const double secs = duration<double>(system_clock::now().time_since_epoch()).count();
    return 25569.0 + secs / 86400.0;
}

// Compared with the receiver's MicState when deciding on answer 7.
constexpr uint8_t kConfirmPrivateMic = 4;
// Bit index into RightLevel that Exchange tests.
constexpr int kExchangeRight = 7;

} // namespace

GiftService::GiftService(IRoomApi& rooms, CodeDispatcher& codes, Storage& db) : rooms_(rooms), db_(db) {
    // The catalogue is copied once here, so later changes in storage are not seen until the
    // service is rebuilt; a repeated Id keeps the last row.
    for (auto& g : db_.Gifts()) catalogue_[g.Id] = g;
    codes.Register(SendGiftRequest::kCode, "gifts", [this](const Inbound& in) { Give(in); });
    codes.Register(ExchangeGiftRequest::kCode, "gifts", [this](const Inbound& in) { Exchange(in); });
    // Leaving any room clears the giver's interval entry, so the next gift after re-entering is
    // not held back by it.
    rooms_.Hooks().MemberLeaving.push_back(
        [this](RoomState&, int32_t user_id, Departure) { last_gift_.erase(user_id); });
    // A member who enters sees the large gifts of the server.
    rooms_.Hooks().MemberEntered.push_back([this](RoomState&, Member& m) {
        // An empty list sends nothing rather than an empty 8002.
        if (luxury_.empty()) return;
        LuxuryGiftList l;
        l.Gifts.assign(luxury_.begin(), luxury_.end());
        rooms_.Send(m, Encode(l));
    });
}

// Every room is searched for the user, so one user in three rooms gets three messages and the
// count is 3.
int GiftService::TellBalance(int32_t user_id, int32_t coins) {
    BalanceChanged b;
    b.Coins = coins;
    const auto msg = Encode(b);
    int told = 0;
    rooms_.ForEachRoom([&](RoomState& room) {
        if (const Member* m = room.Find(user_id)) {
            rooms_.Send(*m, msg);
            ++told;
        }
    });
    return told;
}

void GiftService::Give(const Inbound& in) {
    auto r = ReadRequest<SendGiftRequest>(rooms_, in, "gift");
    if (!r) return;
    const SendGiftRequest& req = r->Msg;
    Member& from = r->From;
    RoomState& room = r->Room;
    const int32_t giver = from.Record.UserID;

    SendGiftAnswer answer;
    answer.ReceiverID = req.ReceiverID;
    auto refuse = [&](int32_t result) {
        answer.Result = result;
        rooms_.Send(from, Encode(answer));
    };
    const Member* to = room.Find(req.ReceiverID);
    const Tick now = rooms_.Loop().Now();
    auto last = last_gift_.find(giver);
    const auto gift = catalogue_.find(req.GiftID);
    // The checks run in the header's order, and the first failure decides the code; a room in
    // NoGiftRooms answers 1 even for a self-gift.
    if (NoGiftRooms.contains(room.Id())) return refuse(1);
    if (req.ReceiverID == giver) return refuse(2);
    if (!to) return refuse(3);
    // Only successful checks reach the timestamp below, so refused requests do not restart the
    // interval.
    if (last != last_gift_.end() && TickElapsed(now, last->second) < kMinIntervalMs) return refuse(4);
    if (IsGuest(to->Record.UserType, to->Record.ManagerLevel)) return refuse(20);
    if (req.Count < 0 || req.Count > kMaxCount || gift == catalogue_.end()) return refuse(8);
    if (req.Count == 0) return refuse(6);  // nothing asked, nothing given
    // Stored before the transfer, so a storage failure (5) still counts toward the interval.
    last_gift_[giver] = now;

    GiftOrder order;
    order.Giver = giver;
    order.Receiver = req.ReceiverID;
    order.RoomID = room.Id();
    order.GiftID = req.GiftID;
    order.Count = req.Count;
    order.Price = gift->second.Price;
    // Widened to 64 bits before the multiply; integer division truncates, so price 7 gives value 5
    // and price 1000 gives 800.
    order.Value = static_cast<int32_t>(int64_t{gift->second.Price} * kValuePercent / 100);
    const auto t = db_.TransferGift(order);
    // Given is how many gifts the giver's coins paid for; zero means not even one.
    if (!t || t->Given == 0) return refuse(5);

    // Total coins spent, in 64 bits because 9999 gifts at a high price would overflow 32; 5 gifts
    // at 1000 make 5000.
    const int64_t paid = int64_t{t->Given} * order.Price;
    GiftGiven g;
    g.GiverID = giver;
    g.GiverNick = from.Record.NickName;
    g.ReceiverID = to->Record.UserID;
    g.ReceiverNick = to->Record.NickName;
    g.GiverLevel = from.Record.LevelName;
    g.ReceiverLevel = to->Record.LevelName;
    g.GiftID = order.GiftID;
    g.Count = t->Given;
    g.PricePerGift = order.Price;
    g.ValuePerGift = order.Value;
    g.GiverCoinsAfter = t->Giver.Coins;
    g.GiverScoreAfter = t->Giver.Score;
    g.ReceiverCoinsAfter = t->Receiver.Coins;
    g.ReceiverScoreAfter = t->Receiver.Score;
    g.CreditedInCoins = order.CreditCoins ? 1 : 0;
    g.Unit = "个";
    g.GiftName = gift->second.Name;
    rooms_.Broadcast(room, 0, Encode(g));

    answer.Given = static_cast<int16_t>(t->Given);
    // A partial gift answers 6 even when the mic condition would hold; otherwise Result keeps its
    // initial value.
    if (t->Given < req.Count) answer.Result = 6;
    else if (room.Info().GiftSwitch != 0 && to->Record.MicState == kConfirmPrivateMic && paid >= kConfirmMicCoins)
        answer.Result = 7;
    rooms_.Send(from, Encode(answer));
    // The giver always changes coins; the receiver only when the credit was made in coins.
    TellBalance(giver, t->Giver.Coins);
    if (order.CreditCoins) TellBalance(order.Receiver, t->Receiver.Coins);

    // Uses the total paid, not the unit price: 10 gifts at 500 are announced.
    if (paid >= kLargeGiftCoins) {
        TGiftEvent e;
        e.GiverID = giver;
        e.GiverNick = g.GiverNick;
        e.ReceiverID = g.ReceiverID;
        e.ReceiverNick = g.ReceiverNick;
        e.GiftID = g.GiftID;
        e.Count = g.Count;
        e.GiftName = g.GiftName;
        e.Time = DayTimeNow();
        Announce(e, room.Id());
    }
}

// Sends the event notice, the gift broadcast and the updated luxury list to every room in that
// order; the list keeps the newest kLuxuryListSize events, dropping from the front.
void GiftService::Announce(const TGiftEvent& e, int32_t room_id) {
    GiftEventNotice notice;
    notice.Event = e;
    rooms_.BroadcastAll(Encode(notice));
    GiftBroadcast b;
    b.GiverID = e.GiverID;
    b.GiverNick = e.GiverNick;
    b.RoomID = room_id;
    b.ReceiverID = e.ReceiverID;
    b.ReceiverNick = e.ReceiverNick;
    b.GiftID = e.GiftID;
    b.Count = e.Count;
    rooms_.BroadcastAll(Encode(b));
    luxury_.push_back(e);
    while (luxury_.size() > kLuxuryListSize) luxury_.pop_front();
    LuxuryGiftList l;
    l.Gifts.assign(luxury_.begin(), luxury_.end());
    rooms_.BroadcastAll(Encode(l));
}

void GiftService::Exchange(const Inbound& in) {
    auto r = ReadRequest<ExchangeGiftRequest>(rooms_, in, "exchange");
    if (!r) return;
    Member& from = r->From;
    const int32_t user = from.Record.UserID;
    // Without that bit the request is dropped with no answer at all.
    if (!(static_cast<uint32_t>(from.Record.RightLevel) >> kExchangeRight & 1u))
        return rooms_.Drop(in, "exchange without the right");
    ExchangeGiftAnswer a;
    a.UserID = user;
    const int32_t score = r->Msg.Score;
    const auto now = db_.Balance(user);
    // Checked in order: negative is 2, below kMinExchange is 3, no balance row or more than the
    // stored score is 4; a score of 50 answers 3.
    if (score < 0) a.Result = 2;
    else if (score < kMinExchange) a.Result = 3;
    else if (!now || score > now->Score) a.Result = 4;
    if (a.Result != 0) return rooms_.Send(from, Encode(a));
    // 64-bit multiply, truncating: 100 score gives 80 coins and 125 gives 100.
    const int32_t coins = static_cast<int32_t>(int64_t{score} * kExchangePercent / 100);
    const auto after = db_.ExchangeScore(user, score, coins);
    // A refusal by storage is reported with the same code as too little score.
    if (!after) {
        a.Result = 4;
        return rooms_.Send(from, Encode(a));
    }
    a.CoinsCredited = coins;
    a.ScoreDebited = score;
    rooms_.Send(from, Encode(a));
    TellBalance(user, after->Coins);
}

} // namespace kel::server
