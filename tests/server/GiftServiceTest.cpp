// The room server's gifts on virtual time with a fresh database: the
// refusals of 20021 in their order, each leaving every balance and the log
// as they were; a gift's debit, credit, log row and messages; fewer gifts
// than asked; large gifts announced everywhere; the exchange; concurrent
// gifts to one receiver that conserve every coin; and a server killed right
// after confirming gifts that comes back with exactly those gifts.
#include "ServiceFixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <thread>

#include "protocol/ChatMessages.h"
#include "protocol/GiftMessages.h"
#include "protocol/RoomUserMessages.h"

namespace kel::server::test {
namespace {

constexpr int32_t kRose = 101;     // 10 coins
constexpr int32_t kCar = 401;      // 5000 coins

class GiftServiceTest : public ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        cfg.SessionTimeoutMs = 24 * 3600 * 1000;
        db->SaveGift({kRose, "玫瑰", 10, "鲜花"});
        db->SaveGift({kCar, "跑车", 5000, "豪华"});
        // The services read the catalogue when they start.
        CloseServices();
        OpenServices();
        ming = Stay(7001, 10001);   // registered, 100 coins
        hong = Stay(7002, 10002);   // VIP, 5000 coins
        gang = Stay(7007, 10007);   // no coins
        guest = EnterRoom(7009, 0, "", 1001);
        other = EnterRoom(7010, 10004, "pass10004", 1002);  // another room of the group
        out.Take();
    }
    RoomRequestHeader Stay(uint16_t port, int32_t user) {
        return EnterRoom(port, user, "pass" + std::to_string(user), 1001);
    }
    void Give(uint16_t port, const RoomRequestHeader& h, int32_t to, int32_t gift, int32_t count) {
        SendGiftRequest r;
        r.Head = h;
        r.ReceiverID = to;
        r.GiftID = gift;
        r.Count = count;
        ToRoom(1, port, r);
    }
    template <class T>
    std::vector<T> All(const std::vector<Sent>& sent, uint16_t port) {
        std::vector<T> found;
        for (const auto& s : sent)
            if (s.Port == port)
                if (auto msg = Decode<T>(s.Plain)) found.push_back(*msg);
        return found;
    }
    UserBalance Balance(int32_t user) { return db->Balance(user).value_or(UserBalance{-1, -1}); }

    RoomRequestHeader ming, hong, gang, guest, other;
};

TEST_F(GiftServiceTest, RefusalsInTheirOrderChangeNothing) {
    struct Row {
        const char* name;
        uint16_t port;
        RoomRequestHeader* from;
        int32_t to, gift, count;
        int32_t result;
    };
    rooms[0]->Gifts().NoGiftRooms.insert(1002);
    std::vector<Row> rows = {
        {"to oneself", 7002, &hong, 10002, kRose, 1, 2},
        {"to oneself, unknown gift", 7002, &hong, 10002, 999, -1, 2},
        {"receiver not in the room", 7002, &hong, 10004, kRose, 1, 3},
        {"to a guest", 7002, &hong, guest.UserID, kRose, 1, 20},
        {"negative count", 7002, &hong, 10001, kRose, -5, 8},
        {"count above the box", 7002, &hong, 10001, kRose, 10000, 8},
        {"unknown gift", 7002, &hong, 10001, 999, 1, 8},
        {"no item", 7002, &hong, 10001, kRose, 0, 6},
        {"no coins", 7007, &gang, 10001, kRose, 1, 5},
        {"guest giver", 7009, &guest, 10001, kRose, 1, 5},
        {"gifts forbidden, before everything", 7010, &other, 10004, 999, -1, 1},
    };
    const auto before = std::vector<UserBalance>{Balance(10001), Balance(10002), Balance(10007), Balance(10004)};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        loop.AdvanceBy(1000);
        Give(r.port, *r.from, r.to, r.gift, r.count);
        auto sent = out.Take();
        auto answers = All<SendGiftAnswer>(sent, r.port);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].Result, r.result);
        EXPECT_EQ(answers[0].ReceiverID, r.to);
        EXPECT_EQ(answers[0].Given, 0);
        for (const auto& s : sent) EXPECT_EQ(s.Code(), SendGiftAnswer::kCode);
    }
    EXPECT_EQ((std::vector<UserBalance>{Balance(10001), Balance(10002), Balance(10007), Balance(10004)}), before);
    EXPECT_TRUE(db->GiftLog(0, 100).empty());

    // Too fast: a second gift 50 ms after the first.
    loop.AdvanceBy(1000);
    Give(7002, hong, 10001, kRose, 1);
    loop.AdvanceBy(50);
    Give(7002, hong, 10001, kRose, 1);
    auto answers = All<SendGiftAnswer>(out.Take(), 7002);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].Result, 0);
    EXPECT_EQ(answers[1].Result, 4);
    EXPECT_EQ(db->GiftLog(0, 100).size(), 1u);
}

