// The loudspeaker widgets on the offscreen platform with the installation's
// pictures: the panel with loudspeakers, gift texts, a background and a room
// link; the composing window's background list, preview and sending; and
// screenshots of both in both skins.
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include "config/ChatCFG.h"
#include "config/Emotion.h"
#include "config/SetSkin.h"
#include "features/chat/KelRoomChatEdit.h"
#include "features/laba/FrmLaba.h"
#include "features/laba/KelShowLaba.h"
#include "shell/Screenshots.h"
#include "shell/SkinApply.h"

namespace kel::test {
namespace {

class LabaWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The installation's configuration supplies AppPath, from which the picture folder, the
        // skins and the face folder are derived.
        cfg = std::make_unique<TkelChatCFG>(KEL_APP_FOLDER);
        pic = cfg->AppPath + "Picture/";
        skins = std::make_unique<TSetSkin>(cfg->AppPath);
        emotions = std::make_unique<TEmotion>(pic + "Face");
    }
    template <class F>
    void InBothSkins(F&& shoot) {
        for (int i = 0; i < skins->SkinCount(); ++i) {
            ASSERT_TRUE(skins->ApplySkin(i));
            ApplySkinToApplication(skins->gSkinData(), i);
            QApplication::processEvents();
            shoot("-skin" + std::to_string(i));
        }
        skins->ApplySkin(0);
        ApplySkinToApplication(skins->gSkinData(), 0);
    }
    // The user is stamped into both the broadcast header and its settings.
    LabaBroadcast Broadcast(int32_t user, const char* nick, int32_t room, uint8_t kind, uint8_t back,
                            const char* text) {
        LabaBroadcast b;
        b.UserID = user;
        b.NickName = nick;
        b.Settings.UserID = user;
        b.Settings.RoomID = room;
        b.Settings.Kind = kind;
        b.Settings.BackIndex = back;
        b.Settings.FontColor = 0x2020C0;
        b.Text = text;
        return b;
    }
    std::string EmotionToken() const {
        // The token is the escape prefix plus the first face's id. Groups().at throws if there is
        // no group, which is why the test asserts that groups exist before using it.
        return "\\e" + emotions->Groups().at(0).faces.at(0).id;
    }

    std::unique_ptr<TkelChatCFG> cfg;
    std::string pic;
    std::unique_ptr<TSetSkin> skins;
    std::unique_ptr<TEmotion> emotions;
};

TEST_F(LabaWidgetTest, PanelShowsLinesBackgroundAndEntersOtherRooms) {
    TkelShowLaba panel;
    panel.resize(220, 200);
    panel.SetupPanel(1001, pic, "金币");
    EXPECT_EQ(panel.lblCaption->text(), "小喇叭");
    std::vector<int32_t> entered;
    panel.ClickInRoom = [&](int32_t room, bool&) { entered.push_back(room); };

    ASSERT_FALSE(emotions->Groups().empty());
    // Of the three lines, user 0 gives the official prefix, the gift text links room 1002, and the
    // last line uses kind 1 with background 2 and a nick holding markup.
    panel.AddLaba(Broadcast(0, "", 0, 0, 0, "今晚八点有活动"));
    panel.ShowBroadcastText("10002(小红)在1002房间给10001(小明)赠送99个玫瑰, 感谢10002的支持！", 1002);
    panel.AddLaba(Broadcast(678, "<b>X</b>", 12345, 1, 2, ("大家好" + EmotionToken()).c_str()));
    const QString html = panel.Editor->toHtml();
    EXPECT_TRUE(html.contains("官方公告："));
    EXPECT_TRUE(html.contains("&lt;b&gt;X&lt;/b&gt;(678):"));
    EXPECT_TRUE(html.contains("[12345房间]"));
    EXPECT_TRUE(html.contains("本消息来自(1002)房间"));
    EXPECT_TRUE(html.contains(QString::fromStdString(pic + "Laba/laba_1.gif")));
    EXPECT_TRUE(html.contains(QString::fromStdString(emotions->Groups().at(0).faces.at(0).id)));
    // Background 2 exists in the installation. It plays as a running animation with more than one
    // frame.
    EXPECT_EQ(panel.Display().Background(), pic + "Laba/LabaBk_2.gif");
    ASSERT_TRUE(panel.BackMovie());
    EXPECT_EQ(panel.BackMovie()->fileName().toStdString(), pic + "Laba/LabaBk_2.gif");
    EXPECT_EQ(panel.BackMovie()->state(), QMovie::Running);
    EXPECT_GT(panel.BackMovie()->frameCount(), 1);

    // The panel's own room 1001 is not passed on, so only 12345 is entered.
    panel.Editor->OnLink("link[RoomID:12345]", {});
    panel.Editor->OnLink("link[RoomID:1001]", {});
    EXPECT_EQ(entered, std::vector<int32_t>{12345});
    InBothSkins([&](const std::string& tag) { Shot(panel, "laba-panel" + tag); });

    // A loudspeaker with background 0 clears the background and removes the movie.
    panel.AddLaba(Broadcast(679, "Y", 3001, 0, 0, "小喇叭没有背景"));
    EXPECT_EQ(panel.Display().Background(), "");
    EXPECT_EQ(panel.BackMovie(), nullptr);
}

