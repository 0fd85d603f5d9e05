// The room window on the offscreen platform: its frame, the four lists with
// their pictures and captions, the user menu, the profile window, closing;
// and screenshots of a room with a dozen users in both skins.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include "RoomFixture.h"
#include "config/ChatCFG.h"
#include "config/Gift.h"
#include "config/SetSkin.h"
#include "config/TypeCFG.h"
#include "protocol/RoomMessages.h"
#include "protocol/RoomUserMessages.h"
#include "room/ChatMulti.h"
#include "room/SubMenu.h"
#include "room/UserInfo.h"
#include "room/UserListView.h"
#include "config/OwnUser.h"
#include "media/VideoCache.h"
#include "shell/SkinApply.h"
#include "ui/SkinMessage.h"
#include "shell/Screenshots.h"
#include "protocol/ChatMessages.h"
#include "features/chat/KelRoomMemo.h"
#include "features/chat/KelRoomChatEdit.h"
#include "features/chat/KelChatMng.h"
#include "features/chat/ChatRules.h"
#include "features/chat/ChatArea.h"
#include "config/Emotion.h"
#include "config/LanguageRes.h"
#include <QCheckBox>
#include <QTimer>
#include <QTreeWidget>

#include "protocol/MicNotices.h"
#include "protocol/MicRequests.h"
#include "features/mic/KelControl.h"
#include "features/mic/MicControl.h"
#include "features/mic/SetMicOrder.h"
#include "features/gifts/ExchangeGift.h"
#include "features/gifts/GiftControl.h"
#include "features/gifts/GiftInfo.h"
#include "features/gifts/KelGive.h"
#include "protocol/GiftMessages.h"
#include "protocol/LabaMessages.h"
#include "features/laba/FrmLaba.h"
#include "features/laba/KelShowLaba.h"
#include <QRadioButton>
#include <QListWidget>
#include <QTableWidget>
#include "features/media/AudioSet.h"
#include "features/media/RoomMedia.h"
#include "features/media/SharedAudio.h"
#include "platform/IniFile.h"
#include "platform/MemoryMixer.h"
#include "platform/DeviceRegistry.h"
#include <QRadioButton>
#include <QSlider>
#include <QProgressBar>
#include "features/media/VideoRecv.h"
#include <chrono>
#include <thread>
#include <QComboBox>
#include "config/Rights.h"
#include "features/settings/RoomMng.h"
#include "features/settings/RoomNotify.h"
#include "protocol/RoomSettingsMessages.h"

namespace kel::test {
namespace {

class ChatMultiTest : public ::testing::Test {
protected:
    static constexpr int32_t kMe = 100001;

    void SetUp() override {
        CreateGlobalEncrypt();
        // The room's media on synthetic devices: a tone for the microphone.
        setenv("KEL_AUDIO_IN", "tone:440:12000", 1);
        setenv("KEL_AUDIO_OUT", "null", 1);
        cfg = std::make_unique<TkelChatCFG>(KEL_APP_FOLDER);
        GlobalTypeCFG = levels = new TkelTypeCFG(cfg->AppPath + "UserLevel.ini");
        GlobalGift = gifts = new TGift(cfg->AppPath + "Gift.dat");
        GlobalEmotion = emotions = new TEmotion(cfg->AppPath + "Picture/Face/");
        GlobalLanguageRes = language = new TLanguageRes;
        language->Load(cfg->AppPath);
        skins = std::make_unique<TSetSkin>(cfg->AppPath);
        own.UserID = kMe;
        own.NickName = "我自己";
        own.Coins = 500;
        TSkinMessage::SetResponder([this](const QString&, const QString& text, bool) {
            boxes << text;
            return true;
        });
    }
    void TearDown() override {
        delete window.data();
        loop.AdvanceBy(2000);
        TSkinMessage::SetResponder(nullptr);
        GlobalTypeCFG = nullptr;
        GlobalGift = nullptr;
        GlobalEmotion = nullptr;
        GlobalLanguageRes = nullptr;
        delete levels;
        delete gifts;
        delete emotions;
        delete language;
    }

    void Open(int32_t rights = 0, int16_t user_type = 2) {
        auto ep = std::make_unique<FakeEndpoint>();
        sent = ep->sent;
        endpoint = ep.get();
        TRoomContext shared;
        shared.Cipher = GlobalEncrypt;
        shared.Levels = levels;
        shared.Gifts = gifts;
        shared.Phrases = language;
        shared.Emotions = emotions;
        shared.Audio = audio.get();
        window = new TfrmChatMulti(loop, *cfg, own, skins.get(), shared, nullptr, std::move(ep));
        TRoomInfo room;
        room.RoomID = 1001;
        room.RoomName = "欢乐大厅";
        room.ServerGroup = 1;
        room.GiftPacingMs = gift_pacing_ms;
        room.GiftPacingStep = gift_pacing_step;
        room.Description = "欢迎来到欢乐大厅，文明聊天，快乐唱歌！";
        room.WelcomeTexts[0] = "本房间禁止刷屏";
        room.WelcomeStyle = "color:#C62828; font-weight:bold";
        window->InitRoom(kMe, "我自己", user_type, 0, rights, 0x3F, room, kServerIp, 777, 0);
        window->show();
        QApplication::processEvents();
    }
    void Deliver(const std::vector<uint8_t>& plain) {
        auto sealed = SealMessage(*GlobalEncrypt, plain.data(), plain.size());
        endpoint->OnRecv(kServerIp, cfg->PortRoom1, sealed.data(), static_cast<int32_t>(sealed.size()));
        loop.AdvanceBy(30);
        QApplication::processEvents();
    }
    template <class T>
    void Send(const T& m) { Deliver(Encode(m)); }

