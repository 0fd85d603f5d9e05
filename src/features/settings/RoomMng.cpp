/*
 * Builds the four-tab room settings window and moves values between its controls and a
 * TRoomMngFields. The constructor builds the tabs in order, and each Build method appends its page
 * to pcRoom. FillRoomSettings reads the controls into fields, lets kel::FillRoomSettings overwrite
 * them from the record, writes them back and shows the window. Fields reads every control again
 * for saving. The four font boxes meet a TWelcomeFont through SetFont and Font. style_ holds the
 * current style string, which SetWelcomeStyle, preview and reset replace.
 */
#include "features/settings/RoomMng.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "foundation/kelUtils.h"

namespace kel {

namespace {

// Both helpers convert through UTF-8, so the std::string side always holds UTF-8 bytes.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// The limit counts QString units, not bytes.
constexpr int kNoteLimit = 60;

struct NamedColor {
    const char* name;
    uint32_t value;  // red in the low byte
};
// Each value is read low byte first: 0x0000FF is red 255, green 0, blue 0, and 0xFF0000 is blue.
constexpr NamedColor kColors[] = {
    {"黑色", 0x000000}, {"红色", 0x0000FF}, {"绿色", 0x00FF00}, {"蓝色", 0xFF0000}, {"黄色", 0x00FFFF},
    {"紫色", 0x800080}, {"橙色", 0x0080FF}, {"灰色", 0x808080}, {"褐色", 0x004080}, {"白色", 0xFFFFFF},
};

QIcon Swatch(uint32_t c) {
    QPixmap p(14, 14);
    // This unpacks the low-red layout, so 0x0080FF gives red 255, green 128, blue 0.
    p.fill(QColor(static_cast<int>(c & 0xFF), static_cast<int>(c >> 8 & 0xFF), static_cast<int>(c >> 16 & 0xFF)));
    return QIcon(p);
}

// Each helper names its widget after the member that holds it.
QComboBox* Combo(QWidget* parent, const char* name) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    return c;
}

QLineEdit* Edit(QWidget* parent, const char* name, int max_len) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMaxLength(max_len);
    return e;
}

QSpinBox* Spin(QWidget* parent, const char* name, int lo, int hi) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(lo, hi);
    return s;
}

QPlainTextEdit* Memo(QWidget* parent, const char* name, int height) {
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(name);
    m->setFixedHeight(height);
    return m;
}

// A combo box row: leading text, the box, trailing text.
QWidget* Row(QWidget* parent, const char* before, QWidget* box, const char* after) {
    // An empty before or after text adds no label, and the trailing stretch keeps the box at its
    // natural width on the left.
    auto* w = new QWidget(parent);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    if (*before) h->addWidget(new QLabel(QString::fromUtf8(before), w));
    h->addWidget(box);
    if (*after) h->addWidget(new QLabel(QString::fromUtf8(after), w));
    h->addStretch(1);
    return w;
}

} // namespace

TfrmRoomMng::TfrmRoomMng(int32_t room_id, QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::WindowStaysOnTopHint), room_id_(room_id) {
    setObjectName("TfrmRoomMng");
    // Closing deletes the window, so callers must not keep the pointer past close().
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("房间信息");
    resize(470, 440);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(8, 8, 8, 8);
    pcRoom = new QTabWidget(this);
    pcRoom->setObjectName("pcRoom");
    v->addWidget(pcRoom, 1);
    // The order of these calls fixes the order of the tabs.
    BuildRoomInfo();
    BuildRoomSet();
    BuildWelcome();
    BuildLinks();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BtnRoomInfoOK = new QPushButton("确定", this);
    BtnRoomInfoOK->setObjectName("BtnRoomInfoOK");
    btnClose = new QPushButton("取消", this);
    btnClose->setObjectName("btnClose");
    buttons->addWidget(BtnRoomInfoOK);
    buttons->addWidget(btnClose);
    v->addLayout(buttons);
    connect(BtnRoomInfoOK, &QPushButton::clicked, this, [this] { BtnRoomInfoOKClick(); });
    // Cancel closes without calling OnSaveSettings, so nothing is saved.
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
}

