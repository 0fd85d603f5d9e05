#pragma once
// TfrmFeeMicGift: "设置密麦条件", the paid private mic's condition: a gift
// category, a gift of it (its name, unit price and picture shown) and a
// count of 1 to 3000. Shown modally before the paid mic is asked for.
#include <QDialog>

#include <cstdint>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace kel {

class TGift;

class TfrmFeeMicGift : public QDialog {
    Q_OBJECT
public:
    // `picture_path` is the client's "Picture/kelGive/" folder.
    TfrmFeeMicGift(const TGift* gifts, const std::string& picture_path, QWidget* parent = nullptr);

    // The chosen gift (0 until a gift matches) and the count.
    int32_t GiftID() const { return gift_id_; }
    int32_t GiftCount() const;

    void cbbTypeChange();
    void cbbGiftChange();
    void btnOKClick() { accept(); }
    void btnCanelClick() { reject(); }

    QComboBox *cbbType, *cbbGift;
    QSpinBox* edtCount;
    QLabel *img1, *lblName, *lblPrice;
    QPushButton *btnOK, *btnCanel;

private:
    const TGift* gifts_;
    std::string path_;
    int32_t gift_id_ = 0;
};

} // namespace kel
