// The whole server on loopback, driven through the project's reliable
// endpoint and envelope as a client would drive it. Wherever the server
// writes a message, its bytes are compared with the layout written out by
// hand; values the server draws at random (connection pairs, tickets) are
// taken from the message before the comparison.
#include <gtest/gtest.h>

#include "../support/HandBytes.h"
#include "LoopbackClient.h"
#include "ServiceFixture.h"
#include "app/ServerApp.h"
#include "foundation/Md5.h"
#include "protocol/HallMessages.h"
#include "protocol/RegistrationMessages.h"
#include "protocol/RoomEntryMessages.h"
#include "protocol/RoomMessages.h"

namespace kel::server::test {
namespace {

using kel::test::Hand;
using Bytes = std::vector<uint8_t>;

// Assembles four bytes low byte first into an int32. The top byte is widened to uint32_t before
// the shift by 24, so a byte of 0x80 or more lands in bit 31 instead of shifting a signed int. For
// example, bytes 01 00 00 80 give 0x80000001, which reads as a negative int32. The caller must
// keep off + 3 inside the buffer.
int32_t I32At(const Bytes& b, size_t off) {
    return static_cast<int32_t>(b[off] | (b[off + 1] << 8) | (b[off + 2] << 16) | (static_cast<uint32_t>(b[off + 3]) << 24));
}
// Two bytes, low byte first, narrowed to int16_t: bytes FF FF read as -1, the value the demo
// records hold at offset 83.
int16_t I16At(const Bytes& b, size_t off) { return static_cast<int16_t>(b[off] | (b[off + 1] << 8)); }

// Raw GBK byte strings, so the hand-written layouts match the server's bytes exactly, whatever
// encoding this source file is saved in.
const char kXiaoHong[] = "\xd0\xa1\xba\xec";  // 小红
const char kXiaoMing[] = "\xd0\xa1\xc3\xf7";  // 小明
const char kVipLevel[] = "\xbb\xe1\xd4\xb1";  // 会员
const char kRegisteredLevel[] = "\xd7\xa2\xb2\xe1\xd3\xc3\xbb\xa7";  // 注册用户

// The 96-byte records of two demo users in room 1001, from the table.
void HandXiaoHong(Hand& h, size_t b) {
    // Every offset is relative to b, so the same record can be placed at 24 for a one-member list,
    // or at 24 and 120 for a two-member list.
    h.i32(b + 0, 10002).str(b + 4, kXiaoHong).i16(b + 52, 3).str(b + 56, kVipLevel).str(b + 67, kVipLevel);
    h.i32(b + 78, 0x808000).u8(b + 82, 6).i16(b + 83, -1).i32(b + 85, 0x81).i32(b + 89, 0x3f);
}
// Unlike the other record, offsets 67+11 and 85 are left out here, so this user's record is
// expected to carry whatever Hand leaves in unset bytes there.
void HandXiaoMing(Hand& h, size_t b) {
    h.i32(b + 0, 10001).str(b + 4, kXiaoMing).i16(b + 52, 2).str(b + 56, kRegisteredLevel);
    h.str(b + 67, kRegisteredLevel).u8(b + 82, 8).i16(b + 83, -1).i32(b + 89, 0x2f);
}

// Each test runs a fresh server on a temporary database: SetUp builds and starts it, and TearDown
// stops it.
class EndToEnd : public ::testing::Test {
protected:
    // The HTTP port of 0 and the word filter both reappear in the login answer that ProbeAndLogin
    // compares byte for byte.
    void SetUp() override {
        log.SetQuiet(true);
        cfg.Database = dir.File("community.db");
        cfg.PortHttp = 0;
        cfg.WordFilter = "bad|word";
        StartServer();
    }
    void TearDown() override { StopServer(); }

    // The app is started before the loop thread runs, so Start does its work on the test thread.
    void StartServer() {
        loop = std::make_unique<LoopThread>();
        app = std::make_unique<ServerApp>(cfg, loop->Loop(), log);
        std::string error;
        ASSERT_TRUE(app->Start(&error, true)) << error;
        loop->Start();
    }
    // The loop thread is stopped before the app, so no loop callback runs while the app shuts
    // down. The app is destroyed before the loop it was built on. The null checks let a test stop
    // the server itself and TearDown stop it again.
    void StopServer() {
        if (loop) loop->Stop();
        if (app) app->Stop();
        app.reset();
        loop.reset();
    }