void TfrmRoomMng::BuildRoomInfo() {
    // The page has no parent until addTab at the end moves it into pcRoom.
    TabRoomInfo = new QWidget;
    TabRoomInfo->setObjectName("TabRoomInfo");
    auto* f = new QFormLayout(TabRoomInfo);
    EdtRoomId = Edit(TabRoomInfo, "EdtRoomId", 11);
    EdtRoomId->setReadOnly(true);
    EdtRoomName = Edit(TabRoomInfo, "EdtRoomName", 50);
    CboRoomType = Combo(TabRoomInfo, "CboRoomType");
    for (const char* item : kRoomKindItems) CboRoomType->addItem(QString::fromUtf8(item));
    // With no item selected, Fields reports -1 until FillRoomSettings picks a kind it knows.
    CboRoomType->setCurrentIndex(-1);
    // The kind box stays disabled until FillRoomSettings grants ownership rights; Fields reads
    // this enabled state back as OwnersEditable.
    CboRoomType->setEnabled(false);
    edtRoomUserID = Edit(TabRoomInfo, "edtRoomUserID", 11);
    // One validator, owned by the window, limits the owner box and all three vice-owner boxes to 0
    // through INT32_MAX.
    auto* numbers = new QIntValidator(0, INT32_MAX, this);
    edtRoomUserID->setValidator(numbers);
    edtRoomUserID->setReadOnly(true);
    f->addRow("房间号码：", EdtRoomId);
    f->addRow("房间名称：", EdtRoomName);
    f->addRow("房间类型：", CboRoomType);
    f->addRow("房主：", edtRoomUserID);
    const char* names[] = {"bsEditSubRoom1", "bsEditSubRoom2", "bsEditSubRoom3"};
    for (size_t i = 0; i < 3; ++i) {
        bsEditSubRoom[i] = Edit(TabRoomInfo, names[i], 11);
        bsEditSubRoom[i]->setValidator(numbers);
        bsEditSubRoom[i]->setReadOnly(true);
        f->addRow(QString("副房主%1：").arg(i + 1), bsEditSubRoom[i]);
    }
    auto* note = new QLabel("注：房主、副房主号码不填时为0", TabRoomInfo);
    note->setObjectName("lblOwnerNote");
    f->addRow(note);
    RdbIsNeedPws = new QCheckBox("是否需要密码", TabRoomInfo);
    RdbIsNeedPws->setObjectName("RdbIsNeedPws");
    EdtRoomPwd = Edit(TabRoomInfo, "EdtRoomPwd", 20);
    // The password box starts disabled and is enabled by the tick or by FillRoomSettings.
    EdtRoomPwd->setEnabled(false);
    f->addRow(RdbIsNeedPws, EdtRoomPwd);
    // The password box follows the tick, whatever the manager level.
    connect(RdbIsNeedPws, &QCheckBox::clicked, this, [this](bool on) { EdtRoomPwd->setEnabled(on); });
    // 32767 is the largest int16_t, the type SaveRoomSettings casts MaxUsers and MinMoney to.
    valMaxUserCount = Spin(TabRoomInfo, "valMaxUserCount", 0, 32767);
    valMaxUserCount->setReadOnly(true);
    valMaxUserCount->setButtonSymbols(QSpinBox::NoButtons);
    f->addRow("最大人数：", valMaxUserCount);
    CboMinUserType = Combo(TabRoomInfo, "CboMinUserType");
    for (const char* item : kMinUserTypeItems) CboMinUserType->addItem(QString::fromUtf8(item));
    CboMinUserType->setCurrentIndex(-1);
    f->addRow("最低进入用户：", CboMinUserType);
    valMinMoney = Spin(TabRoomInfo, "valMinMoney", 0, 32767);
    f->addRow("最低进入金额：", valMinMoney);
    MemoRoomNote = Memo(TabRoomInfo, "MemoRoomNote", 48);
    // Pasting 65 characters leaves the first 60. setPlainText fires textChanged again, but the
    // text is then within the limit, so the handler stops there.
    connect(MemoRoomNote, &QPlainTextEdit::textChanged, this, [this] {
        const QString t = MemoRoomNote->toPlainText();
        if (t.size() > kNoteLimit) MemoRoomNote->setPlainText(t.left(kNoteLimit));
    });
    f->addRow("房间说明：", MemoRoomNote);
    pcRoom->addTab(TabRoomInfo, "房间信息");
}

