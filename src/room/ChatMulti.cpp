/*
 * Builds the room window and ties it to the room logic. The constructor creates the room object
 * and its feature controllers for the mic, gifts, loudspeaker, administration and settings, each
 * with this window as its view. It then builds a frameless title bar and three columns: user lists
 * with the gift bar, the chat, and the mic videos with their controls. InitRoom has to be called
 * next: it enters the room and fills the widgets from the room record. The view callbacks pass
 * what the room reports on to widgets and child windows. Closing triggered by the room is deferred
 * to a zero timer so the room's handler returns first.
 */
#include "room/ChatMulti.h"

#include <algorithm>
#include <cstdint>

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include "config/ChatCFG.h"
#include "config/Gift.h"
#include "config/LanguageRes.h"
#include "config/RightQuery.h"
#include "config/SetSkin.h"
#include "config/TypeCFG.h"
#include "foundation/kelUtils.h"
#include "protocol/Encrypt.h"
#include "config/Emotion.h"
#include "features/chat/ChatArea.h"
#include "features/chat/ChatLine.h"
#include "features/chat/ChatSession.h"
#include "features/chat/KelChatMng.h"
#include "features/mic/KelControl.h"
#include "features/mic/MicControl.h"
#include "features/media/AudioSet.h"
#include "features/media/RoomMedia.h"
#include "features/media/VideoRecv.h"
#include "features/chat/KelRoomMemo.h"
#include "features/admin/AdminControl.h"
#include "features/admin/UserMng.h"
#include "features/gifts/ExchangeGift.h"
#include "features/gifts/GiftControl.h"
#include "features/primic/PrivateMic.h"
#include "features/primic/PrivateMicMedia.h"
#include "features/gifts/GiftInfo.h"
#include "features/gifts/KelGive.h"
#include "features/laba/FrmLaba.h"
#include "features/laba/KelShowLaba.h"
#include "features/laba/LabaControl.h"
#include "features/settings/RoomSettings.h"
#include "room/PackUdpEndpoint.h"
#include "room/SubMenu.h"
#include "room/UserInfo.h"
#include "room/UserListView.h"
#include "config/OwnUser.h"
#include "ui/SkinMessage.h"

namespace kel {

namespace {

// The window's fixed layout sizes. The side columns keep their widths, and the middle column takes
// what is left of kWidth.
constexpr int kWidth = 1024;
constexpr int kHeight = 738;
constexpr int kLeftWidth = 220;
constexpr int kRightWidth = 324;
constexpr int kTitleHeight = 32;
constexpr int kAVHeight = 184;
constexpr int kLabaHeight = 120;

// Converts std::string to QString. fromStdString reads the bytes as UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }

// These labels stretch their pixmap to the fixed size the callers set. The pixmaps themselves come
// later, in LoadPictures.
QLabel* Picture(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setScaledContents(true);
    return l;
}

// All title buttons share one size; their icons are set in LoadPictures.
QToolButton* TitleButton(QWidget* parent, const char* name, const char* tip) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(QString::fromUtf8(tip));
    b->setAutoRaise(true);
    b->setFixedSize(24, 22);
    b->setIconSize(QSize(22, 20));
    return b;
}

} // namespace

TfrmChatMulti::TfrmChatMulti(ILoop& loop, TkelChatCFG& cfg, TOwnUser& own, TSetSkin* skins,
                             const TRoomContext& shared, QWidget* owner, std::unique_ptr<IRoomEndpoint> endpoint)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint),
      loop_(loop), cfg_(cfg), own_(own), skins_(skins), app_path_(cfg.AppPath) {
    setObjectName("TfrmChatMulti");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("房间");
    // Without a given endpoint, the window makes its own UDP endpoint on the same loop.
    if (!endpoint) endpoint = std::make_unique<TPackUdpEndpoint>(loop);
    // The context only gets a raw pointer to the locator, so locator_ must outlive room_. The
    // destructor resets room_ explicitly for that reason.
    locator_ = std::make_unique<THttpIpLocator>(loop, cfg.IpLocationUrl);
    // Starts from a copy of the shared context and overrides the path, ports and locator for this
    // window.
    TRoomContext ctx = shared;
    ctx.AppPath = app_path_;
    ctx.RoomPorts = {cfg.PortRoom1, cfg.PortRoom2, cfg.PortRoom3};
    ctx.Locator = locator_.get();
    room_ = std::make_unique<TChatRoom>(loop, ctx, static_cast<IRoomView&>(*this), std::move(endpoint));
    mic_ = std::make_unique<TMicControl>(*room_, static_cast<IMicView&>(*this));
    // With a shared audio object in the context, the media use it; otherwise they run their own.
    media_ = ctx.Audio ? std::make_unique<TRoomMedia>(loop, app_path_ + "AVSet.ini", *ctx.Audio)
                       : std::make_unique<TRoomMedia>(loop, app_path_ + "AVSet.ini");
    // The mic control needs the own sender before the room can pass it any mic message.
    mic_->SetOwnSender(&media_->Sender());
    room_->AddFeature(*mic_);
    gifts_ = std::make_unique<TGiftControl>(*room_, static_cast<IGiftView&>(*this));
    room_->AddFeature(*gifts_);
    // The room drives gift pacing through this callback, which steps the gift control.
    room_->OnGiftPacingStep = [this] { gifts_->PaceStep(); };
    laba_ = std::make_unique<TLabaControl>(*room_, static_cast<ILabaView&>(*this));
    admin_ = std::make_unique<TAdminControl>(*room_, static_cast<IAdminView&>(*this));
    room_->AddFeature(*admin_);
    settings_ = std::make_unique<TRoomSettings>(*room_, static_cast<ISettingsView&>(*this));
    InitPrivateMics();
    chat_link_ = std::make_unique<TChatSession>(*room_, static_cast<IChatWindow&>(*this));
    lines_ = std::make_unique<TLineBuilder>();
    lines_->ResourcePath = app_path_ + "Picture/";
    lines_->Gifts = ctx.Gifts;

    // The widgets need room_, media_, chat_link_ and lines_: BuildLeft reads the room's lists,
    // BuildMiddle uses the chat session and line builder, and BuildRight uses the media windows.
    // All of them must exist before this point.
    BuildChrome();
    WireSettings();
    // Items picked in the user menu go straight to the room, together with the user number the
    // menu was prepared for.
    sub_menu_ = new TSubMenu(this);
    sub_menu_->MenuEvent = [this](TSubMenu&, int32_t id, SubMenuEnum e) { room_->OnPopEnvent(id, e); };
    BuildSkinMenu();

    // Caption changes are stored, and may be deferred until the room's pass is over; OnPassDone
    // applies any that were deferred.
    room_->Lists().OnCaptionChanged = [this](TRoomUserLists::Page p, const std::string& t) { OnCaption(p, t); };
    room_->OnPassDone = [this] {
        if (captions_pending_) ApplyCaptions();
    };
    // Fills all four tab captions from the room's current lists, so the tabs have text before the
    // first change arrives.
    for (int p = 0; p < 4; ++p)
        captions_[static_cast<size_t>(p)] = Q(room_->Lists().Caption(static_cast<TRoomUserLists::Page>(p)));
    ApplyCaptions();

    // Every 150 ms the description moves; UpdateDescriptionScroll alone switches this timer on and
    // off.
    Timer1 = std::make_unique<TTimer>(loop_, 150);
    Timer1->OnTimer = [this](TTimer&) { ScrollDescription(); };
    resize(kWidth, kHeight);
}

