// The loudspeaker without widgets: the panel's lines (prefixes, room links,
// escaping, the background of the latest loudspeaker, clicks), the
// composing window's kind and background rules, and the feature on a room
// session on virtual time (sending, 81020, 8003 and 8010).
#include <gtest/gtest.h>

#include <fstream>

#include "features/laba/LabaComposer.h"
#include "features/laba/LabaControl.h"
#include "features/laba/LabaDisplay.h"
#include "protocol/ChatMessages.h"
#include "room/RoomFixture.h"
#include "support/TempDir.h"

namespace kel::test {
namespace {

// A fake screen document that keeps each appended HTML chunk as one entry in lines, so a test can
// count the lines and search each one.
class StringDocument : public IScreenDocument {
public:
    void AppendHtml(const std::string& html) override { lines.push_back(html); }
    // Any trim empties the whole record, whatever count is asked for. A test then sees only the
    // lines appended after it.
    void KeepLastChars(size_t) override { lines.clear(); }
    void ClearText() override { lines.clear(); }
    void ScrollToEnd() override {}
    std::vector<std::string> lines;
};

constexpr const char* kRes = "/pic/";
constexpr int32_t kOwnRoom = 1001;

class LabaDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Background lookups check the files set instead of the disk, so a background exists here
        // only if the test lists its path.
        display.Lines().FileExists = [this](const std::string& p) { return files.contains(p); };
        display.SetupPanel(kOwnRoom, kRes, "金币");
        display.OnBackground = [this](const std::string& p) { backgrounds.push_back(p); };
    }
    // Only background 2 exists. A loudspeaker asking for background 3 therefore gets no
    // background.
    std::set<std::string> files = {"/pic/Laba/LabaBk_2.gif"};
    StringDocument doc;
    // The display holds a reference to doc, so doc is declared above it and is built first.
    TLabaDisplay display{doc};
    std::vector<std::string> backgrounds;
};

