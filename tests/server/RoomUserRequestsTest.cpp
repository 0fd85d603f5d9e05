// The room server's answers about single users and its own notices.
#include <gtest/gtest.h>

#include "ServiceFixture.h"
#include "foundation/Md5.h"
#include "protocol/RoomEntryMessages.h"
#include "protocol/RoomMessages.h"
#include "protocol/RoomUserMessages.h"

namespace kel::server::test {
namespace {

// Room requests of single users, each sent to group 1 from the loopback address, with what the
// services send read back from the collecting sink.
class RoomUserRequestsTest : public ServiceFixture {
protected:
    // Entry and enter like the fixture's EnterRoom, but with the password given as written; a
    // guest (user 0) sends an empty digest and gets his number from the answer. The enter's
    // answers are thrown away unchecked.
    RoomRequestHeader Stay(uint16_t port, int32_t user, const std::string& password) {
        RoomEntryRequest e;
        e.UserID = user;
        e.RoomID = 1001;
        e.PasswordDigest = user ? Md5Hex(password) : "";
        ToRoom(1, port, e);
        auto a = Only<RoomEntryAnswer>(out.Take(), port);
        EXPECT_TRUE(a && a->ErrorText.empty());
        // The header later requests carry: the user's id, the room, and the ticket from the entry
        // answer; the other two fields are zero.
        RoomRequestHeader h{a ? a->UserID : 0, 1001, a ? a->RoomTicket : 0, 0, 0};
        EnterRoomRequest enter;
        enter.UserID = h.UserID;
        enter.RoomID = 1001;
        enter.RoomTicket = h.RoomTicket;
        ToRoom(1, port, enter);
        out.Take();
        return h;
    }
};

TEST_F(RoomUserRequestsTest, UserRecordsCarryRightsAndLevelNames) {
    Stay(7001, 10001, "pass10001");
    RoomEntryRequest e;
    e.UserID = 10005;
    e.RoomID = 1001;
    e.PasswordDigest = Md5Hex("pass10005");
    ToRoom(1, 7005, e);
    // The second stay is entered by hand so the user list sent on its enter can be read.
    auto a = Only<RoomEntryAnswer>(out.Take(), 7005);
    ASSERT_TRUE(a);
    EnterRoomRequest enter;
    enter.UserID = 10005;
    enter.RoomID = 1001;
    enter.RoomTicket = a->RoomTicket;
    ToRoom(1, 7005, enter);
    auto sent = out.Take();
    auto list = Only<UserListMessage>(sent, 7005);
    ASSERT_TRUE(list);
    // The list holds both stays, 10001 first as a registered user and 10005 second as a manager
    // level 1, with bit 15 of RightLevel set only for the manager.
    ASSERT_EQ(list->Users.size(), 2u);
    EXPECT_EQ(list->Users[0].LevelName, "注册用户");
    EXPECT_EQ(list->Users[1].LevelName, "管理员");
    EXPECT_EQ(list->Users[1].ManagerLevel, 1);
    EXPECT_TRUE(list->Users[1].RightLevel & (1 << 15));
    EXPECT_FALSE(list->Users[0].RightLevel & (1 << 15));
}

TEST_F(RoomUserRequestsTest, ProfilesOfMembersAndGuests) {
    RoomRequestHeader me = Stay(7001, 10001, "pass10001");
    RoomRequestHeader guest = Stay(7002, 0, "");
    ProfileQuery q;
    q.Head = me;
    // 10002 has no stay here, yet her profile is answered from the database.
    q.AskedID = 10002;
    ToRoom(1, 7001, q);
    auto p = Only<ProfileAnswer>(out.Take(), 7001);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Profile.UserID, 10002);
    EXPECT_EQ(p->Profile.NickName, "小红");
    EXPECT_EQ(p->Profile.ContactHidden, 0);
    q.AskedID = guest.UserID;
    ToRoom(1, 7001, q);
    p = Only<ProfileAnswer>(out.Take(), 7001);
    ASSERT_TRUE(p);
    // A guest's profile hides the contact and shows the guest level text.
    EXPECT_EQ(p->Profile.ContactHidden, 1);
    EXPECT_EQ(p->Profile.LevelText, "游客");
    // A query with a wrong ticket is not answered.
    q.Head.RoomTicket ^= 1;
    ToRoom(1, 7001, q);
    EXPECT_TRUE(out.Take().empty());
}

// Requests of one stay past its bound are dropped, whatever they ask;
// keep-alives still keep the stay, and other stays are not held back.
TEST_F(RoomUserRequestsTest, AStayMakingTooManyRequestsLosesWhatGoesPastTheBound) {
    // The bound comes from cfg; the arithmetic below needs it to be positive.
    const int rate = cfg.RequestsPerSecond;
    ASSERT_GT(rate, 0);
    RoomRequestHeader me = Stay(7001, 10001, "pass10001");
    RoomRequestHeader other = Stay(7002, 10002, "pass10002");
    // Counts and removes the profile answers sent to `port`.
    auto answers = [&](uint16_t port) {
        int n = 0;
        for (const auto& s : out.Take()) n += s.Port == port && s.Code() == ProfileAnswer::kCode;
        return n;
    };
    ProfileQuery q;
    q.Head = me;
    q.AskedID = 10002;
    // All 3×rate queries arrive at the same virtual moment and 2×rate are answered; with a rate of
    // 30, 90 queries get 60 answers.
    for (int i = 0; i < 3 * rate; ++i) ToRoom(1, 7001, q);
    EXPECT_EQ(answers(7001), 2 * rate);
    q.Head = other;
    // Another stay's query is answered at once, so the bound is per stay.
    ToRoom(1, 7002, q);
    EXPECT_EQ(answers(7002), 1);

    // Keep-alives are not held back: the stay lives on.
    RoomKeepAlive k;
    k.Head = me;
    ToRoom(1, 7001, k);
    EXPECT_TRUE(Only<KeepAliveAnswer>(out.Take(), 7001));

    // A fifth of a second later, a fifth of a second's worth.
    loop.AdvanceBy(200);
    q.Head = me;
    for (int i = 0; i < rate; ++i) ToRoom(1, 7001, q);
    EXPECT_EQ(answers(7001), rate / 5);
}

TEST_F(RoomUserRequestsTest, AddressQueryNeedsTheRightAndAPresentUser) {
    RoomRequestHeader plain = Stay(7001, 10001, "pass10001");
    RoomRequestHeader mgr = Stay(7005, 10005, "pass10005");
    struct Case {
        RoomRequestHeader asker;
        uint16_t port;
        int32_t asked;
        int32_t status;
    } cases[] = {
        {plain, 7001, 10005, AddressAnswer::kNoRight},
        {mgr, 7005, 10001, AddressAnswer::kFound},
        {mgr, 7005, 10004, AddressAnswer::kUserGone},
    };
    for (const auto& c : cases) {
        AddressQuery q;
        // The address query carries its ids in its own fields, not in a RoomRequestHeader.
        q.UserID = c.asker.UserID;
        q.RoomID = 1001;
        q.RoomTicket = c.asker.RoomTicket;
        q.AskedID = c.asked;
        ToRoom(1, c.port, q);
        auto a = Only<AddressAnswer>(out.Take(), c.port);
        ASSERT_TRUE(a) << c.asked;
        EXPECT_EQ(a->UserID, c.asked);
        EXPECT_EQ(a->Status, c.status) << c.asked;
        // Only a found user comes with an address, the loopback the stays came from; otherwise the
        // address is 0.
        EXPECT_EQ(a->Ip, c.status == AddressAnswer::kFound ? Loopback() : 0u);
    }
}

TEST_F(RoomUserRequestsTest, ManagerListForThoseWhoManageManagers) {
    // 10000 enters with its own password, not the "pass" one, and may list the managers; 10005 is
    // the only one.
    RoomRequestHeader owner = Stay(7000, 10000, "admin10000");
    RoomRequestHeader mgr = Stay(7005, 10005, "pass10005");
    ManagerListQuery q;
    q.Head = owner;
    ToRoom(1, 7000, q);
    auto l = Only<ManagerList>(out.Take(), 7000);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->Users, (std::vector<ManagerList::Entry>{{10005, "阿强"}}));
    q.Head = mgr; // a manager may not manage managers
    ToRoom(1, 7005, q);
    EXPECT_TRUE(out.Take().empty());
}

TEST_F(RoomUserRequestsTest, RestartAndBalanceNotices) {
    Stay(7001, 10001, "pass10001");
    Stay(7002, 10002, "pass10002");
    // AnnounceRestart returns how many stays it told: both stays in room 1001, none in 1002.
    // BalanceChanged reaches the single stay of 10002.
    EXPECT_EQ(rooms[0]->AnnounceRestart(1001, "升级"), 2);
    auto sent = out.Take();
    auto r = Only<RoomRestartNotice>(sent, 7002);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Reason, "升级");
    EXPECT_TRUE(Only<RoomRestartNotice>(sent, 7001));
    EXPECT_EQ(rooms[0]->AnnounceRestart(1002, ""), 0);
    EXPECT_EQ(rooms[0]->BalanceChanged(10002, 777), 1);
    auto b = Only<BalanceChanged>(out.Take(), 7002);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Coins, 777);
}

} // namespace
} // namespace kel::server::test
