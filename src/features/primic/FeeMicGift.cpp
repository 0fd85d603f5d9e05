/*
 * Builds the paid private mic condition dialog and keeps its three choices linked. The category
 * box lists the gift table's categories. Each category change refills the gift box with that
 * category's gifts, and each gift change shows the gift's name, price and picture and records its
 * id. The constructor wires the signals and then runs the category change once by hand, so the
 * first category's first gift is shown before the dialog opens. GiftID and GiftCount read the
 * result.
 */
#include "features/primic/FeeMicGift.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "config/Gift.h"
#include "protocol/MicStates.h"

namespace kel {

TfrmFeeMicGift::TfrmFeeMicGift(const TGift* gifts, const std::string& picture_path, QWidget* parent)
    : QDialog(parent), gifts_(gifts), path_(picture_path) {
    setObjectName("TfrmFeeMicGift");
    setWindowTitle("设置密麦条件");
    resize(300, 210);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 12, 12, 10);
    auto* top = new QHBoxLayout;
    auto* g = new QGridLayout;
    cbbType = new QComboBox(this);
    cbbType->setObjectName("cbbType");
    cbbGift = new QComboBox(this);
    cbbGift->setObjectName("cbbGift");
    edtCount = new QSpinBox(this);
    edtCount->setObjectName("edtCount");
    // The count cannot go below 1, so a count of zero never reaches the caller.
    edtCount->setRange(1, kMaxPaidMicCount);
    edtCount->setSingleStep(1);
    edtCount->setValue(1);
    lblName = new QLabel(this);
    lblName->setObjectName("lblName");
    // Plain text, so a gift name containing markup characters is shown as written.
    lblName->setTextFormat(Qt::PlainText);
    lblPrice = new QLabel(this);
    lblPrice->setObjectName("lblPrice");
    g->addWidget(new QLabel("类型：", this), 0, 0);
    g->addWidget(cbbType, 0, 1);
    g->addWidget(new QLabel("礼品：", this), 1, 0);
    g->addWidget(cbbGift, 1, 1);
    g->addWidget(new QLabel("数量：", this), 2, 0);
    g->addWidget(edtCount, 2, 1);
    g->addWidget(new QLabel("名称：", this), 3, 0);
    g->addWidget(lblName, 3, 1);
    g->addWidget(new QLabel("价格：", this), 4, 0);
    g->addWidget(lblPrice, 4, 1);
    top->addLayout(g, 1);
    img1 = new QLabel(this);
    img1->setObjectName("img1");
    img1->setFixedSize(64, 64);
    img1->setAlignment(Qt::AlignCenter);
    top->addWidget(img1, 0, Qt::AlignTop);
    v->addLayout(top);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    btnOK = new QPushButton("确定", this);
    btnOK->setObjectName("btnOK");
    btnCanel = new QPushButton("取消", this);
    btnCanel->setObjectName("btnCanel");
    row->addWidget(btnOK);
    row->addWidget(btnCanel);
    v->addLayout(row);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCanel, &QPushButton::clicked, this, [this] { btnCanelClick(); });

    // With no gift table both boxes stay empty and GiftID stays 0.
    if (gifts_)
        for (int i = 0; i < gifts_->CategoryCount(); ++i) cbbType->addItem(QString::fromStdString(gifts_->CategoryAt(i)));
    // Connected only after the categories are added: the first addItem on an empty box already
    // selects index 0 and would otherwise fire a change during filling.
    connect(cbbType, &QComboBox::currentIndexChanged, this, [this] { cbbTypeChange(); });
    connect(cbbGift, &QComboBox::currentIndexChanged, this, [this] { cbbGiftChange(); });
    // The box is already at index 0 here, so setCurrentIndex emits nothing; hence the direct
    // cbbTypeChange call that does the first fill.
    if (cbbType->count() > 0) {
        cbbType->setCurrentIndex(0);
        cbbTypeChange();
    }
}

int32_t TfrmFeeMicGift::GiftCount() const { return edtCount->value(); }

void TfrmFeeMicGift::cbbTypeChange() {
    // Blocks the gift box's signal while it is cleared and refilled, so cbbGiftChange runs once,
    // at the end, instead of once per item.
    const QSignalBlocker block(cbbGift);
    cbbGift->clear();
    const std::string category = cbbType->currentText().toStdString();
    if (gifts_)
        for (int i = 0; i < gifts_->GiftCount(); ++i)
            if (const TGiftInfo* g = gifts_->GiftAt(i); g && g->category == category)
                cbbGift->addItem(QString::fromStdString(g->name), g->id);
    if (cbbGift->count() > 0) cbbGift->setCurrentIndex(0);
    // Called even when no gift matched, so the labels and picture are cleared and gift_id_ goes
    // back to 0.
    cbbGiftChange();
}

void TfrmFeeMicGift::cbbGiftChange() {
    // The gift is looked up again by the id stored in the item, not by its position; index -1
    // means the box is empty.
    const TGiftInfo* g = gifts_ && cbbGift->currentIndex() >= 0 ? gifts_->FindGift(cbbGift->currentData().toInt()) : nullptr;
    if (!g) {
        gift_id_ = 0;
        lblName->clear();
        lblPrice->clear();
        img1->clear();
        return;
    }
    gift_id_ = g->id;
    lblName->setText(QString::fromStdString(g->name));
    lblPrice->setText(QString::number(g->price));
    // Joined by plain concatenation, so path_ must end with a separator: "Picture/kelGive/" and
    // "a.png" give "Picture/kelGive/a.png".
    const QString file = QString::fromStdString(path_ + g->picture);
    // Scaled into the 64x64 label keeping the aspect ratio; a missing file clears the picture
    // rather than leaving the previous gift's.
    if (!g->picture.empty() && QFileInfo::exists(file)) img1->setPixmap(QPixmap(file).scaled(64, 64, Qt::KeepAspectRatio));
    else img1->clear();
}

} // namespace kel
