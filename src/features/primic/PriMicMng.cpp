/*
 * Builds the always-on-top watcher list window and turns its delete button into a callback.
 * SetWatchers replaces the lines, each "number nick". btnDelClick removes the first selected line
 * and passes the number parsed from its start to the callback set by SetReceiver.
 */
#include "features/primic/PriMicMng.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kel {

TfrmPriMicMng::TfrmPriMicMng(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName("TfrmPriMicMng");
    // The window deletes itself when it is closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("私麦管理");
    resize(240, 300);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(8, 8, 8, 8);
    LsbPriMicMng = new QListWidget(this);
    LsbPriMicMng->setObjectName("LsbPriMicMng");
    // Several lines can be selected, but one delete removes only the first selected line in list
    // order.
    LsbPriMicMng->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->addWidget(LsbPriMicMng, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    btnDel = new QPushButton("删除", this);
    btnDel->setObjectName("btnDel");
    row->addWidget(btnDel);
    v->addLayout(row);
    connect(btnDel, &QPushButton::clicked, this, [this] { btnDelClick(); });
}

void TfrmPriMicMng::SetReceiver(QObject* receiver, std::function<void(int32_t)> on_delete) {
    receiver_ = receiver;
    on_delete_ = std::move(on_delete);
}

void TfrmPriMicMng::SetWatchers(const std::vector<TWatcher>& watchers) {
    LsbPriMicMng->clear();
    // The number comes first and is followed by one blank; btnDelClick parses it from there.
    for (const TWatcher& w : watchers)
        LsbPriMicMng->addItem(QString::number(w.UserID) + " " + QString::fromStdString(w.NickName));
}

void TfrmPriMicMng::btnDelClick() {
    QListWidgetItem* first = nullptr;
    for (int i = 0; i < LsbPriMicMng->count() && !first; ++i)
        if (LsbPriMicMng->item(i)->isSelected()) first = LsbPriMicMng->item(i);
    if (!first) return;
    const QString text = first->text();
    // The text is copied first because deleting the item takes it out of the list; the line goes
    // whether or not its number parses.
    delete first;
    bool ok = false;
    // "1234 Bob" gives 1234; a line that does not start with a number sets ok to false, and
    // nothing is reported.
    const int32_t viewer = text.section(' ', 0, 0).toInt(&ok);
    // receiver_ is a QPointer, so it reads null once the receiver is destroyed and the callback is
    // then skipped.
    if (ok && receiver_ && on_delete_) on_delete_(viewer);
}

} // namespace kel
