// The gift feature on a room session on virtual time: giving with the rate
// limit and the request time-out, every answer of 20021, the broadcast 9083
// into batches, notices, balances and the gift log, the exchange, and the
// gift texts of other rooms.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>

#include "room/RoomFixture.h"
#include "config/Gift.h"
#include "features/gifts/GiftTexts.h"
#include "protocol/ChatMessages.h"
#include "protocol/GiftMessages.h"
#include "protocol/RoomMessages.h"
#include "support/TempDir.h"

namespace kel::test {
namespace {

// IDs of the two gifts that ConfigureContext writes into the test catalogue; Given always reports
// kRose.
constexpr int32_t kRose = 101;
constexpr int32_t kBrick = 102;

// Records the gift feature's private-mic calls. StopWatching logs the ID and drops every window of
// that user, while RequestWatch only logs. Windows returns the pairs a test sets by hand.
class FakePrivateMics : public IPrivateMicWindows {
public:
    std::vector<std::pair<int32_t, uint8_t>> Windows() const override { return windows; }
    void StopWatching(int32_t id) override {
        stopped.push_back(id);
        std::erase_if(windows, [&](const auto& w) { return w.first == id; });
    }
    void RequestWatch(int32_t id) override { watched.push_back(id); }
    std::vector<std::pair<int32_t, uint8_t>> windows;
    std::vector<int32_t> stopped, watched;
};

class GiftTest : public RoomTest {
protected:
    // Writes two gifts at price 100, both in one category, into a file in the temporary folder,
    // and loads it before the room exists, so every test resolves kRose and kBrick by ID.
    void ConfigureContext(TRoomContext& ctx) override {
        std::ofstream f(dir.File("Gift.dat"), std::ios::binary);
        for (auto [id, name] : {std::pair{kRose, "玫瑰"}, std::pair{kBrick, "板砖"}}) {
            TGiftInfo g;
            g.id = id;
            g.name = name;
            g.category = "普通";
            g.price = 100;
            g.picture = "g.gif";
            auto bytes = EncodeGiftRecord(g);
            f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        f.close();
        gifts = std::make_unique<TGift>(dir.File("Gift.dat"));
        ctx.Gifts = gifts.get();
    }
    // Fixes the clock text used in notices to 12:34:56 so whole texts can be compared. Then
    // delivers a user list, so that users 200 and 300 are present in the room.
    void EnterWith(int32_t rights = 0, int32_t pacing_ms = 300, int32_t step = 10, uint8_t gift_switch = 0) {
        TRoomInit i = Init();
        i.RightLevel = rights;
        i.Room.GiftPacingMs = pacing_ms;
        i.Room.GiftPacingStep = step;
        i.Room.GiftSwitch = gift_switch;
        Enter(i);
        room->Gifts().LocalTime = [] { return std::string("12:34:56"); };
        UserListMessage l;
        l.Users = {User(200, "二百"), User(300, "三百")};
        Send(l);
    }
    // Pumps the loop after delivering, so the handlers have run before the test checks anything.
    template <class T>
    void Send(const T& m) {
        DeliverMsg(m);
        Pump();
    }
    // Keeps only the outgoing messages that decode as gift requests, so other traffic in sent is
    // skipped.
    std::vector<SendGiftRequest> GiftsSent() const {
        std::vector<SendGiftRequest> out;
        for (const auto& s : *sent)
            if (auto m = Decode<SendGiftRequest>(s.Plain)) out.push_back(*m);
        return out;
    }
    std::vector<std::string> SystemTexts() const {
        std::vector<std::string> out;
        for (const auto& l : view.Of("system")) out.push_back(l.Text);
        return out;
    }
    // Builds a gift broadcast with fixed balances. A giver other than kMe gets a nick with markup,
    // so tests can check that the markup is stripped.
    GiftGiven Given(int32_t giver, int32_t receiver, int32_t count, int32_t kind = 0) {
        GiftGiven g;
        g.GiverID = giver;
        g.GiverNick = giver == kMe ? "我自己" : "二<b>百</b>";
        g.ReceiverID = receiver;
        g.ReceiverNick = receiver == kMe ? "我自己" : "三百";
        g.GiftID = kRose;
        g.Count = count;
        g.PricePerGift = 100;
        g.ValuePerGift = 80;
        g.GiverCoinsAfter = 5000;
        g.GiverScoreAfter = 7;
        g.ReceiverCoinsAfter = 900;
        g.ReceiverScoreAfter = 2000;
        g.Unit = " 朵 ";
        g.GiftName = "玫瑰";
        g.Kind = kind;
        return g;
    }

    // Declared before gifts, so it is destroyed after the catalogue that was loaded from a file
    // inside it.
    TempDir dir;
    std::unique_ptr<TGift> gifts;
};

// ---- rules without a room

TEST(GiftRules, CountBoxTable) {
    // An empty box becomes 1, typed values above 9999 clamp to 9999, leading zeros stay, and
    // non-digits are dropped; if no digit is left, the result is 1.
    const std::vector<std::pair<std::string, std::string>> typed = {
        {"1", "1"},      {"", "1"},         {"0", "0"},       {"9998", "9998"}, {"9999", "9999"},
        {"12345", "9999"}, {"99999999999", "9999"}, {"00012", "00012"}, {"1a2", "12"}, {"abc", "1"},
    };
    for (const auto& [in, out] : typed) EXPECT_EQ(CountBoxText(in), out) << "'" << in << "'";
    // Leading zeros are read as a number and long digit strings clamp to 9999, while an empty or
    // partly non-digit text gives 0.
    const std::vector<std::pair<std::string, int32_t>> values = {
        {"1", 1}, {"0", 0}, {"00012", 12}, {"9999", 9999}, {"123456789012", 9999}, {"", 0}, {"1x", 0},
    };
    for (const auto& [in, out] : values) EXPECT_EQ(CountBoxValue(in), out) << "'" << in << "'";
}

TEST(GiftRules, ExchangeChecksTable) {
    struct Row {
        const char* current;
        const char* value;
        bool ok;
        int32_t sent;
        const char* refusal;
    };
    // Unparsable, empty or out-of-range values are read as 0 and pass, and surrounding spaces are
    // ignored. An empty current value counts as 0, so any positive value exceeds it.
    const Row rows[] = {
        {"500", "200", true, 200, ""},
        {"500", "500", true, 500, ""},
        {"500", "501", false, 501, "兑换的礼品价值不能超过现有礼品价值！"},
        {"500", "-1", false, -1, "兑换的礼品价值不能小于0！"},
        {"500", "", true, 0, ""},           // empty counts as 0 and is sent
        {"500", "abc", true, 0, ""},        // so does a text that is no number
        {"500", " 30 ", true, 30, ""},
        {"500", "99999999999", true, 0, ""}, // too large for a number: 0
        {"", "1", false, 1, "兑换的礼品价值不能超过现有礼品价值！"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.current) + " / " + r.value);
        const TExchangeCheck c = CheckExchange(r.current, r.value);
        EXPECT_EQ(c.Ok, r.ok);
        EXPECT_EQ(c.Value, r.sent);
        EXPECT_EQ(c.Refusal, r.refusal);
    }
}

// ---- giving

TEST_F(GiftTest, RateLimitOnVirtualTime) {
    EnterWith();
    auto& g = room->Gifts();
    g.GiveGift(200, kRose, 1);  // 30 ms after the room was made: too fast
    EXPECT_TRUE(GiftsSent().empty());
    // Advancing 170 ms makes this call 200 ms after creation, which is late enough to be sent.
    loop.AdvanceBy(170);
    g.GiveGift(200, kRose, 1);  // 200 ms after creation
    ASSERT_EQ(GiftsSent().size(), 1u);
    loop.AdvanceBy(150);
    g.GiveGift(200, kRose, 11);  // 150 ms after the first
    EXPECT_EQ(GiftsSent().size(), 1u);
    loop.AdvanceBy(50);
    g.GiveGift(300, kRose, 11);  // 200 ms after the first
    ASSERT_EQ(GiftsSent().size(), 2u);
    // The refusals at 30 ms and at 150 ms give exactly two warning lines, each of kind 2.
    auto texts = SystemTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "你送礼的速度太快了,请休息一会"), 2);
    for (const auto& l : view.Of("system")) EXPECT_EQ(l.Kind, 2);

