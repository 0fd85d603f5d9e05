#pragma once
// TfrmUserMng: the user management window "用户管理" of a room. Four pages
// (the black lists of users and addresses, managers, temporary managers)
// with their edits, lists and buttons; it draws TAdminControl's lists and
// hands the buttons and page changes to it. Always on top, with a task-bar
// button of its own; closing frees it and tells the administration, which
// from then on ignores list answers meant for it.
#include <QWidget>

#include <array>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace kel {

class TAdminControl;

class TfrmUserMng : public QWidget {
    Q_OBJECT
public:
    explicit TfrmUserMng(TAdminControl& admin, QWidget* owner = nullptr);
    ~TfrmUserMng() override;

    // Shows or hides the two black-list pages.
    void ShowBlackPages(bool on);
    // Draws the administration's lists and selects its page.
    void Redraw();
    // A refused line: a message box over the window.
    void Refuse(const QString& text);

    QTabWidget* PageUserMng;
    QWidget *TabBlackName, *TabBlackIP, *TabManager, *TabTmpManager;
    QLineEdit *edtBlackUser, *edtBlackIP, *EdtManagerID;
    QListWidget *LsbBlackUser, *LsbBlackIP, *LsbManager, *LsbTmpManager;
    QPushButton *btnAddBlackUser, *btnDeleteBlackUser, *btnAddBlackIP, *btnDeleteBlackIP;
    QPushButton *BtnAddManager, *BtnDelManager, *BtnDeleteTmpManager;

private:
    void PageUserMngChange(int index);
    void DeleteSelected(int page, QListWidget* list);

    TAdminControl& admin_;
    std::array<QListWidget*, 4> lists_{};
    bool drawing_ = false;
};

} // namespace kel
