// The room server's administration: who may kick, ban chat, appoint and
// dismiss managers and keep the black lists, what each refusal answers, and
// what sticks: a black-listed user or address stays out, a banned user's
// chat reaches nobody until the ban is lifted or runs out.
#include "ServiceFixture.h"

#include <algorithm>

#include "core/Moderation.h"
#include "foundation/Md5.h"
#include "protocol/AdminMessages.h"
#include "protocol/ChatMessages.h"
#include "protocol/MicNotices.h"
#include "protocol/MicRequests.h"
#include "protocol/RoomEntryMessages.h"

namespace kel::server::test {
namespace {

// Checks the room server's moderation by sending requests as four members of room 1001 and looking
// at the messages written to each client port. SetUp enters the owner, a manager and two plain
// members on fixed ports and then clears that traffic, so each test starts with an empty outbox.
// The helpers build kick, chat and chat-ban requests from a member's header, and PortsOf turns a
// batch of sent messages into the sorted ports that got one code. Lasting effects are read back
// from db, and timed ones are driven with loop.AdvanceBy.
constexpr uint16_t kOwnerPort = 7000, kManagerPort = 7005, kAPort = 7001, kBPort = 7002;

class AdminServiceTest : public ServiceFixture {
protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        // The stays outlast a chat ban without keep-alives.
        cfg.SessionTimeoutMs = 2 * AdminService::kChatBanMs;
        owner = EnterRoom(kOwnerPort, 10000, "admin10000", 1001);
        manager = EnterRoom(kManagerPort, 10005, "pass10005", 1001);
        a = EnterRoom(kAPort, 10001, "pass10001", 1001);
        b = EnterRoom(kBPort, 10002, "pass10002", 1001);
        // Drops the entry traffic, so each test's first Take holds only its own messages.
        out.Take();
    }
    RoomState& Room() { return *rooms[0]->Rooms().FindRoom(1001); }
    bool Present(int32_t user) { return Room().Find(user) != nullptr; }

    KickRequest Kick(const RoomRequestHeader& from, uint8_t kind, int32_t target) {
        KickRequest k;
        k.Head = from;
        k.Kind = kind;
        k.TargetID = target;
        return k;
    }
    ChatRequest Chat(const RoomRequestHeader& from, const std::string& text) {
        ChatRequest m;
        m.Head = from;
        m.FontName = "Arial";
        m.Text = text;
        return m;
    }
    // current_flag is the target's present state as the requester sees it: 0 asks for a ban and 1
    // lifts one.
    ForbidChatRequest Forbid(const RoomRequestHeader& from, int32_t target, uint8_t current_flag) {
        ForbidChatRequest f;
        f.Head = from;
        f.TargetID = target;
        f.Forbidden = current_flag;
        return f;
    }
    // The ports are sorted, so the tests can compare against a fixed list whatever order the
    // server sent in.
    static std::vector<uint16_t> PortsOf(const std::vector<Sent>& sent, int32_t code) {
        std::vector<uint16_t> ports;
        for (const auto& s : sent)
            if (s.Code() == code) ports.push_back(s.Port);
        std::sort(ports.begin(), ports.end());
        return ports;
    }
    // Room entry as the hall would ask for it; the refusal text or "".
    std::string EntryError(int32_t user, const std::string& password) {
        RoomEntryRequest e;
        e.UserID = user;
        e.RoomID = 1001;
        e.PasswordDigest = Md5Hex(password);
        // Port 7100 belongs to no member in the room, so the answer taken there is only this
        // request's. "no answer" tells a missing reply apart from the empty success text.
        ToRoom(1, 7100, e);
        auto ans = Only<RoomEntryAnswer>(out.Take(), 7100);
        return ans ? ans->ErrorText : "no answer";
    }

    RoomRequestHeader owner, manager, a, b;
};

TEST_F(AdminServiceTest, APlainMembersKickIsRefusedWhateverHeSends) {
    struct Row {
        uint8_t kind;
        int32_t target;
    } rows[] = {{kKickOnly, 10002}, {kKickAndBlackUser, 10002}, {kKickAndBlackAddress, 10002},
                {kKickOnly, 10000}, {kKickOnly, 10001}, {kKickOnly, 99999}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.kind) << " " << r.target);
        ToRoom(1, kAPort, Kick(a, r.kind, r.target));
        auto sent = out.Take();
        auto ans = Only<KickAnswer>(sent, kAPort);
        ASSERT_TRUE(ans);
        EXPECT_EQ(ans->Result, kKickNoRight);
        EXPECT_EQ(ans->TargetID, r.target);
        EXPECT_TRUE(PortsOf(sent, cmd::kUserRemoved).empty());
    }
    EXPECT_TRUE(Present(10002) && Present(10000));
    EXPECT_TRUE(db->UserBlackList(1001).empty());
    EXPECT_TRUE(db->AddressBlackList(1001).empty());
}