    // The second request carries the room header, receiver 300 and count 11, and its dedication is
    // empty.
    const SendGiftRequest r = GiftsSent()[1];
    EXPECT_EQ(r.Head, room->Header());
    EXPECT_EQ(r.ReceiverID, 300);
    EXPECT_EQ(r.GiftID, kRose);
    EXPECT_EQ(r.Count, 11);
    EXPECT_TRUE(r.Dedication.empty());
}

TEST_F(GiftTest, AGiftWithoutAnswerTimesOutOnce) {
    EnterWith();
    loop.AdvanceBy(200);
    room->Gifts().GiveGift(200, kRose, 1);
    // Clearing first leaves only the texts produced by the time-out.
    view.lines.clear();
    // Nothing appears 9990 ms after sending. After 60 ms more (10050 ms in all) the time-out has
    // fired; the extra 20000 ms shows it fires only once.
    loop.AdvanceBy(9990);
    EXPECT_TRUE(SystemTexts().empty());
    loop.AdvanceBy(60);
    loop.AdvanceBy(20000);
    EXPECT_EQ(SystemTexts(), std::vector<std::string>{"网络超时!给用户(200)送礼失败!请稍候再试!"});
}

// A success has no answer of its own: the own broadcast ends the wait, and
// so does the server's answer 0. Never "failed" after a success.
TEST_F(GiftTest, ASuccessIsNeverReportedAsATimeOut) {
    EnterWith();
    loop.AdvanceBy(200);
    room->Gifts().GiveGift(200, kRose, 3);
    // My own broadcast, with giver kMe, ends the first wait.
    Send(Given(kMe, 200, 3));
    loop.AdvanceBy(200);
    room->Gifts().GiveGift(300, kRose, 3);
    // Answer 0 for receiver 300 ends the second wait.
    SendGiftAnswer ok;
    ok.Result = 0;
    ok.ReceiverID = 300;
    Send(ok);
    view.lines.clear();
    // This advance is well past the time-out, so any wait still open would have reported by now.
    loop.AdvanceBy(30000);
    for (const auto& t : SystemTexts()) EXPECT_EQ(t.find("网络超时"), std::string::npos) << t;
    EXPECT_EQ(room->Waits().Count(), 0u);
}

