/*
 * Builds a top-level, always-on-top notice editor window and wires its buttons. The emoticon
 * button opens a picker whose choice goes into the editor. The confirm button, or Enter in the
 * editor, reports the notice through OnPostNotice and closes the window. Cancel only closes it.
 * With WA_DeleteOnClose set, every close path ends with the window freeing itself, so no caller
 * may keep its pointer afterwards.
 */
#include "features/settings/RoomNotify.h"

#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "features/chat/KelRoomChatEdit.h"
#include "features/chat/SelectEmotion.h"
#include "foundation/kelUtils.h"

namespace kel {

TfrmRoomNotify::TfrmRoomNotify(const std::string& resource_path, const TEmotion* emotions, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint), emotions_(emotions) {
    setObjectName("TfrmRoomNotify");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("房间公告");
    resize(300, 234);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(8, 8, 8, 8);
    v->addWidget(new QLabel("公告内容：", this));
    bsknpnl1 = new QWidget(this);
    bsknpnl1->setObjectName("bsknpnl1");
    auto* pl = new QVBoxLayout(bsknpnl1);
    pl->setContentsMargins(0, 0, 0, 0);
    Editor = new TKelRoomChatEdit(bsknpnl1);
    Editor->setObjectName("Editor");
    Editor->setReadOnly(false);
    Editor->SetResourcePath(resource_path);
    pl->addWidget(Editor);
    // Stretch factor 1 gives the editor panel all spare height on resize, while the type row and
    // button row keep their natural height.
    v->addWidget(bsknpnl1, 1);
    auto* kind = new QHBoxLayout;
    kind->addWidget(new QLabel("公告类型：", this));
    cboNoteType = new QComboBox(this);
    cboNoteType->setObjectName("cboNoteType");
    cboNoteType->addItem("房间系统公告");
    cboNoteType->addItem("室主信息公告");
    cboNoteType->setCurrentIndex(0);
    kind->addWidget(cboNoteType, 1);
    v->addLayout(kind);
    auto* buttons = new QHBoxLayout;
    btnEmotion = new QPushButton("表情", this);
    btnEmotion->setObjectName("btnEmotion");
    btnOK = new QPushButton("确定", this);
    btnOK->setObjectName("btnOK");
    btnCancel = new QPushButton("取消", this);
    btnCancel->setObjectName("btnCancel");
    buttons->addWidget(btnEmotion);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    v->addLayout(buttons);
    connect(btnEmotion, &QPushButton::clicked, this, [this] { btnEmotionClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QWidget::close);
    // Enter in the editor posts, as "确定" does.
    Editor->OnSendChat = [this] { btnOKClick(); };
}

void TfrmRoomNotify::btnEmotionClick() {
    // A null emoticon set makes the click a no-op.
    if (!emotions_) return;
    auto* picker = new TfrmSelectEmotion(*emotions_, this);
    picker->OnSelect = [this](const std::string& picture) { Editor->InsertEmotion(picture); };
    picker->PopupAt(QCursor::pos());
}

void TfrmRoomNotify::btnOKClick() {
    // Only CR LF pairs are removed, so a notice of several lines becomes one line with its lines
    // run together.
    const std::string text = RemoveLineBreaks(Editor->ChatInfo());
    // The combo index starts at 0 and the kind at 1, so the first item gives 1 and the second
    // gives 2. With no handler set, the window still closes.
    if (OnPostNotice) OnPostNotice(cboNoteType->currentIndex() + 1, text);
    // Freed once the click has been handled, never inside it.
    close();
}

} // namespace kel