void TfrmRoomMng::BuildRoomSet() {
    TabRoomSet = new QWidget;
    TabRoomSet->setObjectName("TabRoomSet");
    auto* v = new QVBoxLayout(TabRoomSet);
    cbbUserPub = Combo(TabRoomSet, "cbbUserPub");
    cbbUserPri = Combo(TabRoomSet, "cbbUserPri");
    // Both chat boxes get the same items and start with none selected, so they report -1 until
    // filled.
    for (QComboBox* c : {cbbUserPub, cbbUserPri}) {
        for (const char* item : kChatBarItems) c->addItem(QString::fromUtf8(item));
        c->setCurrentIndex(-1);
    }
    v->addWidget(Row(TabRoomSet, "允许", cbbUserPub, "及其以上用户公聊"));
    v->addWidget(Row(TabRoomSet, "允许", cbbUserPri, "及其以上用户私聊"));
    bsSEdtRegisterChatTime = Spin(TabRoomSet, "bsSEdtRegisterChatTime", 0, 60);
    v->addWidget(Row(TabRoomSet, "注册用户公聊时间间隔：", bsSEdtRegisterChatTime, "秒"));
    RdbReqPubMic = new QCheckBox("禁止注册用户上公麦", TabRoomSet);
    RdbReqPubMic->setObjectName("RdbReqPubMic");
    v->addWidget(RdbReqPubMic);
    cboGift = Combo(TabRoomSet, "cboGift");
    for (const char* item : kGiftSpeedItems) cboGift->addItem(QString::fromUtf8(item));
    // The placeholder shows while no speed is selected, which is the state after construction.
    cboGift->setPlaceholderText("10朵/秒(100)");
    cboGift->setCurrentIndex(-1);
    v->addWidget(Row(TabRoomSet, "刷花速度", cboGift, ""));
    valFlowerQtyPerMsg = Spin(TabRoomSet, "valFlowerQtyPerMsg", 1, 50);
    v->addWidget(Row(TabRoomSet, "显示礼品数/次", valFlowerQtyPerMsg, ""));
    bsCheckAutoSetMic = new QCheckBox("开启房间自动排麦", TabRoomSet);
    bsCheckAutoSetMic->setObjectName("bsCheckAutoSetMic");
    v->addWidget(bsCheckAutoSetMic);
    bsComSetMicID = Combo(TabRoomSet, "bsComSetMicID");
    v->addWidget(Row(TabRoomSet, "排麦的公麦号:", bsComSetMicID, ""));
    bsComMicTime = Combo(TabRoomSet, "bsComMicTime");
    // Typed minutes are limited to 0 through 1440. currentText then returns the typed text, which
    // SaveRoomSettings parses.
    bsComMicTime->setEditable(true);
    bsComMicTime->lineEdit()->setValidator(new QIntValidator(0, 1440, bsComMicTime));
    for (const char* item : kMicTimeItems) bsComMicTime->addItem(item);
    v->addWidget(Row(TabRoomSet, "排麦时间：", bsComMicTime, "分钟"));
    // The mic box is usable only while the automatic queue is off, as MicListEnabled also says.
    // FillRoomSettings sets this again explicitly after filling.
    connect(bsCheckAutoSetMic, &QCheckBox::toggled, this, [this](bool on) { bsComSetMicID->setEnabled(!on); });
    v->addStretch(1);
    pcRoom->addTab(TabRoomSet, "房间设置");
}