TEST_F(GiftTest, EveryAnswerOf20021) {
    struct Row {
        int32_t result;
        int16_t given;
        std::vector<std::string> system;  // style 1 lines
        std::vector<std::string> recharge;
    };
    // Each result maps to the style-1 system lines and the recharge lines it shows. Results 0, -3
    // and 7 show nothing; 6 puts the given count into its text; 23 shows one empty line; 5 and 19
    // show only a recharge line.
    const std::vector<Row> rows = {
        {0, 0, {}, {}},
        {-3, 0, {}, {}},
        {1, 0, {"房间禁止送礼"}, {}},
        {2, 0, {"不能给自己送礼"}, {}},
        {3, 0, {"收礼用户不存在"}, {}},
        {4, 0, {"送礼速度太快了"}, {}},
        {6, 3, {"你帐户的余额不足送指定数量的礼品，实际送出的礼品数为 3"}, {}},
        {20, 0, {"不能给游客送礼"}, {}},
        {21, 0, {"号码被查封,你不能送礼"}, {}},
        {22, 0, {"对方号码被查封,不允许收礼"}, {}},
        {23, 0, {""}, {}},
        {5, 0, {}, {"|您的币不足，请充值！"}},
        {19, 0, {}, {"|您的币不足，请充值！"}},
        {7, 0, {}, {}},  // the gift switch is off
    };
    EnterWith();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.result);
        view.lines.clear();
        // Calls follow each other with no time passing, and each one opens a wait, which the
        // answer below must close.
        room->Gifts().SendGift(200, kRose, 1);
        ASSERT_EQ(room->Waits().Count(), 1u);
        SendGiftAnswer a;
        a.Result = r.result;
        a.ReceiverID = 200;
        a.Given = r.given;
        Send(a);
        EXPECT_EQ(room->Waits().Count(), 0u);
        EXPECT_EQ(SystemTexts(), r.system);
        for (const auto& l : view.Of("system")) EXPECT_EQ(l.Kind, 1);
        std::vector<std::string> recharge;
        for (const auto& l : view.Of("recharge")) recharge.push_back(l.Text);
        EXPECT_EQ(recharge, r.recharge);
    }
}

