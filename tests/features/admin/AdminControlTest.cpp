// The room window's administration on virtual time: the menu items' local
// checks and confirmations, the texts and effects of the answers and
// broadcasts, and the user management window's lists and typed lines.
#include <gtest/gtest.h>

#include "room/RoomFixture.h"
#include "config/Rights.h"
#include "protocol/AdminMessages.h"
#include "protocol/RoomMessages.h"

namespace kel::test {
namespace {

// Ids of the other four people in the room; kGuest's record is marked as a guest, and kBanned
// starts with chat forbidden.
constexpr int32_t kGuest = 900001, kMember = 10002, kBanned = 10003, kOp = 10005;

// Adds helpers over the room fixture for entering with chosen rights, resetting between table
// rows, delivering messages and reading what was sent and shown.
class AdminControlTest : public RoomTest {
protected:
    // Enters the room with the given rights and then sends a plain user list of the own user and
    // the four others. What that produced is then cleared, so each case sees only its own output.
    void EnterWith(int32_t rights) {
        TRoomInit i = Init();
        i.RightLevel = rights;
        Enter(i);
        UserListMessage list;
        list.Code = UserListMessage::kCodePlain;
        auto guest = User(kGuest, "游客1");
        guest.UserType = kel::kGuest;
        auto banned = User(kBanned, "小明");
        banned.ChatForbidden = 1;
        list.Users = {User(kMe, "我自己"), guest, User(kMember, "小红"), banned, User(kOp, "阿强")};
        Send(list);
        sent->clear();
        view.lines.clear();
    }
    TAdminControl& admin() { return room->Admin(); }
    // A fresh room and view for the next row of a table.
    void Restart() {
        // TearDown and SetUp run by hand; the view is replaced between them so that the new room
        // starts with empty records.
        TearDown();
        view = RecordingView();
        SetUp();
    }
    template <class T>
    void Send(const T& m) {
        // Delivers the message and pumps the fixture before returning, so its effects can be
        // checked at once.
        DeliverMsg(m);
        Pump();
    }
    template <class T>
    std::optional<T> LastSent() const {
        // Searches from the newest sent message backwards and returns the first one that decodes
        // as T.
        for (auto it = sent->rbegin(); it != sent->rend(); ++it)
            if (auto m = Decode<T>(it->Plain)) return m;
        return std::nullopt;
    }
    // The system lines so far as "screen:style:text", then forgotten.
    std::vector<std::string> TakeLines() {
        std::vector<std::string> out;
        for (const auto& l : view.lines)
            if (l.What == "system" || l.What == "publicsys")
                out.push_back(std::string(l.What == "system" ? "pri:" : "pub:") + std::to_string(l.Kind) + ":" + l.Text);
        view.lines.clear();
        return out;
    }
};

TEST_F(AdminControlTest, MenuItemsCheckRightsGuestsAndConfirmation) {
    // All bits set, so every right check passes; guest rows then show that the guest checks come
    // first.
    const int32_t all = -1;
    struct Row {
        const char* name;
        int32_t rights;
        SubMenuEnum item;
        int32_t target;
        bool confirm;
        std::string line;       // a local refusal, or ""
        std::string confirmed;  // caption of the confirmation, or ""
        int32_t code;           // what is sent, 0 for nothing
        uint8_t kind;           // of a kick
    } rows[] = {
        {"kick without right 10", Bit(right::kBlackList), SubMenuEnum::smeDropUser, kMember, true,
         "pri:1:您没有踢人的权限！", "", 0, 0},
        {"kick", Bit(right::kKick), SubMenuEnum::smeDropUser, kMember, true, "", "踢出房间", cmd::kKickUser, 1},
        {"kick cancelled", Bit(right::kKick), SubMenuEnum::smeDropUser, kMember, false, "", "踢出房间", 0, 0},
        {"black-list a guest, even with right 8", all, SubMenuEnum::DropUserAndBlackUser, kGuest, true,
         "pri:1:游客不能被黑用户！", "", 0, 0},
        {"black-list without right 8", Bit(right::kKick), SubMenuEnum::DropUserAndBlackUser, kMember, true,
         "pri:1:您的权限不够！", "", 0, 0},
        {"black-list the user", Bit(right::kBlackList), SubMenuEnum::DropUserAndBlackUser, kMember, true, "",
         "踢出房间且黑用户", cmd::kKickUser, 2},
        {"black-list an address needs right 8", Bit(right::kKick), SubMenuEnum::DropUserAndBlackIP, kGuest, true,
         "pri:1:您的权限不够！", "", 0, 0},
        {"black-list a guest's address", Bit(right::kBlackList), SubMenuEnum::DropUserAndBlackIP, kGuest, true, "",
         "踢出房间且黑IP", cmd::kKickUser, 3},
        {"forbid chat without right 12", Bit(right::kKick), SubMenuEnum::ForbidChatMenu, kMember, true,
         "pri:1:你没有禁言该用户的权限！", "", 0, 0},
        {"forbid chat", Bit(right::kForbidChat), SubMenuEnum::ForbidChatMenu, kMember, true, "", "",
         cmd::kForbidChat, 0},
        {"forbid a private mic, no check", 0, SubMenuEnum::ForbidUserPriMic, kMember, true, "", "", cmd::kForbidPriMic, 0},
        {"temporary manager of a guest", all, SubMenuEnum::AddTempManager, kGuest, true, "pri:1:游客不能被加临管！", "", 0, 0},
        {"temporary manager without right 3", Bit(right::kManagers), SubMenuEnum::AddTempManager, kMember, true,
         "pri:1:您没有添加临时管理员的权限！", "", 0, 0},
        {"temporary manager", Bit(right::kTempManagers), SubMenuEnum::AddTempManager, kMember, true, "", "",
         cmd::kAppointTempManager, 0},
        {"manager of a guest", all, SubMenuEnum::AddManager, kGuest, true, "pri:1:游客不能被加管！", "", 0, 0},
        {"manager without right 4", Bit(right::kTempManagers), SubMenuEnum::AddManager, kMember, true,
         "pri:1:您没有添加管理员的权限！", "", 0, 0},
        {"manager", Bit(right::kManagers), SubMenuEnum::AddManager, kMember, true, "", "", cmd::kAppointManager, 0},
        {"somebody who left", all, SubMenuEnum::smeDropUser, 4242, true, "", "", 0, 0},
    };
    // Each row runs in a fresh room so that waits, confirmations and sent messages do not carry
    // over between rows.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Restart();
        EnterWith(r.rights);
        // The recorded view answers any confirmation with this value, so false plays the user
        // pressing Cancel.
        view.confirm_answer = r.confirm;
        room->OnPopEnvent(r.target, r.item);
        const auto lines = TakeLines();
        EXPECT_EQ(lines, r.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.line});
        ASSERT_EQ(view.confirms.size(), r.confirmed.empty() ? 0u : 1u);
        if (!r.confirmed.empty()) {
            // A recorded confirmation holds the caption before '|', and only the caption is
            // compared.
            EXPECT_EQ(view.confirms[0].substr(0, view.confirms[0].find('|')), r.confirmed);
        }
        // A refused or cancelled item sends nothing; an allowed one sends exactly one message.
        ASSERT_EQ(sent->size(), r.code ? 1u : 0u);
        if (!r.code) continue;
        EXPECT_EQ(SentCodes()[0], r.code);
        if (r.code == cmd::kKickUser) {
            auto k = LastSent<KickRequest>();
            ASSERT_TRUE(k);
            EXPECT_EQ(k->Kind, r.kind);
            EXPECT_EQ(k->TargetID, r.target);
            EXPECT_EQ(k->Head, room->Header());
            // A sent kick also registers one wait for its answer.
            EXPECT_EQ(room->Waits().Count(), 1u);
        }
    }
}

