// The chat widgets on the offscreen platform with the installation's own
// pictures, style sheet, catalogues and fun-phrase library: a busy chat in
// both skins (screenshots into $KEL_SCREENSHOT_DIR), the input editor,
// real trimming, animation cap, links and the emoticon picker.
#include <QApplication>
#include <QClipboard>
#include <QDirIterator>
#include <QMovie>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <QScrollBar>
#include <QEnterEvent>

#include <gtest/gtest.h>

#include <fstream>

#include "shell/Screenshots.h"
#include "support/TempDir.h"
#include "FakeChatRoom.h"
#include "config/Emotion.h"
#include "config/Gift.h"
#include "config/LanguageRes.h"
#include "config/SkinBundle.h"
#include "platform/ManualLoop.h"
#include "protocol/LayoutSupport.h"
#include "features/chat/KelChatMng.h"
#include "features/chat/KelRoomMemo.h"
#include "features/chat/SelectEmotion.h"
#include "shell/SkinApply.h"
#include "ui/SkinMessage.h"

namespace kel {
namespace {

// KEL_APP_DIR names the installation folder, whose pictures, skins, gift data and language files
// these tests read.
const std::string kApp = std::string(KEL_APP_DIR) + "/";
const std::string kPic = kApp + "Picture/";

// The fixture holds a fake room with three other users, whose nicknames and levels feed the
// message helpers. It also holds the installation's emoticons, gifts and language texts, a virtual
// clock, and a list of message-box texts.
class ChatWidget : public ::testing::Test {
protected:
    ChatWidget() : emotions(kPic + "Face"), gifts(kApp + "Gift.dat") {
        language.Load(kApp);
        room.self = 10001;
        room.nicks = {{10002, "小红"}, {10003, "金卡会员"}, {10004, "捣蛋鬼"}};
        room.levels = {{10002, "VIP会员"}, {10003, "金卡会员"}, {10004, "注册用户"}};
        lines.Gifts = &gifts;
        // The responder records each message-box text and answers true. No dialog blocks the
        // offscreen run, and tests can check what would have been shown.
        TSkinMessage::SetResponder([this](const QString&, const QString& text, bool) {
            boxes.push_back(text.toStdString());
            return true;
        });
    }
    // The responder is global, so clearing it keeps later tests from writing into this fixture's
    // destroyed vector.
    ~ChatWidget() override { TSkinMessage::SetResponder(nullptr); }

    // The eight link strings are four captions followed by four addresses. Only the first and last
    // addresses are web addresses, which LinkButtonsOpenOnlyWebAddresses relies on.
    std::unique_ptr<TkelChatMng> MakeChat() {
        auto chat = std::make_unique<TkelChatMng>(room, lines, &language, &emotions);
        chat->SetPathRes(kPic);
        ChatSelf self;
        self.UserID = 10001;
        self.NickName = "小明";
        self.LevelName = "VIP会员";
        self.User = {3, 0};
        TLinkBtnInfo links = {"充值", "帮助", "论坛", "大厅", "http://127.0.0.1/pay", "file:///etc/passwd",
                              "javascript:alert(1)", "https://127.0.0.1/hall"};
        chat->InitRoom(self, links, "FFFFFF", "F7FBFF", "");
        // The font is kept in a folder of the test, not in the application's.
        fonts.reset(new test::TempDir);
        chat->FInput->SetFontSavePath(fonts->Folder());
        chat->resize(560, 640);
        return chat;
    }
    // The id of face i in the given group; at() throws if the installation has fewer groups or
    // faces.
    std::string Code(size_t group, size_t i) const { return emotions.Groups().at(group).faces.at(i).id; }
    // A message the manager does not accept fails the test at once.
    void Feed(TkelChatMng& chat, const std::vector<uint8_t>& m) { EXPECT_TRUE(chat.HandleMessage(m.data(), m.size())); }
    // Builds a broadcast whose sender and receiver levels come from the fake room; receiver 0 is
    // everybody and gets no level. The time ends in the sender's last digit, so the lines can be
    // told apart.
    ChatBroadcast Chat9013(int32_t from, const std::string& nick, int32_t to, const std::string& to_nick,
                           const std::string& text) {
        ChatBroadcast m;
        m.FromUserID = from;
        m.FromNick = nick;
        m.FromLevel = room.levels[from];
        m.ToUserID = to;
        m.ToNick = to_nick;
        m.ToLevel = to ? room.levels[to] : "";
        m.TimeText = "20:15:0" + std::to_string(from % 10);
        m.Show3D = true;
        m.FontName = "WenQuanYi Micro Hei";
        m.FontSize = 10;
        m.Text = text;
        return m;
    }

