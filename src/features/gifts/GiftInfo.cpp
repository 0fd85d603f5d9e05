/*
 * Builds and runs the gift log window: two read-only grids in tabs and a button that empties the
 * log of the active tab. ShowDetail stores a pointer to the log and fills both grids. Tab changes
 * and the button refill only the active grid, and every fill reads the log through that pointer,
 * so the grids stay empty until ShowDetail has been called.
 */
#include "features/gifts/GiftInfo.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "features/gifts/GiftDetail.h"

namespace kel {

namespace {

// Three columns, no editing and whole-row selection, with the columns stretched to the grid's
// width so no horizontal scrolling is needed.
QTableWidget* Grid(QWidget* parent, const char* name) {
    auto* g = new QTableWidget(0, 3, parent);
    g->setObjectName(name);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->verticalHeader()->setVisible(false);
    g->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return g;
}

} // namespace

TfrmGiftInfo::TfrmGiftInfo(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("TfrmGiftInfo");
    setWindowTitle("礼品详情");
    resize(360, 300);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(6, 6, 6, 6);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    grdReceived = Grid(PageControl1, "grdReceived");
    grdSent = Grid(PageControl1, "grdSent");
    PageControl1->addTab(grdReceived, "收礼详情");
    PageControl1->addTab(grdSent, "送礼详情");
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
    v->addWidget(PageControl1, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    bsSkinButton1 = new QPushButton("清空记录", this);
    bsSkinButton1->setObjectName("bsSkinButton1");
    connect(bsSkinButton1, &QPushButton::clicked, this, [this] { bsSkinButton1Click(); });
    row->addWidget(bsSkinButton1);
    v->addLayout(row);
}

void TfrmGiftInfo::ShowDetail(TGiftDetail& detail, bool sent) {
    detail_ = &detail;
    Fill(grdReceived, false);
    Fill(grdSent, true);
    {
        // Signals are blocked while the tab is chosen so that PageControl1Change does not run
        // twice. It is then called directly, which also sets the title when the index did not
        // change.
        QSignalBlocker block(PageControl1);
        PageControl1->setCurrentIndex(sent ? 1 : 0);
    }
    PageControl1Change();
    show();
    raise();
}

void TfrmGiftInfo::PageControl1Change() {
    const bool sent = PageControl1->currentIndex() == 1;
    // The window title follows the active tab's caption, e.g. "送礼详情" while the sent tab is shown.
    setWindowTitle(PageControl1->tabText(PageControl1->currentIndex()));
    Fill(sent ? grdSent : grdReceived, sent);
}

void TfrmGiftInfo::Fill(QTableWidget* grid, bool sent) {
    // The second column names the other user: the receiver on the sent tab and the giver on the
    // received tab.
    grid->setHorizontalHeaderLabels({"礼品名称", sent ? "收礼人" : "送礼人", "数量"});
    // The grid is emptied before the null check, so without a log it shows only its headers.
    grid->setRowCount(0);
    if (!detail_) return;
    const auto& rows = sent ? detail_->Sent() : detail_->Received();
    grid->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const TGiftDetailItem& it = rows[static_cast<size_t>(r)];
        // Plain items: a nick or gift name is shown as text, never as markup.
        grid->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(it.GiftName)));
        grid->setItem(r, 1, new QTableWidgetItem(QString::fromStdString(sent ? it.ReceiverNick : it.GiverNick)));
        grid->setItem(r, 2, new QTableWidgetItem(QString::number(it.Count)));
    }
}

void TfrmGiftInfo::bsSkinButton1Click() {
    if (!detail_) return;
    const bool sent = PageControl1->currentIndex() == 1;
    // Only the active tab's log is cleared; the other tab keeps its rows.
    if (sent) detail_->ClearSent();
    else detail_->ClearReceived();
    Fill(sent ? grdSent : grdReceived, sent);
}

} // namespace kel