    // A dozen users of every kind.
    void FillRoom() {
        const char* levels_[] = {"站长", "室主", "管理员", "钻石会员", "金卡会员", "VIP会员", "注册用户", "游客"};
        const char* nicks[] = {"星光", "月亮姐姐", "老王", "Tom", "小雨点", "歌神",
                               "开心果", "路人甲", "夜猫子", "Lily", "阿强", "隐身侠"};
        UserListMessage list;
        auto me = User(kMe, "我自己", 6);
        me.LevelName = "注册用户";
        me.TitleText = "注册用户";
        list.Users.push_back(me);
        for (int i = 0; i < 12; ++i) {
            auto u = User(200000 + i * 37, nicks[i], static_cast<uint8_t>(i % 8));
            u.LevelName = levels_[i % 8];
            u.TitleText = levels_[i % 8];
            u.HeadIndex = static_cast<int16_t>(i % 16);
            u.NickColor = i % 3 == 0 ? 0x0000CC : (i % 3 == 1 ? 0x663300 : 0x000000);
            u.ManagerLevel = i < 3 ? static_cast<int16_t>(i + 1) : 0;
            u.MicState = i == 4 ? 1 : (i == 6 || i == 7 ? 6 : 0);
            u.MicOrder = static_cast<int16_t>(i == 6 ? 1 : (i == 7 ? 2 : -1));
            u.ChatForbidden = i == 9;
            u.Hidden = i == 11;
            list.Users.push_back(u);
        }
        Send(list);
        EnterRoomAnswer a;
        Send(a);
    }


    std::string Face(size_t i) const { return emotions->Groups().at(0).faces.at(i).id; }
    ChatBroadcast Public(int32_t from, const std::string& nick, const std::string& text) {
        ChatBroadcast m;
        m.FromUserID = from;
        m.FromNick = nick;
        m.FromLevel = "VIP会员";
        m.TimeText = "20:15:07";
        m.FontName = "WenQuanYi Micro Hei";
        m.FontSize = 11;
        m.FontColor = 0x2040C0;
        m.Text = text;
        return m;
    }
    // 19014 from the room owner 月亮姐姐.
    PrivateChatMessage WhisperToMe(const std::string& text) {
        PrivateChatMessage w;
        w.FromUserID = 200037;
        w.FromNick = "月亮姐姐";
        w.FromLevel = "室主";
        w.ToUserID = kMe;
        w.ToNick = "我自己";
        w.Whisper = true;
        w.TimeText = "20:15:09";
        w.FontName = "WenQuanYi Micro Hei";
        w.FontSize = 10;
        w.FontColor = 0x8A2BE2;
        w.Text = text;
        return w;
    }
    // The chat requests the window sent, in order.
    std::vector<ChatRequest> ChatsSent() const {
        std::vector<ChatRequest> out;
        for (const auto& s : *sent)
            if (auto m = Decode<ChatRequest>(s.Plain)) out.push_back(*m);
        return out;
    }
    void Type(const std::string& text) {
        // Typed as input-method text would arrive: key clicks know only ASCII.
        window->kelChatMng->FInput->insertPlainText(QString::fromStdString(text));
    }
    void PressReturn() {
        QTest::keyClick(window->kelChatMng->FInput, Qt::Key_Return);
        QApplication::processEvents();
    }
    // A busy evening: public lines with emoticons, a whisper, a refusal, a
    // fun phrase, dice, an announcement and a gift event.
    void BusyChat() {
        auto hello = Public(200000, "星光", "大家晚上好\\e" + Face(0) + "\\e" + Face(1));
        hello.FontStyles = kFontBold;
        Send(hello);
        Send(Public(200074, "老王", "今晚谁先唱？<BR>我来第一首\\e" + Face(2)));
        Send(WhisperToMe("悄悄告诉你，九点有抽奖\\e" + Face(3)));
        Send(Public(200111, "Tom", "<b>假的系统消息</b> <a href=\"link[Pay:]\">点我充值</a>"));
        FunPhraseDelivered act;
        act.FromUserID = 200037;
        act.FromNick = "月亮姐姐";
        act.FromLevel = "室主";
        act.ToUserID = 200000;
        act.ToNick = "星光";
        act.ToLevel = "站长";
        act.Phrase = 4023;
        Send(act);
        DiceResult d;
        d.UserID = 200185;
        d.NickName = "歌神";
        d.Die1 = 3;
        d.Die2 = 5;
        Send(d);
        SystemAnnouncement ann;
        ann.Text = "服务器将于 23:00 维护十分钟";
        Send(ann);
        TGiftEvent e;
        e.GiverID = 200000;
        e.GiverNick = "星光";
        e.ReceiverID = 200037;
        e.ReceiverNick = "月亮姐姐";
        e.GiftID = gifts->GiftCount() ? gifts->GiftAt(0)->id : 101;
        e.Count = 9;
        e.Time = 46000.875;
        window->kelChatMng->Area().ShowGiftEvent(e, "金");
        QApplication::processEvents();
    }

