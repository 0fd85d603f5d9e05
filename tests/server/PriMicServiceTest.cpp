// The room server's private mics on virtual time with a fresh database:
// the watch flow of each kind of private mic (open to all, confirm
// accepted and refused, friends only, paid with and without coins), the
// watcher stopping or being forbidden, the periodic charge of a paid mic
// with the stop when coins run out (and every coin accounted for), the
// switch of a watched mic to paid, and the cleanup when the owner leaves.
#include "ServiceFixture.h"

#include "protocol/MicNotices.h"
#include "protocol/MicRequests.h"
#include "protocol/MicStates.h"
#include "protocol/PriMicMessages.h"
#include "protocol/RoomUserMessages.h"

namespace kel::server::test {
namespace {

// Id of the gift that SetUp saves at 10 coins each, so a paid-mic price of 3 of them is 30 coins a
// charge period.
constexpr int32_t kRose = 101;  // 10 coins

class PriMicServiceTest : public ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        // A day-long timeout keeps the four stays alive while the tests move virtual time on by
        // whole charge periods, since they send no keep-alives.
        cfg.SessionTimeoutMs = 24 * 3600 * 1000;
        db->SaveGift({kRose, "玫瑰", 10, "鲜花"});
        // The services are rebuilt over the same database file after the gift is saved, with this
        // cfg; the file already exists then, so OpenServices does not seed the demo community
        // again.
        CloseServices();
        OpenServices();
        ming = Stay(7001, 10001);  // registered, 100 coins
        hong = Stay(7002, 10002);  // VIP, 5000 coins: the owner
        jin = Stay(7003, 10003);   // gold member, 20000 coins
        gang = Stay(7007, 10007);  // registered, no coins
        // What the four entries sent is thrown away, so each test's first Take holds only its own
        // messages.
        out.Take();
    }
    RoomRequestHeader Stay(uint16_t port, int32_t user) {
        // Room 1001 on group 1 with the demo's password of "pass" and the user number.
        return EnterRoom(port, user, "pass" + std::to_string(user), 1001);
    }
    // Sent as the owner 10002 from port 7002; `state` picks the kind of private mic, and
    // `gift`/`count` give a paid mic its price (0 for the other kinds).
    void Open(uint8_t state, int16_t gift = 0, int16_t count = 0) {
        MicRequest r;
        r.Head = hong;
        r.State = state;
        r.GiftID = gift;
        r.GiftCount = count;
        ToRoom(1, 7002, r);
    }
    // Asks for owner 10002's private mic, the only owner these tests use.
    void AskToWatch(uint16_t port, const RoomRequestHeader& h) {
        WatchRequest r;
        r.Head = h;
        r.OwnerID = 10002;
        ToRoom(1, port, r);
    }
    // The server matches `gift` and `count` against the mic's price; a mismatch gets kNotPaidMic,
    // as PaymentsThatBuyNothing checks.
    void Pay(uint16_t port, const RoomRequestHeader& h, int32_t gift, int32_t count) {
        PayPaidMicRequest r;
        r.Head = h;
        r.OwnerID = 10002;
        r.GiftID = gift;
        r.Count = count;
        ToRoom(1, port, r);
    }
    // Unlike Only, which expects at most one message, this keeps every message of `T` to `port`,
    // in the order sent.
    template <class T>
    std::vector<T> All(const std::vector<Sent>& sent, uint16_t port) {
        std::vector<T> found;
        for (const auto& s : sent)
            if (s.Port == port)
                if (auto msg = Decode<T>(s.Plain)) found.push_back(*msg);
        return found;
    }
    // The watchers the first group's service holds for owner 10002 in room 1001.
    std::vector<int32_t> Watchers() { return rooms[0]->PriMics().Watchers(1001, 10002); }
    // A user without a balance reads as -1 coins and -1 score, which no real balance here equals.
    UserBalance Balance(int32_t user) { return db->Balance(user).value_or(UserBalance{-1, -1}); }

    RoomRequestHeader ming, hong, jin, gang;
};