    // Fills the chat with one of each kind of line: entries, a styled public greeting with two
    // emoticons, a whisper to this user, this user's own message, markup with a fake pay link, 3D
    // emoticons, a system line, a gift line, a fun phrase, a dice roll, a refusal, an announcement
    // and a gift event.
    void Populate(TkelChatMng& chat) {
        TChatArea& a = chat.Area();
        a.ShowEntry(10002, "小红");
        a.ShowEntry(10003, "金卡会员");
        auto hello = Chat9013(10002, "小红", 0, "大家", "大家晚上好\\e" + Code(0, 0) + "\\e" + Code(0, 1));
        hello.FontColor = 0x3030d0;  // red
        hello.FontStyles = kFontBold;
        hello.FontSize = 12;
        Feed(chat, Encode(hello));
        auto whisper = Chat9013(10003, "金卡会员", 10001, "小明", "悄悄告诉你<BR>今晚有活动\\e" + Code(0, 2));
        whisper.Whisper = true;
        whisper.FontColor = 0x8a2be2 >> 0;
        Feed(chat, Encode(whisper));
        ChatFont mine;
        mine.Name = "WenQuanYi Micro Hei";
        mine.Size = 11;
        mine.Color = 0xc06000;  // blue-ish
        // This user's own message goes through Send, not through the message handler.
        a.Send("收到，马上来\\e" + Code(0, 3), mine);
        // This markup and fake link must show on screen as literal text.
        Feed(chat, Encode(Chat9013(10004, "捣蛋鬼", 0, "大家",
                                   "<b>假的系统消息</b> <a href=\"link[Pay:]\">点我充值</a>")));
        auto three_d = Chat9013(10002, "小红", 10003, "金卡会员", "送你一个 \\E0001 \\E0006");
        Feed(chat, Encode(three_d));
        a.ShowSystemMessage(2, 1, "【系统】:", "欢迎来到欢乐大厅，请文明聊天");
        GiftLineValues g;
        g.GiverID = 10002;
        g.GiverNick = "小红";
        g.GiverLevel = "VIP会员";
        g.ReceiverID = 10003;
        g.ReceiverNick = "金卡会员";
        g.ReceiverLevel = "金卡会员";
        // Uses the first installed gift, or 101 when the gift file holds none.
        g.GiftID = gifts.GiftCount() ? gifts.GiftAt(0)->id : 101;
        g.ShowCount = 10;
        g.TotalShown = 10;
        g.Unit = "朵";
        a.ShowGiftLine(g);
        FunPhraseDelivered act;
        act.FromUserID = 10003;
        act.FromNick = "金卡会员";
        act.FromLevel = "金卡会员";
        act.ToUserID = 10002;
        act.ToNick = "小红";
        act.ToLevel = "VIP会员";
        act.Phrase = 4023;
        Feed(chat, Encode(act));
        DiceResult d;
        d.UserID = 10002;
        d.NickName = "小红";
        d.Die1 = 4;
        d.Die2 = 6;
        Feed(chat, Encode(d));
        ChatRefused r;
        r.Reason = 1;
        Feed(chat, Encode(r));
        SystemAnnouncement ann;
        ann.Text = "服务器将于 23:00 维护十分钟";
        Feed(chat, Encode(ann));
        TGiftEvent e;
        e.GiverID = 10002;
        e.GiverNick = "小红";
        e.ReceiverID = 10001;
        e.ReceiverNick = "小明";
        e.GiftID = g.GiftID;
        e.Count = 99;
        e.Time = 46000.875;
        a.ShowGiftEvent(e, "金");
        // Runs pending events so both screens are up to date before the test reads them.
        QCoreApplication::processEvents();
    }