TEST_F(AdminControlTest, TheForbidItemSendsTheTargetsCurrentFlag) {
    EnterWith(Bit(right::kForbidChat));
    admin().OnForbidChat(kMember);
    admin().OnForbidChat(kBanned);
    auto first = Decode<ForbidChatRequest>((*sent)[0].Plain);
    auto second = Decode<ForbidChatRequest>((*sent)[1].Plain);
    ASSERT_TRUE(first && second);
    // Both requests carry the target's current flag: 0 for kMember and 1 for kBanned, whose flag
    // EnterWith set.
    EXPECT_EQ(first->Forbidden, 0);
    EXPECT_EQ(first->TargetID, kMember);
    EXPECT_EQ(second->Forbidden, 1);
    EXPECT_EQ(room->Waits().Count(), 2u);
    // A target missing from the directory gets a local line and no request, so the count stays at
    // two.
    admin().OnForbidChat(4242);
    EXPECT_EQ(TakeLines(), (std::vector<std::string>{"pri:2:你要禁言的用户已经不在本房间！"}));
    EXPECT_EQ(sent->size(), 2u);

    // The answers end the waits and say what happened.
    ForbidChatAnswer a;
    // Status 0 reports a forbid and status 1 a release; the two answers end both waits.
    a.TargetID = kMember;
    Send(a);
    a.TargetID = kBanned;
    a.Status = 1;
    Send(a);
    EXPECT_EQ(room->Waits().Count(), 0u);
    a.Result = kForbidTargetAbsent;
    Send(a);
    a.Result = kForbidNoRight;
    Send(a);
    // An unknown result produces no line, which is why four lines are expected for five answers.
    a.Result = 9;
    Send(a);
    EXPECT_EQ(TakeLines(), (std::vector<std::string>{"pri:2:禁言操作成功！", "pri:2:解禁操作成功！",
                                                     "pri:2:你要禁言的用户已经不在房间",
                                                     "pri:2: 禁言操作失败，你没有禁该用户的权限"}));
}

