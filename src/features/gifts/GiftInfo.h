#pragma once
// TfrmGiftInfo: the gift log of the stay ("礼品详情"), one tab for the
// gifts received and one for the gifts sent, each a grid of gift, the other
// user and the accumulated count, and "清空记录" to empty the shown tab's
// log. The room window makes it once and shows it again on each request.
#include <QWidget>

class QPushButton;
class QTabWidget;
class QTableWidget;

namespace kel {

class TGiftDetail;

class TfrmGiftInfo : public QWidget {
    Q_OBJECT
public:
    explicit TfrmGiftInfo(QWidget* parent = nullptr);

    // Selects the received or the sent tab, fills it from `detail` and
    // shows the window (not modal). The log must outlive the window.
    void ShowDetail(TGiftDetail& detail, bool sent);
    // Fills the grid of the active tab (also when the tab changes).
    void PageControl1Change();
    // "清空记录": empties the log of the active tab.
    void bsSkinButton1Click();

    QTabWidget* PageControl1;
    QTableWidget *grdReceived, *grdSent;
    QPushButton* bsSkinButton1;

private:
    void Fill(QTableWidget* grid, bool sent);
    TGiftDetail* detail_ = nullptr;
};

} // namespace kel
