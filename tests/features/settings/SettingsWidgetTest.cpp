// The settings window and the notice window on the offscreen platform: the
// settings round trip through the controls for every field, the controls'
// states by manager level, the preview and reset buttons, a second fill of
// an open window, the notice window's text and kind, windows closed from
// inside their own handlers, and screenshots in both skins.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "config/ChatCFG.h"
#include "config/Emotion.h"
#include "config/SetSkin.h"
#include "features/chat/KelRoomChatEdit.h"
#include "features/settings/RoomMng.h"
#include "features/settings/RoomNotify.h"
#include "foundation/WireWriter.h"
#include "shell/Screenshots.h"
#include "shell/SkinApply.h"

namespace kel::test {
namespace {

// Each value picks a known control state: kind 9 is "主播房间", class 2 is "注册用户", 50 ms is "20朵/秒". 7
// minutes has no item, so it is shown as typed. The style splits into font, shape, size and color.
TRoomInfo Sample() {
    TRoomInfo r;
    r.RoomID = 1001;
    r.RoomName = "欢乐大厅";
    r.RoomKind = 9;
    r.OwnerID = 10000;
    r.ViceOwners = {10006, 0, 0};
    r.NeedPassword = 1;
    r.Password = "1234";
    r.Description = "人气房间，游客也可以进入";
    r.MicCount = 3;
    r.MaxUsers = 500;
    r.MinUserClass = 2;
    r.MinBalance = 100;
    r.GiftPacingMs = 50;
    r.GiftPacingStep = 10;
    r.PublicChatBar = 1;
    r.PrivateChatBar = 2;
    r.NoRegisteredOnMic = 1;
    r.AutoQueueOff = 1;
    r.AutoQueueMic = 1;
    r.AutoQueueMinutes = 7;
    r.LinkCaptions = {"充值", "帮助", "房间主页", "大厅"};
    r.LinkTargets = {"http://web/pay", "http://web/help.htm", "http://web/room", "http://web/hall.htm"};
    r.WelcomeTexts = {"欢迎来到欢乐大厅！", "请文明聊天。", ""};
    r.RegisteredChatWaitS = 30;
    r.WelcomeStyle = "font:italic 14pt黑体;color:#00FF00";
    return r;
}

// The record is compared as serialized bytes, so a field that does not survive the trip shows up
// as a byte difference.
std::vector<uint8_t> Bytes(TRoomInfo r) {
    WireWriter w;
    r.Write(w);
    return w.Take();
}

class SettingsWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        cfg = std::make_unique<TkelChatCFG>(KEL_APP_FOLDER);
        skins = std::make_unique<TSetSkin>(cfg->AppPath);
    }
    // Applies every skin in turn and calls shoot with the tag "-skin<i>" after events settle. It
    // then goes back to skin 0 so later tests start from the first skin.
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
    std::unique_ptr<TkelChatCFG> cfg;
    std::unique_ptr<TSetSkin> skins;
};