TEST_F(LabaWidgetTest, ComposingWindowPreviewsAndSends) {
    // The window is created with new and watched through a QPointer, because sending closes it and
    // it deletes itself later.
    auto* w = new TFrmLaba;
    QPointer<TFrmLaba> alive(w);
    w->Setup(10001, 1001, "小明", pic, emotions.get(), "金币");
    EXPECT_EQ(w->windowTitle(), "小喇叭");
    EXPECT_EQ(w->size(), QSize(TFrmLaba::kWidth, TFrmLaba::kHeight));
    // The list holds the no-background item plus one item per background picture in the
    // installation.
    ASSERT_EQ(w->bsComBkList->count(), 4);  // the installation has three backgrounds
    EXPECT_EQ(w->bsComBkList->itemText(0), "不带背景");
    EXPECT_EQ(w->bsComBkList->itemText(3), "背景动画3");
    EXPECT_TRUE(w->bsRadioSmall->isChecked());
    EXPECT_FALSE(w->bsSkinComboBox1->isVisible());
    std::vector<std::pair<LabaSettings, std::string>> sent;
    w->OnSendLaba = [&](const LabaSettings& s, const std::string& text) { sent.emplace_back(s, text); };
    w->show();

    // Each edit redraws the preview line: own nick and number, own room link, small icon.
    w->Editor->insertPlainText("周末一起唱歌");  // as input-method text arrives
    w->Editor->InsertEmotion(pic + "Face/" + emotions->Groups().at(0).faces.at(0).id + ".gif");
    QString preview = w->kelShowLaba1->Editor->toHtml();
    EXPECT_TRUE(preview.contains("小明(10001):"));
    EXPECT_TRUE(preview.contains("周末一起唱歌"));
    EXPECT_TRUE(preview.contains("[1001房间]"));
    EXPECT_TRUE(preview.contains("laba_0.gif"));
    EXPECT_EQ(w->kelShowLaba1->Display().Background(), "");

    // After choosing big, picking list entry 2 sets both the composer's background and the
    // preview's background.
    QTest::mouseClick(w->bsRadioBig, Qt::LeftButton);
    w->bsComBkList->setCurrentIndex(2);
    EXPECT_EQ(w->Composer().Kind(), kBigLaba);
    EXPECT_EQ(w->Composer().BackIndex(), 2);
    EXPECT_EQ(w->kelShowLaba1->Display().Background(), pic + "Laba/LabaBk_2.gif");
    preview = w->kelShowLaba1->Editor->toHtml();
    EXPECT_TRUE(preview.contains("laba_1.gif"));
    // Only one line: the preview is drawn again, not added to.
    EXPECT_EQ(preview.count("小明(10001):"), 1);
    InBothSkins([&](const std::string& tag) { Shot(*w, "laba-window" + tag); });

    QTest::mouseClick(w->bsRadioSmall, Qt::LeftButton);
    EXPECT_EQ(w->kelShowLaba1->Display().Background(), "");
    // Switching back to small resets the background to 0 before sending. The emotion picture in
    // the editor is sent back as its token text.
    w->btnOK->click();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first.Kind, kSmallLaba);
    EXPECT_EQ(sent[0].first.BackIndex, 0);
    EXPECT_EQ(sent[0].first.Repeat, 1);
    EXPECT_EQ(sent[0].first.UserID, 10001);
    EXPECT_EQ(sent[0].first.RoomID, 1001);
    EXPECT_EQ(sent[0].second, "周末一起唱歌" + EmotionToken());
    // Flushing deferred deletions lets the self-deletion after sending actually happen.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
}

TEST_F(LabaWidgetTest, NoBackgroundFolderLeavesOneItem) {
    TFrmLaba w;
    // The window lives on the stack, so it must not delete itself on close.
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    // A folder with no pictures and no emotion set leave one list item and a disabled emotion
    // button. Choosing big still keeps background 0.
    w.Setup(10001, 1001, "小明", "/nonexistent/", nullptr, "");
    EXPECT_EQ(w.bsComBkList->count(), 1);
    EXPECT_FALSE(w.btnEmotion->isEnabled());
    w.bsRadioBigClick();
    EXPECT_EQ(w.Composer().BackIndex(), 0);
    EXPECT_EQ(w.Composer().Kind(), kBigLaba);
}

} // namespace
} // namespace kel::test
