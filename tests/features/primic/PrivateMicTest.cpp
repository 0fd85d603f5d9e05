// Private mics and single video links driven through the receive path and
// the pump on virtual time: the local checks of a watch request, the
// answers that open, refuse or close a floating window, the own preview
// and what closing it does, the owner's confirmation and watcher list,
// the paid mic's price, payment and results, and the cascade of windows.
#include <gtest/gtest.h>

#include <fstream>

#include "config/Gift.h"
#include "features/primic/PrivateMic.h"
#include "protocol/MicNotices.h"
#include "protocol/MicRequests.h"
#include "protocol/MicStates.h"
#include "protocol/PriMicMessages.h"
#include "protocol/RoomMessages.h"
#include "room/EventOverTime.h"
#include "room/RoomFixture.h"
#include "room/UserManage.h"
#include "support/TempDir.h"

namespace kel::test {
namespace {

constexpr int32_t kRose = 101;
constexpr int32_t kHong = 200;
constexpr int32_t kMing = 300;

class FakeSender : public IOwnSender {
public:
    void Start(const TOwnSenderStart&) override { running = true; }
    void Stop() override {
        running = false;
        ++stops;
    }
    bool Running() const override { return running; }
    void SendAudio(bool) override {}
    bool running = false;
    int stops = 0;
};

class FakeView : public IPrivateMicView {
public:
    void OpenFloatingWindow(const TFloatingMicView& v) override { opened.push_back(v); }
    void CloseFloatingWindow(int32_t id) override { closed.push_back(id); }
    void AskToConfirm(int32_t id, const std::string& nick) override { confirms.push_back({id, nick}); }
    void AskToPay(int32_t owner, int32_t gift, int32_t count, const std::string& text) override {
        prices.push_back({owner, gift, count, text});
    }
    void ShowWatchers(const std::vector<TWatcher>& w) override { shown.push_back(w); }
    void RechargeLine(const std::string& text, const std::string& link) override { recharge.push_back(text + "|" + link); }
    void CoinsChanged(int32_t c) override { coins.push_back(c); }
    struct Price {
        int32_t owner, gift, count;
        std::string text;
    };
    std::vector<TFloatingMicView> opened;
    std::vector<int32_t> closed;
    std::vector<std::pair<int32_t, std::string>> confirms;
    std::vector<Price> prices;
    std::vector<std::vector<TWatcher>> shown;
    std::vector<std::string> recharge;
    std::vector<int32_t> coins;
};

class PrivateMicTest : public RoomTest {
protected:
    void ConfigureContext(TRoomContext& ctx) override {
        std::ofstream f(dir.File("Gift.dat"), std::ios::binary);
        TGiftInfo g;
        g.id = kRose;
        g.name = "玫瑰";
        g.category = "普通";
        g.price = 10;
        auto bytes = EncodeGiftRecord(g);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        f.close();
        gifts = std::make_unique<TGift>(dir.File("Gift.dat"));
        ctx.Gifts = gifts.get();
    }
    void EnterAs(int16_t type = 2, int16_t level = 0) {
        TRoomInit i = Init();
        i.UserType = type;
        i.ManagerLevel = level;
        Enter(i);
        room->Mic().SetOwnSender(&sender);
        primic = std::make_unique<TPrivateMic>(*room, pview, room->Mic());
        room->AddFeature(*primic);
        view.OnPrivateChanged = [this](int32_t id, const std::string& nick, uint8_t s) { primic->MicChanged(id, nick, s); };
        view.OnClosePrivate = [this](int32_t id) { primic->ClosePrivateMicWindow(id); };
        UserListMessage list;
        list.Code = UserListMessage::kCodePlain;
        TUserInfoUserMng me = User(kMe, "我自己");
        me.UserType = type;
        me.ManagerLevel = level;
        list.Users = {me, User(kHong, "小红"), User(kMing, "小明")};
        Send(list);
        sent->clear();
        view.lines.clear();
    }
    void TearDown() override {
        RoomTest::TearDown();
        primic.reset();
    }
    template <class T>
    void Send(const T& m) {
        DeliverMsg(m);
        Pump();
    }
    template <class T>
    std::vector<T> AllSent() const {
        std::vector<T> found;
        for (const auto& s : *sent)
            if (auto m = Decode<T>(s.Plain)) found.push_back(*m);
        return found;
    }
    void SetState(int32_t id, uint8_t state) { room->Directory().FindUser(id)->MicState = state; }
    std::string LastText() const { return view.lines.empty() ? std::string() : view.lines.back().Text; }
    WatchStart Start(int32_t owner, uint8_t state = mt_AllPriMic) {
        WatchStart s;
        s.ViewerID = kMe;
        s.OwnerID = owner;
        s.OwnerNick = "小红";
        s.State = state;
        s.MediaIp = 0x0100007f;
        s.MediaPort = 7003;
        return s;
    }
    MicChanged Changed(int32_t who, uint8_t old_state, uint8_t state) {
        MicChanged c;
        c.UserID = who;
        c.NickName = room->Directory().FindUser(who)->NickName;
        c.OperatorID = who;
        c.OperatorNick = c.NickName;
        c.OldState = old_state;
        c.NewState = state;
        c.Slot = -1;
        c.MicTimeLimit = -1;
        c.MicOrder = -1;
        return c;
    }