// Short of coins: the paid private mics of the receiver close, from the
// last window to the first; other windows stay.
TEST_F(GiftTest, ShortOfCoinsClosesThePaidPrivateMicsOfTheReceiver) {
    EnterWith();
    FakePrivateMics mics;
    mics.windows = {{200, 5}, {300, 5}, {200, 4}};
    room->Gifts().PrivateMics = &mics;
    SendGiftAnswer a;
    a.Result = 19;
    a.ReceiverID = 200;
    Send(a);
    // User 200 owns two windows, yet stopped holds 200 once, because the fake's StopWatching drops
    // every window of that ID in a single call; the window of 300 is not touched.
    EXPECT_EQ(mics.stopped, std::vector<int32_t>{200});
    // Result 19 adds two recharge lines: the short-of-coins line, then the closing notice checked
    // next.
    ASSERT_EQ(view.Of("recharge").size(), 2u);
    EXPECT_EQ(view.Of("recharge")[1].Text, "你帐户的余额不够，将自动关闭收费私麦视频,|请充值!");
}

// Result 7 opens the receiver's confirm-required private mic once per stay,
// only with the room's gift switch on and the receiver in that state.
TEST_F(GiftTest, Result7OpensTheConfirmMicOnce) {
    EnterWith(0, 300, 10, 1);
    FakePrivateMics mics;
    room->Gifts().PrivateMics = &mics;
    // The two users get different MicState values, and only the value given to 200 leads to a
    // watch request below.
    room->Directory().FindUser(200)->MicState = 4;
    room->Directory().FindUser(300)->MicState = 2;
    SendGiftAnswer a;
    a.Result = 7;
    // Two answers for 200 open the mic once, and AutoOpened keeps 200 for the rest of the stay.
    for (int32_t who : {200, 200, 300}) {
        a.ReceiverID = who;
        Send(a);
    }
    EXPECT_EQ(mics.watched, std::vector<int32_t>{200});
    EXPECT_EQ(SystemTexts(), std::vector<std::string>{"送礼金额已经超过自动打开对方确认私麦所需的金额"});
    EXPECT_EQ(room->Gifts().AutoOpened(), std::set<int32_t>{200});
}

// ---- the broadcast

TEST_F(GiftTest, AGiftToMeNoticesMeCreditsMeAndIsPaced) {
    EnterWith(0, 300, 10);
    Send(Given(200, kMe, 25));
    EXPECT_EQ(SystemTexts(), std::vector<std::string>{"二b百/b(200)赠送给您25朵玫瑰 (12:34:56)"});
    EXPECT_EQ(view.Of("system")[0].Prefix, "【系统消息】：");
    EXPECT_EQ(view.Of("system")[0].Kind, 2);
    // The balances take the receiver's values after the gift: 900 coins and 2000 score.
    EXPECT_EQ(view.coins, 900);
    EXPECT_EQ(view.score, 2000);
    ASSERT_EQ(room->Gifts().Detail().Received().size(), 1u);
    EXPECT_TRUE(room->Gifts().Detail().Sent().empty());

    // Three pacing periods: 10, 10 and 5 pictures; the score label counts
    // up to the server's value while the batch runs (credited in score).
    view.shown_score.clear();
    // 1000 ms spans three 300 ms periods. After 10 of 25 roses, 15 remain unshown, so the label
    // shows 2000 - 15 × 80 = 800. After 20 it shows 2000 - 5 × 80 = 1600, and after all 25 it
    // shows 2000.
    loop.AdvanceBy(1000);
    ASSERT_EQ(view.gift_lines.size(), 3u);
    EXPECT_EQ(view.gift_lines[0].ShowCount, 10);
    EXPECT_EQ(view.gift_lines[2].TotalShown, 25);
    EXPECT_EQ(view.gift_lines[0].GiverNick, "二b百/b");
    EXPECT_EQ(view.shown_score, (std::vector<int64_t>{2000 - 15 * 80, 2000 - 5 * 80, 2000}));
    EXPECT_TRUE(room->Gifts().Batches().Empty());

    // Kind 7: no notice, yet the balances and the log follow.
    view.lines.clear();
    // Kind 7 adds 2 more roses to the same received row: 25 + 2 = 27.
    auto quiet = Given(200, kMe, 2, 7);
    quiet.ReceiverCoinsAfter = 950;
    Send(quiet);
    EXPECT_TRUE(SystemTexts().empty());
    EXPECT_EQ(view.coins, 950);
    ASSERT_EQ(room->Gifts().Detail().Received().size(), 1u);
    EXPECT_EQ(room->Gifts().Detail().Received()[0].Count, 27);
}