TEST_F(LabaDisplayTest, PrefixesAndRoomLinks) {
    struct Row {
        const char* name;
        int32_t user;
        const char* nick;
        const char* caption;
        const char* target;
        int32_t room;
        const char* prefix;
        const char* shown_caption;
        const char* link;
    };
    // The columns are: user 0 is the official prefix; a user equal to the panel's own number gets
    // the currency prefix; other users get "nick(user):". A room other than 0 with no caption and
    // no target adds the default room caption and link. A target of the form RoomID:n with a
    // non-negative n and nothing after it stays as the link. Any other target keeps its caption
    // but loses the link.
    const Row rows[] = {
        {"official", 0, "x", "", "", 12345, "官方公告：", "", ""},
        {"the currency's account", 1001, "x", "", "", 12345, "【金币】:", "", ""},
        {"a member from another room", 678, "X", "", "", 12345, "X(678):", "[12345房间]", "RoomID:12345"},
        {"a member from no room", 678, "X", "", "", 0, "X(678):", "", ""},
        {"a link of its own", 678, "X", "去看看", "RoomID:55", 12345, "X(678):", "去看看", "RoomID:55"},
        {"a payment target is no link", 678, "X", "充值", "Pay:", 12345, "X(678):", "充值", ""},
        {"a profile target is no link", 678, "X", "看我", "UserInfo:678", 12345, "X(678):", "看我", ""},
        {"a bare number is no link", 678, "X", "看我", "678", 12345, "X(678):", "看我", ""},
        {"a negative room is no link", 678, "X", "去", "RoomID:-3", 12345, "X(678):", "去", ""},
        {"a room with trailing text is no link", 678, "X", "去", "RoomID:5]x", 12345, "X(678):", "去", ""},
        {"only a target: the default stays away", 678, "X", "", "Pay:", 12345, "X(678):", "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The arguments are user, target, caption, nick, background index and room.
        const LabaLine l = display.Describe(r.user, r.target, r.caption, r.nick, 0, r.room);
        EXPECT_EQ(l.Prefix, r.prefix);
        EXPECT_EQ(l.Caption, r.shown_caption);
        EXPECT_EQ(l.LinkKey, r.link);
    }
    // With an empty currency name, the account user's prefix is empty.
    TLabaDisplay bare(doc);
    bare.SetupPanel(kOwnRoom, kRes, "");
    EXPECT_EQ(bare.Describe(1001, "", "", "x", 0, 5).Prefix, "");
}

TEST_F(LabaDisplayTest, LinesAreMarkupOnlyWhereTheBuilderPutsIt) {
    // The arguments are colour, user, preview flag, target, caption, text, nick, background, kind
    // and room. The colour 0x0000FF comes out as #FF0000, so the lowest byte is taken as red. Kind
    // 1 selects laba_1.gif.
    display.ShowLabaLine(0x0000FF, 678, false, "", "", "a<b>&\"c\"<BR>d", "<i>X</i>", 0, 1, 12345);
    ASSERT_EQ(doc.lines.size(), 1u);
    const std::string& h = doc.lines[0];
    EXPECT_NE(h.find("class=\"LabaMsg\""), std::string::npos);
    EXPECT_NE(h.find("<img src=\"/pic/Laba/laba_1.gif\">"), std::string::npos);
    EXPECT_NE(h.find("&lt;i&gt;X&lt;/i&gt;(678):"), std::string::npos);
    EXPECT_NE(h.find("<font style=\"color:#FF0000;\">a&lt;b&gt;&amp;&quot;c&quot;<BR>d</font>"), std::string::npos);
    EXPECT_NE(h.find("<a href=\"link[RoomID:12345]\">[12345房间]<br></a>"), std::string::npos);
    // The nick's markup must appear only escaped, never as a live tag. Only the text's <BR>
    // survives as markup.
    EXPECT_EQ(h.find("<i>"), std::string::npos);

    // A caption that tries to close the link and open another.
    doc.lines.clear();
    // The target RoomID:9 is a valid room link, so the link stays. The caption that tries to
    // inject another anchor is escaped inside it.
    display.ShowLabaLine(0, 678, false, "RoomID:9", "\"><a href=\"link[Pay:]\">x", "t", "n", 0, 7, 0);
    ASSERT_EQ(doc.lines.size(), 1u);
    EXPECT_EQ(doc.lines[0].find("href=\"link[Pay:]"), std::string::npos);
    EXPECT_NE(doc.lines[0].find("<a href=\"link[RoomID:9]\">&quot;&gt;&lt;a href="), std::string::npos);
    EXPECT_NE(doc.lines[0].find("laba_0.gif"), std::string::npos);  // an unknown kind shows the small icon

    // No room and no link: part 4 is a bare line break.
    doc.lines.clear();
    display.ShowLabaLine(0, 678, false, "", "", "t", "n", 0, 0, 0);
    EXPECT_NE(doc.lines[0].find("<span class=\"part4\"><br></span>"), std::string::npos);
}

// The background indexes go 2 (file exists), 3 (missing), 2, then 0 with kind 0. The background
// follows the latest loudspeaker only.
TEST_F(LabaDisplayTest, TheLatestLoudspeakerSetsTheBackground) {
    display.ShowLabaLine(0, 678, false, "", "", "t", "n", 2, 1, 5);
    EXPECT_EQ(display.Background(), "/pic/Laba/LabaBk_2.gif");
    display.ShowBroadcastText("a gift", 7);  // gift and game lines keep it
    EXPECT_EQ(display.Background(), "/pic/Laba/LabaBk_2.gif");
    display.ShowLabaLine(0, 678, false, "", "", "t", "n", 3, 1, 5);  // no such file
    EXPECT_EQ(display.Background(), "");
    display.ShowLabaLine(0, 678, false, "", "", "t", "n", 2, 1, 5);
    display.ShowLabaLine(0, 678, false, "", "", "t", "n", 0, 0, 5);
    EXPECT_EQ(display.Background(), "");
    // There is one callback per loudspeaker line and none for the gift text. So there are four
    // entries, each naming the new background or an empty string.
    EXPECT_EQ(backgrounds, (std::vector<std::string>{"/pic/Laba/LabaBk_2.gif", "", "/pic/Laba/LabaBk_2.gif", ""}));
    // This counts four loudspeaker lines plus one gift line.
    EXPECT_EQ(doc.lines.size(), 5u);
    // A preview line clears the document before it is appended, so exactly one line remains.
    display.ShowLabaLine(0, 678, true, "", "", "t", "n", 0, 0, 5);  // the preview clears first
    EXPECT_EQ(doc.lines.size(), 1u);
}

TEST_F(LabaDisplayTest, BroadcastTextsLinkTheirRoom) {
    // Room 0 gives no link. Room 77 gives the "from this room" link. Both lines carry the currency
    // prefix and escape their text.
    display.ShowBroadcastText("<b>中奖</b>", 0);
    display.ShowBroadcastText("送礼", 77);
    ASSERT_EQ(doc.lines.size(), 2u);
    EXPECT_NE(doc.lines[0].find("class=\"AllGiftMsg\""), std::string::npos);
    EXPECT_NE(doc.lines[0].find("【金币】:"), std::string::npos);
    EXPECT_NE(doc.lines[0].find("&lt;b&gt;中奖"), std::string::npos);
    EXPECT_EQ(doc.lines[0].find("link["), std::string::npos);
    EXPECT_NE(doc.lines[1].find("<a href=\"link[RoomID:77]\">本消息来自(77)房间<br></a>"), std::string::npos);
}

TEST_F(LabaDisplayTest, RoomLinksOfOtherRoomsAskToEnter) {
    std::vector<int32_t> asked;
    // The bool& out-parameter is ignored here. Only the room numbers passed on are recorded.
    display.ClickInRoom = [&](int32_t room, bool&) { asked.push_back(room); };
    // Every RoomID link counts as handled, but only rooms other than the panel's own 1001 reach
    // ClickInRoom. User and payment links are not handled.
    EXPECT_TRUE(display.LinkClicked("link[RoomID:12345]"));
    EXPECT_TRUE(display.LinkClicked("link[RoomID:1001]"));  // the panel's own room
    EXPECT_FALSE(display.LinkClicked("link[UserInfo:5]"));
    EXPECT_FALSE(display.LinkClicked("link[Pay:]"));
    EXPECT_EQ(asked, std::vector<int32_t>{12345});
}

TEST(LabaComposer, KindAndBackgroundFollowTheChoices) {
    enum Step { Small, Big, List, Text };
    struct Row {
        const char* name;
        std::vector<std::pair<Step, int>> steps;
        uint8_t kind, back;
    };
    // Small always resets the background to 0. A list change while small is not kept, but
    // ChooseBig's own index is. Typing never changes the kind or the background.
    const Row rows[] = {
        {"at start", {}, 0, 0},
        {"big with background 2, then small", {{List, 2}, {Big, 2}, {Small, 0}}, 0, 0},
        {"the list while small changes nothing", {{List, 3}}, 0, 0},
        {"big takes the list's index", {{List, 3}, {Big, 3}}, 1, 3},
        {"the list while big", {{Big, 0}, {List, 2}}, 1, 2},
        {"typing keeps the big choice", {{Big, 1}, {Text, 0}}, 1, 1},
        {"typing while small", {{List, 2}, {Text, 0}}, 0, 0},
        {"list changed while small, then big, then typing", {{List, 2}, {Big, 2}, {List, 1}, {Text, 0}}, 1, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh composer for each row, so no choice leaks between rows.
        TLabaComposer c;
        for (auto [step, index] : r.steps) {
            switch (step) {
            case Small: c.ChooseSmall(); break;
            case Big: c.ChooseBig(index); break;
            case List: c.ListChanged(index); break;
            case Text: c.TextChanged(); break;
            }
        }
        EXPECT_EQ(c.Kind(), r.kind);
        EXPECT_EQ(c.BackIndex(), r.back);
        // Settings copies the kind and background. It always gives Repeat 1 and zero caption and
        // target lengths, whatever steps came before.
        const LabaSettings s = c.Settings(5, 6, {"宋体", 12, 0xFF, 1});
        EXPECT_EQ(s.Kind, r.kind);
        EXPECT_EQ(s.BackIndex, r.back);
        EXPECT_EQ(s.Repeat, 1);
        EXPECT_EQ(s.CaptionLength, 0);
        EXPECT_EQ(s.TargetLength, 0);
    }
}

TEST(LabaComposer, BackgroundListCountsThePictures) {
    TempDir dir;
    // A missing folder still yields the single no-background item.
    EXPECT_EQ(LabaBackgroundItems(dir.File("Laba/")), std::vector<std::string>{"不带背景"});
    std::filesystem::create_directories(dir.File("Laba/LabaBk_dir"));
    // Five pictures numbered 1 to 5 give six items: the no-background item plus one per picture.
    // The directory named like a picture and the loudspeaker icon are not counted.
    for (int i = 1; i <= 5; ++i) std::ofstream(dir.File("Laba/LabaBk_" + std::to_string(i) + ".gif")) << "x";
    std::ofstream(dir.File("Laba/laba_0.gif")) << "x";
    const auto items = LabaBackgroundItems(dir.File("Laba/"));
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0], "不带背景");
    EXPECT_EQ(items[1], "背景动画1");
    EXPECT_EQ(items[5], "背景动画5");
}