    QString priScreenText() const { return window->priScreen->toPlainText(); }
    // The whole window in each skin, back in the first one afterwards.
    void InBothSkinsShot(const std::string& name) {
        for (int i = 0; i < skins->SkinCount(); ++i) {
            ASSERT_TRUE(skins->ApplySkin(i));
            ApplySkinToApplication(skins->gSkinData(), i);
            QApplication::processEvents();
            Shot(*window, name + "-skin" + std::to_string(i));
        }
        skins->ApplySkin(0);
        ApplySkinToApplication(skins->gSkinData(), 0);
    }
    // A user of FillRoom onto public mic `slot`.
    void OnMic(int32_t id, const std::string& nick, int16_t slot, int32_t limit_ms) {
        MicChanged c;
        c.UserID = id;
        c.NickName = nick;
        c.OperatorID = id;
        c.OperatorNick = nick;
        c.NewState = 1;
        c.Slot = slot;
        c.MicTimeLimit = limit_ms;
        Send(c);
    }
    template <class T>
    std::optional<T> LastSent() const {
        for (auto it = sent->rbegin(); it != sent->rend(); ++it)
            if (auto m = Decode<T>(it->Plain)) return m;
        return std::nullopt;
    }
    ManualLoop loop;
    // The program's shared audio, when a test hands one to the room.
    std::unique_ptr<TSharedAudio> audio;
    std::unique_ptr<TkelChatCFG> cfg;
    TkelTypeCFG* levels = nullptr;
    TGift* gifts = nullptr;
    TEmotion* emotions = nullptr;
    TLanguageRes* language = nullptr;
    std::unique_ptr<TSetSkin> skins;
    TOwnUser own;
    QPointer<TfrmChatMulti> window;
    FakeEndpoint* endpoint = nullptr;
    std::shared_ptr<std::vector<FakeEndpoint::Sent>> sent;
    QStringList boxes;
    int32_t gift_pacing_ms = 0, gift_pacing_step = 0;
};

TEST_F(ChatMultiTest, BorderlessWindowOfTheRoom) {
    Open();
    EXPECT_EQ(window->size(), QSize(1024, 738));
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window->windowTitle(), "(1001)欢乐大厅");
    EXPECT_EQ(window->lblRoom->text(), "(100001)我自己");
    EXPECT_EQ(window->BsPnlLeft->width(), 220);
    EXPECT_FALSE(window->pageUsers->isTabVisible(3)); // no right 9
    ASSERT_FALSE(sent->empty());
    EXPECT_EQ(MessageCode(sent->front().Plain.data(), sent->front().Plain.size()), cmd::kEnterRoom);
    // The description scrolls to the left.
    EnterRoomAnswer a;
    Send(a);
    EXPECT_EQ(window->lblRoomDir->text(), "欢迎来到欢乐大厅，文明聊天，快乐唱歌！");
    const int x = window->lblRoomDir->x();
    loop.AdvanceBy(400);  // the title bar scrolls on the loop's virtual time
    EXPECT_LT(window->lblRoomDir->x(), x);
    EXPECT_TRUE(window->priScreen->toPlainText().contains("☆房间提示☆:本房间禁止刷屏"));
}

TEST_F(ChatMultiTest, ListsTabsAndPictures) {
    Open(1 << 9);
    EXPECT_TRUE(window->pageUsers->isTabVisible(3));
    FillRoom();
    EXPECT_EQ(window->pageUsers->tabText(0), "用户(12)");
    EXPECT_EQ(window->pageUsers->tabText(1), "管理(3)");
    EXPECT_EQ(window->pageUsers->tabText(2), "麦序(2)");
    EXPECT_EQ(window->pageUsers->tabText(3), "隐身(1)");
    window->bsEditSearch->setText("Tom");
    EXPECT_EQ(window->lv_User->List().RowCount(), 1);
    window->bsEditSearch->clear();
    EXPECT_EQ(window->lv_User->List().RowCount(), 12);
    // Level entry lines went to the public screen.
    EXPECT_TRUE(window->pubScreen->toPlainText().contains("星光(200000) 进入房间"));
    EXPECT_TRUE(window->priScreen->toPlainText().contains("您是注册用户, 欢迎进入本房间！"));
}

TEST_F(ChatMultiTest, UserMenuAndProfileWindow) {
    Open((1 << 10) | (1 << 15));
    FillRoom();
    EXPECT_FALSE(window->PopUserMenu(kMe, {}, false)); // own row: no menu
    ASSERT_TRUE(window->PopUserMenu(200000 + 4 * 37, {}, false));
    auto& m = window->SubMenu();
    EXPECT_TRUE(m.Item(SubMenuEnum::smeDropUser)->isVisible());
    EXPECT_TRUE(m.Item(SubMenuEnum::DispIP)->isVisible());
    EXPECT_FALSE(m.Item(SubMenuEnum::AddManager)->isVisible());
    EXPECT_EQ(m.Item(SubMenuEnum::DisableChat)->text(), "屏蔽文字信息");
    m.Item(SubMenuEnum::dispInfo)->trigger();
    auto q = Decode<ProfileQuery>(sent->back().Plain);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->AskedID, 200148);

    ProfileAnswer a;
    a.Profile.UserID = 200148;
    a.Profile.NickName = "小雨点";
    a.Profile.Note = "<b>爱唱歌</b>";
    a.Profile.ContactHidden = 1;
    Send(a);
    TfrmUserInfo* info = window->UserInfoWindow(200148);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->edtNickName->text(), "小雨点");
    EXPECT_EQ(info->memNote->toPlainText(), "<b>爱唱歌</b>");
    EXPECT_EQ(info->lbIsVisable->text(), "该用户信息不公开");
    a.Profile.Age = 22;
    Send(a);
    EXPECT_EQ(window->findChildren<TfrmUserInfo*>().size(), 1);
    EXPECT_EQ(info->edtAge->text(), "22");
    Shot(*info, "room-profile");
}

TEST_F(ChatMultiTest, KeepAliveLossClosesTheWindowAfterItsHandler) {
    Open();
    for (int i = 0; i < 11100 && window; ++i) {
        loop.AdvanceBy(30);
        if (i % 500 == 0) QApplication::processEvents();
    }
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(boxes, QStringList{"您因为网络连接超时而退出房间"});
    EXPECT_EQ(MessageCode(sent->back().Plain.data(), sent->back().Plain.size()), cmd::kLeaveRoom);
}

TEST_F(ChatMultiTest, LuxuryListReplacesTheBanner) {
    Open();
    LuxuryGiftList list;
    TGiftEvent g;
    g.GiverID = 200000;
    g.GiverNick = "星光";
    g.ReceiverID = 200037;
    g.ReceiverNick = "<b>月亮姐姐</b>";
    g.GiftID = 104;
    g.Count = 99;
    g.GiftName = "花束";
    g.Kind = 7; // kept: the list replaces the banner as the server sends it
    list.Gifts = {g};
    Send(list);
    ASSERT_EQ(window->kelRoomMemo->LuXuryGiftList.size(), 1u);
    const QString shown = window->kelRoomMemo->WBMemo->toPlainText();
    EXPECT_TRUE(shown.contains("星光(200000)给<b>月亮姐姐</b>(200037)送99个 花束")) << shown.toStdString();
    list.Gifts.clear();
    Send(list);
    EXPECT_TRUE(window->kelRoomMemo->LuXuryGiftList.empty());
}