void TfrmRoomMng::BuildWelcome() {
    TabWelcome = new QWidget;
    TabWelcome->setObjectName("TabWelcome");
    auto* v = new QVBoxLayout(TabWelcome);
    const char* names[] = {"MemoRoomWelcome1", "MemoRoomWelcome2", "MemoRoomWelcome3"};
    for (size_t i = 0; i < 3; ++i) {
        v->addWidget(new QLabel(QString("房间欢迎词%1：").arg(i + 1), TabWelcome));
        // The three welcome memos have no length limit here, unlike the room note.
        MemoRoomWelcome[i] = Memo(TabWelcome, names[i], 52);
        v->addWidget(MemoRoomWelcome[i]);
    }
    auto* g = new QGridLayout;
    CmbWelcomeStyle = Combo(TabWelcome, "CmbWelcomeStyle");
    CmbWelcomeStyle->setEditable(true);
    // The font box is editable, so SetFont can show a family name that is not among these items.
    for (const char* name : {"宋体", "黑体", "楷体", "仿宋", "微软雅黑", "隶书"}) CmbWelcomeStyle->addItem(name);
    CmbWelcomeShape = Combo(TabWelcome, "CmbWelcomeShape");
    for (const char* s : kWelcomeShapes) CmbWelcomeShape->addItem(QString::fromUtf8(s));
    CmbWelcomeSize = Combo(TabWelcome, "CmbWelcomeSize");
    for (int s : kWelcomeSizes) CmbWelcomeSize->addItem(QString::number(s));
    // This default index is overwritten by the SetFont call below.
    CmbWelcomeSize->setCurrentIndex(1);
    CmbWelcomeColor = Combo(TabWelcome, "CmbWelcomeColor");
    // Each item keeps its colour value as data, which Font reads back through currentData.
    for (const auto& c : kColors) CmbWelcomeColor->addItem(Swatch(c.value), QString::fromUtf8(c.name), c.value);
    g->addWidget(new QLabel("字体：", TabWelcome), 0, 0);
    g->addWidget(CmbWelcomeStyle, 0, 1);
    g->addWidget(new QLabel("字形：", TabWelcome), 0, 2);
    g->addWidget(CmbWelcomeShape, 0, 3);
    g->addWidget(new QLabel("大小：", TabWelcome), 1, 0);
    g->addWidget(CmbWelcomeSize, 1, 1);
    g->addWidget(new QLabel("颜色：", TabWelcome), 1, 2);
    g->addWidget(CmbWelcomeColor, 1, 3);
    v->addLayout(g);
    auto* h = new QHBoxLayout;
    h->addStretch(1);
    BtnPreview = new QPushButton("字体预览", TabWelcome);
    BtnPreview->setObjectName("BtnPreview");
    BtnReSet = new QPushButton("字体复位", TabWelcome);
    BtnReSet->setObjectName("BtnReSet");
    h->addWidget(BtnPreview);
    h->addWidget(BtnReSet);
    v->addLayout(h);
    connect(BtnPreview, &QPushButton::clicked, this, [this] { BtnPreviewClick(); });
    connect(BtnReSet, &QPushButton::clicked, this, [this] { BtnReSetClick(); });
    // This must run after all four font boxes exist, because SetFont writes to each of them.
    SetFont(TWelcomeFont{});
    pcRoom->addTab(TabWelcome, "房间欢迎词");
}

void TfrmRoomMng::BuildLinks() {
    TabLinks = new QWidget;
    TabLinks->setObjectName("TabLinks");
    auto* g = new QGridLayout(TabLinks);
    for (int i = 0; i < 4; ++i) {
        // The temporary QByteArray lives until Edit returns, and setObjectName copies the name
        // inside that call.
        bsBtnName[static_cast<size_t>(i)] = Edit(TabLinks, QString("bsBtnName%1").arg(i + 1).toUtf8().constData(), 12);
        bsUrl[static_cast<size_t>(i)] = Edit(TabLinks, QString("bsUrl%1").arg(i + 1).toUtf8().constData(), 100);
        g->addWidget(new QLabel(QString("按钮%1名称：").arg(i + 1), TabLinks), i * 2, 0);
        g->addWidget(bsBtnName[static_cast<size_t>(i)], i * 2, 1);
        g->addWidget(new QLabel(QString("按钮%1链接：").arg(i + 1), TabLinks), i * 2 + 1, 0);
        g->addWidget(bsUrl[static_cast<size_t>(i)], i * 2 + 1, 1);
    }
    // Row 8 is the first row after the four pairs in rows 0 to 7, so its stretch pushes the pairs
    // to the top.
    g->setRowStretch(8, 1);
    pcRoom->addTab(TabLinks, "链接按钮");
}