TEST_F(GiftTest, OwnGiftsAreLoggedAsSentAndOthersOnlyPaced) {
    EnterWith(0, 300, 0);
    // Own gifts: one to 200, then two to 300 that merge into one sent row of 4 + 6 = 10 roses,
    // with price 100 + 100 = 200.
    Send(Given(kMe, 200, 4));
    Send(Given(kMe, 300, 4));
    Send(Given(kMe, 300, 6));
    Send(Given(200, 300, 9));
    const auto& sent_log = room->Gifts().Detail().Sent();
    ASSERT_EQ(sent_log.size(), 2u);
    EXPECT_EQ(sent_log[0].ReceiverID, 200);
    EXPECT_EQ(sent_log[1].ReceiverID, 300);
    EXPECT_EQ(sent_log[1].Count, 10);
    EXPECT_EQ(sent_log[1].Price, 200);
    EXPECT_TRUE(room->Gifts().Detail().Received().empty());
    // Own gifts set the balances to the giver's values after (5000 coins, 7 score) and show no
    // notice.
    EXPECT_EQ(view.coins, 5000);
    EXPECT_EQ(view.score, 7);
    EXPECT_TRUE(SystemTexts().empty());
    // Step 0 shows a whole batch at once, one batch per period.
    loop.AdvanceBy(1200);
    ASSERT_EQ(view.gift_lines.size(), 4u);
    EXPECT_EQ(view.gift_lines[3].ShowCount, 9);
}

TEST_F(GiftTest, DetailMergeRules) {
    TGiftDetail d;
    TGiftDetailItem a;
    a.GiverID = 1;
    a.ReceiverID = 2;
    a.GiftID = kRose;
    a.Count = 3;
    a.Price = 100;
    a.Value = 80;
    d.AddReceived(a);
    d.AddReceived(a);
    TGiftDetailItem other_gift = a;
    other_gift.GiftID = kBrick;
    d.AddReceived(other_gift);
    TGiftDetailItem other_receiver = a;
    other_receiver.ReceiverID = 9;
    d.AddReceived(other_receiver);  // received rows do not look at the receiver
    // The three rows with the same giver and gift merge: 3 + 3 + 3 = 9, price 300, value 240. The
    // brick keeps a row of its own.
    ASSERT_EQ(d.Received().size(), 2u);
    EXPECT_EQ(d.Received()[0].Count, 9);
    EXPECT_EQ(d.Received()[0].Price, 300);
    EXPECT_EQ(d.Received()[0].Value, 240);

    // Sent rows do look at the receiver: a and a merge into count 6, while other_receiver gets its
    // own row.
    d.AddSent(a);
    d.AddSent(other_receiver);
    d.AddSent(a);
    ASSERT_EQ(d.Sent().size(), 2u);
    EXPECT_EQ(d.Sent()[0].Count, 6);
    // Sums beyond 32 bits.
    TGiftDetailItem big = a;
    big.Count = INT32_MAX;
    d.AddSent(big);
    d.AddSent(big);
    // The expected count is 6 + 4294967294 = 4294967300.
    EXPECT_EQ(d.Sent()[0].Count, 6 + 2LL * INT32_MAX);
    // ClearSent empties only the sent side; the received rows stay.
    d.ClearSent();
    EXPECT_TRUE(d.Sent().empty());
    EXPECT_EQ(d.Received().size(), 2u);
}

// What a server sends is bounded before it is shown: no gift of fewer than
// one item, no endless batch, no running total that wraps, no markup.
TEST_F(GiftTest, BroadcastValuesAreBounded) {
    EnterWith(0, 300, 100);
    loop.AdvanceBy(200);
    room->Gifts().GiveGift(200, kRose, 1);
    Send(Given(kMe, 200, 0));
    EXPECT_EQ(room->Waits().Count(), 0u);  // the wait ends all the same
    EXPECT_TRUE(room->Gifts().Batches().Empty());
    EXPECT_TRUE(room->Gifts().Detail().Sent().empty());
    // A negative count from someone else starts no batch either.
    Send(Given(200, 300, -5));
    EXPECT_TRUE(room->Gifts().Batches().Empty());

    auto huge = Given(200, 300, INT32_MAX);
    // The count is clamped to 9999. TotalShown is TotalBefore plus the items shown so far, in 64
    // bits: INT32_MAX + 100 after the first step, and INT32_MAX + 9999 after the last.
    huge.TotalBefore = INT32_MAX;
    Send(huge);
    loop.AdvanceBy(300);
    ASSERT_EQ(view.gift_lines.size(), 1u);
    EXPECT_EQ(view.gift_lines[0].TotalShown, int64_t{INT32_MAX} + 100);
    EXPECT_EQ(view.gift_lines[0].GiverNick.find('<'), std::string::npos);
    // 9999 items in steps of 100: 100 periods, then it is over.
    loop.AdvanceBy(300 * 100);
    EXPECT_TRUE(room->Gifts().Batches().Empty());
    EXPECT_EQ(view.gift_lines.size(), 100u);
    EXPECT_EQ(view.gift_lines.back().TotalShown, int64_t{INT32_MAX} + 9999);
}