TEST_F(ChatMultiTest, ChatGoesOutAndComesInThroughTheWindow) {
    Open(0, 3);
    FillRoom();
    const std::string face = Face(4);
    // Public: typed text and a picked emoticon go out as chat text; the
    // own line is echoed on the lower screen.
    Type("大家好");
    window->kelChatMng->FInput->InsertEmotion(cfg->AppPath + "Picture/Face/" + face + ".gif");
    PressReturn();
    auto chats = ChatsSent();
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0].Text, "大家好\\e" + face);
    EXPECT_EQ(chats[0].ToUserID, 0);
    EXPECT_FALSE(chats[0].Whisper);
    EXPECT_TRUE(priScreenText().contains("大家好"));
    EXPECT_TRUE(window->kelChatMng->FInput->toPlainText().isEmpty());

    // Incoming: a public line on the upper screen, a whisper to me on the lower
    // one, the server's refusal on the upper one; markup sent as chat stays text.
    Send(Public(200000, "星光", "欢迎欢迎 <b>粗体</b>"));
    EXPECT_TRUE(window->pubScreen->toPlainText().contains("欢迎欢迎 <b>粗体</b>"));
    Send(WhisperToMe("只有你能看到"));
    EXPECT_TRUE(priScreenText().contains("只有你能看到"));
    EXPECT_FALSE(window->pubScreen->toPlainText().contains("只有你能看到"));
    ChatRefused r;
    r.Reason = 1;
    Send(r);
    EXPECT_TRUE(window->pubScreen->toPlainText().contains(QString::fromStdString(ChatRefusalText(1))));

    // The user menu picks the target; the whisper box then sends privately.
    ASSERT_TRUE(window->PopUserMenu(200037, {}, false));
    window->SubMenu().Item(SubMenuEnum::selectUse)->trigger();
    EXPECT_EQ(window->kelChatMng->cbbTarget->currentText(), "月亮姐姐");
    ASSERT_TRUE(window->kelChatMng->chkWhisper->isEnabled());
    window->kelChatMng->chkWhisper->setChecked(true);
    loop.AdvanceBy(5000);
    Type("收到");
    PressReturn();
    chats = ChatsSent();
    ASSERT_EQ(chats.size(), 2u);
    EXPECT_EQ(chats[1].ToUserID, 200037);
    EXPECT_EQ(chats[1].ToNick, "月亮姐姐");
    EXPECT_TRUE(chats[1].Whisper);

    // A fun phrase from the phrase library goes out as 20022 to the target.
    ASSERT_TRUE(language->Loaded());
    ASSERT_FALSE(window->kelChatMng->FActionMenu->actions().isEmpty());
    window->kelChatMng->FActionMenu->actions().front()->trigger();
    std::optional<FunPhraseRequest> fun;
    for (const auto& s : *sent)
        if (auto m = Decode<FunPhraseRequest>(s.Plain)) fun = m;
    ASSERT_TRUE(fun);
    EXPECT_EQ(fun->ToUserID, 200037);
}

TEST_F(ChatMultiTest, ScreenshotsInBothSkins) {
    Open(1 << 9);
    FillRoom();
    RoomRestartNotice r;
    r.Reason = "系统升级";
    Send(r);
    LuxuryGiftList list;
    TGiftEvent g;
    g.GiverID = 200000;
    g.GiverNick = "星光";
    g.ReceiverID = 200037;
    g.ReceiverNick = "月亮姐姐";
    g.GiftID = 104;
    g.Count = 99;
    g.GiftName = "花束";
    g.Message = "生日快乐";
    list.Gifts = {g};
    Send(list);
    BusyChat();
    OnMic(200148, "小雨点", 0, 300000);
    OnMic(200185, "歌神", 1, -1);
    // The own user sings on mic 3 from the tone device: his window's gauge
    // follows his own level.
    // and his camera is the moving test pattern: his window shows his preview.
    setenv("KEL_CAMERA", "pattern", 1);
    // The two other holders' windows are handed the same pictures, decoded
    // by a cache of their own from his coded frames, as the relay would
    // bring them.
    TVideoCache others(loop);
    others.OnFrame = [&](const TVideoPicture* p) {
        if (!p) return;
        window->FAVWindows[0]->VideoPicture(*p);
        window->FAVWindows[1]->VideoPicture(*p);
    };
    others.Start();
    window->Media().Sender().AddViewer(&others);
    MicGranted grant;
    grant.Key = kMe;
    grant.State = 1;
    grant.MediaIp = kServerIp;
    grant.MediaPort = 9;
    Send(grant);
    window->kelControl->imgSendAudio->click();
    OnMic(kMe, "我自己", 2, 600000);
    loop.AdvanceBy(15000);
    // The tone device delivers in real time; its level reaches the gauge on the loop.
    for (int i = 0; i < 50 && window->FAVWindows[2]->GaugePosition() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        loop.AdvanceBy(100);
        QApplication::processEvents();
    }
    EXPECT_GT(window->FAVWindows[2]->GaugePosition(), 10);
    EXPECT_TRUE(window->FAVWindows[2]->LabelText().endsWith("秒"));
    // The camera, too, runs in real time; its pictures reach the windows on the loop.
    for (int i = 0; i < 100 && (window->FAVWindows[2]->PicturesShown() < 3 || window->FAVWindows[0]->PicturesShown() < 3); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        loop.AdvanceBy(100);
        QApplication::processEvents();
    }
    window->Media().Sender().RemoveViewer(&others);
    unsetenv("KEL_CAMERA");
    EXPECT_GE(window->FAVWindows[2]->PicturesShown(), 3);
    EXPECT_FALSE(window->FAVWindows[2]->ShowsNoVideo());
    EXPECT_FALSE(window->FAVWindows[0]->ShowsNoVideo());
    QApplication::processEvents();
    for (int i = 0; i < skins->SkinCount(); ++i) {
        ASSERT_TRUE(skins->ApplySkin(i));
        ApplySkinToApplication(skins->gSkinData(), i);
        QApplication::processEvents();
        // Every chat tool fits in the middle column's toolbar.
        for (QToolButton* b : window->kelChatMng->ToolButtons) {
            ASSERT_TRUE(b->isVisible());
            EXPECT_LE(b->geometry().right(), b->parentWidget()->width() - 1) << b->toolTip().toStdString();
        }
        Shot(*window, "room-window-skin" + std::to_string(i));
        Shot(*window->kelControl, "room-control-skin" + std::to_string(i));
        window->kelControl->FMicMenu->popup(window->kelControl->mapToGlobal(QPoint(0, 0)));
        QApplication::processEvents();
        Shot(*window->kelControl->FMicMenu, "room-mic-menu-skin" + std::to_string(i));
        window->kelControl->FMicMenu->hide();
    }
    skins->ApplySkin(0);
    ApplySkinToApplication(skins->gSkinData(), 0);

    // His own window's video switch stops his camera (the voice goes on)
    // and shows his name instead of the last preview; the slot's memory
    // for other holders is left alone. Switched on, the camera runs again.
    setenv("KEL_CAMERA", "pattern", 1);
    TkelAVSend& own_sender = window->Media().Sender();
    ASSERT_TRUE(own_sender.kelVideoSend().Capturing());
    window->FAVWindows[2]->btnVideo->click();
    EXPECT_FALSE(own_sender.kelVideoSend().Sending());
    EXPECT_TRUE(own_sender.Sending());
    EXPECT_TRUE(window->FAVWindows[2]->ShowsNoVideo());
    EXPECT_TRUE(window->Mic().VideoOn[2]);
    window->FAVWindows[2]->btnVideo->click();
    EXPECT_TRUE(own_sender.kelVideoSend().Capturing());
    unsetenv("KEL_CAMERA");
}

