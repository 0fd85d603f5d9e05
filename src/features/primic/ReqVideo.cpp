/*
 * Builds the video request prompt and turns its closing into a single answer. Both buttons end in
 * close(), and closing from the title bar goes the same way. closeEvent then passes the requester,
 * the nick and accepted_ to report_. Only bntOKClick sets accepted_, so cancelling or closing the
 * window answers false.
 */
#include "features/primic/ReqVideo.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kel {

TfrmReqVideo::TfrmReqVideo(int32_t requester, const std::string& nick, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), requester_(requester), nick_(nick) {
    setObjectName("TfrmReqVideo");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("提示");
    resize(300, 120);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 16, 16, 12);
    labMsg = new QLabel(QString("%1(%2)请求连接你的视频").arg(QString::fromStdString(nick)).arg(requester), this);
    labMsg->setObjectName("labMsg");
    // Plain text makes markup in the nick show literally instead of being rendered.
    labMsg->setTextFormat(Qt::PlainText);
    labMsg->setWordWrap(true);
    v->addWidget(labMsg, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    bntOK = new QPushButton("确认", this);
    bntOK->setObjectName("bntOK");
    btnCancel = new QPushButton("取消", this);
    btnCancel->setObjectName("btnCancel");
    row->addWidget(bntOK);
    row->addWidget(btnCancel);
    row->addStretch(1);
    v->addLayout(row);
    connect(bntOK, &QPushButton::clicked, this, [this] { bntOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

void TfrmReqVideo::SetReceiver(QObject* receiver, Report report) {
    receiver_ = receiver;
    report_ = std::move(report);
}

void TfrmReqVideo::bntOKClick() {
    // This must be set before close(), because closeEvent reads it while reporting.
    accepted_ = true;
    close();
}

void TfrmReqVideo::closeEvent(QCloseEvent* event) {
    // reported_ keeps a second close event from answering again.
    if (!reported_) {
        reported_ = true;
        if (receiver_ && report_) report_(requester_, nick_, accepted_);
    }
    QWidget::closeEvent(event);
}

} // namespace kel
