/*
 * Builds the user management window as four tab pages in TUserMngPage order, so a tab index, a
 * list's place in lists_ and a page of TAdminControl's lists are the same number. The window holds
 * no data of its own: buttons and tab changes go to TAdminControl, and Redraw copies its lists
 * back in. The drawing_ flag marks tab changes the code makes itself, so only the user's own
 * choices ask for a page.
 */
#include "features/admin/UserMng.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "features/admin/AdminControl.h"
#include "ui/SkinMessage.h"

namespace kel {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// One page: a label and an edit with its add button above the list, the
// delete button below it. Without a label no edit row is made.
QWidget* Page(QTabWidget* tabs, const char* name, const char* caption, const char* label, QLineEdit** edit,
              QPushButton** add, const char* add_caption, QListWidget** list, QPushButton** del,
              const char* del_caption) {
    auto* page = new QWidget(tabs);
    page->setObjectName(name);
    auto* g = new QGridLayout(page);
    g->setContentsMargins(8, 8, 8, 8);
    int row = 0;
    // Without a label, the edit and add pointers stay as the caller set them, and the list takes
    // row 0.
    if (label) {
        g->addWidget(new QLabel(QString::fromUtf8(label), page), row, 0);
        *edit = new QLineEdit(page);
        g->addWidget(*edit, row, 1);
        *add = new QPushButton(QString::fromUtf8(add_caption), page);
        g->addWidget(*add, row, 2);
        ++row;
    }
    *list = new QListWidget(page);
    g->addWidget(*list, row, 0, 1, 3);
    *del = new QPushButton(QString::fromUtf8(del_caption), page);
    g->addWidget(*del, row + 1, 2);
    // Each page is added as the last tab, so the order of calls sets the tab index.
    tabs->addTab(page, QString::fromUtf8(caption));
    return page;
}

} // namespace

TfrmUserMng::TfrmUserMng(TAdminControl& admin, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint), admin_(admin) {
    setObjectName("TfrmUserMng");
    // Closing deletes the window. Its destructor then tells the control, which drops the lists and
    // ignores later answers.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("用户管理");
    resize(360, 320);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(6, 6, 6, 6);
    PageUserMng = new QTabWidget(this);
    PageUserMng->setObjectName("PageUserMng");
    v->addWidget(PageUserMng);
    QPushButton* none = nullptr;
    QLineEdit* no_edit = nullptr;
    TabBlackName = Page(PageUserMng, "TabBlackName", "黑名单", "黑用户号码", &edtBlackUser, &btnAddBlackUser,
                        "添    加", &LsbBlackUser, &btnDeleteBlackUser, "删    除");
    TabBlackIP = Page(PageUserMng, "TabBlackIP", "黑IP", "黑IP", &edtBlackIP, &btnAddBlackIP, "添    加", &LsbBlackIP,
                      &btnDeleteBlackIP, "删    除");
    TabManager = Page(PageUserMng, "TabManager", "管理员", "管理员号码", &EdtManagerID, &BtnAddManager, "添加",
                      &LsbManager, &BtnDelManager, "删除");
    // The temporary managers have no add row, so the edit and button pointers given here stay null
    // and are not used.
    TabTmpManager = Page(PageUserMng, "TabTmpManager", "临时管理员", nullptr, &no_edit, &none, nullptr, &LsbTmpManager,
                         &BtnDeleteTmpManager, "删除");
    // Four groups of up to three digits, with a space as the blank character.
    edtBlackIP->setInputMask("000.000.000.000; ");
    edtBlackIP->setMaxLength(15);
    edtBlackUser->setMaxLength(10);
    EdtManagerID->setMaxLength(10);
    lists_ = {LsbBlackUser, LsbBlackIP, LsbManager, LsbTmpManager};

    connect(PageUserMng, &QTabWidget::currentChanged, this, &TfrmUserMng::PageUserMngChange);
    auto add = [this](QPushButton* b, QLineEdit* e, bool (TAdminControl::*fn)(const std::string&)) {
        connect(b, &QPushButton::clicked, this, [this, e, fn] {
            // The edit is cleared only when the control accepts the text; a refused text stays for
            // correcting.
            if ((admin_.*fn)(e->text().toStdString())) e->clear();
        });
    };
    add(btnAddBlackUser, edtBlackUser, &TAdminControl::AddBlackUser);
    add(btnAddBlackIP, edtBlackIP, &TAdminControl::AddBlackAddress);
    add(BtnAddManager, EdtManagerID, &TAdminControl::AddManagerNumber);
    connect(btnDeleteBlackUser, &QPushButton::clicked, this, [this] { DeleteSelected(0, LsbBlackUser); });
    connect(btnDeleteBlackIP, &QPushButton::clicked, this, [this] { DeleteSelected(1, LsbBlackIP); });
    connect(BtnDelManager, &QPushButton::clicked, this, [this] { DeleteSelected(2, LsbManager); });
    connect(BtnDeleteTmpManager, &QPushButton::clicked, this, [this] { DeleteSelected(3, LsbTmpManager); });
}

TfrmUserMng::~TfrmUserMng() { admin_.UserMngClosed(); }

void TfrmUserMng::ShowBlackPages(bool on) {
    // Hiding the page in view moves the tabs to another page: that is no
    // page the user chose, so nothing is asked for.
    drawing_ = true;
    PageUserMng->setTabVisible(0, on);
    PageUserMng->setTabVisible(1, on);
    drawing_ = false;
}

void TfrmUserMng::Redraw() {
    // UserMng() reads the control's optional lists, so nothing is drawn once they are gone.
    if (!admin_.UserMngOpen()) return;
    drawing_ = true;
    const TUserMngLists& m = admin_.UserMng();
    // Switching the tab here fires currentChanged. The drawing_ flag keeps that from calling
    // SelectPage, which would empty the list and ask for it again.
    PageUserMng->setCurrentIndex(static_cast<int>(m.Page));
    for (size_t p = 0; p < lists_.size(); ++p) {
        QListWidget* l = lists_[p];
        const int keep = l->currentRow();
        l->clear();
        for (const auto& line : m.Lines[p]) l->addItem(Q(line));
        // The selected row is kept across the refill while the list is still long enough. For
        // example, row 2 stays selected after an answer that still holds three lines.
        if (keep >= 0 && keep < l->count()) l->setCurrentRow(keep);
    }
    drawing_ = false;
}

void TfrmUserMng::Refuse(const QString& text) { TSkinMessage::ShowMessage(this, text); }

void TfrmUserMng::PageUserMngChange(int index) {
    // A negative index comes when there is no current tab.
    if (drawing_ || index < 0) return;
    admin_.SelectPage(static_cast<TUserMngPage>(index));
}

void TfrmUserMng::DeleteSelected(int page, QListWidget* list) {
    const QList<QListWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty()) return;
    // Only the first selected line is deleted. Its row equals its index in the control's list
    // because Redraw fills both in the same order.
    admin_.DeleteLine(static_cast<TUserMngPage>(page), static_cast<size_t>(list->row(selected.first())));
}

} // namespace kel
