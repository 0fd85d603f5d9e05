// The gift widgets on the offscreen platform with the installation's
// catalogue and pictures: the gift bar's tabs, icons, receivers, count box
// and clicks; the gift log window; the exchange dialog; and screenshots of
// each in both skins.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>

#include "config/ChatCFG.h"
#include "config/Gift.h"
#include "config/SetSkin.h"
#include "features/gifts/ExchangeGift.h"
#include "features/gifts/GiftDetail.h"
#include "features/gifts/GiftInfo.h"
#include "features/gifts/KelGive.h"
#include "shell/Screenshots.h"
#include "shell/SkinApply.h"
#include "support/TempDir.h"

namespace kel::test {
namespace {

// Loads the installed configuration, catalogue and skins from KEL_APP_FOLDER for each test; the
// widgets are built on top of them.
class GiftWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        cfg = std::make_unique<TkelChatCFG>(KEL_APP_FOLDER);
        gifts = std::make_unique<TGift>(cfg->AppPath + "Gift.dat");
        skins = std::make_unique<TSetSkin>(cfg->AppPath);
    }
    void InitBar(TkelGive& bar, const TGift* catalogue = nullptr) {
        // The bar belongs to user 10001. It uses the passed catalogue or the installed one, with
        // pictures from the Picture folder.
        bar.InitGiftBar(10001, "小明", catalogue ? catalogue : gifts.get(), cfg->AppPath + "Picture/");
    }
    // Typing over the count box's text as keys arrive; no keys: deleting it.
    void TypeCount(TkelGive& bar, const char* keys) {
        QLineEdit* edit = bar.cbbCount->lineEdit();
        // Selecting all first makes the keys replace the text instead of being appended to it.
        edit->selectAll();
        if (*keys) QTest::keyClicks(edit, keys);
        else QTest::keyClick(edit, Qt::Key_Backspace);
    }
    template <class F>
    void InBothSkins(F&& shoot) {
        // Applies each skin and processes events so the widgets restyle, then takes one screenshot
        // per skin. Skin 0 is restored afterwards.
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
    std::unique_ptr<TGift> gifts;
    std::unique_ptr<TSetSkin> skins;
};

TEST_F(GiftWidgetTest, TabsPicturesAndHints) {
    ASSERT_GT(gifts->GiftCount(), 0);
    TkelGive bar;
    InitBar(bar);
    EXPECT_EQ(bar.width(), TkelGive::kWidth);
    EXPECT_EQ(bar.height(), TkelGive::kHeight);
    // One tab per catalogue category, each listing that category's gifts, so the list counts add
    // up to the catalogue total.
    ASSERT_EQ(bar.pgcGift->count(), gifts->CategoryCount());
    int shown = 0;
    for (int c = 0; c < bar.pgcGift->count(); ++c) {
        EXPECT_EQ(bar.pgcGift->tabText(c).toStdString(), gifts->CategoryAt(c));
        shown += bar.GiftList(c)->count();
    }
    EXPECT_EQ(shown, gifts->GiftCount());
    QListWidgetItem* rose = bar.GiftList(0)->item(0);
    EXPECT_EQ(rose->text(), "玫瑰");
    // The tooltip shows the unit price from the installed catalogue, and the icon must load from
    // the pictures folder.
    EXPECT_EQ(rose->toolTip(), "单价:10");
    EXPECT_FALSE(rose->icon().pixmap(38, 38).toImage().isNull());
    EXPECT_EQ(bar.cbbCount->currentText(), "1");
    // Ten preset counts, the last of which is 9999.
    EXPECT_EQ(bar.cbbCount->count(), 10);
    EXPECT_EQ(bar.cbbCount->itemText(9), "9999");
    EXPECT_EQ(bar.lblCoins->text(), "0");
    EXPECT_EQ(bar.lblScore->text(), "0");
}

// A catalogue with a Flash category, a missing picture and a picture name
// that leaves the folder: every gift is shown, Flash hides prices and fixes
// the count.
TEST_F(GiftWidgetTest, FlashTabAndMissingPictures) {
    TempDir dir;
    {
        std::ofstream f(dir.File("Gift.dat"), std::ios::binary);
        auto add = [&](int32_t id, const char* name, const char* category, const char* picture) {
            TGiftInfo g;
            g.id = id;
            g.name = name;
            g.category = category;
            g.price = 66;
            g.picture = picture;
            auto b = EncodeGiftRecord(g);
            f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        };
        add(1, "玫瑰", "鲜花", "rose.gif");
        // Flash is the category whose tab hides prices and locks the count.
        add(2, "烟花", "Flash", "nothing-here.gif");
        add(3, "逃逸", "鲜花", "../../etc/passwd");
    }
    TGift catalogue(dir.File("Gift.dat"));
    TkelGive bar;
    InitBar(bar, &catalogue);
    // Two categories give two tabs, and the gift with an outside picture name is still listed in
    // its tab.
    ASSERT_EQ(bar.pgcGift->count(), 2);
    EXPECT_EQ(bar.GiftList(0)->count(), 2);
    QListWidgetItem* flash = bar.GiftList(1)->item(0);
    EXPECT_TRUE(flash->toolTip().isEmpty());
    // Switching to the Flash tab after typing 38 resets the count to 1 and disables the box. Going
    // back to a normal tab enables it again.
    TypeCount(bar, "38");
    bar.pgcGift->setCurrentIndex(1);
    EXPECT_EQ(bar.cbbCount->currentText(), "1");
    EXPECT_FALSE(bar.cbbCount->isEnabled());
    bar.pgcGift->setCurrentIndex(0);
    EXPECT_TRUE(bar.cbbCount->isEnabled());
}

TEST_F(GiftWidgetTest, CountBoxAsTyped) {
    TkelGive bar;
    InitBar(bar);
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"12345", "9999"}, {"0", "0"}, {"520", "520"}, {"a7b", "7"}, {"", "1"},
    };
    for (const auto& [keys, shown] : rows) {
        TypeCount(bar, keys);
        EXPECT_EQ(bar.cbbCount->currentText().toStdString(), shown) << keys;
    }
    // Preset index 4 holds 520.
    bar.cbbCount->setCurrentIndex(4);
    EXPECT_EQ(bar.Count(), 520);
}