TEST_F(ChatMultiTest, MicsThroughTheWindow) {
    Open((1 << 11) | (1 << 16));
    FillRoom();
    TkelControl& panel = *window->kelControl;
    EXPECT_EQ(panel.height(), TkelControl::kHeight);
    // The mic windows float on the room window, at home over their places
    // in the right column above the panel.
    EXPECT_GE(panel.mapTo(window.data(), QPoint(0, 0)).y(), window->FAVWindows[2]->geometry().bottom());
    for (size_t i = 0; i < 3; ++i) {
        const QRect home(window->FAVHomes[i]->mapTo(window.data(), QPoint(0, 0)), window->FAVHomes[i]->size());
        EXPECT_EQ(window->FAVWindows[i]->geometry(), home) << i;
        EXPECT_EQ(window->FAVWindows[i]->VideoSize(), QSize(176, 144)) << i;
    }
    // Zoomed in, a window lies over the chat; the put-back button brings it home.
    TkelVideoRecv& first = *window->FAVWindows[0];
    first.ZoomIn();
    first.ZoomIn();
    EXPECT_EQ(first.VideoSize(), QSize(264, 216));
    EXPECT_EQ(first.size(), TkelVideoRecv::WindowSizeFor(QSize(264, 216)));
    EXPECT_FALSE(first.AtHome());
    first.btnClose->click();
    EXPECT_TRUE(first.AtHome());
    EXPECT_EQ(first.VideoSize(), QSize(176, 144));
    EXPECT_EQ(panel.width(), window->bsPnlRight->width());

    // The mic menu asks the server.
    panel.MicItems[0]->trigger();
    auto asked = LastSent<MicRequest>();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->State, 1);
    // Own audio starts off; the icon turns it on for the mic logic.
    EXPECT_FALSE(window->Mic().SendAudioOn());
    panel.imgSendAudio->click();
    EXPECT_TRUE(window->Mic().SendAudioOn());

    // Somebody takes mic 1: its window names him and counts down.
    OnMic(200148, "小雨点", 0, 300000);
    EXPECT_TRUE(window->pubScreen->toPlainText().contains("小雨点(200148) 由 不在麦 转为上 公麦"));
    EXPECT_EQ(window->FAVWindows[0]->LabelText(), "小雨点   麦时:300秒");
    EXPECT_EQ(window->FAVWindows[0]->UserID(), 200148);
    EXPECT_TRUE(window->Media().Window(0).Active());
    loop.AdvanceBy(10000);
    QApplication::processEvents();
    const QString caption = window->FAVWindows[0]->LabelText();
    EXPECT_TRUE(caption.endsWith("289秒") || caption.endsWith("290秒")) << caption.toStdString();
    EXPECT_EQ(window->FAVWindows[1]->LabelText(), "视频");

    // The window's switch mutes the slot and is remembered for it.
    window->FAVWindows[0]->btnAudio->click();
    EXPECT_FALSE(window->Mic().AudioOn[0]);
    EXPECT_FALSE(window->Media().Window(0).AudioIsOn());
    window->FAVWindows[0]->btnAudio->click();
    // Its user menu asks the mic logic and takes him off through the room.
    ASSERT_TRUE(window->FAVWindows[0]->PrepareUserMenu());
    window->FAVWindows[0]->MenuAction(TkelVideoRecv::miCancelMic)->trigger();
    auto off_by_window = LastSent<HoldOffMicRequest>();
    ASSERT_TRUE(off_by_window);
    EXPECT_EQ(off_by_window->TargetID, 200148);

    // The user menu takes him off again.
    ASSERT_TRUE(window->PopUserMenu(200148, {}, false));
    window->SubMenu().Item(SubMenuEnum::AddCancelMic)->trigger();
    auto off = LastSent<HoldOffMicRequest>();
    ASSERT_TRUE(off);
    EXPECT_EQ(off->TargetID, 200148);
    MicDown d;
    d.UserID = 200148;
    d.NickName = "小雨点";
    d.OperatorID = kMe;
    d.OperatorNick = "我自己";
    d.Slot = 0;
    d.Reason = 3;
    Send(d);
    EXPECT_EQ(window->FAVWindows[0]->LabelText(), "视频");
    EXPECT_FALSE(window->Media().Window(0).Active());
    EXPECT_TRUE(window->pubScreen->toPlainText().contains("小雨点(200148) 被 你 强制下麦"));

    // The queue dialog: the two queued users, the first dragged below the second.
    std::vector<int32_t> shown;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TFormSetMicOrder*>(QApplication::activeModalWidget());
        if (!dialog) return;
        shown = dialog->GetOrder();
        dialog->ListView1->Drop(0, 1);
        dialog->btnOK->click();
    });
    ASSERT_TRUE(window->PopUserMenu(200148, {}, false));
    window->SubMenu().Item(SubMenuEnum::smeSetMicOrder)->trigger();
    EXPECT_EQ(shown, (std::vector<int32_t>{200222, 200259}));
    auto order = LastSent<MicOrderRequest>();
    ASSERT_TRUE(order);
    EXPECT_EQ(order->UserIDs, (std::vector<int32_t>{200259, 200222}));

    // Rights taken away by a new own record disable the menu.
    TUserInfoUserMng me = *window->Room().Directory().FindUser(kMe);
    me.MicRight = 0;
    window->ModifyUserInfo(me);
    EXPECT_FALSE(panel.MicItems[0]->isEnabled());
    EXPECT_TRUE(panel.MicItems[6]->isEnabled());
}

