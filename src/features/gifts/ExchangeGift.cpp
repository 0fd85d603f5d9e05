/*
 * Builds the exchange window: a read-only score field, an editable value field, a rate note, and
 * OK and Cancel buttons. The OK button and Enter in the value field both go to btnOKClick. That
 * method passes both texts to OnConfirm and closes the window only when OnConfirm returns true.
 * Cancel simply closes, and WA_DeleteOnClose then frees the window.
 */
#include "features/gifts/ExchangeGift.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kel {

TfrmExchangeGift::TfrmExchangeGift(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("TfrmExchangeGift");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("兑礼");
    resize(280, 150);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 12, 12, 10);
    auto* g = new QGridLayout;
    lblNow = new QLabel("现有礼品", this);
    lblExchange = new QLabel("兑换礼品", this);
    edtGiftNow = new QLineEdit(this);
    edtGiftNow->setObjectName("edtGiftNow");
    // The score is filled in only by SetScore. Its text is still passed to OnConfirm as a string,
    // next to the typed value.
    edtGiftNow->setReadOnly(true);
    edtGiftExchange = new QLineEdit(this);
    edtGiftExchange->setObjectName("edtGiftExchange");
    g->addWidget(lblNow, 0, 0);
    g->addWidget(edtGiftNow, 0, 1);
    g->addWidget(lblExchange, 1, 0);
    g->addWidget(edtGiftExchange, 1, 1);
    v->addLayout(g);
    lblRate = new QLabel("兑换比率咨询客服或管理", this);
    lblRate->setObjectName("lblRate");
    v->addWidget(lblRate);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    btnOK = new QPushButton("确定", this);
    btnOK->setObjectName("btnOK");
    btnCancel = new QPushButton("取消", this);
    btnCancel->setObjectName("btnCancel");
    row->addWidget(btnOK);
    row->addWidget(btnCancel);
    v->addLayout(row);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    // Pressing Enter in the value field behaves exactly like clicking OK.
    connect(edtGiftExchange, &QLineEdit::returnPressed, this, [this] { btnOKClick(); });
}

void TfrmExchangeGift::SetScore(int64_t score) { edtGiftNow->setText(QString::number(score)); }

void TfrmExchangeGift::btnOKClick() {
    // Without an OnConfirm handler, OK does nothing and the window stays open.
    if (!OnConfirm) return;
    if (OnConfirm(edtGiftNow->text().toStdString(), edtGiftExchange->text().toStdString())) close();
}

} // namespace kel