TfrmChatMulti::~TfrmChatMulti() {
    // The room's own settings window (when no program-wide one was handed
    // over) works on the room's media, which go before the child widgets.
    delete audio_window_.data();
    // The watch has to be removed while media_ still exists.
    if (audio_watch_) media_->Shared().Unwatch(audio_watch_);
    // The room number is read before room_ goes, because RoomClosed is emitted after that.
    const int32_t id = room_->RoomID();
    // The user management window draws the administration: it goes first.
    delete user_mng_.data();
    // The lists' views go with the widgets; the room (and its leave request) first.
    room_.reset();
    // Listeners learn of the close only once the room object, and with it the room's leave
    // request, is already gone.
    emit RoomClosed(id);
}

void TfrmChatMulti::BuildChrome() {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    pnlTop = new QWidget(this);
    pnlTop->setObjectName("pnlTop");
    pnlTop->setAttribute(Qt::WA_StyledBackground);
    pnlTop->setFixedHeight(kTitleHeight);
    // The title bar, logo and description panel are filtered so that a left-button press on them
    // drags the frameless window.
    pnlTop->installEventFilter(this);
    auto* t = new QHBoxLayout(pnlTop);
    t->setContentsMargins(4, 1, 4, 1);
    t->setSpacing(0);
    img_Logo = Picture(pnlTop, "img_Logo");
    img_Logo->setFixedSize(120, 28);
    img_Logo->installEventFilter(this);
    t->addWidget(img_Logo);
    t->addSpacing(6);
    imgRoom_L = Picture(pnlTop, "imgRoom_L");
    imgRoom_L->setFixedSize(8, 28);
    imgRoom_M = Picture(pnlTop, "imgRoom_M");
    imgRoom_M->setFixedSize(180, 28);
    imgRoom_R = Picture(pnlTop, "imgRoom_R");
    imgRoom_R->setFixedSize(8, 28);
    // The room name lies on top of the middle picture. RelayoutChrome sets its geometry again once
    // sizes are known.
    lblRoom = new QLabel(imgRoom_M);
    lblRoom->setObjectName("lblRoom");
    lblRoom->setTextFormat(Qt::PlainText);
    lblRoom->setGeometry(0, 0, 180, 28);
    t->addWidget(imgRoom_L);
    t->addWidget(imgRoom_M);
    t->addWidget(imgRoom_R);
    t->addSpacing(10);
    imgRoomDir_L = Picture(pnlTop, "imgRoomDir_L");
    imgRoomDir_L->setFixedSize(8, 24);
    imgRoomDir_M = Picture(pnlTop, "imgRoomDir_M");
    imgRoomDir_M->setFixedHeight(24);
    imgRoomDir_M->setMinimumWidth(200);
    imgRoomDir_R = Picture(pnlTop, "imgRoomDir_R");
    imgRoomDir_R->setFixedSize(8, 24);
    // This panel clips the description label, which scrolls inside it by changing its x position.
    bsSkinPanel3 = new QWidget(imgRoomDir_M);
    bsSkinPanel3->setObjectName("bsSkinPanel3");
    bsSkinPanel3->installEventFilter(this);
    // Each resize of the description bar lays the title bar out again through eventFilter.
    imgRoomDir_M->installEventFilter(this);
    lblRoomDir = new QLabel(bsSkinPanel3);
    lblRoomDir->setObjectName("lblRoomDir");
    lblRoomDir->setTextFormat(Qt::PlainText);
    t->addWidget(imgRoomDir_L);
    t->addWidget(imgRoomDir_M, 1);
    t->addWidget(imgRoomDir_R);
    t->addSpacing(10);
    imgSkin = TitleButton(pnlTop, "imgSkin", "更换皮肤");
    imgSkin->setText("皮肤");
    imgSkin->setToolButtonStyle(Qt::ToolButtonTextOnly);
    imgSkin->setFixedWidth(40);
    imgMin = TitleButton(pnlTop, "imgMin", "最小化");
    imgMax = TitleButton(pnlTop, "imgMax", "最大化");
    imgClose = TitleButton(pnlTop, "imgClose", "关闭");
    for (QToolButton* b : {imgSkin, imgMin, imgMax, imgClose}) t->addWidget(b);
    // The skin menu pops up right below the skin button.
    connect(imgSkin, &QToolButton::clicked, this, [this] { btnSetSkin(imgSkin->mapToGlobal(QPoint(0, imgSkin->height()))); });
    connect(imgMin, &QToolButton::clicked, this, &QWidget::showMinimized);
    connect(imgMax, &QToolButton::clicked, this, [this] { btnMaxClick(); });
    connect(imgClose, &QToolButton::clicked, this, &QWidget::close);
    v->addWidget(pnlTop);

    pnlClient = new QWidget(this);
    pnlClient->setObjectName("pnlClient");
    auto* c = new QHBoxLayout(pnlClient);
    c->setContentsMargins(2, 2, 2, 2);
    c->setSpacing(3);
    BuildLeft();
    BuildMiddle();
    BuildRight();
    c->addWidget(BsPnlLeft);
    c->addWidget(bsPnlMid, 1);
    c->addWidget(bsPnlRight);
    v->addWidget(pnlClient, 1);
}

