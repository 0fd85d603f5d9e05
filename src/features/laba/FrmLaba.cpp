/*
 * Runs the window where a member composes a loudspeaker message. The window is built in the
 * constructor, and Setup must come before use because it fills the background list and passes the
 * folder and currency to the preview panel. Every edit, radio click, list change and font change
 * goes to the TLabaComposer and then to Preview. Preview asks the panel to redraw the line from
 * the composer's kind and background number and the editor's text. "确定" builds the settings from
 * the composer and the editor's font, hands them to OnSendLaba and closes the window, which
 * deletes it.
 */
#include "features/laba/FrmLaba.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "config/Emotion.h"
#include "features/chat/KelRoomChatEdit.h"
#include "features/chat/SelectEmotion.h"
#include "features/laba/KelShowLaba.h"

namespace kel {

// WA_DeleteOnClose makes "取消", the close button and "确定" all delete the window, so an owner must
// not keep a pointer to it after it closes.
TFrmLaba::TFrmLaba(QWidget* owner) : QWidget(owner, Qt::Window | Qt::Dialog | Qt::WindowCloseButtonHint) {
    setObjectName("TFrmLaba");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("小喇叭");
    setFixedSize(kWidth, kHeight);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(6, 6, 6, 6);
    v->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);

    grpPreview = new QGroupBox("效果预览", this);
    grpPreview->setObjectName("grpPreview");
    auto* pv = new QVBoxLayout(grpPreview);
    pv->setContentsMargins(4, 4, 4, 4);
    kelShowLaba1 = new TkelShowLaba(grpPreview);
    kelShowLaba1->setObjectName("kelShowLaba1");
    pv->addWidget(kelShowLaba1);
    // The preview column keeps a fixed width, so the stretch given to the right column goes to the
    // kind box and the editor.
    grpPreview->setFixedWidth(200);
    top->addWidget(grpPreview);

    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    grpKind = new QGroupBox("喇叭类型", this);
    grpKind->setObjectName("grpKind");
    auto* kv = new QVBoxLayout(grpKind);
    kv->setContentsMargins(6, 4, 6, 4);
    kv->setSpacing(3);
    bsRadioSmall = new QRadioButton("小喇叭", grpKind);
    bsRadioSmall->setObjectName("bsRadioSmall");
    bsRadioSmall->setChecked(true);
    bsRadioBig = new QRadioButton("大喇叭带背景动画", grpKind);
    bsRadioBig->setObjectName("bsRadioBig");
    kv->addWidget(bsRadioSmall);
    kv->addWidget(bsRadioBig);
    auto* bk = new QHBoxLayout;
    lblBk = new QLabel("背景动画：", grpKind);
    bsComBkList = new QComboBox(grpKind);
    bsComBkList->setObjectName("bsComBkList");
    bk->addWidget(lblBk);
    bk->addWidget(bsComBkList, 1);
    kv->addLayout(bk);
    // The repeat count is always 1; the box stays hidden.
    auto* rep = new QHBoxLayout;
    lblRepeat = new QLabel("显示重复次数：", grpKind);
    bsSkinComboBox1 = new QComboBox(grpKind);
    bsSkinComboBox1->setObjectName("bsSkinComboBox1");
    // Index 0 is "1", and nothing in this window moves the hidden box, so btnOKClick reads Repeat
    // 1 from it.
    for (const char* s : {"1", "2", "3", "5", "7", "9", "10", "15", "20", "30", "40", "50", ""})
        bsSkinComboBox1->addItem(s);
    rep->addWidget(lblRepeat);
    rep->addWidget(bsSkinComboBox1, 1);
    lblRepeat->hide();
    bsSkinComboBox1->hide();
    kv->addLayout(rep);
    right->addWidget(grpKind);

    PanelEdit = new QWidget(this);
    PanelEdit->setObjectName("PanelEdit");
    auto* ev = new QVBoxLayout(PanelEdit);
    ev->setContentsMargins(0, 0, 0, 0);
    Editor = new TKelRoomChatEdit(PanelEdit);
    Editor->setObjectName("LabaEditor");
    Editor->setReadOnly(false);
    Editor->SetBkColor("FFFFFF");
    ev->addWidget(Editor);
    right->addWidget(PanelEdit, 1);
    top->addLayout(right, 1);
    v->addLayout(top, 1);

    auto* buttons = new QHBoxLayout;
    btnFont = new QPushButton("字体", this);
    btnFont->setObjectName("btnFont");
    btnEmotion = new QPushButton("表情", this);
    btnEmotion->setObjectName("btnEmotion");
    btnOK = new QPushButton("确定", this);
    btnOK->setObjectName("btnOK");
    btnCancel = new QPushButton("取消", this);
    btnCancel->setObjectName("btnCancel");
    buttons->addWidget(btnFont);
    buttons->addWidget(btnEmotion);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    v->addLayout(buttons);