TEST_F(AdminControlTest, ChatForbiddenTexts) {
    EnterWith(0);
    struct Row {
        uint8_t action;
        int32_t op;
        int32_t subject;
        std::string line;  // "" for none
        uint8_t flag;      // the subject's flag after
    } rows[] = {
        {0, kOp, kMe, "pri:1:提示：你被 阿强(10005) 禁言30分钟", 1},
        {0, kMe, kMember, "pri:1:提示：小红(10002) 被 你 禁言30分钟!", 1},
        {0, kOp, kMember, "pub:1:提示：小红(10002) 被 阿强(10005) 禁言30分钟!", 1},
        {1, kOp, kMe, "pri:1:提示：你被 阿强(10005) 解除禁言", 0},
        {1, 0, kMe, "pri:1:提示：你因为禁言时间过期而被系统解除禁言", 0},
        {1, kMe, kMember, "pri:1:提示：小红(10002) 被 你 解除禁言!", 0},
        {1, kOp, kMember, "pub:1:提示：小红(10002) 被 阿强(10005) 解除禁言!", 0},
        {1, 0, kMember, "pub:1:提示：小红(10002) 因为禁言时间过期而被系统解除禁言!", 0},
        {7, kOp, kBanned, "", 0},
    };
    // Action 0 forbids and 1 releases; operator 0 is the system. Lines that involve the own user
    // go to the private screen, other lines to the public one. Nicknames are trimmed before use.
    for (const Row& r : rows) {
        ChatForbiddenNotice n;
        n.OperatorID = r.op;
        n.OperatorNick = r.op == kOp ? "  阿强 " : r.op == kMe ? "我自己" : "";
        n.Kind = r.action;
        n.SubjectID = r.subject;
        // The subject's nick has a trailing space that must not appear in the line.
        n.SubjectNick = r.subject == kMe ? "我自己" : r.subject == kMember ? "小红 " : "小明";
        Send(n);
        EXPECT_EQ(TakeLines(), r.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.line})
            << int(r.action) << " " << r.op << " " << r.subject;
        // Action 7 shows nothing and still leaves kBanned's flag, set by EnterWith, at 0.
        EXPECT_EQ(room->Directory().FindUser(r.subject)->ChatForbidden, r.flag);
    }
}

