// The user management window on the offscreen platform, drawn from a room's
// administration on virtual time: its pages by right, the lists the
// answers fill, the buttons and typed lines, closing, and screenshots in
// both skins.
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QPointer>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "config/ChatCFG.h"
#include "config/Rights.h"
#include "config/SetSkin.h"
#include "features/admin/UserMng.h"
#include "protocol/AdminMessages.h"
#include "room/RoomFixture.h"
#include "shell/Screenshots.h"
#include "shell/SkinApply.h"

namespace kel::test {
namespace {

class UserMngWidgetTest : public RoomTest {
protected:
    void Open(int32_t rights) {
        TRoomInit i = Init();
        i.RightLevel = rights;
        Enter(i);
        room->Admin().OpenUserMng();
        ASSERT_EQ(view.user_mng_shown.size(), 1u);
        w = new TfrmUserMng(room->Admin());
        w->ShowBlackPages(view.user_mng_shown[0]);
        w->Redraw();
        w->show();
        sent->clear();
    }
    void TearDown() override {
        delete w.data();
        RoomTest::TearDown();
    }
    template <class T>
    void Send(const T& m) {
        DeliverMsg(m);
        Pump();
        w->Redraw();
    }
    static std::vector<std::string> Rows(QListWidget* l) {
        std::vector<std::string> out;
        for (int i = 0; i < l->count(); ++i) out.push_back(l->item(i)->text().toStdString());
        return out;
    }
    QPointer<TfrmUserMng> w;
};

TEST_F(UserMngWidgetTest, PagesByRight) {
    Open(Bit(right::kTempManagers) | Bit(right::kManagers));
    EXPECT_EQ(w->windowTitle(), "用户管理");
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(w->PageUserMng->isTabVisible(0));
    EXPECT_FALSE(w->PageUserMng->isTabVisible(1));
    EXPECT_TRUE(w->PageUserMng->isTabVisible(2));
    EXPECT_EQ(w->PageUserMng->currentWidget(), w->TabTmpManager);
    const std::vector<std::string> captions = {"黑名单", "黑IP", "管理员", "临时管理员"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(w->PageUserMng->tabText(i).toStdString(), captions[static_cast<size_t>(i)]);
}

TEST_F(UserMngWidgetTest, ListsButtonsAndClosing) {
    Open(-1);
    EXPECT_TRUE(w->PageUserMng->isTabVisible(0));
    TempManagerList temps;
    temps.Users = {{10002, "小红"}, {10003, "小明"}};
    Send(temps);
    EXPECT_EQ(Rows(w->LsbTmpManager), (std::vector<std::string>{"10002 小红", "10003 小明"}));

    // Entering a page asks for its list.
    w->PageUserMng->setCurrentIndex(0);
    EXPECT_EQ(SentCodes(), std::vector<int32_t>{cmd::kUserBlackListQuery});
    UserBlackList users;
    users.Users = {{10009, "坏人"}};
    Send(users);
    EXPECT_EQ(Rows(w->LsbBlackUser), std::vector<std::string>{"10009 坏人"});

    // A bad number stays in the edit; a good one goes out and empties it.
    sent->clear();
    w->edtBlackUser->setText("12x");
    w->btnAddBlackUser->click();
    EXPECT_EQ(w->edtBlackUser->text(), "12x");
    EXPECT_EQ(view.user_mng_refusals, std::vector<std::string>{"请输入正确的用户号码！"});
    EXPECT_TRUE(sent->empty());
    w->edtBlackUser->setText("10008");
    w->btnAddBlackUser->click();
    EXPECT_TRUE(w->edtBlackUser->text().isEmpty());
    EXPECT_EQ(SentCodes(), std::vector<int32_t>{cmd::kChangeUserBlackList});

    // The address edit's mask: what is typed is taken without blanks.
    w->PageUserMng->setCurrentIndex(1);
    w->edtBlackIP->setText("10.0.0.7");
    w->btnAddBlackIP->click();
    w->Redraw();
    EXPECT_EQ(Rows(w->LsbBlackIP), std::vector<std::string>{"10.0.0.7"});

    // Deleting the selected line takes it away at once.
    w->PageUserMng->setCurrentIndex(3);
    Send(temps);
    sent->clear();
    w->LsbTmpManager->setCurrentRow(1);
    w->BtnDeleteTmpManager->click();
    w->Redraw();
    EXPECT_EQ(Rows(w->LsbTmpManager), std::vector<std::string>{"10002 小红"});
    EXPECT_EQ(SentCodes(), std::vector<int32_t>{cmd::kDismissTempManager});

    // Closed, it frees itself; a late answer finds no window.
    w->close();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
    EXPECT_FALSE(room->Admin().UserMngOpen());
    DeliverMsg(temps);
    Pump();
}

TEST_F(UserMngWidgetTest, Screenshots) {
    Open(-1);
    TkelChatCFG cfg(KEL_APP_FOLDER);
    TSetSkin skins(cfg.AppPath);
    w->PageUserMng->setCurrentIndex(0);
    UserBlackList users;
    users.Users = {{10009, "坏人"}, {10010, "捣乱的"}};
    Send(users);
    w->edtBlackUser->setText("10011");
    for (int i = 0; i < skins.SkinCount(); ++i) {
        ASSERT_TRUE(skins.ApplySkin(i));
        ApplySkinToApplication(skins.gSkinData(), i);
        QApplication::processEvents();
        Shot(*w, "user-mng-skin" + std::to_string(i));
    }
    w->PageUserMng->setCurrentIndex(3);
    TempManagerList temps;
    temps.Users = {{10002, "小红"}};
    Send(temps);
    Shot(*w, "user-mng-temp-managers");
    skins.ApplySkin(0);
    ApplySkinToApplication(skins.gSkinData(), 0);
}

} // namespace
} // namespace kel::test