TEST_F(GiftTest, LeavingTakesBatchesAndReceiverAlong) {
    EnterWith(0, 300, 10);
    // Opening the give menu on user 200 makes 200 a gift target.
    room->OnPopEnvent(200, SubMenuEnum::selectGive);
    room->Gifts().SelectReceiver(kMe);  // never oneself
    room->Gifts().SelectReceiver(999);  // nor a user who is not here
    ASSERT_EQ(view.gift_targets.size(), 1u);
    EXPECT_EQ(view.gift_targets[0], (std::pair<int32_t, std::string>{200, "二百"}));
    // A 50-item batch from 200 is still pending when 200 leaves. The leave notice drops that batch
    // and removes 200 as a target.
    Send(Given(200, 300, 50));
    UserLeftNotice left;
    left.UserID = 200;
    left.NickName = "二百";
    Send(left);
    EXPECT_TRUE(room->Gifts().Batches().Empty());
    EXPECT_EQ(view.gift_targets_removed, std::vector<int32_t>{200});
}

// ---- exchange

TEST_F(GiftTest, ExchangeNeedsRight7AndGoesOutChecked) {
    EnterWith();
    room->Gifts().SetBalances(1000, 800);
    // With rights 0, the exchange is refused with a system line and no dialog opens.
    room->Gifts().OpenExchange();
    EXPECT_EQ(SystemTexts(), std::vector<std::string>{"您没有兑换礼品的权限！"});
    EXPECT_TRUE(view.exchanges.empty());
}

TEST_F(GiftTest, ExchangeAnswers) {
    // Rights 1 << 7 set the bit that the exchange needs.
    EnterWith(1 << 7);
    auto& g = room->Gifts();
    g.SetBalances(1000, 800);
    g.OpenExchange();
    // The dialog opens with the current score, 800.
    EXPECT_EQ(view.exchanges, std::vector<int64_t>{800});
    // A refused check shows its refusal in a box and returns false.
    EXPECT_FALSE(g.ConfirmExchange("800", "900"));
    EXPECT_EQ(view.boxes, std::vector<std::string>{"兑换的礼品价值不能超过现有礼品价值！"});
    ASSERT_TRUE(g.ConfirmExchange("800", "500"));
    std::optional<ExchangeGiftRequest> req;
    for (const auto& s : *sent)
        if (auto m = Decode<ExchangeGiftRequest>(s.Plain)) req = m;
    ASSERT_TRUE(req);
    EXPECT_EQ(req->Score, 500);
    EXPECT_EQ(req->Head, room->Header());
    EXPECT_EQ(room->Waits().FindWait(cmd::kExchangeGift, kMe), 0);

    ExchangeGiftAnswer a;
    a.UserID = 12345;  // somebody else's
    a.CoinsCredited = 99;
    a.ScoreDebited = 99;
    Send(a);
    EXPECT_EQ(g.Coins(), 1000);
    a.UserID = kMe;
    a.CoinsCredited = 450;
    a.ScoreDebited = 500;
    // My answer adds 450 coins (1000 → 1450) and takes 500 score (800 → 300). It updates state,
    // view and labels, and shows both a box and a system line.
    Send(a);
    EXPECT_EQ(room->Waits().Count(), 0u);
    EXPECT_EQ(g.Coins(), 1450);
    EXPECT_EQ(g.Score(), 300);
    EXPECT_EQ(view.coins, 1450);
    EXPECT_EQ(view.score, 300);
    EXPECT_EQ(view.shown_coins.back(), 1450);
    EXPECT_EQ(view.shown_score.back(), 300);
    EXPECT_EQ(view.boxes.back(), "提示: 你成功将 500 礼品兑换成 450 虚拟币");
    EXPECT_EQ(SystemTexts().back(), "系统提示: 兑换成功!");

    // Results 2 to 4 show only a kind-2 system line. The answer stays addressed to me, so only
    // Result differs between sends.
    for (auto [code, text] : {std::pair{2, "礼品价值小于0！"}, std::pair{3, "兑换礼品价值 小于 最低兑换数量！"},
                              std::pair{4, "兑换礼品价值 大于 当前礼品价值！"}}) {
        a.Result = code;
        Send(a);
        EXPECT_EQ(SystemTexts().back(), text);
        EXPECT_EQ(view.Of("system").back().Kind, 2);
    }
    const size_t shown = view.lines.size();
    // An unknown result shows nothing and leaves the balances as they were.
    a.Result = 9;
    Send(a);
    EXPECT_EQ(view.lines.size(), shown);
    EXPECT_EQ(g.Coins(), 1450);
}