TEST_F(AdminServiceTest, RefusalsByStandingAndKind) {
    struct Row {
        const char* name;
        RoomRequestHeader* from;
        uint16_t port;
        uint8_t kind;
        int32_t target;
        int32_t result;
    } rows[] = {
        {"a manager cannot kick the owner", &manager, kManagerPort, kKickOnly, 10000, kKickImmune},
        {"nor himself", &manager, kManagerPort, kKickOnly, 10005, kKickNoRight},
        {"nobody absent", &manager, kManagerPort, kKickOnly, 10003, kKickTargetAbsent},
    };
    for (const Row& r : rows) {
        ToRoom(1, r.port, Kick(*r.from, r.kind, r.target));
        auto ans = Only<KickAnswer>(out.Take(), r.port);
        ASSERT_TRUE(ans) << r.name;
        EXPECT_EQ(ans->Result, r.result) << r.name;
    }
    // A guest cannot be black-listed by number, only kicked.
    const RoomRequestHeader guest = EnterRoom(7009, 0, "", 1001);
    out.Take();
    ToRoom(1, kManagerPort, Kick(manager, kKickAndBlackUser, guest.UserID));
    auto ans = Only<KickAnswer>(out.Take(), kManagerPort);
    ASSERT_TRUE(ans);
    EXPECT_EQ(ans->Result, kKickGuestNotBlack);
    EXPECT_TRUE(Present(guest.UserID));
}

TEST_F(AdminServiceTest, AKickEndsTheStayAndTellsEverybodyTheTargetIncluded) {
    ToRoom(1, kManagerPort, Kick(manager, kKickOnly, 10001));
    auto sent = out.Take();
    auto ans = Only<KickAnswer>(sent, kManagerPort);
    ASSERT_TRUE(ans);
    EXPECT_EQ(ans->Result, kKickDone);
    // The target's own port is in the list, and no user-left message is sent in its place.
    EXPECT_EQ(PortsOf(sent, cmd::kUserRemoved), (std::vector<uint16_t>{kOwnerPort, kAPort, kBPort, kManagerPort}));
    auto n = Only<UserRemovedNotice>(sent, kAPort);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->OperatorID, 10005);
    EXPECT_EQ(n->Kind, kKickOnly);
    EXPECT_EQ(n->SubjectID, 10001);
    EXPECT_EQ(n->SubjectNick, "小明");
    EXPECT_TRUE(PortsOf(sent, cmd::kUserLeft).empty());
    EXPECT_FALSE(Present(10001));
    // His window's requests find no stay; a plain kick lets him come back.
    ToRoom(1, kAPort, Chat(a, "still here?"));
    // The kicked window's old header finds no stay, so the server writes nothing.
    EXPECT_TRUE(out.Take().empty());
    EXPECT_EQ(EntryError(10001, "pass10001"), "");
}

TEST_F(AdminServiceTest, AKickedAndBlackListedUserCannotComeBack) {
    ToRoom(1, kManagerPort, Kick(manager, kKickAndBlackUser, 10001));
    out.Take();
    EXPECT_FALSE(Present(10001));
    EXPECT_EQ(EntryError(10001, "pass10001"), "您已被禁止进入该房间");
    EXPECT_EQ(EntryError(10002, "pass10002"), "");

    // The owner takes him off the list again.
    UserBlackListChangeRequest off;
    off.Head = owner;
    off.Action = kListRemove;
    off.UserID = 10001;
    ToRoom(1, kOwnerPort, off);
    // The removal gets no reply, yet the next entry goes through.
    EXPECT_TRUE(out.Take().empty());  // a removal is not answered
    EXPECT_EQ(EntryError(10001, "pass10001"), "");
}

TEST_F(AdminServiceTest, AKickThatBlackListsTheAddressKeepsEveryoneFromItOut) {
    ToRoom(1, kOwnerPort, Kick(owner, kKickAndBlackAddress, 10002));
    out.Take();
    EXPECT_FALSE(Present(10002));
    // The stored address is the target's connection address, and every test client shares it, so
    // 10003 is kept out as well.
    EXPECT_EQ(db->AddressBlackList(1001), (std::vector<uint32_t>{Loopback()}));
    // Every test client shares the loopback address.
    EXPECT_EQ(EntryError(10002, "pass10002"), "您已被禁止进入该房间");
    EXPECT_EQ(EntryError(10003, "pass10003"), "您已被禁止进入该房间");
}