TEST_F(SettingsWidgetTest, TheControlsShowTheRecordAndSaveItBack) {
    // The QPointer lets the test see whether the window still exists. This window is deleted by
    // hand at the end.
    QPointer<TfrmRoomMng> w = new TfrmRoomMng(1001);
    const TRoomInfo in = Sample();
    // Filling also shows the window and switches it to the room-info tab.
    w->FillRoomSettings(in, 9, 0);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->pcRoom->currentWidget(), w->TabRoomInfo);
    EXPECT_EQ(w->CboRoomType->currentText(), "主播房间");
    EXPECT_EQ(w->CboMinUserType->currentText(), "注册用户");
    EXPECT_EQ(w->cboGift->currentText(), "20朵/秒");
    EXPECT_EQ(w->bsComMicTime->currentText(), "7");
    EXPECT_EQ(w->CmbWelcomeStyle->currentText(), "黑体");
    EXPECT_EQ(w->CmbWelcomeShape->currentText(), "斜体");
    EXPECT_EQ(w->CmbWelcomeSize->currentText(), "14");
    EXPECT_EQ(w->CmbWelcomeColor->currentText(), "绿色");
    // The first URL control holds the record's third target, so the controls order the links
    // differently from the record. The saved bytes below still match.
    EXPECT_EQ(w->bsUrl[0]->text(), "http://web/room");
    EXPECT_EQ(w->bsComSetMicID->count(), 3);
    EXPECT_EQ(w->bsComSetMicID->itemText(2), "3号公麦");
    EXPECT_TRUE(w->bsComSetMicID->isEnabled());

    TRoomInfo want = in;
    want.ServerGroup = 0;
    want.MicCount = 0;
    // ServerGroup and MicCount are not shown by the window, so they go out as zero. Everything
    // else matches Sample byte for byte.
    EXPECT_EQ(Bytes(w->SavedRecord()), Bytes(want));

    // Edits in the controls reach the record.
    w->EdtRoomName->setText("新名字");
    // Index 3 saves kind 8. The click unticks the already ticked password box. Minute index 9
    // saves 60, shape index 1 is bold, and size index 4 is 12pt.
    w->CboRoomType->setCurrentIndex(3);
    w->RdbIsNeedPws->click();  // unticked: no password
    w->cbbUserPub->setCurrentIndex(0);
    w->bsCheckAutoSetMic->setChecked(true);
    w->bsComMicTime->setCurrentIndex(9);
    w->CmbWelcomeShape->setCurrentIndex(1);
    w->CmbWelcomeSize->setCurrentIndex(4);
    w->bsSEdtRegisterChatTime->setValue(0);
    w->bsEditSubRoom[0]->clear();
    const TRoomInfo saved = w->SavedRecord();
    EXPECT_EQ(saved.RoomName, "新名字");
    EXPECT_EQ(saved.RoomKind, 8);
    EXPECT_EQ(saved.NeedPassword, 0);
    EXPECT_EQ(saved.Password, "");
    EXPECT_EQ(saved.PublicChatBar, 0);
    EXPECT_EQ(saved.AutoQueueOff, 0);
    // Ticking auto-queue saves AutoQueueOff as 0 and disables the mic list.
    EXPECT_FALSE(w->bsComSetMicID->isEnabled());
    EXPECT_EQ(saved.AutoQueueMinutes, 60);
    EXPECT_EQ(saved.WelcomeStyle, "font:bold 12pt黑体;color:#00FF00");
    EXPECT_EQ(saved.RegisteredChatWaitS, 0);
    EXPECT_EQ(saved.ViceOwners[0], 0);
    delete w.data();
}

TEST_F(SettingsWidgetTest, ManagerLevelsAndASecondFill) {
    TfrmRoomMng w(1001);
    // Type 3 at level 2 makes the owner fields read-only and disables the room kind. The password
    // box stays ticked with its edit disabled until the tick is toggled off and on.
    w.FillRoomSettings(Sample(), 3, 2);
    EXPECT_TRUE(w.edtRoomUserID->isReadOnly());
    EXPECT_TRUE(w.bsEditSubRoom[2]->isReadOnly());
    EXPECT_FALSE(w.CboRoomType->isEnabled());
    EXPECT_TRUE(w.RdbIsNeedPws->isChecked());
    EXPECT_FALSE(w.EdtRoomPwd->isEnabled());
    w.RdbIsNeedPws->click();
    w.RdbIsNeedPws->click();
    EXPECT_TRUE(w.EdtRoomPwd->isEnabled());

    // A second answer overwrites the edits and rebuilds the mic list.
    w.pcRoom->setCurrentIndex(2);
    w.EdtRoomName->setText("没保存");
    TRoomInfo again = Sample();
    again.MicCount = 2;
    again.GiftPacingMs = 80;  // no item: the box keeps its choice
    // Level 6 unlocks the ownership controls that level 2 locked.
    w.FillRoomSettings(again, 3, 6);
    EXPECT_EQ(w.pcRoom->currentWidget(), w.TabRoomInfo);
    EXPECT_EQ(w.EdtRoomName->text(), "欢乐大厅");
    EXPECT_EQ(w.bsComSetMicID->count(), 2);
    // 80 ms has no item, so the box keeps the "20朵/秒" chosen by the first fill.
    EXPECT_EQ(w.cboGift->currentText(), "20朵/秒");
    EXPECT_FALSE(w.edtRoomUserID->isReadOnly());
    EXPECT_TRUE(w.CboRoomType->isEnabled());
    EXPECT_TRUE(w.EdtRoomPwd->isEnabled());

    // A fresh window with a period no item names shows the design text.
    TfrmRoomMng fresh(1001);
    fresh.FillRoomSettings(again, 3, 2);
    // A fresh box has no earlier choice, so it selects nothing and saves 0.
    EXPECT_EQ(fresh.cboGift->currentIndex(), -1);
    EXPECT_EQ(fresh.SavedRecord().GiftPacingMs, 0);
}