TEST_F(GiftServiceTest, AGiftMovesCoinsLogsAndIsSeenByTheRoom) {
    const UserBalance giver = Balance(10002), receiver = Balance(10001);
    Give(7002, hong, 10001, kRose, 3);
    auto sent = out.Take();
    for (uint16_t port : {7001, 7002, 7007, 7009}) {
        auto g = All<GiftGiven>(sent, port);
        ASSERT_EQ(g.size(), 1u) << port;
        EXPECT_EQ(g[0].GiverID, 10002);
        EXPECT_EQ(g[0].ReceiverID, 10001);
        EXPECT_EQ(g[0].GiverNick, "小红");
        EXPECT_EQ(g[0].Count, 3);
        EXPECT_EQ(g[0].PricePerGift, 10);
        EXPECT_EQ(g[0].ValuePerGift, 8);
        EXPECT_EQ(g[0].GiverCoinsAfter, giver.Coins - 30);
        EXPECT_EQ(g[0].ReceiverScoreAfter, receiver.Score + 24);
        EXPECT_EQ(g[0].GiftName, "玫瑰");
    }
    EXPECT_TRUE(All<GiftGiven>(sent, 7010).empty());  // another room
    auto answer = All<SendGiftAnswer>(sent, 7002);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].Result, 0);
    auto balance = All<BalanceChanged>(sent, 7002);
    ASSERT_EQ(balance.size(), 1u);
    EXPECT_EQ(balance[0].Coins, giver.Coins - 30);
    EXPECT_EQ(Balance(10002), (UserBalance{giver.Coins - 30, giver.Score}));
    EXPECT_EQ(Balance(10001), (UserBalance{receiver.Coins, receiver.Score + 24}));
    auto rows = db->GiftLog(10001, 10);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Giver, 10002);
    EXPECT_EQ(rows[0].Receiver, 10001);
    EXPECT_EQ(rows[0].GiftID, kRose);
    EXPECT_EQ(rows[0].Count, 3);
    EXPECT_EQ(rows[0].RoomID, 1001);
    EXPECT_FALSE(rows[0].At.empty());
    // Not large: no announcement anywhere.
    for (const auto& s : sent) {
        EXPECT_NE(s.Code(), GiftEventNotice::kCode);
        EXPECT_NE(s.Code(), GiftBroadcast::kCode);
    }
}

TEST_F(GiftServiceTest, FewerGiftsThanAskedWhenCoinsRunOut) {
    const UserBalance before = Balance(10001);  // 100 coins
    Give(7001, ming, 10002, kRose, 25);
    auto sent = out.Take();
    auto answer = All<SendGiftAnswer>(sent, 7001);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].Result, 6);
    EXPECT_EQ(answer[0].Given, 10);
    EXPECT_EQ(Balance(10001).Coins, before.Coins - 100);
    EXPECT_EQ(Balance(10001).Coins, 0);
    ASSERT_EQ(All<GiftGiven>(sent, 7002).size(), 1u);
    EXPECT_EQ(All<GiftGiven>(sent, 7002)[0].Count, 10);
}

