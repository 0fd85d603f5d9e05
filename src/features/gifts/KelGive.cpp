/*
 * Builds the gift bar: one icon list per catalogue category in tabs, and a bottom panel with the
 * receiver box, the count box and the coin and score labels, all placed by hand in Relayout.
 * InitGiftBar fills the bar from a catalogue, which must stay valid while the bar uses it. A click
 * on a gift hands the giver, receiver, gift id and count to OnGiveGift. The receiver box and
 * targets_ are kept index for index, so box entry i is user targets_[i].
 */
#include "features/gifts/KelGive.h"

#include <QComboBox>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>

#include "config/Gift.h"
#include "foundation/kelUtils.h"
#include "features/gifts/GiftTexts.h"

namespace kel {

namespace {

// The caption of the category whose gifts go one at a time and show no price.
constexpr const char* kFlash = "Flash";
// Item data role that holds the gift's index in the catalogue, read back in ItemClicked.
constexpr int kGiftRole = Qt::UserRole + 1;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A catalogue's file name stays inside the picture folder.
bool PlainFileName(const std::string& name) {
    // Rejects any slash, backslash or "..", e.g. "../a.png" or "x/a.png"; such a gift then gets
    // the empty icon.
    return !name.empty() && name.find_first_of("/\\") == std::string::npos && name.find("..") == std::string::npos;
}

// The gift's picture at 38 x 38, transparent where it has the colour of its
// top-left pixel; an empty picture when the file is missing, so the gift can
// still be given.
QPixmap GiftIcon(const std::string& path) {
    QImage img;
    if (!path.empty() && QFileInfo::exists(Q(path))) img.load(Q(path));
    QPixmap out(TkelGive::kIcon, TkelGive::kIcon);
    out.fill(Qt::transparent);
    if (img.isNull()) return out;
    QPixmap pix = QPixmap::fromImage(img);
    // Pixels with exactly the top-left pixel's colour become transparent before scaling.
    pix.setMask(pix.createMaskFromColor(QColor::fromRgb(img.pixel(0, 0)), Qt::MaskInColor));
    QPainter p(&out);
    const QPixmap scaled = pix.scaled(TkelGive::kIcon, TkelGive::kIcon, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The scaled picture keeps its aspect ratio and is centred, so a 38 x 19 result is drawn 9
    // pixels down.
    p.drawPixmap((TkelGive::kIcon - scaled.width()) / 2, (TkelGive::kIcon - scaled.height()) / 2, scaled);
    return out;
}

} // namespace

TkelGive::TkelGive(QWidget* parent) : QWidget(parent) {
    setObjectName("kelGive");
    setAttribute(Qt::WA_StyledBackground);
    resize(kWidth - 1, kHeight - 1);

    pgcGift = new QTabWidget(this);
    pgcGift->setObjectName("pgcGift");
    pgcGift->setUsesScrollButtons(false);
    pgcGift->setDocumentMode(false);
    // The tabs share the bar's width; Relayout sets their exact width.
    pgcGift->tabBar()->setExpanding(true);
    connect(pgcGift, &QTabWidget::currentChanged, this, [this](int i) { TabChanged(i); });

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName("pnlGiveBottom");
    pnlBottom->setAttribute(Qt::WA_StyledBackground);
    auto label = [this](const char* name, const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text), pnlBottom);
        l->setObjectName(name);
        // Plain text, so a label's contents are never read as markup.
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    lblTo = label("lblTo", "送给");
    lblCount = label("lblCount", "数量");
    lblCoinsCaption = label("lblCoinsCaption", "金币:");
    lblCoins = label("lblCoins", "0");
    lblScoreCaption = label("lblScoreCaption", "积分:");
    lblScore = label("lblScore", "0");
    cbbUser = new QComboBox(pnlBottom);
    cbbUser->setObjectName("cbbUser");
    cbbCount = new QComboBox(pnlBottom);
    cbbCount->setObjectName("cbbCount");
    cbbCount->setEditable(true);
    // NoInsert keeps a typed count out of the list of choices.
    cbbCount->setInsertPolicy(QComboBox::NoInsert);
    cbbCount->setFixedWidth(50);
    // Digits only; backspace is editing, not a character.
    cbbCount->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[0-9]*"), cbbCount->lineEdit()));
    // Every edit, typed or set in code, passes through CountEdited, which rewrites the text to the
    // count box rules. The validator allows an empty text, which becomes "1" there.
    connect(cbbCount, &QComboBox::editTextChanged, this, [this](const QString& t) { CountEdited(t); });
    Relayout();
}

void TkelGive::InitGiftBar(int32_t user_id, const std::string& nick, const TGift* gift,
                           const std::string& picture_path) {
    user_id_ = user_id;
    nick_ = nick;
    gift_ = gift;
    picture_path_ = picture_path;
    // Tabs and lists are rebuilt from scratch on each call. lists_ holds the lists in tab order,
    // so tab c shows lists_[c].
    pgcGift->clear();
    lists_.clear();
    if (gift_) {
        for (int c = 0; c < gift_->CategoryCount(); ++c) {
            auto* list = new QListWidget(pgcGift);
            list->setObjectName(QString("lvGift%1").arg(c));
            list->setViewMode(QListView::IconMode);
            list->setIconSize(QSize(kIcon, kIcon));
            list->setGridSize(QSize(50, 56));
            list->setMovement(QListView::Static);
            list->setResizeMode(QListView::Adjust);
            list->setWordWrap(true);
            list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            list->verticalScrollBar()->setSingleStep(10);
            list->verticalScrollBar()->setPageStep(50);
            // The lambda captures the list so that ItemClicked can clear its selection.
            connect(list, &QListWidget::itemClicked, this, [this, list](QListWidgetItem* it) { ItemClicked(list, it); });
            pgcGift->addTab(list, Q(gift_->CategoryAt(c)));
            lists_.push_back(list);
        }
        // Picture i belongs to gift i; a gift goes to the first tab of its
        // category, one without a tab is not shown.
        for (int i = 0; i < gift_->GiftCount(); ++i) {
            const TGiftInfo* g = gift_->GiftAt(i);
            // A picture name that is not a plain file name gives an empty path and therefore an
            // empty icon.
            const std::string path = PlainFileName(g->picture) ? picture_path_ + "kelGive/" + g->picture : std::string();
            const QPixmap icon = GiftIcon(path);
            for (int c = 0; c < pgcGift->count(); ++c) {
                // Tab captions are compared with the gift's category as exact text.
                if (pgcGift->tabText(c) != Q(g->category)) continue;
                auto* item = new QListWidgetItem(QIcon(icon), Q(g->name), lists_[static_cast<size_t>(c)]);
                item->setData(kGiftRole, i);
                item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
                if (!SameText(g->category, kFlash)) item->setToolTip(QString("单价:%1").arg(g->price));
                break;
            }
        }
    }
    cbbCount->clear();
    for (const char* choice : kCountChoices) cbbCount->addItem(choice);
    // The box starts at "1" after its choices are reloaded.
    cbbCount->setEditText("1");
    // TabChanged runs after the count box is reset, so a Flash first tab leaves the box disabled
    // at "1".
    if (pgcGift->count() > 0) TabChanged(pgcGift->currentIndex());
    resize(kWidth, kHeight);
    Relayout();
}

QListWidget* TkelGive::GiftList(int tab) const {
    return tab >= 0 && tab < static_cast<int>(lists_.size()) ? lists_[static_cast<size_t>(tab)] : nullptr;
}

void TkelGive::TabChanged(int index) {
    // Flash gifts go one at a time.
    const bool flash = index >= 0 && pgcGift->tabText(index) == kFlash;
    if (flash) cbbCount->setEditText("1");
    cbbCount->setEnabled(!flash);
}

void TkelGive::CountEdited(const QString& text) {
    const QString fixed = Q(CountBoxText(text.toStdString()));
    // Returning on equal text ends the round trip, and the signal blocker keeps setEditText from
    // calling this method again.
    if (fixed == text) return;
    QSignalBlocker block(cbbCount);
    cbbCount->setEditText(fixed);
}

// "0" reads as 0, and an over-long text reads as 9999 through CountBoxValue.
int32_t TkelGive::Count() const { return CountBoxValue(cbbCount->currentText().toStdString()); }

void TkelGive::AddTarget(int32_t user_id, const std::string& nick) {
    auto it = std::find(targets_.begin(), targets_.end(), user_id);
    // A user who is already present is only selected again, and the first nick stays.
    if (it == targets_.end()) {
        targets_.push_back(user_id);
        cbbUser->addItem(Q(nick));
        it = targets_.end() - 1;
    }
    cbbUser->setCurrentIndex(static_cast<int>(it - targets_.begin()));
}

void TkelGive::RemoveTarget(int32_t user_id) {
    auto it = std::find(targets_.begin(), targets_.end(), user_id);
    if (it == targets_.end()) return;
    // The box entry and the targets_ element are removed at the same index, which keeps the two
    // aligned.
    cbbUser->removeItem(static_cast<int>(it - targets_.begin()));
    targets_.erase(it);
}

int32_t TkelGive::SelectedTarget() const {
    const int i = cbbUser->currentIndex();
    // 0 when no receiver is selected.
    return i >= 0 && i < static_cast<int>(targets_.size()) ? targets_[static_cast<size_t>(i)] : 0;
}

void TkelGive::SetCoins(int64_t value) { lblCoins->setText(QString::number(value)); }

void TkelGive::SetScore(int64_t value) { lblScore->setText(QString::number(value)); }

void TkelGive::ClickGift(int row) {
    QListWidget* list = GiftList(pgcGift->currentIndex());
    // With no tab, or with a row outside the current tab's list, the call does nothing.
    if (!list || row < 0 || row >= list->count()) return;
    list->setCurrentRow(row);
    ItemClicked(list, list->item(row));
}

void TkelGive::ItemClicked(QListWidget* list, QListWidgetItem* item) {
    const int receiver = cbbUser->currentIndex();
    // A gift goes out only when there is an item, a catalogue, a selected receiver and a handler;
    // otherwise the click only clears the selection.
    if (item && gift_ && receiver >= 0 && OnGiveGift) {
        const TGiftInfo* g = gift_->GiftAt(item->data(kGiftRole).toInt());
        if (g) {
            // The count is read before the box is reset to "1" for the next gift.
            const int32_t count = Count();
            OnGiveGift(*this, user_id_, nick_, targets_[static_cast<size_t>(receiver)],
                       cbbUser->itemText(receiver).toStdString(), g->id, count);
            cbbCount->setEditText("1");
        }
    }
    // The selection is cleared in every case, so no gift stays highlighted.
    list->clearSelection();
    list->setCurrentItem(nullptr);
}

void TkelGive::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    Relayout();
}