    TempDir dir;
    std::unique_ptr<TGift> gifts;
    FakeSender sender;
    FakeView pview;
    std::unique_ptr<TPrivateMic> primic;
};

TEST_F(PrivateMicTest, AWatchRequestIsCheckedBeforeItGoes) {
    struct Row {
        const char* name;
        int16_t type, level;
        uint8_t state;
        const char* refusal;  // null: the request goes
    };
    const std::vector<Row> rows = {
        {"registered, confirm mic", 2, 0, mt_ChePriMic, "游客和注册用户不能连接需确认可连接的麦！"},
        {"guest, confirm mic", 1, 0, mt_ChePriMic, "游客和注册用户不能连接需确认可连接的麦！"},
        {"registered manager, confirm mic", 2, 1, mt_ChePriMic, nullptr},
        {"member, confirm mic", 3, 0, mt_ChePriMic, nullptr},
        {"not on a mic", 3, 0, mt_NotInMic, "该用户没有上麦，不能连接！"},
        {"public mic", 3, 0, mt_PubMic, "该用户已经上了公麦！"},
        {"queued", 3, 0, mt_SetterMic, "该用户已经在排麦, 不能连接！"},
        {"registered, open mic", 2, 0, mt_AllPriMic, nullptr},
        {"registered, friends mic", 2, 0, mt_FriPriMic, nullptr},
        {"registered, paid mic", 2, 0, mt_ChaPriMic, nullptr},
    };
    EnterAs();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sent->clear();
        room->Waits().ClearWaits();
        TUserInfoUserMng* me = room->Directory().FindUser(kMe);
        me->UserType = row.type;
        me->ManagerLevel = row.level;
        SetState(kHong, row.state);
        primic->OnReqVideo(kHong);
        const auto requests = AllSent<WatchRequest>();
        if (row.refusal) {
            EXPECT_TRUE(requests.empty());
            EXPECT_EQ(LastText(), row.refusal);
            EXPECT_EQ(room->Waits().Count(), 0u);
        } else {
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].OwnerID, kHong);
            EXPECT_EQ(requests[0].NickName, "我自己");
            EXPECT_EQ(requests[0].Head.UserID, kMe);
            EXPECT_EQ(LastText(), "请求单连操作成功，等待连接中。。。");
            EXPECT_GE(room->Waits().FindWait(cmd::kWatchPriMic, kHong), 0);
        }
    }
    // A window open already: nothing goes.
    sent->clear();
    SetState(kHong, mt_AllPriMic);
    Send(Start(kHong));
    primic->OnReqVideo(kHong);
    EXPECT_TRUE(AllSent<WatchRequest>().empty());
    EXPECT_EQ(LastText(), "你已经打开了该用户的私麦！");
}

