#pragma once
// TfrmExchangeGift: the dialog "兑礼" that exchanges score into coins. It
// shows the current score, takes the value to exchange and hands both to
// OnConfirm, which checks them, sends the request and says whether the
// dialog closes. Not modal; closing frees it.
#include <QWidget>

#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kel {

class TfrmExchangeGift : public QWidget {
    Q_OBJECT
public:
    explicit TfrmExchangeGift(QWidget* parent = nullptr);

    // Current score and value as typed; true when the dialog closes.
    std::function<bool(const std::string& current, const std::string& value)> OnConfirm;

    void SetScore(int64_t score);
    void btnOKClick();
    void btnCancelClick() { close(); }

    QLabel *lblNow, *lblExchange, *lblRate;
    QLineEdit *edtGiftNow, *edtGiftExchange;
    QPushButton *btnOK, *btnCancel;
};

} // namespace kel