void TkelGive::Relayout() {
    const int w = width(), h = height();
    // The tabs take the height above the bottom panel, never less than 0.
    pgcGift->setGeometry(0, 0, w, std::max(0, h - kBottomHeight));
    if (const int n = pgcGift->count(); n > 0)
        pgcGift->tabBar()->setStyleSheet(QString("QTabBar::tab { width: %1px; padding: 0; }").arg(std::max(20, (w - 5) / n - 8)));
    pnlBottom->setGeometry(0, h - kBottomHeight, w, kBottomHeight);
    const int row1 = 3, rowh = 20;
    lblTo->adjustSize();
    lblCount->adjustSize();
    lblTo->move(3, row1 + (rowh - lblTo->height()) / 2);
    // First row: the 50 pixel count box sits at the right edge with its caption to its left. The
    // receiver box fills the space between the "送给" caption and that caption, at least 20 wide.
    cbbCount->setGeometry(w - 3 - 50, row1, 50, rowh);
    lblCount->move(cbbCount->x() - 3 - lblCount->width(), row1 + (rowh - lblCount->height()) / 2);
    const int ux = lblTo->x() + lblTo->width() + 3;
    cbbUser->setGeometry(ux, row1, std::max(20, lblCount->x() - 3 - ux), rowh);
    for (QLabel* l : {lblCoinsCaption, lblCoins, lblScoreCaption, lblScore}) l->adjustSize();
    // The second row sits 5 pixels above the panel's bottom, with the coins in the left half and
    // the score starting at the middle.
    const int row2 = kBottomHeight - 5 - lblCoins->height();
    lblCoinsCaption->move(3, row2);
    lblCoins->setGeometry(lblCoinsCaption->x() + lblCoinsCaption->width() + 2, row2, w / 2 - lblCoinsCaption->width() - 7,
                          lblCoins->height());
    lblScoreCaption->move(w / 2, row2);
    lblScore->setGeometry(w / 2 + lblScoreCaption->width() + 2, row2, w / 2 - lblScoreCaption->width() - 5,
                          lblScore->height());
}

} // namespace kel