    // Each connection has this window as its context, so the handlers go away with the window.
    connect(bsRadioSmall, &QRadioButton::clicked, this, [this] { bsRadioSmallClick(); });
    connect(bsRadioBig, &QRadioButton::clicked, this, [this] { bsRadioBigClick(); });
    connect(bsComBkList, &QComboBox::currentIndexChanged, this, [this](int i) { bsComBkListChange(i); });
    connect(Editor, &QTextEdit::textChanged, this, [this] { TextChanged(); });
    connect(btnFont, &QPushButton::clicked, this, [this] { btnFontClick(); });
    connect(btnEmotion, &QPushButton::clicked, this, [this] { btnEmotionClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QWidget::close);
}

void TFrmLaba::Setup(int32_t user_id, int32_t room_id, const std::string& nick, const std::string& resource_path,
                     const TEmotion* emotions, const std::string& currency) {
    user_id_ = user_id;
    room_id_ = room_id;
    nick_ = nick;
    emotions_ = emotions;
    Editor->SetResourcePath(resource_path);
    kelShowLaba1->SetupPanel(room_id, resource_path, currency);
    {
        // Without the blocker, clearing and refilling would emit currentIndexChanged, including -1
        // while the list is empty, and bsComBkListChange would run against a panel that is not yet
        // set up.
        const QSignalBlocker block(bsComBkList);
        bsComBkList->clear();
        for (const auto& item : LabaBackgroundItems(resource_path + "Laba/"))
            bsComBkList->addItem(QString::fromStdString(item));
        bsComBkList->setCurrentIndex(0);
    }
    // Setup returns the form to its first state: repeat "1", the small kind, and no background in
    // the composer.
    bsSkinComboBox1->setCurrentIndex(0);
    bsRadioSmall->setChecked(true);
    composer_.ChooseSmall();
    // With no emoticon catalogue the button is greyed out, and btnEmotionClick also returns early.
    btnEmotion->setEnabled(emotions_ != nullptr);
}

void TFrmLaba::Preview() {
    // clear=true wipes the preview so it shows only this line. The link target and caption are
    // empty, so Describe adds the own room's link; for room 42 that is "[42房间]". The panel's
    // LinkClicked ignores a click on it because the room is its own.
    kelShowLaba1->ShowLabaLine(Editor->InputFont().Color, user_id_, true, {}, {}, Editor->ChatInfo(), nick_,
                               composer_.BackIndex(), composer_.Kind(), room_id_);
}

void TFrmLaba::TextChanged() {
    // The composer takes the current choice again, and the line is redrawn with the new text.
    composer_.TextChanged();
    Preview();
}

void TFrmLaba::bsRadioSmallClick() {
    bsRadioSmall->setChecked(true);
    composer_.ChooseSmall();
    Preview();
}

void TFrmLaba::bsRadioBigClick() {
    bsRadioBig->setChecked(true);
    // The big kind takes whatever background the list shows right now; index 0, "不带背景", gives
    // background 0.
    composer_.ChooseBig(bsComBkList->currentIndex());
    Preview();
}

void TFrmLaba::bsComBkListChange(int index) {
    // A direct call with an index the list does not show moves the list first, so the list and the
    // composer agree.
    if (bsComBkList->currentIndex() != index) bsComBkList->setCurrentIndex(index);
    composer_.ListChanged(index);
    // A small loudspeaker has no background, so a list change only changes what is shown when big
    // is chosen.
    if (composer_.Big()) Preview();
}

void TFrmLaba::btnFontClick() {
    // The preview takes its colour from the editor's input font, so it is redrawn after the dialog
    // even if the text did not change.
    Editor->ShowFontDialog();
    Preview();
}

void TFrmLaba::btnEmotionClick() {
    if (!emotions_) return;
    // The picker has this window as its parent, so it is deleted with the window. Its OnSelect
    // writes the chosen picture into the editor.
    auto* picker = new TfrmSelectEmotion(*emotions_, this);
    picker->OnSelect = [this](const std::string& picture) { Editor->InsertEmotion(picture); };
    // The picker opens just below the button's bottom-left corner, in screen coordinates.
    picker->PopupAt(btnEmotion->mapToGlobal(QPoint(0, btnEmotion->height())));
}

void TFrmLaba::btnOKClick() {
    const ChatFont f = Editor->InputFont();
    LabaFont font{f.Name, f.Size, f.Color, f.Styles};
    LabaSettings s = composer_.Settings(user_id_, room_id_, font);
    // This overwrites the composer's Repeat of 1 with the number in the hidden box.
    s.Repeat = bsSkinComboBox1->currentText().trimmed().toInt();
    if (OnSendLaba) OnSendLaba(s, Editor->ChatInfo());
    // close deletes the window, so nothing may use this after it.
    close();
}

} // namespace kel