// ---- the feature on a room session

class RecordingLaba : public ILabaView {
public:
    // The blocked flag lets a test make the view refuse loudspeakers.
    bool LabaBlocked() const override { return blocked; }
    void ShowLaba(const LabaBroadcast& l) override { shown.push_back(l); }
    void ShowBroadcastText(const std::string& text, int32_t room) override { texts.emplace_back(text, room); }
    void ShowRecharge(const std::string& caption) override { recharges.push_back(caption); }
    void LabaCharged(int32_t coins) override { charged.push_back(coins); }
    bool blocked = false;
    std::vector<LabaBroadcast> shown;
    std::vector<std::pair<std::string, int32_t>> texts;
    std::vector<std::string> recharges;
    std::vector<int32_t> charged;
};

class LabaControlTest : public RoomTest {
protected:
    void SetUp() override {
        RoomTest::SetUp();
        // The control is built on the fixture's room before Enter(), so it is already attached
        // when the room is entered.
        laba = std::make_unique<TLabaControl>(*room, labaView);
        Enter();
    }
    void TearDown() override {
        RoomTest::TearDown();
        laba.reset();
    }
    template <class T>
    void Send(const T& m) {
        // Pumping runs the room's handlers, so the view's records are complete when the test
        // checks them.
        DeliverMsg(m);
        Pump();
    }
    RecordingLaba labaView;
    std::unique_ptr<TLabaControl> laba;
};