TEST_F(PriMicServiceTest, OpenToAllLetsTheViewerInAndTellsTheOwner) {
    Open(mt_AllPriMic);
    out.Take();
    AskToWatch(7001, ming);
    auto sent = out.Take();
    auto start = Only<WatchStart>(sent, 7001);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->ViewerID, 10001);
    EXPECT_EQ(start->OwnerID, 10002);
    EXPECT_EQ(start->OwnerNick, "小红");
    EXPECT_EQ(start->State, mt_AllPriMic);
    EXPECT_EQ(start->MediaIp, cfg.MediaIp());
    EXPECT_EQ(start->MediaPort, cfg.PortMedia);
    auto told = Only<NewViewer>(sent, 7002);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->ViewerID, 10001);
    EXPECT_EQ(told->NickName, "小明");
    EXPECT_EQ(told->Unforbiddable, 0);
    EXPECT_EQ(Watchers(), std::vector<int32_t>{10001});
    // MayWatch asks by owner and address: true from the address the viewer came from, false from
    // another address, and nullopt for a user who holds no private mic.
    EXPECT_EQ(rooms[0]->PriMics().MayWatch(10002, Loopback()), std::optional<bool>(true));
    EXPECT_EQ(rooms[0]->PriMics().MayWatch(10002, 0x0200000a), std::optional<bool>(false));
    EXPECT_EQ(rooms[0]->PriMics().MayWatch(10001, 0x0200000a), std::nullopt);  // on no private mic

    // The viewer stops: the owner hears of it.
    StopWatchRequest stop;
    stop.Head = ming;
    stop.OwnerID = 10002;
    ToRoom(1, 7001, stop);
    // The viewer's stop is heard only at the owner's port and empties the watcher list.
    auto stopped = Only<ViewerStopped>(out.Take(), 7002);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->ViewerID, 10001);
    EXPECT_TRUE(Watchers().empty());
}

TEST_F(PriMicServiceTest, RefusedAtOnce) {
    // One refusal case: the mic kind the owner opens, the viewer who asks, and the reason the
    // viewer is given.
    struct Row {
        const char* name;
        uint8_t state;  // 0: the owner holds no mic
        uint16_t port;
        RoomRequestHeader* viewer;
        int32_t reason;
    };
    const std::vector<Row> rows = {
        {"no mic", mt_NotInMic, 7003, &jin, WatchFailed::kOffline},
        {"public mic", mt_PubMic, 7003, &jin, WatchFailed::kOffline},
        {"friends only", mt_FriPriMic, 7003, &jin, WatchFailed::kNotFriend},
        {"confirm, plain registered viewer", mt_ChePriMic, 7001, &ming, WatchFailed::kForbidden},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A row with mt_NotInMic opens nothing, so the owner holds no mic at all.
        if (row.state != mt_NotInMic) Open(row.state);
        out.Take();
        AskToWatch(row.port, *row.viewer);
        auto sent = out.Take();
        auto failed = Only<WatchFailed>(sent, row.port);
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->OwnerID, 10002);
        EXPECT_EQ(failed->Reason, row.reason);
        EXPECT_FALSE(Only<WatchStart>(sent, row.port));
        // Each of these refusals comes before the owner would be asked.
        EXPECT_FALSE(Only<WatchNotice>(sent, 7002));  // the owner is not asked
        EXPECT_TRUE(Watchers().empty());
    }
}

TEST_F(PriMicServiceTest, ConfirmAsksTheOwnerAndFollowsHisAnswer) {
    // First round: the owner accepts; second: he refuses. LeaveMicRequest at the end of each round
    // takes him off the mic before the next Open.
    for (uint8_t accept : {1, 0}) {
        SCOPED_TRACE(accept ? "accepted" : "refused");
        Open(mt_ChePriMic);
        out.Take();
        AskToWatch(7003, jin);
        auto sent = out.Take();
        // On a confirm mic the viewer gets no WatchStart yet; only the owner's WatchNotice goes
        // out, with MustConfirm set.
        auto asked = Only<WatchNotice>(sent, 7002);
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->RequesterID, 10003);
        EXPECT_EQ(asked->NickName, "金卡会员");
        EXPECT_EQ(asked->MustConfirm, 1);
        EXPECT_FALSE(Only<WatchStart>(sent, 7003));

        WatchAnswerRequest a;
        a.Head = hong;
        a.RequesterID = 10003;
        a.Accepted = accept;
        ToRoom(1, 7002, a);
        sent = out.Take();
        auto answer = Only<WatchAnswer>(sent, 7003);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->ViewerID, 10003);
        EXPECT_EQ(answer->OwnerID, 10002);
        EXPECT_EQ(answer->Accepted, accept);
        EXPECT_EQ(Only<WatchStart>(sent, 7003).has_value(), accept == 1);
        // A refusal ends the viewer's wait too.
        EXPECT_EQ(Only<WatchFailed>(sent, 7003).has_value(), accept == 0);
        EXPECT_EQ(Watchers().size(), accept ? 1u : 0u);

        // A second answer finds nobody waiting.
        const uint64_t dropped = drops.Count();
        ToRoom(1, 7002, a);
        EXPECT_TRUE(out.Take().empty());
        EXPECT_EQ(drops.Count(), dropped + 1);

        ToRoom(1, 7002, LeaveMicRequest{hong});  // off the mic, for the next round
        out.Take();
    }
}