TEST_F(AdminServiceTest, ABannedUsersChatReachesNobodyUntilLifted) {
    ToRoom(1, kManagerPort, Forbid(manager, 10001, 0));
    auto sent = out.Take();
    auto ans = Only<ForbidChatAnswer>(sent, kManagerPort);
    ASSERT_TRUE(ans);
    EXPECT_EQ(ans->Result, kForbidDone);
    EXPECT_EQ(ans->Status, 0);
    // All four present members, the target included, get the ban notice.
    EXPECT_EQ(PortsOf(sent, cmd::kChatForbidden).size(), 4u);
    auto n = Only<ChatForbiddenNotice>(sent, kBPort);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->Kind, 0);
    EXPECT_EQ(n->OperatorID, 10005);
    EXPECT_EQ(n->SubjectID, 10001);

    ToRoom(1, kAPort, Chat(a, "let me speak"));
    // The banned user's chat is dropped, with no chat message to anyone.
    EXPECT_TRUE(PortsOf(out.Take(), cmd::kChatMessage).empty());
    // Leaving and coming back does not end it.
    LeaveRoomRequest leave;
    leave.Head = a;
    ToRoom(1, kAPort, leave);
    // The ban is kept by user, not by stay, so a fresh entry is still banned.
    a = EnterRoom(kAPort, 10001, "pass10001", 1001);
    out.Take();
    ToRoom(1, kAPort, Chat(a, "again"));
    EXPECT_TRUE(PortsOf(out.Take(), cmd::kChatMessage).empty());

    // The same item on a banned user allows him again.
    ToRoom(1, kManagerPort, Forbid(manager, 10001, 1));
    sent = out.Take();
    ans = Only<ForbidChatAnswer>(sent, kManagerPort);
    ASSERT_TRUE(ans);
    EXPECT_EQ(ans->Status, 1);
    n = Only<ChatForbiddenNotice>(sent, kAPort);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->Kind, 1);
    ToRoom(1, kAPort, Chat(a, "thanks"));
    // Once lifted, the chat reaches three ports. ChatBans then counts 0, so no timer entry is
    // left.
    EXPECT_EQ(PortsOf(out.Take(), cmd::kChatMessage).size(), 3u);
    EXPECT_EQ(rooms[0]->Admin().ChatBans(), 0u);
}

TEST_F(AdminServiceTest, AChatBanEndsByItselfAfterThirtyMinutes) {
    ToRoom(1, kManagerPort, Forbid(manager, 10001, 0));
    out.Take();
    // The ban ends kChatBanMs after it was set. Advancing to 2 s short and then 3 s more crosses
    // that point by 1 s.
    loop.AdvanceBy(AdminService::kChatBanMs - 2000);
    ToRoom(1, kAPort, Chat(a, "not yet"));
    auto sent = out.Take();
    EXPECT_TRUE(PortsOf(sent, cmd::kChatMessage).empty());
    EXPECT_TRUE(PortsOf(sent, cmd::kChatForbidden).empty());
    loop.AdvanceBy(3000);
    sent = out.Take();
    auto n = Only<ChatForbiddenNotice>(sent, kAPort);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->Kind, 1);
    // OperatorID 0 marks the timed lifting, as opposed to one done by a member.
    EXPECT_EQ(n->OperatorID, 0);
    EXPECT_EQ(PortsOf(sent, cmd::kChatForbidden).size(), 4u);
    ToRoom(1, kAPort, Chat(a, "free"));
    EXPECT_EQ(PortsOf(out.Take(), cmd::kChatMessage).size(), 3u);
}

TEST_F(AdminServiceTest, ChatBanRefusals) {
    struct Row {
        const char* name;
        RoomRequestHeader* from;
        uint16_t port;
        int32_t target;
        int32_t result;
    } rows[] = {
        {"a member", &a, kAPort, 10002, kForbidNoRight},
        {"a manager on the owner", &manager, kManagerPort, 10000, kForbidNoRight},
        {"somebody absent", &manager, kManagerPort, 10003, kForbidTargetAbsent},
    };
    for (const Row& r : rows) {
        ToRoom(1, r.port, Forbid(*r.from, r.target, 0));
        auto sent = out.Take();
        auto ans = Only<ForbidChatAnswer>(sent, r.port);
        ASSERT_TRUE(ans) << r.name;
        EXPECT_EQ(ans->Result, r.result) << r.name;
        EXPECT_TRUE(PortsOf(sent, cmd::kChatForbidden).empty()) << r.name;
    }
}