void TfrmChatMulti::BuildLeft() {
    BsPnlLeft = new QWidget(pnlClient);
    BsPnlLeft->setObjectName("BsPnlLeft");
    BsPnlLeft->setFixedWidth(kLeftWidth);
    auto* v = new QVBoxLayout(BsPnlLeft);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(3);

    pageUsers = new QTabWidget(BsPnlLeft);
    pageUsers->setObjectName("pageUsers");
    pageUsers->setDocumentMode(false);
    auto& lists = room_->Lists();
    // Each entry ties a page widget and a view member to one of the room's lists. Their order is
    // the tab order, so index 3 is the hidden-users tab that setTabVisible(3) toggles.
    struct Tab {
        QWidget** page;
        TUserListView** view;
        TUserList* list;
        const char* page_name;
        const char* view_name;
    } tabs[] = {
        {&bstab_User, &lv_User, &lists.lv_User(), "bstab_User", "lv_User"},
        {&bstab_Manage, &lv_Manager, &lists.lv_Manager(), "bstab_Manage", "lv_Manager"},
        {&bstab_OrderMic, &lv_MicOrder, &lists.lv_MicOrder(), "bstab_OrderMic", "lv_MicOrder"},
        {&bstab_Hide, &lv_Hide, &lists.lv_Hide(), "bstab_Hide", "lv_Hide"},
    };
    const std::string res = app_path_ + "Picture/Resource/";
    // Both image strips are loaded once and shared by all four views.
    auto mic = LoadImageStrip(res + "ImgsMicType.bmp");
    auto head = LoadImageStrip(res + "ImgsHead16.bmp");
    for (const auto& tab : tabs) {
        *tab.page = new QWidget;
        (*tab.page)->setObjectName(tab.page_name);
        auto* pl = new QVBoxLayout(*tab.page);
        pl->setContentsMargins(0, 0, 0, 0);
        *tab.view = new TUserListView(*tab.list, *tab.page);
        TUserListView* view = *tab.view;
        view->setObjectName(tab.view_name);
        view->SetMicImgList(mic);
        view->SetHeadImgList(head);
        view->SetPathRes(res);
        // Clicking a user who is not the own user and is in the directory selects him as the chat
        // target. OnMenuAction is set later, in BuildMiddle, but it is read at click time, so that
        // order works.
        view->OnSelectUser = [this](int32_t id) {
            if (id != room_->MyUserID() && room_->Directory().FindUser(id) && room_->OnMenuAction)
                room_->OnMenuAction(id, SubMenuEnum::selectUse);
        };
        view->OnOperateUser = [this](int32_t id, int x, int y) { PopUserMenu(id, QPoint(x, y)); };
        pl->addWidget(view);
        pageUsers->addTab(*tab.page, QString());
    }
    v->addWidget(pageUsers, 1);

    auto* search = new QWidget(BsPnlLeft);
    auto* sl = new QHBoxLayout(search);
    sl->setContentsMargins(0, 0, 0, 0);
    sl->setSpacing(2);
    bsEditSearch = new QLineEdit(search);
    bsEditSearch->setObjectName("bsEditSearch");
    bsEditSearch->setPlaceholderText("输入昵称或用户号查找");
    imgSearch = Picture(search, "imgSearch");
    imgSearch->setFixedSize(20, 20);
    sl->addWidget(bsEditSearch, 1);
    sl->addWidget(imgSearch);
    connect(bsEditSearch, &QLineEdit::textChanged, this,
            [this](const QString& text) { room_->SetSearchText(text.toStdString()); });
    v->addWidget(search);

    kelshwlb1 = new TkelShowLaba(BsPnlLeft);
    kelshwlb1->setObjectName("kelshwlb1");
    kelshwlb1->setFixedHeight(kLabaHeight);
    // A click on a room in the loudspeaker panel asks to enter that room, and does nothing while
    // EnterRoom is unset.
    kelshwlb1->ClickInRoom = [this](int32_t room_id, bool&) {
        if (EnterRoom) EnterRoom(room_id);
    };
    v->addWidget(kelshwlb1);

    auto* buttons = new QWidget(BsPnlLeft);
    auto* bl = new QHBoxLayout(buttons);
    bl->setContentsMargins(0, 0, 0, 0);
    btnUserInfo = new QPushButton("个人资料", buttons);
    btnUserInfo->setObjectName("btnUserInfo");
    btnPay = new QPushButton("帐户充值", buttons);
    btnPay->setObjectName("btnPay");
    bl->addWidget(btnUserInfo);
    bl->addWidget(btnPay);
    connect(btnUserInfo, &QPushButton::clicked, this, [this] { btnUserInfoClick(); });
    connect(btnPay, &QPushButton::clicked, this, [this] { btnPayClick(); });
    v->addWidget(buttons);

    // The gift bar at its natural height: its tabs, icons and two rows do
    // not fit the control bar's 100 pixels.
    kelGive = new TkelGive(BsPnlLeft);
    kelGive->setFixedHeight(TkelGive::kHeight);
    // Only the target, gift and count go on to the gift control; the sender values are dropped.
    kelGive->OnGiveGift = [this](TkelGive&, int32_t, const std::string&, int32_t to, const std::string&,
                                 int32_t gift, int32_t count) { gifts_->GiveGift(to, gift, count); };
    v->addWidget(kelGive);
}