TEST_F(AdminControlTest, RemovalOfOthersIsALeaveWithItsLine) {
    EnterWith(0);
    struct Row {
        int32_t op;
        uint8_t kind;
        int32_t subject;
        std::string line;
    } rows[] = {
        {kMe, kKickAndBlackAddress, kMember, "pri:2:小红(10002) 被 你 踢出房间并封闭IP"},
        {kOp, kKickOnly, kBanned, "pub:2:小明(10003) 被 阿b强(10005) 踢出房间"},  // the nick cleaned
        {kRemovedBySystem, kKickAndBlackUser, kGuest, "pub:2:游客1(900001) 被 系统强制请出房间！踢出房间并禁止登陆"},
        {kRemovedReentered, kKickOnly, kOp, ""},
    };
    for (const Row& r : rows) {
        // The subject is first put on the mic and in the temporary managers so that the removal's
        // cleanup of both can be checked.
        room->OnMicUsers().insert(r.subject);
        room->TempManagers().insert(r.subject);
        UserRemovedNotice n;
        n.OperatorID = r.op;
        // The angle brackets in the operator's nick are removed before it is shown, as the second
        // row's line shows.
        n.OperatorNick = r.op == kOp ? "阿<b>强" : "我自己";
        n.Kind = r.kind;
        n.SubjectID = r.subject;
        n.SubjectNick = room->Directory().FindUser(r.subject)->NickName;
        Send(n);
        EXPECT_EQ(TakeLines(), r.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.line});
        // The same cleanup as a user leaving, for every feature and the window.
        EXPECT_FALSE(room->Directory().FindUser(r.subject));
        EXPECT_FALSE(room->OnMic().contains(r.subject));
        EXPECT_FALSE(room->TempManagers().contains(r.subject));
        ASSERT_FALSE(view.left.empty());
        // The pair marks the user as having left by removal.
        EXPECT_EQ(view.left.back(), std::make_pair(r.subject, true));
        EXPECT_EQ(view.gift_targets_removed.back(), r.subject);
    }
    EXPECT_TRUE(view.stay_ended.empty());
    // Four of the five users were removed, leaving only the own user.
    EXPECT_EQ(room->Lists().Caption(TRoomUserLists::kUser), "用户(1)");
    // A removal of somebody unknown changes nothing.
    UserRemovedNotice n;
    n.OperatorID = kOp;
    n.SubjectID = 4242;
    Send(n);
    EXPECT_TRUE(TakeLines().empty());
}

TEST_F(AdminControlTest, OwnRemovalEndsTheStayWithItsMessage) {
    struct Row {
        int32_t op;
        std::string box;
    } rows[] = {
        {kOp, "你被 阿强(10005) 踢出房间"},
        {kRemovedRoomClosed, "由于房间关闭，你被系统请出房间！"},
        {kRemovedBySystem, "你被系统强制请出房间！"},
        {kRemovedReentered, ""},
    };
    for (const Row& r : rows) {
        Restart();
        EnterWith(0);
        UserRemovedNotice n;
        n.OperatorID = r.op;
        n.OperatorNick = "阿强";
        // Removal of the own user ends the stay with the row's text. With kRemovedReentered that
        // text is empty, but the stay still ends.
        n.SubjectID = kMe;
        Send(n);
        EXPECT_EQ(view.stay_ended, std::vector<std::string>{r.box}) << r.op;
        EXPECT_TRUE(room->Directory().FindUser(kMe)) << "the window closes; the session is not taken apart here";
    }
}