void TfrmRoomMng::SetColor(uint32_t color) {
    // findData compares against the stored uint32 data. A colour added earlier by this method is
    // therefore found again and not added twice.
    int at = CmbWelcomeColor->findData(color);
    if (at < 0) {
        // A colour the list does not name is shown as its own item.
        CmbWelcomeColor->addItem(Swatch(color), Q(ColorToHtml(color)), color);
        at = CmbWelcomeColor->count() - 1;
    }
    CmbWelcomeColor->setCurrentIndex(at);
}

void TfrmRoomMng::SetFont(const TWelcomeFont& font) {
    CmbWelcomeStyle->setCurrentText(Q(font.FontName));
    // Shape is used directly as an index, so -1 clears the selection and an out-of-range value
    // selects nothing.
    CmbWelcomeShape->setCurrentIndex(font.Shape);
    CmbWelcomeSize->setCurrentIndex(WelcomeSizeIndex(font.Size));
    SetColor(font.Color);
}

TWelcomeFont TfrmRoomMng::Font() const {
    TWelcomeFont f;
    f.FontName = S(CmbWelcomeStyle->currentText());
    f.Shape = CmbWelcomeShape->currentIndex();
    // Size is parsed from the item text, so text like "12" gives 12.
    f.Size = CmbWelcomeSize->currentText().toInt();
    f.Color = CmbWelcomeColor->currentData().toUInt();
    return f;
}

void TfrmRoomMng::SetWelcomeStyle(const std::string& style) {
    style_ = style;
    // style_ keeps the exact string, so WelcomeStyle returns it unchanged even if parsing loses
    // detail.
    SetFont(ParseWelcomeStyle(style));
}

void TfrmRoomMng::FillRoomSettings(const TRoomInfo& room, int32_t user_type, int32_t manager_level) {
    // Starts from what the controls hold: a value outside a box's items
    // leaves the box as it was.
    TRoomMngFields f = Fields();
    kel::FillRoomSettings(f, room, user_type, manager_level);
    // Each fill opens on the information tab, whichever tab was showing before.
    pcRoom->setCurrentWidget(TabRoomInfo);
    EdtRoomId->setText(Q(f.RoomId));
    EdtRoomName->setText(Q(f.RoomName));
    edtRoomUserID->setText(Q(f.OwnerID));
    for (size_t i = 0; i < 3; ++i) bsEditSubRoom[i]->setText(Q(f.ViceOwners[i]));
    // The owner boxes and the kind box all follow OwnersEditable, so Fields reads the permission
    // back from the kind box.
    edtRoomUserID->setReadOnly(!f.OwnersEditable);
    for (QLineEdit* e : bsEditSubRoom) e->setReadOnly(!f.OwnersEditable);
    CboRoomType->setEnabled(f.OwnersEditable);
    CboRoomType->setCurrentIndex(f.RoomKind);
    RdbIsNeedPws->setChecked(f.NeedPassword);
    EdtRoomPwd->setText(Q(f.Password));
    EdtRoomPwd->setEnabled(f.PasswordEnabled);
    valMaxUserCount->setValue(f.MaxUsers);
    valMinMoney->setValue(f.MinMoney);
    CboMinUserType->setCurrentIndex(f.MinUserType);
    valFlowerQtyPerMsg->setValue(f.FlowerQty);
    MemoRoomNote->setPlainText(Q(f.Note));
    for (size_t i = 0; i < 3; ++i) MemoRoomWelcome[i]->setPlainText(Q(f.Welcome[i]));
    cbbUserPub->setCurrentIndex(f.PublicBar);
    cbbUserPri->setCurrentIndex(f.PrivateBar);
    RdbReqPubMic->setChecked(f.NoRegisteredOnMic);
    cboGift->setCurrentIndex(f.GiftSpeed);
    bsSEdtRegisterChatTime->setValue(f.RegisterChatTime);
    // This fills the font boxes from the raw style and also sets style_, which f.Font alone would
    // not do.
    SetWelcomeStyle(room.WelcomeStyle);
    bsCheckAutoSetMic->setChecked(f.AutoQueue);
    // The mic items are rebuilt from f, so a record with fewer mics drops the old items. An
    // AutoQueueMic of -1 leaves no item selected.
    bsComSetMicID->clear();
    for (const auto& item : f.MicItems) bsComSetMicID->addItem(Q(item));
    bsComSetMicID->setCurrentIndex(f.AutoQueueMic);
    bsComSetMicID->setEnabled(f.MicListEnabled());
    const int time_item = bsComMicTime->findText(Q(f.MicTime));
    // A time not among the items keeps the editable text anyway. For "7", item 4 ("5") is selected
    // and then the edit text is replaced with "7", so currentText reads "7".
    bsComMicTime->setCurrentIndex(time_item >= 0 ? time_item : 4);
    bsComMicTime->setEditText(Q(f.MicTime));
    for (size_t i = 0; i < 4; ++i) {
        bsBtnName[i]->setText(Q(f.BtnNames[i]));
        bsUrl[i]->setText(Q(f.Urls[i]));
    }
    // raise and activateWindow bring an already open window to the front when it is filled again.
    show();
    raise();
    activateWindow();
}