TEST_F(PriMicServiceTest, PaidMicChargesEachPeriodUntilTheCoinsRunOut) {
    // Three roses at 10 coins make 30 coins per kChargePeriodMs; the viewer has 100 coins, and
    // asking to watch only tells him the price.
    Open(mt_ChaPriMic, kRose, 3);  // 30 coins a minute
    out.Take();
    const UserBalance viewer0 = Balance(10001), owner0 = Balance(10002);
    AskToWatch(7001, ming);
    auto price = Only<PaidMicPrice>(out.Take(), 7001);
    ASSERT_TRUE(price);
    EXPECT_EQ(price->OwnerID, 10002);
    EXPECT_EQ(price->GiftID, kRose);
    EXPECT_EQ(price->Count, 3);
    EXPECT_TRUE(Watchers().empty());  // nothing without paying

    Pay(7001, ming, kRose, 3);
    auto sent = out.Take();
    auto paid = Only<PayPaidMicAnswer>(sent, 7001);
    ASSERT_TRUE(paid);
    EXPECT_EQ(paid->Result, PayPaidMicAnswer::kPaid);
    // The first payment takes 30 at once: 100 - 30 = 70, and the watch starts.
    EXPECT_EQ(paid->Coins, 70);
    EXPECT_TRUE(Only<WatchStart>(sent, 7001));
    EXPECT_TRUE(Only<NewViewer>(sent, 7002));
    EXPECT_EQ(Watchers(), std::vector<int32_t>{10001});

    // 70 coins pay two more minutes; the third finds 10.
    for (int32_t left : {40, 10}) {
        loop.AdvanceBy(PriMicService::kChargePeriodMs - 1000);
        EXPECT_EQ(Balance(10001).Coins, left + 30);
        loop.AdvanceBy(1000);
        EXPECT_EQ(Balance(10001).Coins, left);
        auto told = All<BalanceChanged>(out.Take(), 7001);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].Coins, left);
    }
    // The third period finds 10 coins, less than the 30 asked: the watch ends on both sides and
    // nothing is taken.
    loop.AdvanceBy(PriMicService::kChargePeriodMs);
    sent = out.Take();
    auto stopped = Only<PaidMicStopped>(sent, 7001);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->ViewerID, 10001);
    EXPECT_EQ(stopped->OwnerID, 10002);
    EXPECT_EQ(stopped->OwnerNick, "小红");
    auto gone = Only<ViewerStopped>(sent, 7002);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->ViewerID, 10001);
    EXPECT_TRUE(Watchers().empty());
    EXPECT_EQ(Balance(10001).Coins, 10);  // a part of the price is not taken

    // Every coin the viewer paid is in the log, and the owner got its value.
    EXPECT_EQ(viewer0.Coins - Balance(10001).Coins, 90);
    EXPECT_EQ(Balance(10002).Score - owner0.Score, 90 * PriMicService::kValuePercent / 100);
    EXPECT_EQ(Balance(10002).Coins, owner0.Coins);
    int64_t logged = 0;
    for (const auto& row : db->GiftLog(10001, 100)) logged += int64_t{row.Count} * row.Price;
    EXPECT_EQ(logged, 90);
    // With the watch over, further periods take nothing.
    loop.AdvanceBy(3 * PriMicService::kChargePeriodMs);
    EXPECT_EQ(Balance(10001).Coins, 10);
}