TEST_F(PrivateMicTest, WatchingStartsOnceAndEndsByEitherSide) {
    EnterAs();
    SetState(kHong, mt_AllPriMic);
    primic->OnReqVideo(kHong);
    Send(Start(kHong));
    EXPECT_EQ(room->Waits().Count(), 0u);
    ASSERT_EQ(pview.opened.size(), 1u);
    const TFloatingMicView& v = pview.opened[0];
    EXPECT_EQ(v.UserID, kHong);
    EXPECT_EQ(v.NickName, "小红");
    EXPECT_EQ(v.Mode, mt_AllPriMic);
    EXPECT_EQ(v.MediaIp, 0x0100007fu);
    EXPECT_EQ(v.MediaPort, 7003);
    EXPECT_FALSE(v.Own);
    EXPECT_EQ(v.Cascade, 0);
    EXPECT_EQ(LastText(), "单连视频成功！");

    // Open already: neither the menu nor a second start opens another.
    primic->OnReqVideo(kHong);
    EXPECT_EQ(LastText(), "你已经打开了该用户的私麦！");
    Send(Start(kHong));
    EXPECT_EQ(LastText(), "你已经打开了该用户的私麦！");
    EXPECT_EQ(pview.opened.size(), 1u);
    EXPECT_EQ(AllSent<WatchRequest>().size(), 1u);
    // For another viewer: nothing.
    WatchStart other = Start(kMing);
    other.ViewerID = kMing;
    Send(other);
    EXPECT_EQ(pview.opened.size(), 1u);

    // The gifts see the window with its mode.
    EXPECT_EQ(primic->Windows(), (std::vector<std::pair<int32_t, uint8_t>>{{kHong, mt_AllPriMic}}));

    // Its close button: the stop request, and the window goes.
    primic->FloatingWindowClosed(kHong);
    auto stops = AllSent<StopWatchRequest>();
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].OwnerID, kHong);
    EXPECT_EQ(pview.closed, std::vector<int32_t>{kHong});
    EXPECT_TRUE(primic->Windows().empty());

    // The owner forbids, or the coins run out: the window closes with a line.
    Send(Start(kHong));
    ViewerForbidden f;
    f.ViewerID = kMe;
    f.OwnerID = kHong;
    f.OwnerNick = "小<红>";
    Send(f);
    EXPECT_EQ(LastText(), "用户 小红(200) 禁止你观看他(她)的私麦");
    EXPECT_FALSE(primic->HasWindow(kHong));
    Send(Start(kHong));
    PaidMicStopped p;
    p.ViewerID = kMe;
    p.OwnerID = kHong;
    p.OwnerNick = "小红";
    Send(p);
    EXPECT_EQ(LastText(), "用户因虚拟币不够而无法继续观看小红(200)的收费私麦");
    EXPECT_FALSE(primic->HasWindow(kHong));
    EXPECT_EQ(pview.closed.size(), 3u);
    // Addressed to somebody else: ignored.
    Send(Start(kHong));
    p.ViewerID = kMing;
    Send(p);
    EXPECT_TRUE(primic->HasWindow(kHong));
}

TEST_F(PrivateMicTest, FailuresAndAnswersToTheViewer) {
    EnterAs(3);
    struct Row {
        int32_t reason;
        const char* text;
    };
    for (const Row& row : {Row{1, "被请求用户已不再线，单连请求操作失败"},
                           Row{2, "请求对方好友私麦操作失败，请确认自己是否是对方好友"}, Row{3, ""}, Row{99, ""}}) {
        SCOPED_TRACE(row.reason);
        SetState(kHong, mt_ChePriMic);
        primic->OnReqVideo(kHong);
        view.lines.clear();
        WatchFailed f;
        f.OwnerID = kHong;
        f.Reason = row.reason;
        Send(f);
        EXPECT_EQ(room->Waits().Count(), 0u);
        EXPECT_EQ(LastText(), row.text);
    }
    WatchAnswer a;
    a.ViewerID = kMe;
    a.OwnerID = kHong;
    a.OwnerNick = "小红";
    a.Accepted = 1;
    Send(a);
    EXPECT_EQ(LastText(), "用户小红(200)同意你的单连视频请求");
    a.Accepted = 0;
    Send(a);
    EXPECT_EQ(LastText(), "用户小红(200)拒绝你的单连视频请求");
    view.lines.clear();
    a.ViewerID = kMing;
    Send(a);
    EXPECT_TRUE(view.lines.empty());
}

TEST_F(PrivateMicTest, FloatingWindowsCascadeAndStayInTheirArea) {
    struct Row {
        const char* name;
        TPlace base;
        int cascade, width, height, area_w, area_h;
        TPlace expected;
    };
    const std::vector<Row> rows = {
        {"first", {220, 100}, 0, 186, 190, 1024, 738, {220, 100}},
        {"third: 40 right and below the first", {220, 100}, 2, 186, 190, 1024, 738, {260, 140}},
        {"past the bottom: again at the base", {220, 500}, 3, 186, 190, 1024, 738, {220, 500}},
        {"the last that fits", {220, 500}, 2, 186, 190, 1024, 738, {260, 540}},
        {"base off the area: pulled in", {950, 700}, 0, 186, 190, 1024, 738, {838, 548}},
        {"larger than the area", {30, 30}, 5, 300, 300, 200, 200, {0, 0}},
        {"negative cascade", {10, 10}, -1, 100, 100, 1024, 738, {10, 10}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CascadePlace(row.base, row.cascade, row.width, row.height, row.area_w, row.area_h), row.expected);
    }
    // The feature counts the windows open before each.
    EnterAs();
    Send(Start(kHong));
    Send(Start(kMing));
    ASSERT_EQ(pview.opened.size(), 2u);
    EXPECT_EQ(pview.opened[1].Cascade, 1);
}