void TfrmChatMulti::BuildMiddle() {
    bsPnlMid = new QWidget(pnlClient);
    bsPnlMid->setObjectName("bsPnlMid");
    auto* v = new QVBoxLayout(bsPnlMid);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    kelRoomMemo = new TkelRoomMemo(loop_, *lines_, bsPnlMid);
    kelRoomMemo->setObjectName("kelRoomMemo");
    v->addWidget(kelRoomMemo);
    kelChatMng = new TkelChatMng(*chat_link_, *lines_, room_->Context().Phrases, room_->Context().Emotions, bsPnlMid);
    kelChatMng->setObjectName("kelChatMng");
    kelChatMng->SetPathRes(app_path_ + "Picture/");
    kelChatMng->SetSplitView(true);
    // The middle column takes what the side columns leave of the 1024 pixels.
    kelChatMng->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    kelChatMng->setMinimumWidth(0);
    bsPnlMid->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    // Keeps direct pointers to the chat manager's upper and lower screens.
    pubScreen = kelChatMng->FPublicScreen;
    priScreen = kelChatMng->FLowerScreen;
    kelChatMng->OnSetSkin = [this](int x, int y) { btnSetSkin(QPoint(x, y)); };
    kelChatMng->OperatePopEvent = [this](int32_t id, int x, int y) { PopUserMenu(id, QPoint(x, y)); };
    kelChatMng->OnClickPay = [this] { btnPayClick(); };
    kelChatMng->ShowSendGiftInfo = [this] { gifts_->ShowGiftDetail(true); };
    kelChatMng->ShowReceGiftInfo = [this] { gifts_->ShowGiftDetail(false); };
    kelChatMng->ExChangeGift = [this] { gifts_->OpenExchange(); };
    kelChatMng->OnBtnLaba = [this] { OpenLaba(); };
    v->addWidget(kelChatMng, 1);
    // From here on, the chat session sends and shows through this chat area.
    chat_link_->Attach(kelChatMng->Area());
    // Only selectUse on a user who is in the directory is handled: it makes him the chat target
    // under his nickname.
    room_->OnMenuAction = [this](int32_t id, SubMenuEnum item) {
        const TUserInfoUserMng* u = room_->Directory().FindUser(id);
        if (u && item == SubMenuEnum::selectUse) kelChatMng->SelectTarget(id, u->NickName);
    };
}

void TfrmChatMulti::BuildRight() {
    bsPnlRight = new QWidget(pnlClient);
    bsPnlRight->setObjectName("bsPnlRight");
    bsPnlRight->setFixedWidth(kRightWidth);
    auto* v = new QVBoxLayout(bsPnlRight);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // The mic windows are children of this window, not of the column. PlaceMicWindows moves each
    // one onto the spot its home widget takes up.
    for (int i = 0; i < 3; ++i) {
        // Public mic i: its window shows the holder's stream. It floats
        // on the room window, so that zoomed in or dragged larger it lies
        // over the chat; at home it covers its place in this column.
        auto* home = new QWidget(bsPnlRight);
        home->setObjectName(QString("AVHome%1").arg(i));
        home->setFixedSize(kRightWidth, kAVHeight);
        // When a home moves or resizes, eventFilter places its mic window again.
        home->installEventFilter(this);
        FAVHomes[static_cast<size_t>(i)] = home;
        auto* w = new TkelVideoRecv(media_->Window(i), app_path_ + "Picture/", 1, this);
        w->setObjectName(QString("FAVWindows%1").arg(i));
        FAVWindows[static_cast<size_t>(i)] = w;
        WireMicWindow(i);
        v->addWidget(home);
    }
    v->addStretch(1);
    kelControl = new TkelControl(bsPnlRight);
    kelControl->setFixedHeight(TkelControl::kHeight);
    v->addWidget(kelControl);
}

