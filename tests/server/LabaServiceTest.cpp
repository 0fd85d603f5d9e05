// The room server's loudspeakers on virtual time with a fresh database: a
// loudspeaker reaches the members of every room of every server group and
// is paid for once; without the coins nothing is sent and nothing taken;
// the sender and room are the server's own; a guest, an unknown kind or a
// forged length sends nothing; every stay of the sender hears his balance;
// and over many loudspeakers every coin taken is a loudspeaker sent.
#include "ServiceFixture.h"

#include <map>

#include "protocol/LabaMessages.h"
#include "protocol/RoomEntryMessages.h"
#include "protocol/RoomUserMessages.h"

namespace kel::server::test {
namespace {

// Each test starts with six stays already entered. The three room servers' loudspeakers are
// linked, so the tests expect one broadcast from any of them to reach all six stays.
class LabaServiceTest : public ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        // This runs before any stay enters, so every stay below belongs to a server whose
        // loudspeakers are already shared.
        ShareLoudspeakers({rooms[0].get(), rooms[1].get(), rooms[2].get()});
        ming = Stay(7001, 10001, 1001);   // 100 coins
        hong = Stay(7002, 10002, 1001);   // 5000 coins
        gang = Stay(7007, 10007, 1001);   // no coins
        guest = Stay(7009, 0, 1001);
        vice = Stay(7006, 10006, 1002);   // another room of the group
        tea = Stay(7004, 10004, 2002);    // a room of another group
        // Drops the entry and enter traffic of all six stays, so the first Take of each test holds
        // only what that test caused.
        out.Take();
    }
    // Entry and enter on the room's own server group.
    RoomRequestHeader Stay(uint16_t port, int32_t user, int32_t room_id) {
        // Room ids carry their group in the thousands: 1001 and 1002 go to group 1, 2002 to group
        // 2.
        const int group = room_id / 1000;
        RoomEntryRequest e;
        e.UserID = user;
        e.RoomID = room_id;
        // A guest (user 0) sends an empty digest. A registered user sends the digest of "pass"
        // followed by his id.
        e.PasswordDigest = user ? Md5Hex("pass" + std::to_string(user)) : "";
        ToRoom(group, port, e);
        auto a = Only<RoomEntryAnswer>(out.Take(), port);
        EXPECT_TRUE(a && a->ErrorText.empty()) << room_id;
        // The id is taken from the answer, not from the argument, so a guest gets the id the
        // server assigned. A failed entry falls back to zeros after the EXPECT above has already
        // failed.
        RoomRequestHeader h{a ? a->UserID : 0, room_id, a ? a->RoomTicket : 0, 0, 0};
        EnterRoomRequest enter;
        enter.UserID = h.UserID;
        enter.RoomID = room_id;
        enter.RoomTicket = h.RoomTicket;
        ToRoom(group, port, enter);
        EXPECT_TRUE(Only<EnterRoomAnswer>(out.Take(), port).has_value());
        return h;
    }
    SendLabaRequest Laba(const RoomRequestHeader& h, uint8_t kind, const std::string& text) {
        SendLabaRequest r;
        r.Head = h;
        r.NickName = "我";
        r.Settings.UserID = h.UserID;
        r.Settings.RoomID = h.RoomID;
        r.Settings.Kind = kind;
        // Only a big one asks for a background, which ReachesEveryRoomOfEveryGroupAndIsPaidOnce
        // expects to come back as 2.
        r.Settings.BackIndex = kind == kBigLaba ? 2 : 0;
        r.Settings.FontColor = 0xFF;
        r.Text = text;
        return r;
    }
    // The server group comes from the header's room id, the same split as in Stay.
    void Send(uint16_t port, const SendLabaRequest& r) { ToRoom(r.Head.RoomID / 1000, port, r); }
    // Who got a loudspeaker, by port.
    static std::map<uint16_t, LabaBroadcast> Heard(const std::vector<Sent>& sent) {
        std::map<uint16_t, LabaBroadcast> heard;
        for (const auto& s : sent) {
            if (auto b = Decode<LabaBroadcast>(s.Plain)) {
                // emplace fails on a second broadcast to the same port, so a stay that hears one
                // loudspeaker twice fails the test.
                EXPECT_TRUE(heard.emplace(s.Port, *b).second) << s.Port;
            }
        }
        return heard;
    }
    // A missing balance reads as -1 coins, so it fails the balance checks instead of passing as an
    // empty account.
    int32_t Coins(int32_t user) { return db->Balance(user).value_or(UserBalance{-1, -1}).Coins; }
    // The sum runs over all demo accounts, so the tests can show that no coins moved anywhere, not
    // only from the sender.
    int64_t AllCoins() {
        int64_t sum = 0;
        for (const auto& a : DemoAccounts()) sum += Coins(a.Id);
        return sum;
    }

    RoomRequestHeader ming, hong, gang, guest, vice, tea;
};