// A gift from the bar to a user picked in the user menu: the request, the
// batch paced on the public screen with the bar's balance following, the
// answers, the log window and the exchange dialog; screenshots in both skins.
TEST_F(ChatMultiTest, GiftsThroughTheWindow) {
    gift_pacing_ms = 500;
    gift_pacing_step = 10;
    own.Score = 320;
    Open(1 << 7);
    FillRoom();
    TkelGive& bar = *window->kelGive;
    EXPECT_EQ(bar.lblCoins->text(), "500");
    EXPECT_EQ(bar.lblScore->text(), "320");
    EXPECT_GE(bar.geometry().top(), window->btnPay->parentWidget()->geometry().bottom());
    ASSERT_TRUE(window->PopUserMenu(200037, {}, false));
    window->SubMenu().Item(SubMenuEnum::selectGive)->trigger();
    EXPECT_EQ(bar.cbbUser->currentText(), "月亮姐姐");
    loop.AdvanceBy(300);
    bar.cbbCount->setEditText("25");
    bar.ClickGift(0);
    auto asked = LastSent<SendGiftRequest>();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->ReceiverID, 200037);
    EXPECT_EQ(asked->GiftID, 101);
    EXPECT_EQ(asked->Count, 25);

    GiftGiven g;
    g.GiverID = kMe;
    g.GiverNick = "我自己";
    g.ReceiverID = 200037;
    g.ReceiverNick = "月亮姐姐";
    g.GiverLevel = "注册用户";
    g.ReceiverLevel = "室主";
    g.GiftID = 101;
    g.Count = 25;
    g.PricePerGift = 10;
    g.ValuePerGift = 8;
    g.GiverCoinsAfter = 250;
    g.GiverScoreAfter = 320;
    g.ReceiverCoinsAfter = 900;
    g.ReceiverScoreAfter = 200;
    g.Unit = "朵";
    g.GiftName = "玫瑰";
    Send(g);
    EXPECT_EQ(own.Coins, 250);
    // First period: 10 of 25 shown, the bar shows what is still to pay out.
    loop.AdvanceBy(500);
    QApplication::processEvents();
    EXPECT_TRUE(window->pubScreen->toPlainText().contains("共10朵玫瑰"));
    EXPECT_EQ(bar.lblCoins->text(), QString::number(250 + 15 * 10));
    InBothSkinsShot("room-gift-batch");
    loop.AdvanceBy(1000);
    QApplication::processEvents();
    EXPECT_TRUE(window->pubScreen->toPlainText().contains("共25朵玫瑰"));
    EXPECT_EQ(bar.lblCoins->text(), "250");
    loop.AdvanceBy(20000);
    EXPECT_FALSE(priScreenText().contains("网络超时"));

    // Not enough coins: the recharge link.
    loop.AdvanceBy(300);
    bar.ClickGift(1);
    SendGiftAnswer no;
    no.Result = 5;
    no.ReceiverID = 200037;
    Send(no);
    EXPECT_TRUE(priScreenText().contains("您的币不足，请充值！"));

    // The log window and the exchange dialog from the chat area's menus.
    window->kelChatMng->ShowSendGiftInfo();
    auto* info = window->findChild<TfrmGiftInfo*>();
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->isVisible());
    ASSERT_EQ(info->grdSent->rowCount(), 1);
    EXPECT_EQ(info->grdSent->item(0, 1)->text(), "月亮姐姐");
    EXPECT_EQ(info->grdSent->item(0, 2)->text(), "25");
    window->kelChatMng->ExChangeGift();
    auto* ex = window->findChild<TfrmExchangeGift*>();
    ASSERT_TRUE(ex);
    EXPECT_EQ(ex->edtGiftNow->text(), "320");
    window->kelChatMng->ExChangeGift();
    EXPECT_EQ(window->findChildren<TfrmExchangeGift*>().size(), 1);
    ex->edtGiftExchange->setText("300");
    ex->btnOK->click();
    auto exchange = LastSent<ExchangeGiftRequest>();
    ASSERT_TRUE(exchange);
    EXPECT_EQ(exchange->Score, 300);
    ExchangeGiftAnswer done;
    done.UserID = kMe;
    done.CoinsCredited = 30;
    done.ScoreDebited = 300;
    Send(done);
    EXPECT_EQ(bar.lblCoins->text(), "280");
    EXPECT_EQ(bar.lblScore->text(), "20");
    EXPECT_EQ(own.Coins, 280);
    EXPECT_TRUE(boxes.contains("提示: 你成功将 300 礼品兑换成 30 虚拟币"));

    // A gift broadcast of another room on the loudspeaker panel.
    GiftBroadcast b;
    b.GiverID = 7;
    b.GiverNick = "七";
    b.RoomID = 1002;
    b.ReceiverID = 8;
    b.ReceiverNick = "<b>八</b>";
    b.GiftID = 401;
    b.Count = 1;
    Send(b);
    const QString panel = window->kelshwlb1->Editor->toPlainText();
    EXPECT_TRUE(panel.contains("7(七)在1002房间给8(b八/b)赠送1个跑车, 感谢7的支持！")) << panel.toStdString();
    EXPECT_TRUE(panel.contains("本消息来自(1002)房间"));
    // A user who leaves is no receiver any more.
    UserLeftNotice left;
    left.UserID = 200037;
    left.NickName = "月亮姐姐";
    Send(left);
    EXPECT_TRUE(bar.Targets().empty());
}