TEST_F(GiftWidgetTest, AClickGivesToTheSelectedReceiver) {
    TkelGive bar;
    InitBar(bar);
    struct Given {
        int32_t from, to, gift, count;
        std::string to_nick;
    };
    std::vector<Given> given;
    bar.OnGiveGift = [&](TkelGive&, int32_t from, const std::string&, int32_t to, const std::string& nick,
                         int32_t gift, int32_t count) { given.push_back({from, to, gift, count, nick}); };
    bar.ClickGift(0);  // nobody to give to yet
    EXPECT_TRUE(given.empty());
    bar.AddTarget(200, "二百");
    bar.AddTarget(300, "三<b>百</b>");
    bar.AddTarget(200, "二百");  // once only, and selected again
    EXPECT_EQ(bar.Targets(), (std::vector<int32_t>{200, 300}));
    EXPECT_EQ(bar.SelectedTarget(), 200);
    TypeCount(bar, "99");
    // The second gift of the first tab has ID 102. After giving, the box returns to 1 and the
    // selection clears.
    bar.ClickGift(1);
    ASSERT_EQ(given.size(), 1u);
    EXPECT_EQ(given[0].from, 10001);
    EXPECT_EQ(given[0].to, 200);
    EXPECT_EQ(given[0].gift, 102);
    EXPECT_EQ(given[0].count, 99);
    EXPECT_EQ(bar.cbbCount->currentText(), "1");
    EXPECT_TRUE(bar.GiftList(0)->selectedItems().isEmpty());
    // Removing the selected 200 moves the selection to 300, and removing an unknown ID is ignored.
    bar.RemoveTarget(200);
    bar.RemoveTarget(999);
    EXPECT_EQ(bar.Targets(), std::vector<int32_t>{300});
    bar.ClickGift(0);
    ASSERT_EQ(given.size(), 2u);
    EXPECT_EQ(given[1].to, 300);
    // The nick is handed on as it was added, markup included.
    EXPECT_EQ(given[1].to_nick, "三<b>百</b>");
    // Coins beyond 32 bits are displayed in full.
    bar.SetCoins(int64_t{5000000000});
    EXPECT_EQ(bar.lblCoins->text(), "5000000000");

    bar.SetCoins(128800);
    bar.SetScore(5230);
    InBothSkins([&](const std::string& tag) { Shot(bar, "gift-bar" + tag); });
}

