// The settings and notices of a stay on virtual time: the rights checks
// before anything is sent, the requests' bytes, the settings answer and the
// change broadcast replacing the room record at once, and the notice line.
#include <gtest/gtest.h>

#include "config/Rights.h"
#include "features/settings/RoomSettings.h"
#include "protocol/ChatMessages.h"
#include "protocol/RoomSettingsMessages.h"
#include "room/RoomFixture.h"

namespace kel::test {
namespace {

// Records every call the settings part makes on its view, so each test can count and inspect them:
// the records shown with their type and level, the records applied, how often the notice window
// opened, the notice lines and the preview HTML.
class SettingsView : public ISettingsView {
public:
    void ShowRoomSettings(const TRoomInfo& room, int32_t type, int32_t level) override {
        shown.push_back(room);
        levels.push_back({type, level});
    }
    void RoomInfoApplied(const TRoomInfo& room) override { applied.push_back(room); }
    void ShowNoticeWindow() override { ++notice_windows; }
    void NoticeLine(const std::string& text, int32_t id, const std::string& nick) override {
        // Text, poster id and nick are joined with "|" so that one string comparison checks all
        // three, e.g. "今晚8点[#12]|10005|b阿强/b".
        notices.push_back(text + "|" + std::to_string(id) + "|" + nick);
    }
    void PreviewHtml(const std::string& html) override { previews.push_back(html); }

    std::vector<TRoomInfo> shown, applied;
    std::vector<std::pair<int32_t, int32_t>> levels;
    int notice_windows = 0;
    std::vector<std::string> notices, previews;
};

class RoomSettingsTest : public RoomTest {
protected:
    void SetUp() override {
        RoomTest::SetUp();
        // Built only after RoomTest::SetUp, because the constructor takes *room, which the base
        // fixture sets up.
        settings = std::make_unique<TRoomSettings>(*room, settings_view);
    }
    void TearDown() override {
        RoomTest::TearDown();
        settings.reset();
    }
    // Enters as user type 3 at manager level 2 with only the given right bits; the answer test
    // expects that pair back as {3, 2}. Clearing sent afterwards drops the entry's own traffic, so
    // later size checks count only settings requests.
    void EnterWithRights(int32_t rights) {
        TRoomInit i = Init();
        i.RightLevel = rights;
        i.UserType = 3;
        i.ManagerLevel = 2;
        i.Room.Description = "旧说明";
        Enter(i);
        sent->clear();
    }
    SettingsView settings_view;
    std::unique_ptr<TRoomSettings> settings;
};

TEST_F(RoomSettingsTest, WithoutTheRightNothingIsSentAndTheRefusalIsShown) {
    // Kick is granted, but neither the settings right nor the notice right is.
    EnterWithRights(Bit(right::kKick));
    settings->OpenSettings();
    settings->OpenNotice();
    // Both refusals happen before any bytes go out, and the notice window is not opened either.
    EXPECT_TRUE(sent->empty());
    EXPECT_EQ(settings_view.notice_windows, 0);
    auto lines = view.Of("system");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Text, "您没有设置房间信息的权限！");
    EXPECT_EQ(lines[1].Text, "您没有发房间公告的权限！");
    // Refusal lines are written to the "system" target with Kind 1.
    EXPECT_EQ(lines[0].Kind, 1);
}

TEST_F(RoomSettingsTest, TheQueryTheSaveAndTheNoticeGoOutAsTheirLayouts) {
    EnterWithRights(Bit(right::kRoomSettings) | Bit(right::kRoomNotices));
    settings->OpenSettings();
    settings->OpenNotice();
    EXPECT_EQ(settings_view.notice_windows, 1);
    TRoomInfo edited;
    edited.RoomID = kRoom;
    edited.RoomName = "新名字";
    settings->SaveSettings(edited);
    // "  abc \r\n" goes out trimmed to "abc". The whitespace-only second post sends nothing, which
    // leaves three requests: query, save and notice.
    settings->PostNotice(2, "  abc \r\n");
    settings->PostNotice(1, "   ");  // nothing to post
    ASSERT_EQ(sent->size(), 3u);
    const RoomRequestHeader head = room->Header();
    // The query carries little beyond the request header: 26 bytes. The save, carrying the whole
    // record, is 1482 bytes.
    EXPECT_EQ((*sent)[0].Plain.size(), 26u);
    auto q = Decode<RoomSettingsQuery>((*sent)[0].Plain);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->Head, head);
    auto s = Decode<RoomSettingsSave>((*sent)[1].Plain);
    ASSERT_TRUE(s);
    EXPECT_EQ((*sent)[1].Plain.size(), 1482u);
    EXPECT_EQ(s->Room.RoomName, "新名字");
    // Three characters, the own nick, no kind: 68 bytes.
    EXPECT_EQ((*sent)[2].Plain.size(), 68u);
    auto n = Decode<RoomNoticeRequest>((*sent)[2].Plain);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->Text, "abc");
    EXPECT_EQ(n->NickName, "我自己");
    EXPECT_EQ(n->Head, head);
    // The save changes nothing here until the server says so.
    EXPECT_EQ(room->RoomInfo().RoomName, "测试房间");
}