void TfrmChatMulti::BuildSkinMenu() {
    skin_menu_ = new QMenu(this);
    skin_menu_->setObjectName("SkinMenu");
    // Without skins the menu stays empty, and btnSetSkin then pops up an empty menu.
    if (!skins_) return;
    auto* group = new QActionGroup(skin_menu_);
    group->setExclusive(true);
    const auto& names = skins_->SkinNames();
    for (size_t i = 0; i < names.size(); ++i) {
        QAction* a = skin_menu_->addAction(Q(names[i]));
        a->setCheckable(true);
        a->setChecked(static_cast<int>(i) == skins_->gSkinIndex());
        group->addAction(a);
        // i is captured by value, so each action applies its own skin index.
        connect(a, &QAction::triggered, this, [this, i] { skins_->ApplySkin(static_cast<int>(i)); });
    }
}

// The check marks are set again at each popup, because the skin index can change somewhere else.
void TfrmChatMulti::btnSetSkin(QPoint global) {
    if (skins_)
        for (int i = 0; i < skin_menu_->actions().size(); ++i)
            skin_menu_->actions()[i]->setChecked(i == skins_->gSkinIndex());
    skin_menu_->popup(global);
}

void TfrmChatMulti::InitRoom(int32_t user_id, const std::string& nick, int16_t user_type, int16_t manager_level,
                             int32_t right_level, int32_t mic_right, const TRoomInfo& room, uint32_t server_ip,
                             int32_t room_ticket, int32_t extra) {
    TRoomInit init;
    init.UserID = user_id;
    init.NickName = nick;
    init.UserType = user_type;
    init.ManagerLevel = manager_level;
    init.RightLevel = right_level;
    init.MicRight = mic_right;
    init.Room = room;
    init.ServerIp = server_ip;
    init.RoomTicket = room_ticket;
    init.Reserved = extra;
    // If entering fails, the widgets are still filled, and the window then closes from the zero
    // timer at the end.
    const bool entered = room_->InitRoom(init);
    lines_->MyUserID = user_id;
    ChatSelf self;
    self.UserID = user_id;
    self.NickName = room_->MyNick();
    self.User = {user_type, manager_level};
    self.Rules = {room.PublicChatBar, room.PrivateChatBar, room.RegisteredChatWaitS};
    self.RoomKind = room.RoomKind;
    self.Coins = own_.Coins;
    if (const TUserInfoUserMng* me = room_->Directory().FindUser(user_id)) self.LevelName = me->LevelName;
    // Captions in slot order; targets of slot 1 .. 4 at 526, 324, 425, 627.
    TLinkBtnInfo links = {room.LinkCaptions[0], room.LinkCaptions[1], room.LinkCaptions[2], room.LinkCaptions[3],
                          room.LinkTargets[2],  room.LinkTargets[0],  room.LinkTargets[1],  room.LinkTargets[3]};
    const TkelTypeCFG* levels = room_->Context().Levels;
    // White is used for public and private chat when there is no level configuration.
    const std::string pub = levels ? levels->PubChatColor : "FFFFFF";
    const std::string pri = levels ? levels->PriChatColor : "FFFFFF";
    kelChatMng->SetFliter(cfg_.FilterText);
    // With the prefix "img/" and room 1234, the room image is "img/1234.jpg"; with no prefix it is
    // an empty path.
    kelChatMng->InitRoom(self, links, pub, pri, cfg_.RoomImagePrefix.empty() ? std::string() : cfg_.RoomImagePrefix + std::to_string(room.RoomID) + ".jpg");
    lblRoom->setText(Q(room_->RoomLabel()));
    setWindowTitle(Q(room_->Caption()));
    // The hidden-users tab is shown only if the own right level allows it.
    pageUsers->setTabVisible(3, TRoomUserLists::HiddenTabVisible(right_level));
    InitControl(user_type, right_level, room);
    kelGive->InitGiftBar(user_id, room_->MyNick(), room_->Context().Gifts, app_path_ + "Picture/");
    gifts_->SetBalances(own_.Coins, own_.Score);
    kelshwlb1->SetupPanel(room.RoomID, app_path_ + "Picture/", levels ? levels->LogoName : std::string());
    kelshwlb1->Display().Lines().SetFilter(cfg_.FilterText);
    if (QScreen* s = QGuiApplication::primaryScreen()) {
        const QRect g = s->availableGeometry();
        // Centers the window on the primary screen's available area, when there is a primary
        // screen.
        setGeometry((g.width() - kWidth) / 2, (g.height() - 768) / 2, kWidth, kHeight);
    }
    // The close waits for the next loop turn, so InitRoom returns before the window goes.
    if (!entered) QTimer::singleShot(0, this, &QWidget::close);
}

void TfrmChatMulti::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Pictures are loaded on the first show only. shown_ also lets RelayoutChrome and the scroll
    // timer run.
    if (!shown_) {
        LoadPictures();
        shown_ = true;
    }
    RelayoutChrome();
    UpdateDescriptionScroll();
}