TEST_F(AdminServiceTest, AppointingAndDismissingManagers) {
    // A member may not; the owner may.
    AppointManagerRequest m;
    m.Head = a;
    m.TargetID = 10002;
    ToRoom(1, kAPort, m);
    auto refused = Only<ManagerChangeRefused>(out.Take(), kAPort);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Result, ManagerChangeRefused::kNoRight);

    m.Head = owner;
    ToRoom(1, kOwnerPort, m);
    auto sent = out.Take();
    auto n = Only<ManagerAppointedNotice>(sent, kBPort);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->OperatorID, 10000);
    EXPECT_EQ(n->User.UserID, 10002);
    EXPECT_EQ(n->User.ManagerLevel, kRoomManager);
    // An appointment sets the manager level and adds every kManagerRights bit, both in the room
    // record and in db.
    EXPECT_EQ(n->User.RightLevel & kManagerRights, kManagerRights);
    EXPECT_EQ(Room().Find(10002)->Record.ManagerLevel, kRoomManager);
    EXPECT_EQ(db->ManagerLevelOf(1001, 10002), kRoomManager);
    // Once more: he is one already.
    ToRoom(1, kOwnerPort, m);
    refused = Only<ManagerChangeRefused>(out.Take(), kOwnerPort);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Result, ManagerChangeRefused::kAlreadyManager);

    // Removed through the user management window.
    ManagerChangeRequest change;
    change.Head = owner;
    // Removal through the management window notifies the room with the manager level cleared and
    // the kick right gone, and db follows.
    change.Action = kListRemove;
    change.UserID = 10002;
    ToRoom(1, kOwnerPort, change);
    auto c = Only<ManagerChangedNotice>(out.Take(), kAPort);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Action, kListRemove);
    EXPECT_EQ(c->User.ManagerLevel, kNoManager);
    EXPECT_EQ(c->User.RightLevel & Bit(right::kKick), 0);
    EXPECT_EQ(db->ManagerLevelOf(1001, 10002), kNoManager);

    // Added by number while away, and refusals of the window's requests.
    struct Row {
        int32_t user;
        int32_t result;  // 0: added
    } rows[] = {{10003, 0}, {10003, ManagerChangeRefused::kAlreadyManager}, {10000, ManagerChangeRefused::kAlreadyManager},
                {99999999, ManagerChangeRefused::kGuest}, {-5, ManagerChangeRefused::kGuest}};
    for (const Row& r : rows) {
        change.Action = kListAdd;
        change.UserID = r.user;
        ToRoom(1, kOwnerPort, change);
        sent = out.Take();
        if (r.result == 0) {
            auto added = Only<ManagerChangedNotice>(sent, kOwnerPort);
            ASSERT_TRUE(added) << r.user;
            EXPECT_EQ(added->User.UserID, r.user);
            EXPECT_EQ(added->User.ManagerLevel, kRoomManager);
        } else {
            auto no = Only<ManagerChangeRefused>(sent, kOwnerPort);
            ASSERT_TRUE(no) << r.user;
            EXPECT_EQ(no->Result, r.result) << r.user;
        }
    }
    // A manager may not change managers.
    change.Head = manager;
    change.UserID = 10001;
    ToRoom(1, kManagerPort, change);
    refused = Only<ManagerChangeRefused>(out.Take(), kManagerPort);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Result, ManagerChangeRefused::kNoRight);
}

TEST_F(AdminServiceTest, TemporaryManagersAreKeptListedAndDismissed) {
    AppointTempManagerRequest t;
    t.Head = a;  // no right
    t.TargetID = 10002;
    ToRoom(1, kAPort, t);
    // A member without the right gets no reply at all, not a refusal.
    EXPECT_TRUE(out.Take().empty());
    t.Head = manager;
    ToRoom(1, kManagerPort, t);
    auto n = Only<TempManagerAppointedNotice>(out.Take(), kAPort);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->User.ManagerLevel, kTempManager);
    EXPECT_EQ(n->User.RightLevel & kTempManagerRights, kTempManagerRights);

    // The temporary manager may now kick a plain member, but not the manager.
    const RoomRequestHeader temp = b;
    ToRoom(1, kBPort, Kick(temp, kKickOnly, 10005));
    // The temporary manager may not kick 10005, a full manager, who is answered as immune.
    EXPECT_EQ(Only<KickAnswer>(out.Take(), kBPort)->Result, kKickImmune);

    TempManagerListQuery q;
    q.Head = manager;
    ToRoom(1, kManagerPort, q);
    auto list = Only<TempManagerList>(out.Take(), kManagerPort);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Users, (std::vector<TempManagerList::Entry>{{10002, "小红"}}));

    DismissTempManagerRequest d;
    d.Head = manager;
    d.UserID = 10002;
    ToRoom(1, kManagerPort, d);
    auto gone = Only<TempManagerDismissedNotice>(out.Take(), kBPort);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->User.ManagerLevel, kNoManager);
    EXPECT_EQ(Room().Find(10002)->Record.RightLevel & Bit(right::kKick), 0);
    ToRoom(1, kManagerPort, q);
    EXPECT_TRUE(Only<TempManagerList>(out.Take(), kManagerPort)->Users.empty());
}