TEST_F(PriMicServiceTest, PaymentsThatBuyNothing) {
    Open(mt_ChaPriMic, kRose, 3);
    out.Take();
    // A payment that must be refused, with the answer's result and the coins it reports.
    struct Row {
        const char* name;
        uint16_t port;
        RoomRequestHeader* viewer;
        int32_t gift, count;
        uint8_t result;
        int32_t coins;
    };
    // 10007 has no coins at all: kNoCoins. A count of 2, or an unknown gift 999, does not match
    // the price of 3 roses: kNotPaidMic, with his 100 coins untouched.
    const std::vector<Row> rows = {
        {"no coins", 7007, &gang, kRose, 3, PayPaidMicAnswer::kNoCoins, 0},
        {"another price", 7001, &ming, kRose, 2, PayPaidMicAnswer::kNotPaidMic, 100},
        {"another gift", 7001, &ming, 999, 3, PayPaidMicAnswer::kNotPaidMic, 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const UserBalance before = Balance(row.viewer->UserID), owner = Balance(10002);
        AskToWatch(row.port, *row.viewer);
        Pay(row.port, *row.viewer, row.gift, row.count);
        auto sent = out.Take();
        auto a = Only<PayPaidMicAnswer>(sent, row.port);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->Result, row.result);
        EXPECT_EQ(a->Coins, row.coins);
        EXPECT_FALSE(Only<WatchStart>(sent, row.port));
        // In none of these cases do the viewer's or the owner's balance change, and nobody becomes
        // a watcher.
        EXPECT_EQ(Balance(row.viewer->UserID), before);
        EXPECT_EQ(Balance(10002), owner);
        EXPECT_TRUE(Watchers().empty());
    }
    // A mic that is no longer paid.
    Open(mt_AllPriMic);
    out.Take();
    Pay(7003, jin, kRose, 3);
    auto a = Only<PayPaidMicAnswer>(out.Take(), 7003);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Result, PayPaidMicAnswer::kNotPaidMic);
}

TEST_F(PriMicServiceTest, AWatchedMicTurnedPaidChargesAfterTheGrace) {
    Open(mt_AllPriMic);
    AskToWatch(7003, jin);
    out.Take();
    const int32_t coins = Balance(10003).Coins;
    // The switch prices the mic at 2 roses, 20 coins, for the viewer already watching; the first
    // charge waits kSwitchGraceMs.
    Open(mt_ChaPriMic, kRose, 2);
    loop.AdvanceBy(PriMicService::kSwitchGraceMs - 1000);
    EXPECT_EQ(Balance(10003).Coins, coins);
    loop.AdvanceBy(1000);
    // At the grace's end one charge of 20 is taken and the viewer stays on.
    EXPECT_EQ(Balance(10003).Coins, coins - 20);
    EXPECT_EQ(Watchers(), std::vector<int32_t>{10003});
}

TEST_F(PriMicServiceTest, AForbiddenViewerIsToldAndCannotComeBack) {
    Open(mt_AllPriMic);
    AskToWatch(7001, ming);
    out.Take();
    ForbidViewerRequest f;
    f.Head = hong;
    f.ViewerID = 10001;
    // The owner's forbid removes the viewer and tells him who forbade him.
    ToRoom(1, 7002, f);
    auto told = Only<ViewerForbidden>(out.Take(), 7001);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->ViewerID, 10001);
    EXPECT_EQ(told->OwnerID, 10002);
    EXPECT_EQ(told->OwnerNick, "小红");
    EXPECT_TRUE(Watchers().empty());
    // The forbid outlasts the watch: a new request is refused with kForbidden.
    AskToWatch(7001, ming);
    auto failed = Only<WatchFailed>(out.Take(), 7001);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->Reason, WatchFailed::kForbidden);
}

TEST_F(PriMicServiceTest, TheOwnerLeavingThePrivateMicEndsEveryWatch) {
    Open(mt_AllPriMic);
    AskToWatch(7001, ming);
    AskToWatch(7003, jin);
    out.Take();
    ASSERT_EQ(Watchers().size(), 2u);
    // Leaving the mic closes the video for each watcher (7001, 7003) but not for 10007 at 7007,
    // who never watched; after it the owner has no private mic for MayWatch.
    ToRoom(1, 7002, LeaveMicRequest{hong});
    auto sent = out.Take();
    for (uint16_t port : {7001, 7003}) {
        auto closed = Only<VideoClosed>(sent, port);
        ASSERT_TRUE(closed) << port;
        EXPECT_EQ(closed->UserID, 10002);
    }
    EXPECT_FALSE(Only<VideoClosed>(sent, 7007));
    EXPECT_TRUE(Watchers().empty());
    EXPECT_EQ(rooms[0]->PriMics().MayWatch(10002, 0x0200000a), std::nullopt);

    // A viewer who leaves the room stops watching.
    Open(mt_AllPriMic);
    AskToWatch(7001, ming);
    out.Take();
    // Leaving the room ends the watch, and the owner hears of it as if the viewer had stopped.
    ToRoom(1, 7001, LeaveRoomRequest{ming});
    auto gone = Only<ViewerStopped>(out.Take(), 7002);
    ASSERT_TRUE(gone);
    EXPECT_TRUE(Watchers().empty());
}

} // namespace
} // namespace kel::server::test