TEST_F(AdminControlTest, KickAnswers) {
    EnterWith(-1);
    struct Row {
        int32_t result;
        uint8_t status;
        std::vector<std::string> lines;
        bool ends;
    } rows[] = {
        {kKickDone, 0, {}, false},
        {kKickNoRight, 0, {"pri:2: 您没有踢该用户的权限,踢人操作失败！"}, false},
        {kKickGuestNotBlack, 0, {"pri:2: 黑用户失败,游客不能被黑用户"}, false},
        {kKickImmune, 0, {"pri:2: 黑用户失败,被踢用户拥有免踢权限！"}, false},
        {5, 0, {}, false},
        {0, kKickStatusElsewhere, {"pri:2:你已在其它地方登录此房间"}, true},
        {3, kKickStatusRoomClosed, {"pri:2: 您没有踢该用户的权限,踢人操作失败！", "pri:2: 房间关闭，请退出房间"}, true},
    };
    for (const Row& r : rows) {
        // Each row sends its own kick first, so every answer has a wait to end.
        admin().SendKick(kKickOnly, kMember);
        view.stay_ended.clear();
        KickAnswer a;
        a.Result = r.result;
        a.Status = r.status;
        a.TargetID = kMember;
        Send(a);
        EXPECT_EQ(room->Waits().Count(), 0u);
        // Result 5 is unknown and shows nothing. In the last row the result line comes before the
        // status line.
        EXPECT_EQ(TakeLines(), r.lines) << r.result;
        EXPECT_EQ(view.stay_ended.size(), r.ends ? 1u : 0u);
    }
}

TEST_F(AdminControlTest, ManagerNoticesUpdateRecordsListsAndOwnRights) {
    EnterWith(0);
    // Copies the user's directory record with new manager level and rights, and fixed mic values.
    // The copies show which of the notice's fields are written back into the directory.
    auto record = [&](int32_t id, int16_t level, int32_t rights) {
        TUserInfoUserMng u = *room->Directory().FindUser(id);
        u.ManagerLevel = level;
        u.RightLevel = rights;
        u.MicRight = 0x3f;
        u.MicOrder = 2;
        return u;
    };
    ManagerAppointedNotice m;
    m.OperatorID = kOp;
    m.OperatorNick = "阿强";
    m.User = record(kMember, 1, kManagerRights);
    Send(m);
    EXPECT_EQ(room->Directory().FindUser(kMember)->ManagerLevel, 1);
    EXPECT_EQ(room->Lists().Caption(TRoomUserLists::kManager), "管理(1)");
    EXPECT_EQ(TakeLines(), (std::vector<std::string>{"pub:2:小红(10002) 被 阿强(10005) 加为本房间的管理员!"}));

    // The own user made temporary manager: his rights follow.
    TempManagerAppointedNotice t;
    t.OperatorID = kOp;
    t.OperatorNick = "阿强";
    t.User = record(kMe, 3, kTempManagerRights);
    Send(t);
    EXPECT_TRUE(room->TempManagers().contains(kMe));
    EXPECT_EQ(room->RightLevel(), kTempManagerRights);
    EXPECT_EQ(TakeLines(), (std::vector<std::string>{"pri:1:你被 阿强(10005) 加为本房间的临时管理员!"}));
    // 9018 for somebody unknown does nothing at all.
    t.User.UserID = 4242;
    Send(t);
    EXPECT_FALSE(room->TempManagers().contains(4242));
    EXPECT_TRUE(TakeLines().empty());

    TempManagerDismissedNotice d;
    d.OperatorID = kMe;
    d.User = record(kBanned, 0, 0);
    room->TempManagers().insert(kBanned);
    Send(d);
    EXPECT_FALSE(room->TempManagers().contains(kBanned));
    // The dismissal writes the notice's record back, so the MicOrder of 2 from the lambda is now
    // stored.
    EXPECT_EQ(room->Directory().FindUser(kBanned)->MicOrder, 2);
    EXPECT_EQ(TakeLines(), (std::vector<std::string>{"pri:1:小明(10003) 被你取消临时管理员身份！"}));

    ManagerChangedNotice c;
    c.OperatorID = kOp;
    c.OperatorNick = "阿强";
    c.Action = kListRemove;
    c.User = record(kMember, 0, 0);
    Send(c);
    EXPECT_EQ(room->Directory().FindUser(kMember)->ManagerLevel, 0);
    c.Action = kListAdd;
    c.User = record(kMe, 1, kManagerRights);
    Send(c);
    EXPECT_EQ(room->RightLevel(), kManagerRights);
    // Somebody not in the room still gets his line.
    c.User.UserID = 4242;
    c.User.NickName = "远方";
    Send(c);
    EXPECT_EQ(TakeLines(), (std::vector<std::string>{"pub:1:提示：小红(10002) 被 阿强(10005) 取消管理员身份!",
                                                     "pri:1:提示：你被 阿强(10005) 加为本房间的管理员",
                                                     "pub:1:提示：远方(4242) 被 阿强(10005) 加为本房间的管理员!"}));

    ManagerChangeRefused no;
    // Five codes give four lines, so one of the codes is silent.
    for (int32_t code : {1, 2, 3, 4, 5}) {
        no.Result = code;
        Send(no);
    }
    EXPECT_EQ(TakeLines(), (std::vector<std::string>{"pri:1:提示：隐身用户不能添加或者删除管理员, 操作失败！",
                                                     "pri:1:提示：您没有添加或者删除管理员权限，操作失败！",
                                                     "pri:1:提示：游客不能被加管，操作失败！",
                                                     "pri:1:提示：被操作用户已经是管理员，操作失败！"}));
}