void TfrmChatMulti::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    UpdateDescriptionScroll();
}

void TfrmChatMulti::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) UpdateDescriptionScroll();
}

void TfrmChatMulti::UpdateDescriptionScroll() {
    // Nothing to move while there is no text or nobody can see it.
    Timer1->SetEnabled(shown_ && isVisible() && !isMinimized() && !lblRoomDir->text().isEmpty());
}

void TfrmChatMulti::LoadPictures() {
    const std::string res = app_path_ + "Picture/Resource/";
    auto load = [&](QLabel* l, const char* file) {
        QPixmap p(Q(res + file));
        // A missing or unreadable file leaves the label without a picture instead of clearing one
        // it has.
        if (!p.isNull()) l->setPixmap(p);
    };
    load(img_Logo, "Chat_Logo.png");
    load(imgRoom_L, "imgRoom_L.png");
    load(imgRoom_M, "imgRoom_M.png");
    load(imgRoom_R, "imgRoom_R.png");
    load(imgRoomDir_L, "imgRoomDir_L.png");
    // The description bar reuses the room name's middle and right pictures.
    load(imgRoomDir_M, "imgRoom_M.png");
    load(imgRoomDir_R, "imgRoom_R.png");
    load(imgSearch, "Search.png");
    auto icon = [&](QToolButton* b, const char* file) {
        QPixmap p(Q(res + file));
        if (!p.isNull()) b->setIcon(QIcon(p));
    };
    icon(imgMin, "Chat_Min.png");
    icon(imgMax, "Chat_Max.png");
    icon(imgClose, "Chat_Close.png");
}

void TfrmChatMulti::RelayoutChrome() {
    // Nothing is placed before the first show, since the widget sizes are not final yet.
    if (!shown_) return;
    lblRoom->setGeometry(4, 0, imgRoom_M->width() - 4, imgRoom_M->height());
    bsSkinPanel3->setGeometry(0, 0, imgRoomDir_M->width(), imgRoomDir_M->height());
    lblRoomDir->adjustSize();
    // Centers the description vertically and keeps its x position, which the scrolling owns.
    lblRoomDir->move(lblRoomDir->x(), (bsSkinPanel3->height() - lblRoomDir->height()) / 2);
}

void TfrmChatMulti::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    RelayoutChrome();
}

// Each tick moves the label 3 px to the left. Once it is fully out on the left, or starts right of
// the panel, it goes back to the panel's right edge. With a 200 px panel and a 300 px label it
// runs from x = 200 down to -300, then starts again at 200.
void TfrmChatMulti::ScrollDescription() {
    const int x = lblRoomDir->x() - 3;
    if (x <= -lblRoomDir->width() || lblRoomDir->x() > bsSkinPanel3->width())
        lblRoomDir->move(bsSkinPanel3->width(), lblRoomDir->y());
    else
        lblRoomDir->move(x, lblRoomDir->y());
}

void TfrmChatMulti::btnMaxClick() {
    if (isMaximized()) showNormal();
    else showMaximized();
    // Maximizing changes the title bar's widths, so the chrome is laid out again.
    RelayoutChrome();
}

void TfrmChatMulti::PlaceMicWindows() {
    for (size_t i = 0; i < FAVHomes.size(); ++i) {
        if (!FAVHomes[i] || !FAVWindows[i]) continue;
        // The home's rectangle is mapped into this window's coordinates. raise keeps the video
        // above the chat it floats over.
        FAVWindows[i]->SetHome(QRect(FAVHomes[i]->mapTo(this, QPoint(0, 0)), FAVHomes[i]->size()));
        FAVWindows[i]->raise();
    }
}