    ManualLoop loop;
    test::FakeChatRoom room;
    TLineBuilder lines;
    TLanguageRes language;
    TEmotion emotions;
    TGift gifts;
    std::unique_ptr<test::TempDir> fonts;
    std::vector<std::string> boxes;
};

TEST_F(ChatWidget, BusyChatInBothSkins) {
    ASSERT_FALSE(emotions.Groups().empty());
    ASSERT_GT(gifts.GiftCount(), 0);
    ASSERT_TRUE(language.Loaded());
    // Each skin is applied to the whole application before a fresh chat is built, so the widgets
    // are created under that style sheet.
    for (const char* skin_name : {"kelroom", "night"}) {
        const auto skin = LoadSkinFile(kApp + "Skin/" + skin_name + ".skn");
        ASSERT_TRUE(skin) << skin_name;
        ApplySkinToApplication(*skin, 0);
        auto chat = MakeChat();
        chat->show();
        Populate(*chat);
        const QString pub = chat->FPublicScreen->toPlainText();
        const QString low = chat->FLowerScreen->toPlainText();
        EXPECT_TRUE(pub.contains("小红(10002)")) << pub.toStdString();
        // The markup from 10004 shows as plain text, and the html below holds no pay link.
        EXPECT_TRUE(pub.contains("<b>假的系统消息</b> <a href=\"link[Pay:]\">点我充值</a>")) << pub.toStdString();
        EXPECT_TRUE(pub.contains("进入本房间"));
        EXPECT_TRUE(pub.contains("掷出骰子"));
        EXPECT_TRUE(pub.contains("用户等级小于本房间公聊最低用户等级"));
        EXPECT_TRUE(pub.contains(", 共10朵"));
        // The whisper, this user's own message, the announcement and the system message land in
        // the lower screen; the lines checked above land in the public screen.
        EXPECT_TRUE(low.contains("悄悄说:"));
        EXPECT_TRUE(low.contains("收到，马上来"));
        EXPECT_TRUE(low.contains("系统公告：服务器将于"));
        EXPECT_TRUE(low.contains("【系统消息】："));
        EXPECT_FALSE(chat->FPublicScreen->toHtml().contains("href=\"link[Pay:]\""));
        // The emoticon pictures came from the installation.
        const QString face = QString::fromStdString(kPic + "Face/" + Code(0, 0) + ".gif");
        // The emoticon is registered as an image resource of the document under its installation
        // file path.
        EXPECT_FALSE(chat->FPublicScreen->document()->resource(QTextDocument::ImageResource, QUrl(face)).isNull());
        // Real waits, not virtual time, give the animated pictures time to change frames before
        // the screenshot.
        for (int i = 0; i < 5; ++i) {
            QTest::qWait(30);  // let the animated pictures move
        }
        Shot(*chat, std::string("chat-") + skin_name);

        // The picker takes the chat as its Qt parent, so it is deleted along with the chat at the
        // end of each pass.
        auto* picker = new TfrmSelectEmotion(emotions, chat.get());
        picker->PopupAt(QPoint(40, 40));
        picker->HoverCell(2);
        EXPECT_TRUE(picker->pnlPreview->isVisible());
        Shot(*picker, std::string("picker-") + skin_name);
        picker->close();
    }
    // Clears the application style sheet so the last skin does not carry into later tests.
    qApp->setStyleSheet({});
}

TEST_F(ChatWidget, InputEditorSendsChatText) {
    auto chat = MakeChat();
    chat->show();
    TKelRoomChatEdit* in = chat->FInput;
    // Ctrl+Return below inserts a line break, which becomes <BR> in the chat text. The typed <b>
    // stays as text.
    QTest::keyClicks(in, "hi");
    const std::string code = Code(0, 5);
    in->InsertEmotion(kPic + "Face/" + code + ".gif");
    QTest::keyClick(in, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClicks(in, "there <b>");
    EXPECT_EQ(in->ChatInfo(), "hi\\e" + code + "<BR>there <b>");
    // Plain Return sends: exactly one request goes out carrying the same chat text, and the editor
    // is emptied.
    QTest::keyClick(in, Qt::Key_Return);
    ASSERT_EQ(room.sent.size(), 1u);
    auto m = Decode<ChatRequest>(room.sent[0]);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Text, "hi\\e" + code + "<BR>there <b>");
    EXPECT_TRUE(in->toPlainText().isEmpty());
    // Only blanks: nothing goes out.
    QTest::keyClicks(in, "   ");
    // With only blanks typed, the send button sends nothing.
    chat->btnSend->click();
    EXPECT_EQ(room.sent.size(), 1u);
    Shot(*chat, "chat-input");
}

TEST_F(ChatWidget, ScreenTrimsItsDocument) {
    auto chat = MakeChat();
    // 200 entries push the public document past 2000 characters. The next entry must trim it to at
    // most 320 characters of text while keeping that newest line.
    for (int i = 0; i < 200; ++i) chat->Area().ShowEntry(10002, "第" + std::to_string(i) + "位");
    EXPECT_GT(chat->FPublicScreen->document()->characterCount(), 2000);
    chat->Area().ShowEntry(10002, "最后一位");
    const QString text = chat->FPublicScreen->toPlainText();
    EXPECT_LE(text.size(), 300 + 20);
    EXPECT_TRUE(text.endsWith("最后一位进入本房间")) << text.toStdString();
}

TEST_F(ChatWidget, AnimationsAreCapped) {
    TKelRoomChatEdit screen;
    screen.SetResourcePath(kPic);
    int animated = 0;
    // Every multi-frame gif in the installation is appended; single-frame pictures are skipped.
    QDirIterator it(QString::fromStdString(kPic), {"*.gif"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QString path = it.next();
        QMovie probe(path);
        if (probe.frameCount() <= 1) continue;
        ++animated;
        screen.AppendHtml("<div><img src=\"" + path.toStdString() + "\"></div>");
    }
    screen.resize(300, 2000);
    screen.show();
    QCoreApplication::processEvents();
    // The installation must hold more animated pictures than the cap, or the count check would
    // prove nothing. The screen then runs exactly kMaxAnimations of them.
    ASSERT_GT(animated, TKelRoomChatEdit::kMaxAnimations);
    EXPECT_EQ(screen.Animations(), TKelRoomChatEdit::kMaxAnimations);
}

TEST_F(ChatWidget, UserLinkSelectsTargetAndOpensMenu) {
    auto chat = MakeChat();
    chat->show();
    Populate(*chat);
    int32_t menu_for = 0;
    chat->OperatePopEvent = [&](int32_t id, int, int) { menu_for = id; };
    // Finds the nickname link text, moves two characters into it, and clicks just right of that
    // cursor position so the click lands inside the link.
    QTextCursor found = chat->FPublicScreen->document()->find("捣蛋鬼(10004)");
    ASSERT_FALSE(found.isNull());
    found.setPosition(found.selectionStart() + 2);
    chat->FPublicScreen->ensureCursorVisible();
    QTest::qWait(10);
    QRect r = chat->FPublicScreen->cursorRect(found);
    QTest::mouseClick(chat->FPublicScreen->viewport(), Qt::LeftButton, {}, r.center() + QPoint(2, 0));
    // One click both opens the menu for 10004 and makes 10004 the target. That enables whisper
    // without checking it.
    EXPECT_EQ(menu_for, 10004);
    EXPECT_EQ(chat->Area().TargetID(), 10004);
    EXPECT_EQ(chat->cbbTarget->currentText(), "捣蛋鬼");
    EXPECT_TRUE(chat->chkWhisper->isEnabled());
    EXPECT_FALSE(chat->chkWhisper->isChecked());
}

TEST_F(ChatWidget, LinkButtonsOpenOnlyWebAddresses) {
    auto chat = MakeChat();
    chat->show();
    std::vector<std::string> opened;
    chat->OpenLink = [&](const std::string& url) { opened.push_back(url); };
    // Clicking all four buttons opens only the http and https addresses; the file and script
    // addresses are ignored.
    for (auto* b : chat->btnLinks) QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(opened, (std::vector<std::string>{"http://127.0.0.1/pay", "https://127.0.0.1/hall"}));
    EXPECT_EQ(chat->btnLinks[0]->text(), "充值");
}

TEST_F(ChatWidget, TargetBoxWhisperBoxAndRoomLink) {
    auto chat = MakeChat();
    chat->show();
    // At first the box holds only the everybody entry, for which whisper is disabled.
    EXPECT_FALSE(chat->chkWhisper->isEnabled());
    chat->SelectTarget(10002, "小红");
    EXPECT_EQ(chat->cbbTarget->count(), 2);
    EXPECT_EQ(chat->cbbTarget->currentText(), "小红");
    EXPECT_TRUE(chat->chkWhisper->isEnabled());
    EXPECT_FALSE(chat->chkWhisper->isChecked());
    chat->chkWhisper->setChecked(true);
    EXPECT_TRUE(chat->Area().WhisperChecked());
    // Going back to everybody disables whisper and unchecks it again.
    chat->cbbTarget->setCurrentIndex(0);
    EXPECT_FALSE(chat->chkWhisper->isEnabled());
    EXPECT_FALSE(chat->chkWhisper->isChecked());
    chat->RemoveTarget(10002);
    EXPECT_EQ(chat->cbbTarget->count(), 1);

    // The room address goes to the clipboard, and exactly one message box reports it, caught by
    // the fixture's responder.
    chat->CopyRoomLink("127.0.0.1:8080", 2001, 2);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "http://127.0.0.1:8080/kelvo_web_/index.htm?RoomID=2001&vpport=20022");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "房间地址已经复制，使用Ctrl+V粘贴快去告诉你的朋友一起来玩吧！");
}

TEST_F(ChatWidget, EmoticonPickerPages) {
    test::TempDir dir;
    std::ofstream xml(dir.File("Face.xml"));
    xml << "<FACESETTING><CUSTOMFACEGROUP name=\"默认\">";
    // Writes 100 faces with zero-padded 32-digit ids into one named group. Each face is saved as a
    // bmp and a gif of a magenta square with one dot.
    for (int i = 0; i < 100; ++i) {
        char id[40];
        std::snprintf(id, sizeof id, "%032d", i);
        QImage img(20, 20, QImage::Format_RGB32);
        img.fill(QColor(255, 0, 255));
        img.setPixelColor(10, 10, QColor(200, 40, 40));
        img.save(QString::fromStdString(dir.File(std::string(id) + ".bmp")));
        img.save(QString::fromStdString(dir.File(std::string(id) + ".gif")));
        xml << "<FACE id=\"" << id << "\" tip=\"表情" << i << "\"><FILEORG>" << id << ".gif</FILEORG><FILEFIXED>" << id
            << ".bmp</FILEFIXED></FACE>";
    }
    // A second group whose name ends in _interest and holds no faces.
    xml << "</CUSTOMFACEGROUP><CUSTOMFACEGROUP name=\"x_interest\"></CUSTOMFACEGROUP></FACESETTING>";
    xml.close();
    TEmotion many(dir.Folder());
    auto* picker = new TfrmSelectEmotion(many);
    std::string chosen;
    picker->OnSelect = [&](const std::string& p) { chosen = p; };
    EXPECT_EQ(picker->tbc1->count(), 1);  // the "_interest" group has no tab
    // 100 faces make two pages, so Prior starts disabled and Next enabled.
    EXPECT_EQ(picker->Pages(), 2);
    EXPECT_FALSE(picker->btnPrior->isEnabled());
    EXPECT_TRUE(picker->btnNext->isEnabled());
    EXPECT_EQ(picker->lblPages->text(), "1/2");
    picker->btnNext->click();
    EXPECT_EQ(picker->lblPages->text(), "2/2");
    EXPECT_TRUE(picker->btnPrior->isEnabled());
    EXPECT_FALSE(picker->btnNext->isEnabled());
    picker->btnPrior->click();
    picker->PopupAt(QPoint(100, 100));
    // Hovering cell 2 or 12 shows the preview with the face's tip text, while cell 7 hides it.
    picker->HoverCell(2);
    EXPECT_TRUE(picker->pnlPreview->isVisible());
    EXPECT_EQ(picker->labName->text(), "表情2");
    picker->HoverCell(7);
    EXPECT_FALSE(picker->pnlPreview->isVisible());
    picker->HoverCell(12);
    EXPECT_TRUE(picker->pnlPreview->isVisible());
    Shot(*picker, "emotion-picker");
    // Back on page one, clicking cell 12 picks the face with id 12, and the callback gets a path
    // ending in its gif name.
    picker->ClickCell(12);
    const std::string name = "00000000000000000000000000000012.gif";
    ASSERT_GE(chosen.size(), name.size());
    EXPECT_EQ(chosen.substr(chosen.size() - name.size()), name);
}

TEST_F(ChatWidget, BannerListsNewestFirst) {
    // The banner runs on the fixture's virtual clock and builds its lines with the fixture's line
    // builder.
    TkelRoomMemo memo(loop, lines);
    lines.ResourcePath = kPic;
    ASSERT_GT(gifts.GiftCount(), 1);
    TGiftEvent older, newer;
    older.GiverNick = "老";
    older.GiftID = gifts.GiftAt(0)->id;
    older.Count = 1;
    older.Time = 46000.1;
    newer = older;
    newer.GiverNick = "新";
    newer.GiftID = gifts.GiftAt(1)->id;
    newer.Time = 46000.9;
    newer.Message = "生日快乐";
    // The older gift is listed first, yet the newer one, going by Time, must be shown first along
    // with its message.
    memo.LuXuryGiftList = {older, newer};
    memo.Refresh();
    memo.resize(600, 40);
    memo.show();
    const QString text = memo.WBMemo->toPlainText();
    EXPECT_LT(text.indexOf("新"), text.indexOf("老")) << text.toStdString();
    EXPECT_TRUE(text.contains("生日快乐"));
    Shot(memo, "banner");
}

// The banner's timer runs only while its row is wider than the view and
// the mouse is elsewhere; a row that fits leaves the program asleep.
TEST_F(ChatWidget, BannerScrollsOnlyARowWiderThanItsView) {
    TkelRoomMemo memo(loop, lines);
    lines.ResourcePath = kPic;
    ASSERT_GT(gifts.GiftCount(), 0);
    memo.resize(900, 40);
    memo.show();
    QApplication::processEvents();
    // The pointer is elsewhere (the offscreen pointer may sit on the banner).
    QEvent away(QEvent::Leave);
    QApplication::sendEvent(&memo, &away);
    memo.Refresh();
    QApplication::processEvents();
    // An empty list leaves nothing to scroll, so no timer runs.
    EXPECT_FALSE(memo.Scrolling()); // nothing to show

    TGiftEvent e;
    e.GiverNick = "星光";
    e.GiftID = gifts.GiftAt(0)->id;
    e.Count = 1;
    e.Time = 46000.5;
    memo.LuXuryGiftList = {e};
    memo.Refresh();
    QApplication::processEvents();
    // One gift fits in 900 pixels, so the timer stays off, and 3 s of virtual time leave the
    // scroll bar at zero.
    EXPECT_FALSE(memo.Scrolling()) << memo.WBMemo->horizontalScrollBar()->maximum();
    loop.AdvanceBy(3000);
    EXPECT_EQ(memo.WBMemo->horizontalScrollBar()->value(), 0);

    // At 60 pixels the row is wider than the view, so scrolling starts, and 300 ms of virtual time
    // move the bar.
    memo.resize(60, 40);
    QApplication::processEvents();
    ASSERT_TRUE(memo.Scrolling());
    loop.AdvanceBy(300);
    EXPECT_GT(memo.WBMemo->horizontalScrollBar()->value(), 0);

    // The pointer entering stops the scroll, and leaving restarts it.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&memo, &enter);
    EXPECT_FALSE(memo.Scrolling());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&memo, &leave);
    EXPECT_TRUE(memo.Scrolling());
}

} // namespace
} // namespace kel