TEST_F(AdminControlTest, UserManagementWindowOpensByRightWithItsPages) {
    // The kick right alone is not enough to open the window.
    EnterWith(Bit(right::kKick));
    admin().OpenUserMng();
    EXPECT_EQ(TakeLines(), (std::vector<std::string>{"pri:1:您没有管理房间用户的权限！"}));
    EXPECT_FALSE(admin().UserMngOpen());
    EXPECT_TRUE(sent->empty());

    Restart();
    EnterWith(Bit(right::kTempManagers));
    admin().OpenUserMng();
    ASSERT_TRUE(admin().UserMngOpen());
    // The single entry records that the window was shown without its black-list pages.
    EXPECT_EQ(view.user_mng_shown, std::vector<bool>{false});  // no black-list pages without right 8
    EXPECT_EQ(SentCodes(), std::vector<int32_t>{cmd::kTempManagerListQuery});
    TempManagerList l;
    l.Users = {{kMember, "小<i>红"}};
    Send(l);
    // Page lines read "id nick", with the nick's angle brackets removed.
    EXPECT_EQ(admin().UserMng().Of(TUserMngPage::TempManager), std::vector<std::string>{"10002 小i红"});

    // The pages ask for their lists; deleting a line takes it away at once.
    struct Page {
        TUserMngPage page;
        int32_t code;
    } pages[] = {{TUserMngPage::BlackUser, cmd::kUserBlackListQuery}, {TUserMngPage::BlackIP, cmd::kAddressBlackListQuery},
                 {TUserMngPage::Manager, cmd::kManagerListQuery}, {TUserMngPage::TempManager, cmd::kTempManagerListQuery}};
    for (const Page& p : pages) {
        sent->clear();
        admin().SelectPage(p.page);
        EXPECT_EQ(SentCodes(), std::vector<int32_t>{p.code});
        // Selecting a page empties its list before the answer arrives.
        EXPECT_TRUE(admin().UserMng().Of(p.page).empty());
    }
    // The temporary-manager list is filled again so that its one line can be deleted.
    Send(l);
    sent->clear();
    admin().DeleteLine(TUserMngPage::TempManager, 0);
    EXPECT_TRUE(admin().UserMng().Of(TUserMngPage::TempManager).empty());
    auto dismiss = LastSent<DismissTempManagerRequest>();
    ASSERT_TRUE(dismiss);
    EXPECT_EQ(dismiss->UserID, kMember);
    // An index past the end sends nothing, so the count stays at the one dismiss request.
    admin().DeleteLine(TUserMngPage::TempManager, 5);  // no such line
    EXPECT_EQ(sent->size(), 1u);
}