// hong's 5000 coins cover a big one. The answer and the database must both show the same reduced
// balance.
TEST_F(LabaServiceTest, ReachesEveryRoomOfEveryGroupAndIsPaidOnce) {
    Send(7002, Laba(hong, kBigLaba, "大家好"));
    const auto sent = out.Take();
    auto answer = Only<LabaAnswer>(sent, 7002);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Result, LabaAnswer::kDone);
    EXPECT_EQ(answer->UserID, 10002);
    EXPECT_EQ(answer->Coins, 5000 - LabaService::kBigPrice);
    EXPECT_EQ(Coins(10002), 5000 - LabaService::kBigPrice);

    const auto heard = Heard(sent);
    // These are all six stays: the sender, the guest, the other room of group 1 and the room of
    // group 2.
    for (uint16_t port : {7001, 7002, 7007, 7009, 7006, 7004}) {
        SCOPED_TRACE(port);
        auto it = heard.find(port);
        ASSERT_NE(it, heard.end());
        const LabaBroadcast& b = it->second;
        EXPECT_EQ(b.UserID, 10002);
        // The nickname comes from the server's account, not from the NickName that Laba put in the
        // request.
        EXPECT_EQ(b.NickName, "小红");
        EXPECT_EQ(b.Settings.UserID, 10002);
        EXPECT_EQ(b.Settings.RoomID, 1001);
        EXPECT_EQ(b.Settings.Kind, kBigLaba);
        EXPECT_EQ(b.Settings.BackIndex, 2);
        EXPECT_EQ(b.Settings.FontColor, 0xFF);
        EXPECT_EQ(b.Text, "大家好");
        EXPECT_TRUE(b.LinkCaption.empty() && b.LinkTarget.empty());
    }
    // Exactly six, so nobody else gets one, and Heard already checked that nobody gets two.
    EXPECT_EQ(heard.size(), 6u);
}

TEST_F(LabaServiceTest, WithoutCoinsNothingIsSentOrTaken) {
    struct Row {
        const char* name;
        uint16_t port;
        RoomRequestHeader* from;
        uint8_t kind;
        int32_t coins;
    };
    // ming's 100 coins cover a small one but not a big one, as the sends after the loop show. gang
    // has no coins at all.
    const Row rows[] = {
        {"no coins at all", 7007, &gang, kSmallLaba, 0},
        {"coins for a small one, not a big one", 7001, &ming, kBigLaba, 100},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const int64_t before = AllCoins();
        Send(r.port, Laba(*r.from, r.kind, "没钱"));
        const auto sent = out.Take();
        auto answer = Only<LabaAnswer>(sent, r.port);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->Result, LabaAnswer::kNoCoins);
        // The answer reports the balance, unchanged.
        EXPECT_EQ(answer->Coins, r.coins);
        // Only the refusal goes out: no broadcast and no balance notice.
        EXPECT_EQ(sent.size(), 1u);
        EXPECT_TRUE(Heard(sent).empty());
        EXPECT_EQ(AllCoins(), before);
    }
    // The last coins pay for one small loudspeaker, then nothing more.
    Send(7001, Laba(ming, kSmallLaba, "最后一次"));
    // After this send ming has 0 coins, so the small price takes all of his 100.
    EXPECT_EQ(Heard(out.Take()).size(), 6u);
    EXPECT_EQ(Coins(10001), 0);
    Send(7001, Laba(ming, kSmallLaba, "再来"));
    const auto sent = out.Take();
    EXPECT_TRUE(Heard(sent).empty());
    // Only is dereferenced without a check, so a missing answer would not fail cleanly here.
    EXPECT_EQ(Only<LabaAnswer>(sent, 7001)->Result, LabaAnswer::kNoCoins);
}

TEST_F(LabaServiceTest, TheSenderAndRoomAreTheServers) {
    // Every field a client controls is overwritten: the nickname, the settings' user and room, and
    // a background on a small one.
    SendLabaRequest r = Laba(tea, kSmallLaba, "冒充");
    r.NickName = "站长";
    r.Settings.UserID = 10000;
    r.Settings.RoomID = 3001;
    r.Settings.BackIndex = 3;  // a small one has no background
    Send(7004, r);
    const auto heard = Heard(out.Take());
    ASSERT_EQ(heard.size(), 6u);
    const LabaBroadcast& b = heard.begin()->second;
    // The broadcast carries the stay's own account and room instead of the forged ones.
    EXPECT_EQ(b.UserID, 10004);
    EXPECT_EQ(b.NickName, "钻石会员");
    EXPECT_EQ(b.Settings.UserID, 10004);
    EXPECT_EQ(b.Settings.RoomID, 2002);
    EXPECT_EQ(b.Settings.BackIndex, 0);
    // The impersonated account keeps its 1000000 coins, so the charge did not go to it.
    EXPECT_EQ(Coins(10000), 1000000);
}