TEST_F(PrivateMicTest, TheOwnPreviewAndClosingIt) {
    EnterAs();
    sender.running = true;  // the grant started the sender
    Send(Changed(kMe, mt_NotInMic, mt_AllPriMic));
    ASSERT_EQ(pview.opened.size(), 1u);
    EXPECT_TRUE(pview.opened[0].Own);
    EXPECT_EQ(pview.opened[0].Mode, mt_AllPriMic);
    EXPECT_EQ(room->MicState(), mt_AllPriMic);
    // Another kind of private mic: the same window.
    Send(Changed(kMe, mt_AllPriMic, mt_ChePriMic));
    EXPECT_EQ(pview.opened.size(), 1u);
    EXPECT_EQ(room->MicState(), mt_ChePriMic);

    // Closed while sending: the sender stops, the mic is left, the window goes.
    primic->FloatingWindowClosed(kMe);
    EXPECT_FALSE(sender.running);
    EXPECT_EQ(AllSent<LeaveMicRequest>().size(), 1u);
    EXPECT_EQ(pview.closed, std::vector<int32_t>{kMe});

    // Without a running sender the window waits for the server's 9014.
    sent->clear();
    Send(Changed(kMe, mt_NotInMic, mt_AllPriMic));
    ASSERT_EQ(pview.opened.size(), 2u);
    primic->FloatingWindowClosed(kMe);
    EXPECT_EQ(AllSent<LeaveMicRequest>().size(), 1u);
    EXPECT_EQ(pview.closed.size(), 1u);
    MicDown d;
    d.UserID = kMe;
    d.NickName = "我自己";
    d.OperatorID = kMe;
    d.OperatorNick = "我自己";
    d.Slot = -1;
    Send(d);
    EXPECT_EQ(pview.closed, (std::vector<int32_t>{kMe, kMe}));
}

TEST_F(PrivateMicTest, TheOwnerConfirmsListsAndForbidsWatchers) {
    EnterAs();
    Send(Changed(kMe, mt_NotInMic, mt_ChePriMic));
    WatchNotice n;
    n.RequesterID = kMing;
    n.NickName = "小<明>";
    n.MustConfirm = 1;
    Send(n);
    ASSERT_EQ(pview.confirms.size(), 1u);
    EXPECT_EQ(pview.confirms[0], (std::pair<int32_t, std::string>{kMing, "小明"}));
    primic->SendVideoLinkAnswer(kMing, "小明", false);
    auto answers = AllSent<WatchAnswerRequest>();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].RequesterID, kMing);
    EXPECT_EQ(answers[0].Accepted, 0);
    EXPECT_TRUE(primic->Watchers().empty());
    primic->SendVideoLinkAnswer(kMing, "小明", true);
    answers = AllSent<WatchAnswerRequest>();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].Accepted, 1);
    EXPECT_EQ(primic->Watchers(), (std::vector<TWatcher>{{kMing, "小明"}}));

    // A viewer the owner may not forbid is told of and listed, once.
    NewViewer nv;
    nv.ViewerID = kHong;
    nv.NickName = "小红";
    nv.Unforbiddable = 1;
    Send(nv);
    Send(nv);
    EXPECT_EQ(LastText(), "【系统】:您不能禁止用户 小红(200) 观看您的私麦");
    EXPECT_EQ(primic->Watchers(), (std::vector<TWatcher>{{kMing, "小明"}, {kHong, "小红"}}));

    primic->MyVideoMng();
    ASSERT_EQ(pview.shown.size(), 1u);
    EXPECT_EQ(pview.shown[0].size(), 2u);

    // "删除": 21099 for a listed viewer only.
    primic->SendForbidViewer(999);
    EXPECT_TRUE(AllSent<ForbidViewerRequest>().empty());
    primic->SendForbidViewer(kMing);
    auto forbids = AllSent<ForbidViewerRequest>();
    ASSERT_EQ(forbids.size(), 1u);
    EXPECT_EQ(forbids[0].ViewerID, kMing);
    EXPECT_EQ(forbids[0].NickName, "我自己");
    EXPECT_EQ(primic->Watchers(), (std::vector<TWatcher>{{kHong, "小红"}}));
    // A viewer who stops leaves the list.
    ViewerStopped s;
    s.ViewerID = kHong;
    Send(s);
    EXPECT_TRUE(primic->Watchers().empty());

    // Open to all: no question, the viewer is listed.
    Send(Changed(kMe, mt_ChePriMic, mt_AllPriMic));
    n.MustConfirm = 0;
    Send(n);
    EXPECT_EQ(pview.confirms.size(), 1u);
    EXPECT_EQ(primic->Watchers().size(), 1u);
}