TEST_F(AdminControlTest, AnswersForAClosedWindowAreIgnored) {
    EnterWith(-1);
    admin().OpenUserMng();
    // Once the window is closed, later list answers must not reach it.
    admin().UserMngClosed();
    const int changes = view.user_mng_changes;
    UserBlackList users;
    users.Users = {{kMember, "小红"}};
    Send(users);
    AddressBlackList ips;
    ips.Addresses = {"1.2.3.4"};
    Send(ips);
    TempManagerList temps;
    Send(temps);
    EXPECT_FALSE(admin().UserMngOpen());
    EXPECT_EQ(view.user_mng_changes, changes);
    EXPECT_EQ(view.user_mng_shown.size(), 1u);
    // Typed lines and deletions need the window too.
    EXPECT_FALSE(admin().AddBlackUser("10002"));
    admin().DeleteLine(TUserMngPage::BlackUser, 0);
    // Only the query sent when the window opened remains; the typed line and the deletion added
    // nothing.
    EXPECT_EQ(SentCodes(), std::vector<int32_t>{cmd::kTempManagerListQuery});
}

TEST_F(AdminControlTest, TypedLinesAreValidated) {
    EnterWith(-1);
    admin().OpenUserMng();
    sent->clear();
    struct Row {
        TUserMngPage page;
        std::string typed;
        bool emptied;
        std::string refusal;
        int32_t code;  // sent, 0 for nothing
    } rows[] = {
        {TUserMngPage::BlackUser, "10002", true, "", cmd::kChangeUserBlackList},
        {TUserMngPage::BlackUser, " 10004 ", true, "", cmd::kChangeUserBlackList},
        {TUserMngPage::BlackUser, "", false, "", 0},
        {TUserMngPage::BlackUser, "12a", false, "请输入正确的用户号码！", 0},
        {TUserMngPage::BlackUser, "99999999999", false, "请输入正确的用户号码！", 0},
        {TUserMngPage::BlackUser, "-5", false, "请输入正确的用户号码！", 0},
        {TUserMngPage::BlackIP, "10.0.0.1", true, "", cmd::kChangeAddressBlackList},
        {TUserMngPage::BlackIP, "10. 0. 0. 1", true, "", 0},  // listed already
        {TUserMngPage::BlackIP, "...", false, "", 0},         // the empty mask
        {TUserMngPage::BlackIP, "256.1.1.1", false, "请输入正确的IP地址！", 0},
        {TUserMngPage::BlackIP, "1.2.3", false, "请输入正确的IP地址！", 0},
        {TUserMngPage::BlackIP, "1.2.3.4.5", false, "请输入正确的IP地址！", 0},
        {TUserMngPage::BlackIP, "1..3.4", false, "请输入正确的IP地址！", 0},
        {TUserMngPage::Manager, "10002", true, "", cmd::kChangeManager},
        {TUserMngPage::Manager, "10002", true, "", 0},  // listed already
        {TUserMngPage::Manager, "abc", false, "请输入正确的用户号码！", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        sent->clear();
        view.user_mng_refusals.clear();
        bool emptied = false;
        if (r.page == TUserMngPage::BlackUser) emptied = admin().AddBlackUser(r.typed);
        if (r.page == TUserMngPage::BlackIP) emptied = admin().AddBlackAddress(r.typed);
        if (r.page == TUserMngPage::Manager) emptied = admin().AddManagerNumber(r.typed);
        EXPECT_EQ(emptied, r.emptied);
        EXPECT_EQ(view.user_mng_refusals, r.refusal.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.refusal});
        EXPECT_EQ(SentCodes(), r.code ? std::vector<int32_t>{r.code} : std::vector<int32_t>{});
    }
    EXPECT_EQ(admin().UserMng().Of(TUserMngPage::BlackIP), std::vector<std::string>{"10.0.0.1"});
    // A manager added by typed number is listed with an empty nick after the space.
    EXPECT_EQ(admin().UserMng().Of(TUserMngPage::Manager), std::vector<std::string>{"10002 "});
}