TEST_F(GiftWidgetTest, DetailWindowFillsClearsAndSwitches) {
    TGiftDetail detail;
    auto item = [](int32_t giver, const char* giver_nick, int32_t receiver, const char* receiver_nick,
                   const char* gift, int64_t count) {
        TGiftDetailItem i;
        i.GiverID = giver;
        i.GiverNick = giver_nick;
        i.ReceiverID = receiver;
        i.ReceiverNick = receiver_nick;
        i.GiftID = 101;
        i.GiftName = gift;
        i.Count = count;
        return i;
    };
    detail.AddReceived(item(200, "星光", 10001, "小明", "玫瑰", 99));
    detail.AddReceived(item(300, "<b>月亮</b>", 10001, "小明", "钻戒", 1));
    detail.AddSent(item(10001, "小明", 200, "星光", "跑车", 2));
    TfrmGiftInfo w;
    // false opens the received page.
    w.ShowDetail(detail, false);
    EXPECT_EQ(w.windowTitle(), "收礼详情");
    ASSERT_EQ(w.grdReceived->rowCount(), 2);
    EXPECT_EQ(w.grdReceived->horizontalHeaderItem(1)->text(), "送礼人");
    // Grid cells show nicks as plain text, with their markup intact.
    EXPECT_EQ(w.grdReceived->item(1, 1)->text(), "<b>月亮</b>");
    EXPECT_EQ(w.grdReceived->item(0, 2)->text(), "99");
    InBothSkins([&](const std::string& tag) { Shot(w, "gift-detail" + tag); });

    w.PageControl1->setCurrentIndex(1);
    EXPECT_EQ(w.windowTitle(), "送礼详情");
    EXPECT_EQ(w.grdSent->horizontalHeaderItem(1)->text(), "收礼人");
    EXPECT_EQ(w.grdSent->item(0, 1)->text(), "星光");
    // The button clears only the sent log and its grid.
    w.bsSkinButton1->click();
    EXPECT_TRUE(detail.Sent().empty());
    EXPECT_EQ(w.grdSent->rowCount(), 0);
    EXPECT_EQ(detail.Received().size(), 2u);

    detail.AddSent(item(10001, "小明", 300, "三百", "玫瑰", 5));
    // true opens on the sent page.
    w.ShowDetail(detail, true);
    EXPECT_EQ(w.PageControl1->currentIndex(), 1);
    EXPECT_EQ(w.grdSent->rowCount(), 1);
}

TEST_F(GiftWidgetTest, ExchangeDialogKeepsOrCloses) {
    // Created with new and watched through QPointer, because an accepted confirm closes the dialog
    // and deletes it later.
    auto* w = new TfrmExchangeGift;
    QPointer<TfrmExchangeGift> alive(w);
    w->SetScore(5230);
    EXPECT_EQ(w->windowTitle(), "兑礼");
    EXPECT_TRUE(w->edtGiftNow->isReadOnly());
    EXPECT_EQ(w->edtGiftNow->text(), "5230");
    std::vector<std::pair<std::string, std::string>> asked;
    bool accept = false;
    w->OnConfirm = [&](const std::string& now, const std::string& value) {
        asked.push_back({now, value});
        return accept;
    };
    w->show();
    w->edtGiftExchange->setText("6000");
    InBothSkins([&](const std::string& tag) { Shot(*w, "gift-exchange" + tag); });
    w->btnOK->click();
    QApplication::processEvents();
    ASSERT_TRUE(alive);  // refused: the dialog stays
    accept = true;
    w->edtGiftExchange->setText("5000");
    w->btnOK->click();
    // Deferred deletes run only when posted events are processed, so they are flushed before alive
    // is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{{"5230", "6000"}, {"5230", "5000"}}));
}

} // namespace
} // namespace kel::test