TRoomMngFields TfrmRoomMng::Fields() const {
    TRoomMngFields f;
    f.RoomId = S(EdtRoomId->text());
    f.RoomName = S(EdtRoomName->text());
    f.OwnerID = S(edtRoomUserID->text());
    for (size_t i = 0; i < 3; ++i) f.ViceOwners[i] = S(bsEditSubRoom[i]->text());
    // The permission flags come back from the controls' enabled states, which FillRoomSettings and
    // the tick handlers set.
    f.OwnersEditable = CboRoomType->isEnabled();
    f.RoomKind = CboRoomType->currentIndex();
    f.NeedPassword = RdbIsNeedPws->isChecked();
    f.Password = S(EdtRoomPwd->text());
    f.PasswordEnabled = EdtRoomPwd->isEnabled();
    f.MaxUsers = valMaxUserCount->value();
    f.MinMoney = valMinMoney->value();
    f.MinUserType = CboMinUserType->currentIndex();
    f.FlowerQty = valFlowerQtyPerMsg->value();
    f.Note = S(MemoRoomNote->toPlainText());
    for (size_t i = 0; i < 3; ++i) f.Welcome[i] = S(MemoRoomWelcome[i]->toPlainText());
    f.PublicBar = cbbUserPub->currentIndex();
    f.PrivateBar = cbbUserPri->currentIndex();
    f.NoRegisteredOnMic = RdbReqPubMic->isChecked();
    f.GiftSpeed = cboGift->currentIndex();
    f.RegisterChatTime = bsSEdtRegisterChatTime->value();
    f.Font = Font();
    f.AutoQueue = bsCheckAutoSetMic->isChecked();
    // The mic list goes back as it stands, so a later FillRoomSettings starts from the current
    // items.
    for (int i = 0; i < bsComSetMicID->count(); ++i) f.MicItems.push_back(S(bsComSetMicID->itemText(i)));
    f.AutoQueueMic = bsComSetMicID->currentIndex();
    f.MicTime = S(bsComMicTime->currentText());
    for (size_t i = 0; i < 4; ++i) {
        f.BtnNames[i] = S(bsBtnName[i]->text());
        f.Urls[i] = S(bsUrl[i]->text());
    }
    return f;
}

void TfrmRoomMng::BtnRoomInfoOKClick() {
    // The handler gets the whole window, so it can call SavedRecord or read any control before the
    // close below.
    if (OnSaveSettings) OnSaveSettings(*this);
    // Freed once the click has been handled, never inside it.
    close();
}

void TfrmRoomMng::BtnPreviewClick() {
    // The preview style also becomes the current one, so WelcomeStyle returns it afterwards.
    style_ = BuildWelcomeStyle(Font(), true);
    // Only the first welcome text is previewed.
    if (OnPreview) OnPreview(style_, S(MemoRoomWelcome[0]->toPlainText()));
}

void TfrmRoomMng::BtnReSetClick() {
    // The reset style string and the default font in the boxes are set together, so WelcomeStyle
    // and the boxes agree.
    style_ = ResetWelcomeStyle();
    SetFont(TWelcomeFont{});
    if (OnPreview) OnPreview(style_, S(MemoRoomWelcome[0]->toPlainText()));
}

} // namespace kel