TEST_F(AdminControlTest, BlackListAnswersAddOnlyWhatWasAskedFor) {
    EnterWith(-1);
    admin().OpenUserMng();
    admin().SelectPage(TUserMngPage::BlackUser);
    UserBlackList list;
    list.Users = {{kBanned, "小明"}};
    Send(list);
    // The three typed numbers are sent as requests; none is listed until its answer arrives.
    ASSERT_TRUE(admin().AddBlackUser("10002"));
    ASSERT_TRUE(admin().AddBlackUser("10006"));
    ASSERT_TRUE(admin().AddBlackUser("900001"));
    UserBlackListAnswer a;
    // A success answer for kMember lists him and prints the success line.
    a.UserID = kMember;
    Send(a);
    a.UserID = 10006;
    a.Result = UserBlackListAnswer::kIsManager;
    Send(a);
    a.UserID = 900001;
    a.Result = UserBlackListAnswer::kIsGuest;
    Send(a);
    // The removal of 10003 answered with a success must not put him back.
    admin().DeleteLine(TUserMngPage::BlackUser, 0);
    a.UserID = kBanned;
    // A success answer for a number whose pending request is a removal must not add it back.
    a.Result = UserBlackListAnswer::kAdded;
    Send(a);
    EXPECT_EQ(admin().UserMng().Of(TUserMngPage::BlackUser), std::vector<std::string>{"10002 "});
    EXPECT_EQ(TakeLines(), (std::vector<std::string>{"pri:0:添加黑名单成功！",
                                                     "pri:0:被加用户10006是管理员，请先取消其管理员身份！",
                                                     "pri:0:被加用户900001是游客，不能被黑用户！"}));
    auto removal = LastSent<UserBlackListChangeRequest>();
    ASSERT_TRUE(removal);
    EXPECT_EQ(removal->Action, kListRemove);
    EXPECT_EQ(removal->UserID, kBanned);
    // A listed number is not asked for again.
    sent->clear();
    // 10002 is listed already, so the field is emptied and nothing is sent.
    EXPECT_TRUE(admin().AddBlackUser("10002"));
    EXPECT_TRUE(sent->empty());
}

// Every administration message cut short at every length is dropped without
// reading past its end (the sanitizer build checks the reads).
TEST_F(AdminControlTest, TruncatedCopiesAreDropped) {
    EnterWith(-1);
    // The window is open so that list messages, if wrongly accepted, would show up in
    // user_mng_changes.
    admin().OpenUserMng();
    UserRemovedNotice removed;
    removed.SubjectID = kMe;
    ManagerChangedNotice changed;
    changed.User = User(kMe, "x");
    UserBlackList users;
    users.Users = {{1, "a"}, {2, "b"}};
    AddressBlackList ips;
    ips.Addresses = {"1.2.3.4", "5.6.7.8"};
    ChatForbiddenNotice forbidden;
    forbidden.SubjectID = kMe;
    // Covers notices, lists with more than one entry, answers and refusals, each in its full
    // encoding.
    const std::vector<std::vector<uint8_t>> messages = {
        Encode(removed), Encode(changed), Encode(users), Encode(ips), Encode(forbidden),
        Encode(KickAnswer{kKickNoRight, kKickStatusElsewhere, kMember}), Encode(ManagerChangeRefused{2}),
        Encode(UserBlackListAnswer{0, kMember}), Encode(ManagerAppointedNotice{kOp, "x", User(kMe, "me")}),
    };
    view.lines.clear();
    const int changes = view.user_mng_changes;
    for (const auto& full : messages)
        for (size_t len = 0; len < full.size(); ++len)
            room->DispatchMessage(std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(len)));
    EXPECT_TRUE(view.lines.empty());
    EXPECT_TRUE(view.stay_ended.empty());
    EXPECT_EQ(view.user_mng_changes, changes);
}

} // namespace
} // namespace kel::test