// Lays out the title bar when the description bar resizes, places the mic windows when a home
// moves or resizes, and starts a window drag on a left press in the title area. The event always
// goes on to the base class.
bool TfrmChatMulti::eventFilter(QObject* watched, QEvent* event) {
    if (watched == imgRoomDir_M && event->type() == QEvent::Resize) RelayoutChrome();
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
        std::find(FAVHomes.begin(), FAVHomes.end(), watched) != FAVHomes.end())
        PlaceMicWindows();
    if ((watched == pnlTop || watched == img_Logo || watched == bsSkinPanel3) &&
        event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        // startSystemMove hands the drag to the platform, and only works once the window has a
        // native handle.
        if (me->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmChatMulti::closeEvent(QCloseEvent* event) {
    // With closing_ set, a later StayEnded does not schedule a second close.
    closing_ = true;
    QWidget::closeEvent(event);
}

void TfrmChatMulti::OnCaption(TRoomUserLists::Page page, const std::string& text) {
    // Every user of an entering room's list changes a count: within a pump
    // pass the tab bar is laid out again once, at the pass's end.
    captions_[static_cast<size_t>(page)] = Q(text);
    // Captions that change during a pass wait until its end, so the tab bar is laid out once per
    // pass.
    if (room_ && room_->InPass()) captions_pending_ = true;
    else ApplyCaptions();
}

void TfrmChatMulti::ApplyCaptions() {
    captions_pending_ = false;
    // Only captions that differ are set again, which avoids needless tab bar relayouts.
    for (int p = 0; p < 4; ++p)
        if (pageUsers->tabText(p) != captions_[static_cast<size_t>(p)])
            pageUsers->setTabText(p, captions_[static_cast<size_t>(p)]);
}

bool TfrmChatMulti::PopUserMenu(int32_t user_id, QPoint global, bool exec) {
    TSubMenuState state;
    // The room decides whether there is a menu for this user; if not, nothing is prepared.
    if (!room_->MenuFor(user_id, state)) return false;
    sub_menu_->Prepare(state);
    sub_menu_->UserID = user_id;
    // With exec false, the menu is only prepared and not shown.
    if (exec) sub_menu_->popup(global);
    return true;
}

TfrmUserInfo* TfrmChatMulti::UserInfoWindow(int32_t user_id) const {
    // There is at most one profile window per user among the direct children, and it is found by
    // user number.
    for (TfrmUserInfo* w : findChildren<TfrmUserInfo*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->UserID() == user_id) return w;
    return nullptr;
}

void TfrmChatMulti::btnUserInfoClick() {
    if (ShowSelfInfo) ShowSelfInfo();
}

bool TfrmChatMulti::HasFocus() const { return isActiveWindow(); }
void TfrmChatMulti::FlashWindow() { QApplication::alert(this); }
void TfrmChatMulti::ShowMessageBox(const std::string& text) { TSkinMessage::ShowMessage(this, Q(text)); }

void TfrmChatMulti::btnPayClick() {
    const QUrl url(Q(cfg_.PayPageUrl));
    // The pay page opens only for an http or https address; an empty or other value is ignored.
    if (url.scheme() == "http" || url.scheme() == "https") QDesktopServices::openUrl(url);
}

// ---- what the room shows

void TfrmChatMulti::AppendLine(QTextBrowser* screen, const QString& html) { screen->append(html); }

void TfrmChatMulti::PrivateHtml(const std::string& html) { kelChatMng->Area().PrivateScreen().AppendHTML(html); }

void TfrmChatMulti::PublicHtml(const std::string& html) { kelChatMng->Area().PublicScreen().AppendHTML(html); }

void TfrmChatMulti::PrivateSystemLine(int kind, const std::string& prefix, const std::string& text) {
    // PrivateSystemLine passes 0 and PublicSystemLine passes 1 as the screen argument; otherwise
    // the two calls are the same.
    kelChatMng->Area().ShowSystemMessage(kind, 0, prefix, text);
}

void TfrmChatMulti::PublicSystemLine(int kind, const std::string& prefix, const std::string& text) {
    kelChatMng->Area().ShowSystemMessage(kind, 1, prefix, text);
}

void TfrmChatMulti::EntryLine(const TUserInfoUserMng& user) { kelChatMng->Area().ShowEntry(user.UserID, user.NickName); }

void TfrmChatMulti::LeaveLine(int32_t user_id, const std::string& nick) { kelChatMng->Area().ShowLeave(nick); }

void TfrmChatMulti::GiftEventLine(const TGiftEvent& e) {
    // The currency's name fills the line's "万…币".
    const TkelTypeCFG* levels = room_->Context().Levels;
    kelChatMng->Area().ShowGiftEvent(e, levels ? levels->LogoName : std::string());
}

void TfrmChatMulti::LuxuryGiftsChanged() {
    kelRoomMemo->LuXuryGiftList = room_->LuxuryGifts();
    kelRoomMemo->Refresh();
}

void TfrmChatMulti::RoomDescription(const std::string& plain) {
    lblRoomDir->setText(Q(plain));
    lblRoomDir->adjustSize();
    // It starts in view and then scrolls in from the right.
    lblRoomDir->move(4, (bsSkinPanel3->height() - lblRoomDir->height()) / 2);
    UpdateDescriptionScroll();
}

void TfrmChatMulti::ShowCoins(int64_t coins) { kelGive->SetCoins(coins); }

void TfrmChatMulti::ShowScore(int64_t score) { kelGive->SetScore(score); }

void TfrmChatMulti::AddGiftTarget(int32_t user_id, const std::string& nick) { kelGive->AddTarget(user_id, nick); }

void TfrmChatMulti::RemoveGiftTarget(int32_t user_id) { kelGive->RemoveTarget(user_id); }

void TfrmChatMulti::ShowGiftDetail(bool sent) {
    // The gift detail window is made once and then reused.
    if (!gift_info_) gift_info_ = new TfrmGiftInfo(this);
    gift_info_->ShowDetail(gifts_->Detail(), sent);
}

void TfrmChatMulti::ShowExchange(int64_t score) {
    // Only one exchange window is kept; a second request brings the open one to the front.
    if (auto* open = findChild<TfrmExchangeGift*>(QString(), Qt::FindDirectChildrenOnly)) {
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    auto* w = new TfrmExchangeGift(this);
    w->SetScore(score);
    w->OnConfirm = [this](const std::string& current, const std::string& value) {
        return gifts_->ConfirmExchange(current, value);
    };
    w->show();
}

// A balance of 5000000000 is stored as 2147483647, and one below INT32_MIN as INT32_MIN.
void TfrmChatMulti::BalancesChanged(int64_t coins, int64_t score) {
    // The own record keeps 32-bit balances, as the hall's answers carry them.
    auto clamp = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    own_.Coins = clamp(coins);
    own_.Score = clamp(score);
    btnPay->setToolTip(QString("金币：%1  积分：%2").arg(own_.Coins).arg(own_.Score));
}

void TfrmChatMulti::RechargeLine(const std::string& text, const std::string& link) {
    // Kind 4 is the pay line style, shown on the private screen with the link.
    kelChatMng->Area().ShowSystemMessage(4, 0, "【系统】:", text, link);
}

void TfrmChatMulti::GiftLine(const GiftLineValues& line) { kelChatMng->Area().ShowGiftLine(line); }

void TfrmChatMulti::BroadcastText(const std::string& text, int32_t room_id) {
    kelshwlb1->ShowBroadcastText(text, room_id);
}

// ---- the loudspeaker

TFrmLaba* TfrmChatMulti::LabaWindow() const { return laba_window_.data(); }

void TfrmChatMulti::OpenLaba() {
    // If a loudspeaker window is still open, it is brought to the front instead of making a new
    // one.
    if (laba_window_) {
        laba_window_->show();
        laba_window_->raise();
        laba_window_->activateWindow();
        return;
    }
    const TkelTypeCFG* levels = room_->Context().Levels;
    auto* w = new TFrmLaba(this);
    w->Setup(room_->MyUserID(), room_->RoomID(), room_->MyNick(), app_path_ + "Picture/", room_->Context().Emotions,
             levels ? levels->LogoName : std::string());
    // The window frees itself on closing; what it sends goes through the
    // room, which it cannot outlive (the room window owns it).
    w->OnSendLaba = [this](const LabaSettings& s, const std::string& text) { laba_->SendLaba(s, text); };
    laba_window_ = w;
    w->show();
}

// The loudspeaker is blocked whenever the chat area has loudspeakers switched off.
bool TfrmChatMulti::LabaBlocked() const { return !kelChatMng->Area().ShowLaba; }

void TfrmChatMulti::ShowLaba(const LabaBroadcast& laba) { kelshwlb1->AddLaba(laba); }

void TfrmChatMulti::ShowBroadcastText(const std::string& text, int32_t room_id) {
    kelshwlb1->ShowBroadcastText(text, room_id);
}

// A recharge line with no text, only the caption as its link.
void TfrmChatMulti::ShowRecharge(const std::string& caption) { RechargeLine({}, caption); }

// Only the coins change; the score stays at the gift control's current value.
void TfrmChatMulti::LabaCharged(int32_t coins) {
    gifts_->SetBalances(coins, gifts_->Score());
    BalancesChanged(coins, gifts_->Score());
}

void TfrmChatMulti::MessageBox(const std::string& text) { TSkinMessage::ShowMessage(this, Q(text)); }

void TfrmChatMulti::ShowProfile(const TUserProfile& profile) {
    TfrmUserInfo* w = UserInfoWindow(profile.UserID);
    // A profile answer fills the open window for that user, or a new window if there is none.
    if (!w) {
        w = new TfrmUserInfo(this);
        w->SetUserID(profile.UserID);
    }
    w->Fill(profile);
    w->show();
    w->raise();
}

void TfrmChatMulti::UserLeft(int32_t user_id, bool) { kelChatMng->RemoveTarget(user_id); }

void TfrmChatMulti::OwnRecordChanged(const TUserInfoUserMng& user) {
    // The own record is updated only from the own user's record.
    if (user.UserID == own_.UserID) {
        own_.Rights = user.RightLevel;
        own_.UserType = user.UserType;
        own_.ManagerLevel = user.ManagerLevel;
        own_.NickName = user.NickName;
    }
    pageUsers->setTabVisible(3, TRoomUserLists::HiddenTabVisible(user.RightLevel));
    kelControl->SetMicRight(user.MicRight);
}

bool TfrmChatMulti::ConfirmBox(const std::string& text, const std::string& caption) {
    return TSkinMessage::Confirm(this, Q(text), Q(caption));
}

void TfrmChatMulti::StayEnded(const std::string& text) {
    // Once a close is underway, later end notices are ignored.
    if (closing_) return;
    closing_ = true;
    // Not from inside the handler: the window goes once it has returned.
    QTimer::singleShot(0, this, [this, t = Q(text)] {
        if (!t.isEmpty()) TSkinMessage::ShowMessage(this, t);
        close();
    });
}

TfrmUserMng* TfrmChatMulti::UserMngWindow() const { return user_mng_.data(); }

void TfrmChatMulti::ShowUserMng(bool black_pages) {
    // The user management window is made on first use and reused afterwards; the destructor
    // deletes it before the room.
    if (!user_mng_) user_mng_ = new TfrmUserMng(*admin_, this);
    user_mng_->ShowBlackPages(black_pages);
    user_mng_->Redraw();
    user_mng_->show();
    user_mng_->raise();
    user_mng_->activateWindow();
}

void TfrmChatMulti::UserMngChanged() {
    if (user_mng_) user_mng_->Redraw();
}

void TfrmChatMulti::UserMngRefused(const std::string& text) {
    if (user_mng_) user_mng_->Refuse(Q(text));
}

void TfrmChatMulti::EntryRefused(const std::string& text) {
    // The message box is shown after the room's handler has returned, never from inside it.
    QTimer::singleShot(0, this, [this, t = Q(text)] { TSkinMessage::ShowMessage(this, t); });
}

void TfrmChatMulti::KeepAliveLost() {
    // Not from inside the pump: the window goes once the handler has returned.
    QTimer::singleShot(0, this, [this] {
        TSkinMessage::ShowMessage(this, "您因为网络连接超时而退出房间");
        close();
    });
}

} // namespace kel