    uint16_t Hall() const { return app->HallPort(); }
    uint16_t Room(int g) const { return app->RoomPort(g); }

    // User 0 logs in as a guest with an empty digest. If no answer arrives, a default LoginAnswer
    // is returned, so the caller's checks fail instead of dereferencing nothing.
    LoginAnswer LoginAs(LoopbackClient& c, int32_t user, const std::string& password) {
        LoginRequest req;
        req.UserID = user;
        req.PasswordDigest = user ? Md5Hex(password) : "";
        c.Send(Hall(), req);
        auto a = c.WaitForMessage<LoginAnswer>();
        EXPECT_TRUE(a.has_value());
        return a.value_or(LoginAnswer{});
    }

    // Sent to the room port of the given group. The room password is passed as plain text, while
    // the user password goes as an MD5 hex digest.
    RoomEntryAnswer EntryTo(LoopbackClient& c, int group, int32_t user, const std::string& password, int32_t room,
                            const std::string& room_password = "") {
        RoomEntryRequest e;
        e.UserID = user;
        e.RoomID = room;
        e.PasswordDigest = user ? Md5Hex(password) : "";
        e.RoomPassword = room_password;
        c.Send(Room(group), e);
        auto a = c.WaitForMessage<RoomEntryAnswer>();
        EXPECT_TRUE(a.has_value());
        return a.value_or(RoomEntryAnswer{});
    }

    // Entry and enter; returns the header of this stay's requests.
    RoomRequestHeader Enter(LoopbackClient& c, int group, int32_t user, const std::string& password, int32_t room) {
        // The enter request uses the number from the entry answer, not the one asked for, because
        // guests are given a number of their own. No answer to the enter request is awaited here.
        RoomEntryAnswer a = EntryTo(c, group, user, password, room);
        EXPECT_EQ(a.ErrorText, "");
        EnterRoomRequest enter;
        enter.UserID = a.UserID;
        enter.RoomID = room;
        enter.RoomTicket = a.RoomTicket;
        enter.MachineId = "0A1B2C3D4E5F";
        c.Send(Room(group), enter);
        return RoomRequestHeader{a.UserID, room, a.RoomTicket, 0, 0};
    }

    TempDir dir;
    ServerLog log;
    ServerConfig cfg;
    std::unique_ptr<LoopThread> loop;
    std::unique_ptr<ServerApp> app;
};

TEST_F(EndToEnd, ProbeAndLogin) {
    LoopbackClient c;
    HallProbeRequest probe;
    c.Send(Hall(), probe);
    auto answer = c.WaitFor(10009);
    ASSERT_TRUE(answer);
    // The probe answer is 28 bytes: the client's address as the server saw it at 22, and its port
    // at 26.
    EXPECT_EQ(*answer, Hand(28).head(10009).u32(22, 0x0100007f).i16(26, static_cast<int16_t>(c.Port())).bytes());

    LoginRequest login;
    login.UserID = 10002;
    login.LoginKey = 99;
    login.PasswordDigest = Md5Hex("pass10002");
    c.Send(Hall(), login);
    auto ok = c.WaitFor(11001);
    ASSERT_TRUE(ok);
    ASSERT_EQ(ok->size(), 359u);
    std::string web = "http://127.0.0.1:0";
    // The connection pair at 63 and 67 and the value at 77 are drawn by the server, so they are
    // copied from the message before the comparison.
    Hand expected = Hand(359).head(11001).i32(8, 10002).i32(63, I32At(*ok, 63)).i16(67, I16At(*ok, 67));
    expected.i32(77, I32At(*ok, 77)).str(81, web + "/hall.htm").str(182, web + "/roomimg/").str(283, kXiaoHong);
    expected.i32(322, 5000).i16(326, 3).i16(328, 0).i32(341, 1).i16(345, 8).raw(351, "bad|word");
    EXPECT_EQ(*ok, expected.bytes());
    EXPECT_NE(I32At(*ok, 63), 0) << "a connection pair is handed out";

    struct Refusal {
        int32_t user;
        const char* password;
        const char* gbk_error;
    };
    const Refusal refusals[] = {
        {10002, "wrong", "\xc3\xdc\xc2\xeb\xb4\xed\xce\xf3"},           // 密码错误
        {55555, "pass55555", "\xd3\xc3\xbb\xa7\xb2\xbb\xb4\xe6\xd4\xda"},  // 用户不存在
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.user);
        login.UserID = r.user;
        login.PasswordDigest = Md5Hex(r.password);
        c.Send(Hall(), login);
        auto no = c.WaitFor(11001);
        ASSERT_TRUE(no);
        // A refusal is shorter than a grant (351 bytes, not 359) and carries only the user number
        // and the error text at 12.
        EXPECT_EQ(*no, Hand(351).head(11001).i32(8, r.user).str(12, r.gbk_error).bytes());
    }