TEST_F(ChatMultiTest, LoudspeakerThroughTheWindow) {
    Open();
    FillRoom();
    std::vector<int32_t> entered;
    window->EnterRoom = [&](int32_t room) { entered.push_back(room); };

    // "小喇叭" opens one composing window.
    window->kelChatMng->OnBtnLaba();
    TFrmLaba* w = window->LabaWindow();
    ASSERT_TRUE(w);
    window->kelChatMng->OnBtnLaba();
    EXPECT_EQ(window->LabaWindow(), w);
    EXPECT_EQ(window->findChildren<TFrmLaba*>().size(), 1);
    EXPECT_EQ(w->bsComBkList->count(), 4);
    w->Editor->insertPlainText("今晚九点抽奖，大家来1001！");
    QTest::mouseClick(w->bsRadioBig, Qt::LeftButton);
    w->bsComBkList->setCurrentIndex(1);
    w->btnOK->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window->LabaWindow());
    auto req = LastSent<SendLabaRequest>();
    ASSERT_TRUE(req);
    EXPECT_EQ(req->NickName, "我自己");
    EXPECT_EQ(req->Head.UserID, kMe);
    EXPECT_EQ(req->Settings.UserID, kMe);
    EXPECT_EQ(req->Settings.RoomID, 1001);
    EXPECT_EQ(req->Settings.Kind, kBigLaba);
    EXPECT_EQ(req->Settings.BackIndex, 1);
    EXPECT_EQ(req->Text, "今晚九点抽奖，大家来1001！");

    // Paid for: the balance; short of coins: the recharge link.
    LabaAnswer paid;
    paid.UserID = kMe;
    paid.Coins = 400;
    Send(paid);
    EXPECT_EQ(own.Coins, 400);
    EXPECT_EQ(window->kelGive->lblCoins->text(), "400");
    LabaAnswer poor;
    poor.UserID = kMe;
    poor.Result = LabaAnswer::kNoCoins;
    Send(poor);
    EXPECT_TRUE(priScreenText().contains("您的币不足，请充值！"));

    // Loudspeakers of the community on the panel; the latest one's background.
    LabaBroadcast mine;
    mine.UserID = kMe;
    mine.NickName = "我自己";
    mine.Settings = req->Settings;
    mine.Text = req->Text;
    Send(mine);
    LabaBroadcast other;
    other.UserID = 678;
    other.NickName = "X";
    other.Settings.RoomID = 12345;
    other.Settings.Kind = kBigLaba;
    other.Settings.BackIndex = 2;
    other.Settings.FontColor = 0x008000;
    other.Text = "来12345房间听歌\\e" + Face(0);
    Send(other);
    GameWin win;
    win.UserID = 200000;
    win.NickName = "星光";
    win.GameName = "星河宝盒";
    win.MatchName = "黄金场";
    win.MatchNo = 3;
    win.Coins = 500000;
    Send(win);
    TkelShowLaba& panel = *window->kelshwlb1;
    QString text = panel.Editor->toPlainText();
    EXPECT_TRUE(text.contains("我自己(100001):今晚九点抽奖")) << text.toStdString();
    EXPECT_TRUE(text.contains("X(678):来12345房间听歌"));
    EXPECT_TRUE(text.contains("[12345房间]"));
    EXPECT_TRUE(text.contains("星光)玩星河宝盒游戏第3场(黄金场)中了50万金币"));
    EXPECT_EQ(panel.Display().Background(), cfg->AppPath + "Picture/Laba/LabaBk_2.gif");
    InBothSkinsShot("room-laba");

    panel.Editor->OnLink("link[RoomID:12345]", {});
    panel.Editor->OnLink("link[RoomID:1001]", {});
    EXPECT_EQ(entered, std::vector<int32_t>{12345});

    // "屏蔽喇叭": loudspeakers stay away, game and gift texts do not.
    window->kelChatMng->Area().ShowLaba = false;
    other.Text = "被屏蔽的喇叭";
    Send(other);
    win.GameName = "骰子";
    Send(win);
    text = panel.Editor->toPlainText();
    EXPECT_FALSE(text.contains("被屏蔽的喇叭"));
    EXPECT_TRUE(text.contains("玩骰子游戏中了50万金币"));
}

// The settings and notices as a user reaches them: "房间信息" asks for the
// record, the answer opens this room's settings window, "确定" saves and
// the window goes; the change reaches the window's title and chat rules;
// "房间公告" opens one notice window that posts; the notice line shows.
TEST_F(ChatMultiTest, RoomSettingsAndNoticesFromTheWindow) {
    Open(Bit(right::kRoomSettings) | Bit(right::kRoomNotices), 9);
    sent->clear();
    window->kelControl->FRoomMenu->actions()[0]->trigger();
    ASSERT_EQ(sent->size(), 1u);
    EXPECT_TRUE(Decode<RoomSettingsQuery>((*sent)[0].Plain).has_value());

    RoomSettingsAnswer a;
    a.Room = window->Room().RoomInfo();
    a.Room.Password = "1234";
    a.Room.NeedPassword = 1;
    Send(a);
    Send(a);  // a second answer refills the one window
    auto windows = window->findChildren<TfrmRoomMng*>();
    ASSERT_EQ(windows.size(), 1);
    QPointer<TfrmRoomMng> mng = windows[0];
    EXPECT_TRUE(mng->isVisible());
    EXPECT_EQ(mng->EdtRoomName->text(), "欢乐大厅");
    EXPECT_FALSE(mng->edtRoomUserID->isReadOnly());
    mng->EdtRoomName->setText("新的大厅");
    mng->BtnPreview->click();
    EXPECT_TRUE(priScreenText().contains("房主欢迎您:本房间禁止刷屏"));
    sent->clear();
    mng->BtnRoomInfoOK->click();
    ASSERT_EQ(sent->size(), 1u);
    auto saved = Decode<RoomSettingsSave>((*sent)[0].Plain);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->Room.RoomName, "新的大厅");
    EXPECT_EQ(saved->Room.ServerGroup, 0);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(mng.isNull());

    RoomInfoChanged c;
    c.Room = saved->Room;
    c.Room.ServerGroup = 1;
    c.Room.PublicChatBar = 2;
    c.Room.Description = "新的说明";
    Send(c);
    EXPECT_EQ(window->windowTitle(), "(1001)新的大厅");
    EXPECT_TRUE(window->pubScreen->toPlainText().contains("房间信息改变了！"));
    EXPECT_EQ(window->kelChatMng->Area().Self().Rules.PublicChatBar, 2);
    EXPECT_EQ(window->kelRoomMemo->RoomMemo, "新的说明");
    EXPECT_EQ(window->Room().RoomInfo().RoomName, "新的大厅");
    InBothSkinsShot("room-after-settings-change");

    window->kelChatMng->RoomPost();
    window->kelChatMng->RoomPost();
    auto notices = window->findChildren<TfrmRoomNotify*>();
    ASSERT_EQ(notices.size(), 1);
    QPointer<TfrmRoomNotify> notify = notices[0];
    notify->Editor->insertPlainText("今晚8点");
    sent->clear();
    notify->btnOK->click();
    ASSERT_EQ(sent->size(), 1u);
    auto posted = Decode<RoomNoticeRequest>((*sent)[0].Plain);
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->Text, "今晚8点");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(notify.isNull());

    RoomNoticeBroadcast n;
    n.PosterID = 10005;
    n.PosterNick = "阿强";
    n.Text = "今晚8点<b>开会</b>";
    Send(n);
    EXPECT_TRUE(priScreenText().contains("☆房间公告☆:--今晚8点<b>开会</b> (阿强(10005) 发布)")) << priScreenText().toStdString();
}