TEST_F(LabaServiceTest, EveryStayOfTheSenderHearsHisBalance) {
    // This is a second stay of 10002 in group 2. Its entry traffic is dropped on the next line.
    const RoomRequestHeader second = Stay(7012, 10002, 2002);  // his window in a room of another group
    out.Take();
    Send(7002, Laba(hong, kSmallLaba, "两个房间"));
    const auto sent = out.Take();
    for (uint16_t port : {7002, 7012}) {
        auto b = Only<BalanceChanged>(sent, port);
        ASSERT_TRUE(b) << port;
        EXPECT_EQ(b->Coins, 5000 - LabaService::kSmallPrice);
    }
    // Balance notices go only to the sender's own stays, not to the other members.
    EXPECT_FALSE(Only<BalanceChanged>(sent, 7001));
    EXPECT_EQ(second.UserID, 10002);
}

TEST_F(LabaServiceTest, TheOperatorsLoudspeakerIsOfficialAndFree) {
    const int64_t before = AllCoins();
    // Official returns 6, matching the six stays that hear it.
    EXPECT_EQ(rooms[2]->Laba().Official("今晚十点维护"), 6);
    const auto heard = Heard(out.Take());
    ASSERT_EQ(heard.size(), 6u);
    for (const auto& [port, b] : heard) {
        // An official loudspeaker carries user 0 and room 0.
        EXPECT_EQ(b.UserID, 0);
        EXPECT_EQ(b.Settings.RoomID, 0);
        EXPECT_EQ(b.Text, "今晚十点维护");
    }
    EXPECT_EQ(AllCoins(), before);
}

TEST_F(LabaServiceTest, RequestsThatSendNothing) {
    const int64_t before = AllCoins();
    // A guest gets no answer at all, unlike the kNoCoins refusal.
    Send(7009, Laba(guest, kSmallLaba, "游客"));
    EXPECT_TRUE(out.Take().empty());

    // Kind 2 is neither kSmallLaba nor kBigLaba in these tests, and it gets no answer.
    SendLabaRequest odd = Laba(hong, 2, "第三种");
    Send(7002, odd);
    EXPECT_TRUE(out.Take().empty());

    SendLabaRequest stranger = Laba(hong, kSmallLaba, "x");
    // Flipping the lowest bit of the ticket makes the header match no stay.
    stranger.Head.RoomTicket ^= 1;
    Send(7002, stranger);
    EXPECT_TRUE(out.Take().empty());

    // The request is encoded, then one byte is altered, then it is passed straight to rooms[0]'s
    // handler as if it came from port 7002.
    auto forged = Encode(Laba(hong, kSmallLaba, "你好"));
    forged[114] = 100;  // L past the message
    rooms[0]->OnMessage({Loopback(), 7002, forged});
    EXPECT_TRUE(out.Take().empty());
    // None of the four requests moved a coin.
    EXPECT_EQ(AllCoins(), before);
}

TEST_F(LabaServiceTest, EveryCoinTakenIsALoudspeakerSent) {
    struct Sender {
        uint16_t port;
        RoomRequestHeader* head;
    } senders[] = {{7001, &ming}, {7002, &hong}, {7007, &gang}, {7006, &vice}, {7004, &tea}};
    const int64_t before = AllCoins();
    int64_t paid = 0;
    int broadcasts = 0;
    for (int i = 0; i < 60; ++i) {
        const Sender& s = senders[i % 5];
        // The kind switches every five requests: i 0–4 small, 5–9 big, 10–14 small, and so on, so
        // each sender tries each kind six times.
        const uint8_t kind = (i / 5) % 2 ? kBigLaba : kSmallLaba;
        const int32_t coins_before = Coins(s.head->UserID);
        Send(s.port, Laba(*s.head, kind, "第" + std::to_string(i) + "条"));
        const auto sent = out.Take();
        const auto answer = Only<LabaAnswer>(sent, s.port);
        ASSERT_TRUE(answer);
        const bool done = answer->Result == LabaAnswer::kDone;
        // Success depends only on the sender's balance before the request and the price of the
        // kind.
        EXPECT_EQ(done, coins_before >= LabaService::Price(kind)) << i;
        EXPECT_EQ(answer->Coins, Coins(s.head->UserID));
        if (done) {
            paid += LabaService::Price(kind);
            ++broadcasts;
            EXPECT_EQ(Heard(sent).size(), 6u);
        } else {
            EXPECT_TRUE(Heard(sent).empty());
        }
    }
    // The coins lost in total must equal the prices of the loudspeakers sent.
    EXPECT_EQ(before - AllCoins(), paid);
    EXPECT_GT(broadcasts, 0);
    // gang never has coins, so at least some requests fail.
    EXPECT_LT(broadcasts, 60);
    // No balance ever goes below zero.
    for (const auto& a : DemoAccounts()) EXPECT_GE(Coins(a.Id), 0);
}

} // namespace
} // namespace kel::server::test