    LoginAnswer guest = LoginAs(c, 0, "");
    EXPECT_EQ(guest.ErrorText, "");
    EXPECT_EQ(guest.UserID, 0);
    EXPECT_EQ(guest.UserType, 1);
    EXPECT_EQ(guest.NickName, "游客");
    EXPECT_NE(guest.Connection.A, 0);
}

TEST_F(EndToEnd, KeepAliveAndSecondLoginElsewhere) {
    LoopbackClient first, second;
    LoginAnswer a = LoginAs(first, 10003, "pass10003");
    ASSERT_EQ(a.ErrorText, "");

    HallKeepAlive k;
    k.UserID = 10003;
    k.Connection = a.Connection;
    first.Send(Hall(), k);
    auto ka = first.WaitFor(10022);
    ASSERT_TRUE(ka);
    // The keep-alive answer hands out a new connection pair, and the test then uses that new pair
    // below.
    ConnectionPair fresh{I32At(*ka, 20), I16At(*ka, 24)};
    EXPECT_EQ(*ka, Hand(32).head(10022).i32(20, fresh.A).i16(24, fresh.B).bytes());
    EXPECT_NE(fresh, a.Connection);

    ASSERT_EQ(LoginAs(second, 10003, "pass10003").ErrorText, "");
    // The second login tells the first client, with code 11003, which number logged in elsewhere.
    auto elsewhere = first.WaitFor(11003);
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(*elsewhere, Hand(12).head(11003).i32(8, 10003).bytes());

    // The earlier session is gone: its room query is answered "not logged in".
    RoomQuery q;
    q.UserID = 10003;
    q.Connection = fresh;
    q.RoomID = 1001;
    first.Send(Hall(), q);
    auto gone = first.WaitForMessage<RoomQueryAnswer>();
    ASSERT_TRUE(gone);
    // Even the refreshed pair is dead now: status 3 is the same answer given below for a wrong
    // pair or a number belonging to another session.
    EXPECT_EQ(gone->Status, 3);
    EXPECT_TRUE(second.Pending().empty()) << "the new session is not told anything";
}

TEST_F(EndToEnd, RoomQueryStatuses) {
    LoopbackClient member, guest;
    LoginAnswer m = LoginAs(member, 10002, "pass10002");
    LoginAnswer g = LoginAs(guest, 0, "");
    // Refused cases expect group 0. Granted ones expect the group whose room port serves the room,
    // which follows the thousands of the room number here.
    struct Case {
        const char* name;
        LoopbackClient* client;
        int32_t user;
        ConnectionPair conn;
        int32_t room;
        int32_t status;
        int32_t group;
    };
    const Case cases[] = {
        {"open room of group 1", &member, 10002, m.Connection, 1001, 0, 1},
        {"password room of group 2", &member, 10002, m.Connection, 2001, 0, 2},
        {"room of group 3", &member, 10002, m.Connection, 3001, 0, 3},
        {"no such room", &member, 10002, m.Connection, 4242, 1, 0},
        {"closed room", &member, 10002, m.Connection, 3003, 2, 0},
        {"wrong connection pair", &member, 10002, {m.Connection.A + 1, m.Connection.B}, 1001, 3, 0},
        {"number of another session", &member, 10001, m.Connection, 1001, 3, 0},
        {"guest in a popular room", &guest, 0, g.Connection, 3002, 0, 3},
        {"guest elsewhere", &guest, 0, g.Connection, 2002, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RoomQuery q;
        q.UserID = c.user;
        q.Connection = c.conn;
        q.RoomID = c.room;
        c.client->Send(Hall(), q);
        auto a = c.client->WaitFor(20008);
        ASSERT_TRUE(a);
        // The answer is 24 bytes: status at 12, room at 16, group at 20.
        EXPECT_EQ(*a, Hand(24).head(20008).i32(12, c.status).i32(16, c.room).i32(20, c.group).bytes());
    }
}

TEST_F(EndToEnd, RoomEntryRefusalsAndGrant) {
    LoopbackClient c;
    RoomEntryAnswer no_pw = EntryTo(c, 2, 10002, "pass10002", 2001);
    EXPECT_EQ(no_pw.ErrorText, "房间密码错误");
    EXPECT_EQ(no_pw.RoomTicket, 0);
    EXPECT_EQ(EntryTo(c, 2, 10002, "pass10002", 2001, "4321").ErrorText, "房间密码错误");
    RoomEntryAnswer low = EntryTo(c, 1, 10001, "pass10001", 1002);
    EXPECT_EQ(low.ErrorText, "您的等级不够进入该房间");
    EXPECT_EQ(low.UpgradeRoomID, 1002);
    EXPECT_EQ(EntryTo(c, 1, 10002, "wrong", 1001).ErrorText, "用户验证失败，请重新登录");
    EXPECT_EQ(EntryTo(c, 1, 10002, "pass10002", 2001).ErrorText, "房间不存在") << "room of another group";
    // User 10005 enters the password room 2001 with no room password at all.
    EXPECT_EQ(EntryTo(c, 2, 10005, "pass10005", 2001).ErrorText, "") << "a manager needs no password";

    // Sent by hand, instead of through EntryTo, so the raw 1535-byte grant can be checked field by
    // field.
    RoomEntryRequest e;
    e.UserID = 10002;
    e.RoomID = 2001;
    e.PasswordDigest = Md5Hex("pass10002");
    e.RoomPassword = "1234";
    c.Send(Room(2), e);
    auto granted = c.WaitFor(20011);
    ASSERT_TRUE(granted);
    ASSERT_EQ(granted->size(), 1535u);
    // The offsets from 75 onward read the room record inside the grant: number, name, password
    // flags and the value at 95.
    EXPECT_EQ(I32At(*granted, 8), 10002);
    EXPECT_NE(I32At(*granted, 16), 0) << "room ticket";
    EXPECT_EQ((*granted)[20], 0) << "no error text";
    EXPECT_EQ(I16At(*granted, 63), 3);
    EXPECT_EQ(I16At(*granted, 65), 0);
    EXPECT_EQ(I32At(*granted, 67), 0x3f);
    EXPECT_EQ(I32At(*granted, 71), 0x81);
    EXPECT_EQ(I32At(*granted, 75 + 0), 2001);
    EXPECT_EQ(Bytes(granted->begin() + 75 + 4, granted->begin() + 75 + 13),
              Hand(9).str(0, "\xd2\xf4\xc0\xd6\xd6\xae\xc9\xf9").bytes());  // 音乐之声
    EXPECT_EQ((*granted)[75 + 73], 1) << "needs a password";
    EXPECT_EQ((*granted)[75 + 74], 0) << "the password itself is only for those who may change it";
    EXPECT_EQ(I16At(*granted, 75 + 95), 2);

    // Guests get a number of their own in a popular room.
    RoomEntryAnswer g1 = EntryTo(c, 1, 0, "", 1001);
    // Two entries from one client get two different guest numbers, both at or above kGuestFirst.
    RoomEntryAnswer g2 = EntryTo(c, 1, 0, "", 1001);
    EXPECT_EQ(g1.ErrorText, "");
    EXPECT_GE(g1.UserID, Community::kGuestFirst);
    EXPECT_NE(g1.UserID, g2.UserID);
    EXPECT_EQ(g1.UserType, 1);
    EXPECT_EQ(EntryTo(c, 1, 0, "", 1002).ErrorText, "您的号码只能进人气房间！");
}

TEST_F(EndToEnd, EnterAndLeaveAreAnnouncedToTheOthers) {
    LoopbackClient hong, ming;
    RoomRequestHeader h = Enter(hong, 1, 10002, "pass10002", 1001);

    auto welcome = hong.WaitFor(20111);
    ASSERT_TRUE(welcome);
    // The welcome echoes a pair the test cannot know, so it is read back before the comparison.
    ConnectionPair echo{I32At(*welcome, 20), I16At(*welcome, 24)};
    EXPECT_EQ(*welcome, Hand(186).head(20111).i32(20, echo.A).i16(24, echo.B).i32(26, 0).bytes());
    auto list = hong.WaitFor(20121);
    ASSERT_TRUE(list);
    // A list is a 24-byte head with the member count at 20, followed by one 96-byte record per
    // member.
    Hand own(24 + 96);
    own.head(20121).i32(20, 1);
    HandXiaoHong(own, 24);
    EXPECT_EQ(*list, own.bytes()) << "the list holds the new member itself";
    // Mic states, mics and queue arrive as bare heads, because nobody holds or waits for a mic
    // yet.
    auto mic_states = hong.WaitFor(20122);
    ASSERT_TRUE(mic_states);
    EXPECT_EQ(*mic_states, Hand(24).head(20122).bytes());
    auto mics = hong.WaitFor(8000);
    ASSERT_TRUE(mics);
    EXPECT_EQ(*mics, Hand(20).head(8000).bytes());
    auto queue = hong.WaitFor(8011);
    ASSERT_TRUE(queue);
    EXPECT_EQ(*queue, Hand(20).head(8011).bytes());

    // A registered user comes in: announced plainly, and shown the list of both.
    RoomRequestHeader m = Enter(ming, 1, 10001, "pass10001", 1001);
    auto plain_in = hong.WaitFor(20016);
    ASSERT_TRUE(plain_in);
    Hand entered(120);
    // The plain announcement places the newcomer's record at 20 and repeats its number at 116.
    entered.head(20016).i32(116, 10001);
    HandXiaoMing(entered, 20);
    EXPECT_EQ(*plain_in, entered.bytes());
    auto both = ming.WaitFor(20121);
    ASSERT_TRUE(both);
    Hand two(24 + 2 * 96);
    two.head(20121).i32(20, 2);
    HandXiaoHong(two, 24);
    HandXiaoMing(two, 120);
    EXPECT_EQ(*both, two.bytes());

    // Keep-alive of a stay.
    RoomKeepAlive k;
    k.Head = m;
    ming.Send(Room(1), k);
    auto ka = ming.WaitFor(10022);
    ASSERT_TRUE(ka);
    // A room keep-alive is answered with the same 32-byte layout as the hall one, including a
    // fresh pair read back from the message.
    EXPECT_EQ(*ka, Hand(32).head(10022).i32(20, I32At(*ka, 20)).i16(24, I16At(*ka, 24)).bytes());

    LeaveRoomRequest leave;
    leave.Head = m;
    ming.Send(Room(1), leave);
    auto plain_out = hong.WaitFor(20017);
    ASSERT_TRUE(plain_out);
    EXPECT_EQ(*plain_out, Hand(53).head(20017).i32(16, 10001).str(22, kXiaoMing).bytes());

    // A member comes in and leaves: the announcing pair 8041 / 8016.
    LoopbackClient gold;
    RoomRequestHeader g = Enter(gold, 1, 10003, "pass10003", 1001);
    // User 10003 is announced with 8041/8016 instead of 20016/20017. Its record's value at 52 is
    // 4, where the other two users have 3 and 2.
    auto announced = hong.WaitFor(8041);
    ASSERT_TRUE(announced);
    EXPECT_EQ(announced->size(), 116u);
    EXPECT_EQ(I32At(*announced, 8), 10003);
    EXPECT_EQ(I32At(*announced, 20), 10003);
    EXPECT_EQ(I16At(*announced, 20 + 52), 4);
    leave.Head = g;
    gold.Send(Room(1), leave);
    auto out = hong.WaitFor(8016);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, Hand(51).head(8016).i32(8, 10003).str(20, "\xbd\xf0\xbf\xa8\xbb\xe1\xd4\xb1").bytes());  // 金卡会员
    // After both later users left, only 10002 is counted in room 1001.
    EXPECT_EQ(app->Members().RoomCount(1001), 1);
    (void)h;
}

TEST_F(EndToEnd, RegistrationThenLoginAndRestartKeepsIt) {
    LoopbackClient c;
    RegisterRequest r;
    r.Record.NickName = "新朋友";
    r.Record.PasswordDigest = Md5Hex("mypassword");
    r.Record.Age = 30;
    c.Send(Hall(), r);
    auto answer = c.WaitFor(10002);
    ASSERT_TRUE(answer);
    const int32_t number = I32At(*answer, 20);
    EXPECT_EQ(*answer, Hand(573).head(10002).i32(20, number).i16(571, 0).bytes());
    // The first registration on a fresh database is given number 10008.
    EXPECT_EQ(number, 10008);

    LoginAnswer a = LoginAs(c, number, "mypassword");
    EXPECT_EQ(a.ErrorText, "");
    EXPECT_EQ(a.NickName, "新朋友");
    EXPECT_EQ(a.UserType, 2);
    // The coins are added straight through the database, so the restart below shows they were kept
    // in the file, not in memory. The same temporary directory serves both runs.
    ASSERT_EQ(app->Db().AddCoins(number, 300), 300);

    StopServer();
    StartServer();
    LoopbackClient again;
    LoginAnswer b = LoginAs(again, number, "mypassword");
    EXPECT_EQ(b.ErrorText, "");
    EXPECT_EQ(b.Coins, 300);
}

TEST_F(EndToEnd, BadInputIsDroppedAndTheServerCarriesOn) {
    LoopbackClient c;
    // Each of the six bad sends below must raise the drop count by exactly one. The counter is
    // read first because other drops may already have been counted.
    const uint64_t before = app->Drops().Count();
    c.SendGarbage(Hall(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});         // not an envelope
    c.SendRaw(Hall(), Hand(20).head(11000).bytes());                           // login cut short
    c.SendRaw(Hall(), Hand(24).head(20121).i32(20, 1000000).bytes());          // not a hall code
    c.SendRaw(Room(1), Hand(40).head(20013).i32(8, 10002).i32(12, 1001).bytes());  // no ticket
    RoomKeepAlive forged;
    forged.Head = {10002, 1001, 12345, 0, 0};
    c.Send(Room(1), forged);
    c.SendRaw(Room(1), Hand(8).head(20015).bytes());

    // A probe and a granted entry after the garbage show the server still answers both ports.
    HallProbeRequest probe;
    c.Send(Hall(), probe);
    ASSERT_TRUE(c.WaitFor(10009));
    RoomEntryAnswer still = EntryTo(c, 1, 10002, "pass10002", 1001);
    EXPECT_EQ(still.ErrorText, "");
    EXPECT_EQ(app->Drops().Count() - before, 6u);
    EXPECT_TRUE(c.Pending().empty()) << "nothing answers bad input";
}

TEST_F(EndToEnd, SecondServerOnTheSamePortsRefusesToStart) {
    // The second server copies the first one's ports but uses its own database file, so the ports
    // are the only thing the two share. Its loop is never run, because Start is expected to fail
    // first.
    ServerConfig same = app->Config();
    same.Database = dir.File("second.db");
    PollLoop other_loop;
    ServerApp second(same, other_loop, log);
    std::string error;
    EXPECT_FALSE(second.Start(&error));
    EXPECT_NE(error.find("ports in use"), std::string::npos) << error;
    EXPECT_NE(error.find(std::to_string(Hall())), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(same.Database)) << "nothing is created before the ports are known free";

    // The first server is unaffected.
    LoopbackClient c;
    // The probe is sent after the failed start to show the first server still owns the hall port.
    HallProbeRequest probe;
    c.Send(Hall(), probe);
    EXPECT_TRUE(c.WaitFor(10009));
}

} // namespace
} // namespace kel::server::test