// A car is large: every room hears of it (8009, 8004) and the luxury list
// (8002) goes out and greets those who enter later.
TEST_F(GiftServiceTest, LargeGiftsAreAnnouncedEverywhere) {
    Give(7002, hong, 10001, kCar, 1);
    auto sent = out.Take();
    for (uint16_t port : {7001, 7002, 7010}) {
        EXPECT_EQ(All<GiftEventNotice>(sent, port).size(), 1u) << port;
        auto b = All<GiftBroadcast>(sent, port);
        ASSERT_EQ(b.size(), 1u) << port;
        EXPECT_EQ(b[0].RoomID, 1001);
        EXPECT_EQ(b[0].GiftID, kCar);
        auto l = All<LuxuryGiftList>(sent, port);
        ASSERT_EQ(l.size(), 1u);
        ASSERT_EQ(l[0].Gifts.size(), 1u);
        EXPECT_EQ(l[0].Gifts[0].GiverID, 10002);
    }
    EXPECT_EQ(Balance(10002).Coins, 0);
    ASSERT_EQ(rooms[0]->Gifts().LuxuryGifts().size(), 1u);
}

TEST_F(GiftServiceTest, ExchangeAtTheServersRate) {
    // Score for the VIP (who has the exchange right): 50 roses, 400 score.
    loop.AdvanceBy(1000);
    Give(7001, ming, 10002, kRose, 10);
    db->AddCoins(10001, 1000);
    loop.AdvanceBy(1000);
    Give(7001, ming, 10002, kRose, 40);
    out.Take();
    const UserBalance start = Balance(10002);
    ASSERT_EQ(start.Score, 400);
    auto exchange = [&](uint16_t port, const RoomRequestHeader& h, int32_t score) {
        ExchangeGiftRequest r;
        r.Head = h;
        r.Score = score;
        ToRoom(1, port, r);
        auto a = All<ExchangeGiftAnswer>(out.Take(), port);
        return a.empty() ? std::optional<ExchangeGiftAnswer>() : a[0];
    };
    for (auto [score, result] : {std::pair{-1, 2}, std::pair{99, 3}, std::pair{401, 4}}) {
        auto a = exchange(7002, hong, score);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->Result, result) << score;
    }
    EXPECT_EQ(Balance(10002), start);
    EXPECT_FALSE(exchange(7001, ming, 100));  // a registered user has no exchange right
    auto a = exchange(7002, hong, 300);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Result, 0);
    EXPECT_EQ(a->UserID, 10002);
    EXPECT_EQ(a->ScoreDebited, 300);
    EXPECT_EQ(a->CoinsCredited, 240);
    EXPECT_EQ(Balance(10002), (UserBalance{start.Coins + 240, 100}));
}

// Several givers at once against one receiver, through the storage that
// the loop thread and the web threads share: every coin is accounted for.
TEST_F(GiftServiceTest, ConcurrentGiftsToOneReceiverConserveCoins) {
    const std::vector<int32_t> givers = {10000, 10002, 10003, 10004, 10006};
    std::map<int32_t, UserBalance> start;
    for (int32_t g : givers) start[g] = Balance(g);
    const UserBalance receiver = Balance(10001);
    std::map<int32_t, int64_t> given;
    std::mutex lock;
    std::vector<std::thread> threads;
    for (int32_t g : givers)
        threads.emplace_back([&, g] {
            int64_t mine = 0;
            for (int i = 0; i < 60; ++i) {
                GiftOrder o{g, 10001, 1001, kRose, 7 + i % 5, 37, 29, false};
                if (auto t = db->TransferGift(o)) mine += t->Given;
            }
            std::lock_guard<std::mutex> l(lock);
            given[g] = mine;
        });
    for (auto& t : threads) t.join();
    int64_t all = 0;
    for (int32_t g : givers) {
        EXPECT_EQ(Balance(g).Coins, start[g].Coins - given[g] * 37) << g;
        EXPECT_GE(Balance(g).Coins, 0);
        all += given[g];
    }
    EXPECT_EQ(Balance(10001).Score, receiver.Score + all * 29);
    int64_t logged = 0;
    for (const auto& row : db->GiftLog(10001, 100000)) logged += row.Count;
    EXPECT_EQ(logged, all);
    EXPECT_LT(given[10002], 60 * 7);  // the VIP ran out on the way: partial gifts were taken
}