// ---- other rooms' gifts and the balance message

TEST_F(GiftTest, GiftEventsBroadcastsAndTheBalance) {
    EnterWith();
    GiftEventNotice e;
    e.Event.GiverID = 7;
    e.Event.GiverNick = "<i>七</i>";
    e.Event.GiftID = kRose;
    e.Event.GiftName = "玫瑰";
    Send(e);
    e.Event.GiftID = 999;  // not in the catalogue
    Send(e);
    // Only the event whose gift is in the catalogue produces a gift line.
    ASSERT_EQ(view.Of("gift").size(), 1u);

    GiftBroadcast b;
    b.GiverID = 7;
    b.GiverNick = "<b>七</b>";
    b.RoomID = 1002;
    b.ReceiverID = 8;
    b.ReceiverNick = "八";
    b.GiftID = kBrick;
    b.Count = 3;
    // Brick and rose broadcasts use different wording, and a third broadcast with an unknown gift
    // ID shows nothing. Markup in nicks loses its angle brackets.
    Send(b);
    b.GiftID = kRose;
    Send(b);
    b.GiftID = 999;
    Send(b);
    ASSERT_EQ(view.broadcasts.size(), 2u);
    EXPECT_EQ(view.broadcasts[0].first, "7(b七/b)在1002房间给8(八)砸给3个板砖, 请7手下留情啊！");
    EXPECT_EQ(view.broadcasts[1].first, "7(b七/b)在1002房间给8(八)赠送3个玫瑰, 感谢7的支持！");
    // Each broadcast line is paired with the room ID it came from.
    EXPECT_EQ(view.broadcasts[1].second, 1002);

    BalanceChanged bal;
    bal.Coins = 4321;
    // BalanceChanged updates the view, the coin label and the feature's own coins alike.
    Send(bal);
    EXPECT_EQ(view.coins, 4321);
    EXPECT_EQ(view.shown_coins.back(), 4321);
    EXPECT_EQ(room->Gifts().Coins(), 4321);
}

// Every gift message cut short at every length is dropped and never read
// past its end (the sanitizer build checks the reads).
TEST_F(GiftTest, TruncatedGiftMessagesAreDropped) {
    EnterWith();
    SendGiftAnswer answer;
    answer.Result = 1;
    answer.ReceiverID = 200;
    ExchangeGiftAnswer exchange;
    exchange.UserID = kMe;
    exchange.CoinsCredited = 5;
    GiftEventNotice event;
    event.Event.GiftID = kRose;
    GiftBroadcast broadcast;
    broadcast.GiftID = kRose;
    BalanceChanged balance;
    balance.Coins = 5;
    // Each message is encoded whole, then dispatched at every prefix length from 0 up to one byte
    // short.
    for (const auto& full : {Encode(answer), Encode(Given(200, kMe, 3)), Encode(exchange), Encode(event),
                             Encode(broadcast), Encode(balance)}) {
        for (size_t len = 0; len < full.size(); ++len) {
            std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(len));
            room->DispatchMessage(cut);
        }
    }
    EXPECT_TRUE(view.Of("system").empty());
    EXPECT_TRUE(view.Of("gift").empty());
    EXPECT_TRUE(view.broadcasts.empty());
    // Coins staying at -1 shows that no balance reached the view.
    EXPECT_EQ(view.coins, -1);
    EXPECT_TRUE(room->Gifts().Batches().Empty());
}

} // namespace
} // namespace kel::test