TEST_F(SettingsWidgetTest, PreviewResetAndOkFromInsideTheirHandlers) {
    QPointer<TfrmRoomMng> w = new TfrmRoomMng(1001);
    w->FillRoomSettings(Sample(), 9, 0);
    std::vector<std::pair<std::string, std::string>> previews;
    // OnPreview receives the built style and the first welcome text. The preview style has a space
    // before the font name, which the saved style lacks.
    w->OnPreview = [&](const std::string& style, const std::string& text) { previews.push_back({style, text}); };
    w->BtnPreview->click();
    // Reset restores the default style, blue 9pt normal, and previews it at once.
    w->BtnReSet->click();
    ASSERT_EQ(previews.size(), 2u);
    EXPECT_EQ(previews[0].first, "font:italic 14pt 黑体;color:#00FF00");
    EXPECT_EQ(previews[0].second, "欢迎来到欢乐大厅！");
    EXPECT_EQ(previews[1].first, "font:normal 9pt宋体;color:#0000FF");
    EXPECT_EQ(w->WelcomeStyle(), "font:normal 9pt宋体;color:#0000FF");
    EXPECT_EQ(w->CmbWelcomeColor->currentText(), "蓝色");
    EXPECT_EQ(w->CmbWelcomeSize->currentText(), "9");

    // "确定": the handler still has its window; it goes afterwards.
    int saves = 0;
    // Closing again from inside the OK handler leaves the window usable until the handler returns.
    // It is deleted only when deferred deletions are processed.
    w->OnSaveSettings = [&](TfrmRoomMng& window) {
        ++saves;
        EXPECT_EQ(window.SavedRecord().RoomID, 1001);
        window.close();  // closed once more from inside
        EXPECT_EQ(window.EdtRoomName->text(), "欢乐大厅");
    };
    w->BtnRoomInfoOK->click();
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(w.isNull());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

TEST_F(SettingsWidgetTest, TheNoticeWindowPostsItsTextAndKind) {
    TEmotion emotions(cfg->AppPath + "Picture/Face/");
    // Notice kinds are posted as index plus one, so index 1 is posted as 2. OK closes the window,
    // and it is gone once deferred deletions run.
    QPointer<TfrmRoomNotify> w = new TfrmRoomNotify(cfg->AppPath + "Picture/", &emotions);
    w->show();
    EXPECT_EQ(w->windowTitle(), "房间公告");
    EXPECT_EQ(w->cboNoteType->currentIndex(), 0);
    w->Editor->insertPlainText("今晚8点");
    w->cboNoteType->setCurrentIndex(1);
    std::vector<std::pair<int, std::string>> posted;
    w->OnPostNotice = [&](int kind, const std::string& text) {
        posted.push_back({kind, text});
        EXPECT_FALSE(w.isNull());
    };
    w->btnOK->click();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].first, 2);
    EXPECT_EQ(posted[0].second, "今晚8点");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

// Takes a screenshot of every settings page and of the notice window, in each skin.
TEST_F(SettingsWidgetTest, Screenshots) {
    TfrmRoomMng settings(1001);
    settings.FillRoomSettings(Sample(), 9, 0);
    TEmotion emotions(cfg->AppPath + "Picture/Face/");
    TfrmRoomNotify notice(cfg->AppPath + "Picture/", &emotions);
    notice.Editor->setPlainText("今晚8点房间有活动，欢迎大家参加！");
    notice.show();
    InBothSkins([&](const std::string& tag) {
        for (int page = 0; page < settings.pcRoom->count(); ++page) {
            settings.pcRoom->setCurrentIndex(page);
            QApplication::processEvents();
            Shot(settings, "room-settings-page" + std::to_string(page) + tag);
        }
        Shot(notice, "room-notice" + tag);
    });
    // Both windows live on the stack, so delete-on-close is switched off before they go out of
    // scope, keeping Qt from deleting them.
    notice.setAttribute(Qt::WA_DeleteOnClose, false);
    settings.setAttribute(Qt::WA_DeleteOnClose, false);
}

} // namespace
} // namespace kel::test