TEST(GiftStorage, TransfersThatAreNoGiftsChangeNothing) {
    TempDir dir;
    std::string error;
    auto db = Storage::Open(dir.File("g.db"), &error);
    ASSERT_TRUE(db) << error;
    UserRow a, b;
    a.NickName = "a";
    a.Coins = INT32_MAX;
    b.NickName = "b";
    b.Score = INT32_MAX - 5;
    const int32_t ia = db->CreateUser(a), ib = db->CreateUser(b);
    const std::vector<GiftOrder> orders = {
        {ia, ia, 1, 1, 1, 10, 8, false},       // to oneself
        {ia, 99999, 1, 1, 1, 10, 8, false},    // to nobody
        {99999, ib, 1, 1, 1, 10, 8, false},    // from nobody
        {ia, ib, 1, 1, 0, 10, 8, false},       // no item
        {ia, ib, 1, 1, -3, 10, 8, false},      // negative count
        {ia, ib, 1, 1, 1, -10, 8, false},      // negative price
        {ia, ib, 1, 1, 2, 10, 8, false},       // the credit would pass 32 bits
    };
    for (const auto& o : orders) EXPECT_FALSE(db->TransferGift(o)) << o.Count << " " << o.Price;
    EXPECT_EQ(db->Balance(ia)->Coins, INT32_MAX);
    EXPECT_EQ(db->Balance(ib)->Score, INT32_MAX - 5);
    EXPECT_TRUE(db->GiftLog(0, 10).empty());
    // 9999 gifts at 1,000,000 coins: 64-bit sums, the giver pays what he can.
    auto t = db->TransferGift({ia, ib, 1, 1, 9999, 1000000, 0, false});
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Given, INT32_MAX / 1000000);
    EXPECT_EQ(t->Giver.Coins, INT32_MAX % 1000000);
}

// A server that confirmed gifts and was then killed outright comes back
// with exactly those gifts in the balances and the log.
TEST(GiftStorage, AKilledServerKeepsEveryConfirmedGift) {
    TempDir dir;
    const std::string path = dir.File("kill.db");
    int32_t giver = 0, receiver = 0;
    {
        std::string error;
        auto db = Storage::Open(path, &error);
        ASSERT_TRUE(db) << error;
        UserRow a, b;
        a.NickName = "a";
        a.Coins = 100000;
        b.NickName = "b";
        giver = db->CreateUser(a);
        receiver = db->CreateUser(b);
    }
    constexpr int kGifts = 40;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        std::string error;
        auto db = Storage::Open(path, &error);
        int done = 0;
        for (int i = 0; db && i < kGifts; ++i)
            if (auto t = db->TransferGift({giver, receiver, 1, 7, 3, 11, 9, false}); t && t->Given == 3) ++done;
        // Confirmed: the parent kills us without any chance to tidy up.
        if (write(fds[1], &done, sizeof done) != sizeof done) _exit(2);
        pause();
        _exit(0);
    }
    close(fds[1]);
    int confirmed = -1;
    ASSERT_EQ(read(fds[0], &confirmed, sizeof confirmed), static_cast<ssize_t>(sizeof confirmed));
    close(fds[0]);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(confirmed, kGifts);

    std::string error;
    auto db = Storage::Open(path, &error);
    ASSERT_TRUE(db) << error;
    EXPECT_EQ(db->Balance(giver)->Coins, 100000 - kGifts * 3 * 11);
    EXPECT_EQ(db->Balance(receiver)->Score, kGifts * 3 * 9);
    auto log = db->GiftLog(giver, 1000);
    EXPECT_EQ(log.size(), static_cast<size_t>(kGifts));
}

} // namespace
} // namespace kel::server::test
