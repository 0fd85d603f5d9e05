// The private mic dialogs on the offscreen platform with the installation's
// gift catalogue: the paid mic's condition dialog (categories, gifts, the
// count's range), the owner's confirmation (however it closes it answers
// once, and only while its receiver lives) and the watcher list's "删除";
// screenshots of the condition dialog in both skins.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <memory>

#include "config/ChatCFG.h"
#include "config/Gift.h"
#include "config/SetSkin.h"
#include "features/primic/FeeMicGift.h"
#include "features/primic/PriMicMng.h"
#include "features/primic/ReqVideo.h"
#include "shell/Screenshots.h"
#include "shell/SkinApply.h"

namespace kel::test {
namespace {

class PriMicWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        cfg = std::make_unique<TkelChatCFG>(KEL_APP_FOLDER);
        gifts = std::make_unique<TGift>(cfg->AppPath + "Gift.dat");
        skins = std::make_unique<TSetSkin>(cfg->AppPath);
    }
    std::unique_ptr<TkelChatCFG> cfg;
    std::unique_ptr<TGift> gifts;
    std::unique_ptr<TSetSkin> skins;
};

TEST_F(PriMicWidgetTest, TheConditionDialogOffersTheCataloguesGiftsAndACount) {
    ASSERT_GT(gifts->CategoryCount(), 1);
    TfrmFeeMicGift d(gifts.get(), cfg->AppPath + "Picture/kelGive/");
    EXPECT_EQ(d.windowTitle(), "设置密麦条件");
    ASSERT_EQ(d.cbbType->count(), gifts->CategoryCount());
    EXPECT_EQ(d.cbbType->currentIndex(), 0);
    // The first gift of the first category is chosen, with its price and picture.
    const TGiftInfo* first = nullptr;
    for (int i = 0; i < gifts->GiftCount() && !first; ++i)
        if (gifts->GiftAt(i)->category == gifts->CategoryAt(0)) first = gifts->GiftAt(i);
    ASSERT_TRUE(first);
    EXPECT_EQ(d.GiftID(), first->id);
    EXPECT_EQ(d.lblName->text().toStdString(), first->name);
    EXPECT_EQ(d.lblPrice->text(), QString::number(first->price));
    EXPECT_FALSE(d.img1->pixmap().isNull());
    // Another category lists only its gifts.
    d.cbbType->setCurrentIndex(1);
    for (int i = 0; i < d.cbbGift->count(); ++i)
        EXPECT_EQ(gifts->FindGift(d.cbbGift->itemData(i).toInt())->category, gifts->CategoryAt(1));
    EXPECT_EQ(d.GiftID(), d.cbbGift->itemData(0).toInt());
    // The count keeps to 1..3000.
    EXPECT_EQ(d.GiftCount(), 1);
    d.edtCount->setValue(5000);
    EXPECT_EQ(d.GiftCount(), 3000);
    d.edtCount->setValue(0);
    EXPECT_EQ(d.GiftCount(), 1);
    d.edtCount->setValue(520);
    for (int i = 0; i < skins->SkinCount(); ++i) {
        ASSERT_TRUE(skins->ApplySkin(i));
        ApplySkinToApplication(skins->gSkinData(), i);
        QApplication::processEvents();
        Shot(d, "primic-condition-skin" + std::to_string(i));
    }
    skins->ApplySkin(0);
    ApplySkinToApplication(skins->gSkinData(), 0);

    // Without a catalogue nothing can be chosen.
    TfrmFeeMicGift empty(nullptr, "");
    EXPECT_EQ(empty.GiftID(), 0);
}

TEST_F(PriMicWidgetTest, TheConfirmationAnswersOnceHoweverItCloses) {
    struct Row {
        const char* name;
        int how;  // 0 "确认", 1 "取消", 2 the title bar
        bool accepted;
    };
    for (const Row& row : {Row{"确认", 0, true}, Row{"取消", 1, false}, Row{"title bar", 2, false}}) {
        SCOPED_TRACE(row.name);
        QObject receiver;
        std::vector<std::pair<int32_t, bool>> answers;
        auto* d = new TfrmReqVideo(200222, "开心果");
        d->SetReceiver(&receiver, [&](int32_t id, const std::string& nick, bool ok) {
            EXPECT_EQ(nick, "开心果");
            answers.push_back({id, ok});
        });
        EXPECT_EQ(d->labMsg->text(), "开心果(200222)请求连接你的视频");
        d->show();
        if (row.how == 0) d->bntOK->click();
        else if (row.how == 1) d->btnCancel->click();
        else d->close();
        QApplication::processEvents();
        EXPECT_EQ(answers, (std::vector<std::pair<int32_t, bool>>{{200222, row.accepted}}));
    }
    // Its receiver gone (the room window closed), it answers nothing.
    bool answered = false;
    auto receiver = std::make_unique<QObject>();
    QPointer<TfrmReqVideo> d = new TfrmReqVideo(1, "x");
    d->SetReceiver(receiver.get(), [&](int32_t, const std::string&, bool) { answered = true; });
    d->show();
    receiver.reset();
    d->bntOK->click();
    QApplication::processEvents();
    EXPECT_FALSE(answered);
}

TEST_F(PriMicWidgetTest, TheWatcherListReportsTheFirstSelectedNumber) {
    QObject receiver;
    std::vector<int32_t> removed;
    TfrmPriMicMng w;
    w.SetReceiver(&receiver, [&](int32_t id) { removed.push_back(id); });
    w.SetWatchers({{200222, "开心果"}, {200259, "路人 甲"}, {200296, "夜猫子"}});
    w.btnDelClick();  // nothing selected
    EXPECT_TRUE(removed.empty());
    w.LsbPriMicMng->item(2)->setSelected(true);
    w.LsbPriMicMng->item(1)->setSelected(true);
    w.btnDel->click();
    EXPECT_EQ(removed, std::vector<int32_t>{200259});
    ASSERT_EQ(w.LsbPriMicMng->count(), 2);
    EXPECT_EQ(w.LsbPriMicMng->item(1)->text(), "200296 夜猫子");
}

} // namespace
} // namespace kel::test