TEST_F(LabaControlTest, AnswersChargeOrAskForCoins) {
    struct Row {
        const char* name;
        int32_t user, result, coins;
        std::vector<int32_t> charged;
        size_t recharges;
    };
    // Result 0 reports the charge only for the own user. Result 7 asks for coins whoever the user
    // is. Any other result does neither.
    const Row rows[] = {
        {"done for me", kMe, 0, 400, {400}, 0},
        {"done for another user", 5, 0, 400, {}, 0},
        {"no coins for me", kMe, 7, 50, {}, 1},
        {"no coins for another user", 5, 7, 50, {}, 1},
        {"another result", kMe, 3, 50, {}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The view is shared across rows, so its records are cleared before each answer.
        labaView.charged.clear();
        labaView.recharges.clear();
        LabaAnswer a;
        a.UserID = r.user;
        a.Result = r.result;
        a.Coins = r.coins;
        Send(a);
        EXPECT_EQ(labaView.charged, r.charged);
        ASSERT_EQ(labaView.recharges.size(), r.recharges);
        if (r.recharges) {
            EXPECT_EQ(labaView.recharges[0], "您的币不足，请充值！");
        }
    }
}

TEST_F(LabaControlTest, LoudspeakersReachThePanelUnlessBlocked) {
    LabaBroadcast b;
    b.UserID = 678;
    b.NickName = "X";
    b.Settings.RoomID = 12345;
    b.Text = "你好";
    Send(b);
    ASSERT_EQ(labaView.shown.size(), 1u);
    EXPECT_EQ(labaView.shown[0].Text, "你好");
    EXPECT_EQ(labaView.shown[0].Settings.RoomID, 12345);

    // While the view reports blocked, the broadcast is dropped before ShowLaba.
    labaView.blocked = true;
    Send(b);
    EXPECT_EQ(labaView.shown.size(), 1u);
    labaView.blocked = false;

    // Lengths that do not agree with the message are dropped.
    auto forged = Encode(b);
    forged[98] = 200;
    Deliver(forged);
    Pump();
    EXPECT_EQ(labaView.shown.size(), 1u);

    GameWin g;
    g.UserID = 5;
    g.NickName = "甲";
    g.GameName = "骰子";
    // 30000 coins must appear as "3万", that is in units of ten thousand. Game wins always carry
    // room 0.
    g.Coins = 30000;
    Send(g);
    ASSERT_EQ(labaView.texts.size(), 1u);
    EXPECT_EQ(labaView.texts[0].second, 0);
    EXPECT_NE(labaView.texts[0].first.find("中了3万金币"), std::string::npos);
}

TEST_F(LabaControlTest, SendingStampsTheOwnNumberAndTrims) {
    LabaSettings s;
    // The settings' user 4242 must be replaced by the own number kMe before sending.
    s.UserID = 4242;
    s.RoomID = kRoom;
    s.Kind = kBigLaba;
    s.BackIndex = 2;
    sent->clear();
    // Spaces are trimmed on both sides, while the trailing <BR> is kept.
    laba->SendLaba(s, "  大家好<BR>  ");
    ASSERT_EQ(sent->size(), 1u);
    auto m = Decode<SendLabaRequest>((*sent)[0].Plain);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Head.UserID, kMe);
    EXPECT_EQ(m->Head.RoomID, kRoom);
    EXPECT_EQ(m->Head.RoomTicket, kTicket);
    EXPECT_EQ(m->NickName, "我自己");
    EXPECT_EQ(m->Settings.UserID, kMe);
    EXPECT_EQ(m->Settings.Kind, kBigLaba);
    EXPECT_EQ(m->Settings.BackIndex, 2);
    EXPECT_EQ(m->Text, "大家好<BR>");
    // Sent without a time-out: no answer is waited for.
    laba->SendLaba(s, std::string(600, 'x') + "<BR>");
    m = Decode<SendLabaRequest>(sent->back().Plain);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Text.size(), kMaxLabaText);
}

} // namespace
} // namespace kel::test