TEST_F(PrivateMicTest, MyPrivateMicNeedsAPrivateMic) {
    EnterAs();
    primic->MyVideoMng();
    EXPECT_EQ(LastText(), "你没有上私麦！");
    EXPECT_TRUE(pview.shown.empty());
}

TEST_F(PrivateMicTest, ThePriceIsAskedAndPaidWithAllItsBits) {
    EnterAs();
    PaidMicPrice p;
    p.OwnerID = kHong;
    p.GiftID = kRose;
    p.Count = 70000;  // more than 16 bits
    Send(p);
    ASSERT_EQ(pview.prices.size(), 1u);
    EXPECT_EQ(pview.prices[0].text, "查看该用户私麦,需要向其赠送[70000]个[玫瑰]");
    primic->SendPaidMicGift(pview.prices[0].owner, pview.prices[0].gift, pview.prices[0].count);
    auto pays = AllSent<PayPaidMicRequest>();
    ASSERT_EQ(pays.size(), 1u);
    EXPECT_EQ(pays[0].OwnerID, kHong);
    EXPECT_EQ(pays[0].GiftID, kRose);
    EXPECT_EQ(pays[0].Count, 70000);
    EXPECT_EQ(pays[0].Head.RoomTicket, kTicket);

    p.GiftID = 999;
    Send(p);
    EXPECT_EQ(pview.prices.size(), 1u);
    EXPECT_EQ(LastText(), "获得收费麦礼品信息失败，请重试！");
}

TEST_F(PrivateMicTest, PaymentResults) {
    EnterAs();
    struct Row {
        uint8_t result;
        const char* line;      // a plain line, or ""
        const char* recharge;  // a recharge line, or ""
        bool coins;
    };
    const std::vector<Row> rows = {
        {0, "发送收费麦礼品成功！", "", false},
        {1, "当前用户已经不在收费麦，送礼失败，连接收费麦失败！", "", false},
        {19, "", "余额不够，发送收费麦礼品失败，连接收费麦失败！|请充值", true},
        {7, "", "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.result));
        view.lines.clear();
        pview.recharge.clear();
        pview.coins.clear();
        PayPaidMicAnswer a;
        a.Result = row.result;
        a.Coins = 1234;
        Send(a);
        EXPECT_EQ(LastText(), row.line);
        EXPECT_EQ(pview.recharge.empty() ? std::string() : pview.recharge[0], row.recharge);
        EXPECT_EQ(pview.coins, row.coins ? std::vector<int32_t>{1234} : std::vector<int32_t>{});
    }
}

TEST_F(PrivateMicTest, NoticesAboutWatchedUsers) {
    EnterAs();
    Send(Start(kHong));
    view.lines.clear();
    Send(Changed(kHong, mt_AllPriMic, mt_ChaPriMic));
    bool told = false;
    for (const auto& l : view.lines) told |= l.Text == "用户小红(200) 转为收费私麦15秒之后开始收费！";
    EXPECT_TRUE(told);
    EXPECT_EQ(primic->Windows(), (std::vector<std::pair<int32_t, uint8_t>>{{kHong, mt_ChaPriMic}}));

    VideoClosed c;
    c.UserID = kHong;
    c.NickName = "小红";
    Send(c);
    EXPECT_EQ(view.lines.back().What, "publicsys");
    EXPECT_EQ(LastText(), "用户小红(200)关闭了视频");
    view.lines.clear();
    c.UserID = kMe;
    Send(c);
    EXPECT_TRUE(view.lines.empty());

    // The gifts stop a paid window: the stop request and the window goes.
    primic->StopWatching(kHong);
    EXPECT_EQ(AllSent<StopWatchRequest>().size(), 1u);
    EXPECT_FALSE(primic->HasWindow(kHong));

    // The stay ends: every window goes.
    Send(Start(kHong));
    Send(Start(kMing));
    primic->Closing();
    EXPECT_TRUE(primic->Windows().empty());
}

} // namespace
} // namespace kel::test