TEST_F(RoomSettingsTest, TheAnswerIsCleanedKeptAndFillsTheWindow) {
    EnterWithRights(Bit(right::kRoomSettings));
    RoomSettingsAnswer a;
    a.Room.RoomID = kRoom;
    a.Room.RoomName = "<b>名</b>字\r\n第二行";
    a.Room.Description = "说<i>明</i>";
    a.Room.WelcomeStyle = "font:bold 12pt宋体;color:#FF0000<x>\r\nmore";
    a.Room.PublicChatBar = 2;
    a.Room.GiftPacingMs = 100;
    // Nothing is handled until Pump runs the delivered message on virtual time.
    DeliverMsg(a);
    Pump();
    ASSERT_EQ(settings_view.shown.size(), 1u);
    const TRoomInfo& r = settings_view.shown[0];
    // Tags are removed and everything from the line break on is dropped: "<b>名</b>字\r\n第二行"
    // becomes "名字". The style is cut the same way, losing "<x>" and "more".
    EXPECT_EQ(r.RoomName, "名字");
    EXPECT_EQ(r.Description, "说明");
    EXPECT_EQ(r.WelcomeStyle, "font:bold 12pt宋体;color:#FF0000");
    EXPECT_EQ(settings_view.levels[0], (std::pair<int32_t, int32_t>{3, 2}));
    // What other parts read takes effect at once.
    EXPECT_EQ(room->RoomInfo().PublicChatBar, 2);
    EXPECT_EQ(room->RoomInfo().GiftPacingMs, 100);
    EXPECT_EQ(settings_view.applied.size(), 1u);
}

TEST_F(RoomSettingsTest, AChangeReplacesTheRecordAndSaysSoOnThePublicScreen) {
    // With no rights at all, the change broadcast is still applied.
    EnterWithRights(0);
    const std::string slogan = view.description;
    RoomInfoChanged c;
    c.Room.RoomID = kRoom;
    c.Room.RoomName = "改过的名字";
    c.Room.Description = "新<b>说明</b>\r\n隐藏";
    c.Room.PrivateChatBar = 1;
    c.Room.RegisteredChatWaitS = 20;
    DeliverMsg(c);
    Pump();
    EXPECT_EQ(room->RoomInfo().RoomName, "改过的名字");
    // The description is cleaned like the answer: "新<b>说明</b>\r\n隐藏" becomes "新说明".
    EXPECT_EQ(room->RoomInfo().Description, "新说明");
    EXPECT_EQ(room->RoomInfo().RegisteredChatWaitS, 20);
    ASSERT_EQ(settings_view.applied.size(), 1u);
    EXPECT_EQ(settings_view.applied[0].PrivateChatBar, 1);
    // A change updates the record but never opens the settings window.
    EXPECT_TRUE(settings_view.shown.empty());
    auto lines = view.Of("publicsys");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Text, "房间信息改变了！");
    EXPECT_EQ(lines[0].Prefix, "【系统提示】:");
    EXPECT_EQ(lines[0].Kind, 2);
    // The scrolling description keeps what the entry showed.
    EXPECT_EQ(view.description, slogan);
    EXPECT_EQ(room->Caption(), "(1001)改过的名字");
}

TEST_F(RoomSettingsTest, NoticesShowWithACleanedNickAndBadOnesAreDropped) {
    EnterWithRights(0);
    RoomNoticeBroadcast n;
    n.PosterID = 10005;
    n.PosterNick = "<b>阿强</b>";
    n.Text = "今晚8点[#12]";
    DeliverMsg(n);
    Pump();
    ASSERT_EQ(settings_view.notices.size(), 1u);
    // Angle brackets are removed from the nick but the letters inside stay, so "<b>阿强</b>" becomes
    // "b阿强/b". The notice text is passed through with its "[#12]" intact.
    EXPECT_EQ(settings_view.notices[0], "今晚8点[#12]|10005|b阿强/b");
    // A length past the message or past the bound reaches nobody.
    for (int32_t len : {-1, 200, static_cast<int32_t>(kMaxNoticeText) + 1}) {
        std::vector<uint8_t> bytes = Encode(n);
        bytes.resize(std::max<size_t>(bytes.size(), 55 + kMaxNoticeText + 10), 'x');
        if (len == 200) bytes.resize(55 + 100);
        for (int i = 0; i < 4; ++i) bytes[51 + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(len) >> (8 * i));
        Deliver(bytes);
        Pump();
    }
    EXPECT_EQ(settings_view.notices.size(), 1u);
}

TEST_F(RoomSettingsTest, PreviewGoesToTheViewEscaped) {
    EnterWithRights(Bit(right::kRoomSettings));
    // The preview wraps the text in a FONT tag with the given style and the "房主欢迎您:" prefix, with
    // the text HTML-escaped. Nothing is sent to the server.
    settings->PreviewWelcome("font:bold 12pt 宋体;color:#FF0000", "<b>hi</b>");
    ASSERT_EQ(settings_view.previews.size(), 1u);
    EXPECT_EQ(settings_view.previews[0],
              "<FONT STYLE=\"font:bold 12pt 宋体;color:#FF0000\">房主欢迎您:&lt;b&gt;hi&lt;/b&gt;</FONT><BR>");
    EXPECT_TRUE(sent->empty());
}

} // namespace
} // namespace kel::test