TEST_F(AdminServiceTest, BlackListsOfTheUserManagementWindow) {
    UserBlackListChangeRequest add;
    add.Head = manager;
    add.Action = kListAdd;
    struct Row {
        int32_t user;
        int16_t result;
    } rows[] = {{10003, UserBlackListAnswer::kAdded}, {10000, UserBlackListAnswer::kIsManager},
                {123, UserBlackListAnswer::kIsGuest}, {0, UserBlackListAnswer::kIsGuest}};
    for (const Row& r : rows) {
        add.UserID = r.user;
        ToRoom(1, kManagerPort, add);
        auto ans = Only<UserBlackListAnswer>(out.Take(), kManagerPort);
        ASSERT_TRUE(ans) << r.user;
        EXPECT_EQ(ans->Result, r.result) << r.user;
        EXPECT_EQ(ans->UserID, r.user);
    }
    UserBlackListQuery q;
    q.Head = manager;
    ToRoom(1, kManagerPort, q);
    auto users = Only<UserBlackList>(out.Take(), kManagerPort);
    ASSERT_TRUE(users);
    ASSERT_EQ(users->Users.size(), 1u);
    EXPECT_EQ(users->Users[0].UserID, 10003);

    AddressBlackListChangeRequest ip;
    ip.Head = manager;
    for (const char* text : {"10.1.2.3", "1.2.3", "256.1.1.1", " 10.1.2.4", "10.1.2.5"}) {
        ip.Address = text;
        ToRoom(1, kManagerPort, ip);
    }
    ip.Action = kListRemove;
    ip.Address = "10.1.2.5";
    ToRoom(1, kManagerPort, ip);
    out.Take();
    AddressBlackListQuery iq;
    iq.Head = manager;
    ToRoom(1, kManagerPort, iq);
    auto ips = Only<AddressBlackList>(out.Take(), kManagerPort);
    ASSERT_TRUE(ips);
    EXPECT_EQ(ips->Addresses, (std::vector<std::string>{"10.1.2.3"}));

    // Without right 8 nothing is listed or changed.
    q.Head = a;
    ToRoom(1, kAPort, q);
    add.Head = a;
    add.UserID = 10002;
    ToRoom(1, kAPort, add);
    // Both the query and the add from a member go unanswered, and db is unchanged.
    EXPECT_TRUE(out.Take().empty());
    EXPECT_FALSE(db->IsUserBlack(1001, 10002));
}

TEST_F(AdminServiceTest, APrivateMicBanIsKeptForThePrivateMics) {
    ForbidPriMicRequest f;
    f.Head = a;
    f.TargetID = 10002;
    // A member's request is silently ignored. The manager's request bans only 10002 and sends no
    // message to anyone.
    ToRoom(1, kAPort, f);
    EXPECT_FALSE(PrivateMicForbidden(Room(), 10002));
    f.Head = manager;
    ToRoom(1, kManagerPort, f);
    EXPECT_TRUE(PrivateMicForbidden(Room(), 10002));
    EXPECT_FALSE(PrivateMicForbidden(Room(), 10001));
    EXPECT_TRUE(out.Take().empty());
    // His private mic requests are refused from now on; the public mic is not.
    MicRequest ask;
    ask.Head = b;
    ask.State = mt_AllPriMic;
    ToRoom(1, kBPort, ask);
    auto refused = Only<MicRefused>(out.Take(), kBPort);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Reason, MicRefusal::kPrivateForbidden);
    // The same user's public mic request draws no refusal.
    ask.State = mt_PubMic;
    ToRoom(1, kBPort, ask);
    EXPECT_FALSE(Only<MicRefused>(out.Take(), kBPort));
}

} // namespace
} // namespace kel::server::test