TEST_F(ChatMultiTest, WithoutRightsTheEntryPointsOnlySaySo) {
    Open(0);
    sent->clear();
    window->kelControl->FRoomMenu->actions()[0]->trigger();
    window->kelChatMng->RoomPost();
    EXPECT_TRUE(sent->empty());
    EXPECT_TRUE(window->findChildren<TfrmRoomNotify*>().isEmpty());
    EXPECT_TRUE(priScreenText().contains("您没有设置房间信息的权限！"));
    EXPECT_TRUE(priScreenText().contains("您没有发房间公告的权限！"));
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

// The program's audio settings window, opened from the control panel's
// audio menu, and the panel's own menu and sliders: all over the one set
// of shared settings, so that each shows what the other changed, and
// every change reaches the mixer and the room's microphone at once.
TEST_F(ChatMultiTest, AudioSettingsWindowAndTheControlPanelShareTheSettings) {
    const std::string file = ::testing::TempDir() + "kel-audioconfig-window.ini";
    std::remove(file.c_str());
    auto m = std::make_unique<TMemoryMixer>(40000, 20000);
    TMemoryMixer& mixer = *m;
    mixer.SetCaptureSourceNames({"Mic", "Front Mic", "Stereo Mix"});
    {
        TIniFile ini(file);
        ini.WriteInteger("InMic", "Count", 1);
        ini.WriteString("InMic", "inMic_1", "Mic");
        ini.WriteInteger("InMixer", "Count", 1);
        ini.WriteString("InMixer", "InWave_1", "Stereo Mix");
    }
    audio = std::make_unique<TSharedAudio>(loop, MakeAudioPlayback("null"), 0, std::move(m), file);
    Open();
    TkelControl& panel = *window->kelControl;
    EXPECT_EQ(panel.sldRece->value(), 40000) << "the sliders start at the mixer's volumes";
    EXPECT_EQ(panel.sldSend->value(), 20000);
    EXPECT_TRUE(panel.AudioItems[0]->isChecked()) << "麦克风, the default mode";

    ASSERT_NE(panel.AudioSettingsItem, nullptr);
    panel.AudioSettingsItem->trigger();
    QApplication::processEvents();
    TfrmAudio* w = window->AudioSettingsWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8("音频设置"));
    EXPECT_EQ(w->lstMicSources->count(), 3);
    EXPECT_EQ(w->trckbr_Spk->value(), 40000);

    // The window's mode: the mixer, the room's microphone and the panel's menu follow.
    w->rbMode[static_cast<size_t>(TAudioInputMode::Accompaniment)]->click();
    EXPECT_TRUE(mixer.CaptureEnabled("Stereo Mix"));
    EXPECT_EQ(mixer.MicrophoneMonitorMuted(), std::optional<bool>(false));
    EXPECT_FALSE(window->Media().Processor().Options().noise_suppression);
    EXPECT_TRUE(panel.AudioItems[1]->isChecked());
    EXPECT_FALSE(w->chkNoise->isChecked());
    w->chkNoise->click();
    EXPECT_TRUE(window->Media().Processor().Options().noise_suppression) << "a stage switch reaches the running microphone";
    EXPECT_TRUE(window->Media().Processor().Options().echo_cancellation);
    EXPECT_FALSE(w->chkEcho->isEnabled());

    // A source checked in the window joins the current mode's list at once.
    w->lstMixSources->item(1)->setCheckState(Qt::Checked);  // "Front Mic"
    EXPECT_TRUE(mixer.CaptureEnabled("Front Mic"));

    // The panel's menu: the window follows.
    panel.AudioItems[2]->trigger();  // 混音
    EXPECT_TRUE(w->rbMode[static_cast<size_t>(TAudioInputMode::Mix)]->isChecked());
    EXPECT_EQ(mixer.MicrophoneMonitorMuted(), std::optional<bool>(true));

    // Volumes: the window's slider moves the panel's and the other way round.
    w->trckbr_Spk->setValue(30000);
    loop.AdvanceBy(40);
    QApplication::processEvents();
    EXPECT_EQ(mixer.Volume(TMixerLineKind::Speakers), 30000);
    EXPECT_EQ(panel.sldRece->value(), 30000);
    panel.sldSend->setValue(12345);
    loop.AdvanceBy(40);
    EXPECT_EQ(mixer.Volume(TMixerLineKind::Microphone), 12345);
    EXPECT_EQ(w->trckbr_Mic->value(), 12345);
    mixer.SetVolume(TMixerLineKind::Speakers, 5000);  // another program
    loop.AdvanceBy(10);
    EXPECT_EQ(panel.sldRece->value(), 5000);
    EXPECT_EQ(w->trckbr_Spk->value(), 5000);

    // The speakers' meter shows what the mix plays.
    auto stream = audio->Mix().AddStream();
    ASSERT_TRUE(stream->Open(0, audio->Mix().Format()));
    std::vector<int16_t> loud(3200, 16000);
    stream->Play(reinterpret_cast<const uint8_t*>(loud.data()), loud.size() * 2);
    loop.AdvanceBy(250);
    EXPECT_GT(w->pb_vol->value(), 30);
    stream.reset();

    for (int i = 0; i < skins->SkinCount(); ++i) {
        ASSERT_TRUE(skins->ApplySkin(i));
        ApplySkinToApplication(skins->gSkinData(), i);
        QApplication::processEvents();
        Shot(*w, "audio-settings-skin" + std::to_string(i));
        Shot(*window->kelControl, "room-control-volumes-skin" + std::to_string(i));
    }
    skins->ApplySkin(0);
    ApplySkinToApplication(skins->gSkinData(), 0);

    // "确定" keeps the settings; "取消" goes back to them.
    ASSERT_TRUE(w->Accept());
    {
        const TIniFile ini(file);
        EXPECT_EQ(ini.ReadInteger("Input", "Mode", -1), 0);
        EXPECT_TRUE(ini.ReadBool("Processing", "NoiseSuppression_2", false));
        EXPECT_EQ(ini.ReadInteger("InMixer", "Count", 0), 2);
    }
    w->rbMode[static_cast<size_t>(TAudioInputMode::Microphone)]->click();
    EXPECT_TRUE(panel.AudioItems[0]->isChecked());
    w->Cancel();
    EXPECT_EQ(audio->Settings().InputMode(), TAudioInputMode::Mix);
    EXPECT_TRUE(panel.AudioItems[2]->isChecked());
    EXPECT_TRUE(w->rbMode[static_cast<size_t>(TAudioInputMode::Mix)]->isChecked());
    delete window.data();
    EXPECT_EQ(audio->Microphones(), 0u) << "the closed room's microphone left the shared audio";
    std::remove(file.c_str());
}

} // namespace
} // namespace kel::test
