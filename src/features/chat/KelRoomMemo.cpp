/*
 * Shows the room's luxury gifts as one HTML table row inside a read-only chat view and moves that
 * row left one scroll step per timer tick. Refresh rebuilds the row from LuXuryGiftList.
 * UpdateScrolling decides from the mouse, the list and the scroll range whether the timer runs.
 * Step advances the row or wraps it back. The enter and leave events set hovered_ and re-check the
 * timer.
 */
#include "features/chat/KelRoomMemo.h"

#include <QScrollBar>
#include <QVBoxLayout>

#include "features/chat/RoomBanner.h"

namespace kel {

TkelRoomMemo::TkelRoomMemo(ILoop& loop, const TLineBuilder& lines, QWidget* parent)
    : QWidget(parent), lines_(lines), scroll_(loop, 30) {
    WBMemo = new TKelRoomChatEdit(this);
    // Without wrapping, the table stays on one row, so a row wider than the view shows up as a
    // positive horizontal maximum. That bar still holds the scroll position even though it is
    // hidden.
    WBMemo->setLineWrapMode(QTextEdit::NoWrap);
    WBMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    WBMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    WBMemo->setFrameShape(QFrame::NoFrame);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(WBMemo);
    setFixedHeight(40);
    scroll_.OnTimer = [this](TTimer&) { Step(); };
    // The row's width is known once the document is laid out.
    connect(WBMemo->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { UpdateScrolling(); });
}

void TkelRoomMemo::Refresh() {
    WBMemo->ClearText();
    // The position is reset to 0 so that the newest gift, which is the first cell, is in view
    // after each rebuild.
    WBMemo->setHtml(QString::fromStdString(BuildBannerHtml(LuXuryGiftList, lines_)));
    WBMemo->horizontalScrollBar()->setValue(0);
    UpdateScrolling();
}

void TkelRoomMemo::UpdateScrolling() {
    // A maximum of 0 means the whole row fits in the view, so there is nothing to scroll.
    scroll_.SetEnabled(!hovered_ && !LuXuryGiftList.empty() && WBMemo->horizontalScrollBar()->maximum() > 0);
}

void TkelRoomMemo::Step() {
    QScrollBar* bar = WBMemo->horizontalScrollBar();
    // The row may have become narrower since the timer started. The timer is then stopped instead
    // of ticking without effect.
    if (bar->maximum() <= 0) {
        scroll_.SetEnabled(false);
        return;
    }
    // The row wraps around at the end. For example, with maximum 300 the value goes 299, then 300,
    // then back to 0.
    bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + 1);
}

void TkelRoomMemo::enterEvent(QEnterEvent*) {
    hovered_ = true;
    UpdateScrolling();
}

void TkelRoomMemo::leaveEvent(QEvent*) {
    hovered_ = false;
    UpdateScrolling();
}

} // namespace kel
