/*
 * Builds the room window's chat widget and routes its controls into a TChatArea, which performs
 * every chat operation: sending, choosing targets, phrases, flowers, dice and display filters. The
 * constructor creates the three TKelRoomChatEdit views, the splitter, the link bar, the toolbar
 * and the send panel, then fills the menus and the target box. SetPathRes puts glyphs on the
 * ToolButtons, so it needs the toolbar the constructor built; InitRoom then sets link captions and
 * the per-user font folder. The area reports target changes through OnTargetsChanged, and
 * resizeEvent re-lays the link bar and narrows the toolbar.
 */
#include "features/chat/KelChatMng.h"

#include "protocol/UserKinds.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QUrl>
#include <QVBoxLayout>

#include "features/chat/ChatLine.h"
#include "features/chat/SelectEmotion.h"
#include "ui/HtmlView.h"
#include "ui/SkinMessage.h"

namespace kel {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Entry i is sent as phrase code 3001 + i by BuildMenus, so the order here fixes the codes.
const char* const kPhrases[12] = {"邀请表演", "关注表演", "管理悄悄", "请开视频", "请换马甲", "请您献花",
                                  "声音好卡", "禁止刷屏", "不要乱踢", "文明用语", "维持次序", "为您服务"};
// Entry i is sent as phrase code 4001 + i, so "关照" is 4001 and "冰雕" is 4024.
const char* const kActions[24] = {"关照", "景仰", "喜欢", "张望", "大姐", "大哥", "天真", "美眉",
                                  "大哭", "泪花", "泪水", "昏倒", "听话", "耳朵", "傻冒", "明眸",
                                  "闪电", "手枪", "膏药", "魔法", "诱惑", "妩媚", "玫瑰", "冰雕"};

// A label that reacts to clicks like a link.
class TClickLabel : public QLabel {
public:
    TClickLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
        setCursor(Qt::PointingHandCursor);
        setStyleSheet("color: #1565C0; text-decoration: underline;");
    }
    std::function<void()> OnClick;

protected:
    // Only a left-button release fires; a label whose OnClick is empty ignores clicks.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && OnClick) OnClick();
    }
};

} // namespace

TkelChatMng::TkelChatMng(IChatRoom& room, TLineBuilder& lines, const TLanguageRes* language, const TEmotion* emotions,
                         QWidget* parent)
    : QWidget(parent), lines_(lines), language_(language), emotions_(emotions) {
    setObjectName("kelChatMng");
    resize(440, 500);
    // The screens exist before area_ because TChatArea is given references to both.
    FPublicScreen = new TKelRoomChatEdit(this);
    FLowerScreen = new TKelRoomChatEdit(this);
    FInput = new TKelRoomChatEdit(this);
    // Views are read-only by default; only the input becomes editable, which also turns on its
    // Enter-to-send handling.
    FInput->setReadOnly(false);
    FInput->SetBkColor("FFFFFF");
    FInput->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    for (auto* s : {FPublicScreen, FLowerScreen}) {
        s->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        s->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Link clicks in either screen arrive here with the global cursor position, for placing
        // popups.
        s->OnLink = [this](const std::string& href, QPoint pos) { ScreenLink(href, pos); };
    }
    // area_ keeps references to the screens and lines_; as a member it is destroyed before the
    // QWidget base deletes the child screens.
    area_ = std::make_unique<TChatArea>(room, *FPublicScreen, *FLowerScreen, lines_, language_);
    // Split starts on, matching the lower panel, which is visible from the start.
    area_->SetSplit(true);
    area_->OnTargetsChanged = [this] { RefreshTargets(); };

    // Display area: public screen, splitter, lower panel, link bar.
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setObjectName("hsplitter");
    splitter_->addWidget(FPublicScreen);
    lower_panel_ = new QWidget(splitter_);
    auto* lower_layout = new QVBoxLayout(lower_panel_);
    lower_layout->setContentsMargins(0, 0, 0, 0);
    lower_layout->addWidget(FLowerScreen);
    splitter_->addWidget(lower_panel_);
    splitter_->setStretchFactor(0, 1);
    // Stretch factor 1 on the public screen only, so extra height goes to it; 260/140 is the
    // starting share.
    splitter_->setSizes({260, 140});

    // The link bar has no layout; LayoutLinkBar places its labels by hand.
    link_bar_ = new QWidget(this);
    link_bar_->setFixedHeight(20);
    auto* split = new TClickLabel("分屏", link_bar_);
    split->OnClick = [this] { SetSplitView(!SplitView()); };
    lblSplit = split;
    // The four link labels start without captions; InitRoom fills them, and label i opens links_[4
    // + i].
    for (int i = 0; i < 4; ++i) {
        auto* b = new TClickLabel({}, link_bar_);
        b->OnClick = [this, i] { ClickLinkButton(i); };
        btnLinks[static_cast<size_t>(i)] = b;
    }

    auto* toolbar = new QWidget(this);
    toolbar->setObjectName("FunctionPanel");
    toolbar->setFixedHeight(26);
    // Fills ToolButtons, which SetPathRes and FitToolbar rely on.
    BuildToolbar(toolbar);

    // Bottom: input on the left, the send button in a white panel.
    auto* bottom = new QWidget(this);
    bottom->setFixedHeight(74);
    auto* bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(0);
    bl->addWidget(FInput, 1);
    auto* send_panel = new QWidget(bottom);
    send_panel->setFixedWidth(80);
    send_panel->setStyleSheet("background: white;");
    btnSend = new QPushButton("发送", send_panel);
    btnSend->setObjectName("btnSend");
    auto* sl = new QVBoxLayout(send_panel);
    sl->setContentsMargins(10, 3, 3, 3);
    sl->addWidget(btnSend);
    bl->addWidget(send_panel);
    connect(btnSend, &QPushButton::clicked, this, [this] { SendInput(); });
    // Enter in the input and the send button share one path.
    FInput->OnSendChat = [this] { SendInput(); };

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(splitter_, 1);
    v->addWidget(link_bar_);
    v->addWidget(toolbar);
    v->addWidget(bottom);
    BuildMenus();
    // Fills the target box and whisper check from the area's initial state.
    RefreshTargets();
}

TkelChatMng::~TkelChatMng() = default;

void TkelChatMng::SetPathRes(const std::string& path) {
    path_res_ = path;
    // The line builder and all three views resolve pictures and Style.css against this same
    // folder.
    lines_.ResourcePath = path;
    for (auto* s : {FPublicScreen, FLowerScreen, FInput}) s->SetResourcePath(path);
    // Tool glyphs, 18 x 18 each, masked by their lower-left pixel.
    QImage strip(Q(path + "Resource/ImgsChatMng.bmp"));
    QImage skin(Q(path + "Resource/SkinSet.bmp"));
    // Glyph i is cut from the strip at x = i * 18, e.g. the third tool from x = 36; the last
    // button, the skin one, takes the top-left 18 x 18 of SkinSet.bmp.
    for (size_t i = 0; i < ToolButtons.size(); ++i) {
        QImage cell = i + 1 == ToolButtons.size() ? skin.copy(0, 0, 18, 18)
                                                  : strip.copy(static_cast<int>(i) * 18, 0, 18, 18);
        // A missing or short bitmap gives a null cell, and that button keeps no icon.
        if (cell.isNull()) continue;
        QPixmap pm = QPixmap::fromImage(cell);
        // Every pixel of the lower-left pixel's colour becomes transparent.
        pm.setMask(pm.createMaskFromColor(cell.pixelColor(0, cell.height() - 1), Qt::MaskInColor));
        ToolButtons[i]->setIcon(QIcon(pm));
    }
}

void TkelChatMng::InitRoom(const ChatSelf& self, const TLinkBtnInfo& links, const std::string& public_color,
                           const std::string& private_color, const std::string& room_image) {
    area_->InitRoom(self);
    links_ = links;
    for (int i = 0; i < 4; ++i) {
        std::string caption = links[static_cast<size_t>(i)];
        // Trims spaces on both sides: "  Shop " becomes "Shop"; an all-space caption becomes empty
        // without a fault, since erase(0, npos) clears it and npos + 1 wraps to 0.
        caption.erase(0, caption.find_first_not_of(' '));
        caption.erase(caption.find_last_not_of(' ') + 1);
        btnLinks[static_cast<size_t>(i)]->setText(Q(caption));
        btnLinks[static_cast<size_t>(i)]->adjustSize();
    }
    FPublicScreen->SetBkColor(public_color.empty() ? "FFFFFF" : public_color);
    FLowerScreen->SetBkColor(private_color.empty() ? "FFFFFF" : private_color);
    FPublicScreen->SetBkImage(room_image);
    // Members and managers keep their font per user, everybody else shares "0".
    std::string app = path_res_.size() >= 8 ? path_res_.substr(0, path_res_.size() - 8) : path_res_;
    const bool own = IsMemberOrManager(self.User.UserType, self.User.ManagerLevel);
    // E.g. a member with UserID 123 gets app + "123"; guests and ordinary users all share app +
    // "0".
    FInput->SetFontSavePath(app + (own ? std::to_string(self.UserID) : std::string("0")));
    // The area is given the font that SetFontSavePath has just loaded for this user.
    area_->SetInputFont(FInput->InputFont());
    // Captions changed, so the label widths and gaps are recomputed.
    LayoutLinkBar();
}

void TkelChatMng::BuildToolbar(QWidget* bar) {
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(2, 0, 2, 0);
    h->setSpacing(1);
    chkWhisper = new QCheckBox("悄悄话", bar);
    chkWhisper->setFixedWidth(60);
    h->addWidget(chkWhisper);
    h->addWidget(new QLabel("对", bar));
    cbbTarget = new QComboBox(bar);
    cbbTarget->setFixedWidth(110);
    h->addWidget(cbbTarget);
    connect(chkWhisper, &QCheckBox::toggled, this, [this](bool on) {
        // refreshing_ is set while RefreshTargets writes these widgets, so their signals don't
        // feed the area's own state back into it.
        if (!refreshing_) area_->SetWhisperChecked(on);
    });
    connect(cbbTarget, &QComboBox::currentIndexChanged, this, [this](int i) {
        // A cleared combo box reports index -1, which is skipped.
        if (!refreshing_ && i >= 0) area_->SelectTargetIndex(static_cast<size_t>(i));
    });

    struct Tool {
        const char* hint;
        std::function<void()> action;
    };
    auto popup = [](QMenu* m) { m->popup(QCursor::pos()); };
    // The order here is the glyph order: SetPathRes gives ToolButtons[i] strip cell i. The flower
    // picks a random value 0..3.
    std::vector<Tool> tools = {
        {"选择字体", [this] { if (area_->RequireNotGuest("游客不能设置字体样式")) { FInput->ShowFontDialog(); area_->SetInputFont(FInput->InputFont()); } }},
        {"选择表情", [this] { if (area_->RequireNotGuest("游客不能发送表情")) PickEmotion(); }},
        {"管理用语", [this, popup] { if (area_->RequireMemberOrManager()) popup(FPhraseMenu); }},
        {"趣语", [this, popup] { if (area_->RequireMemberOrManager()) popup(FActionMenu); }},
        {"献花", [this] { if (area_->RequireNotGuest("游客不能献花")) area_->Flower(QRandomGenerator::global()->bounded(4u)); }},
        {"小喇叭", [this] { if (area_->RequireNotGuest("游客不能发送小喇叭") && OnBtnLaba) OnBtnLaba(); }},
        {"房间公告", [this] { if (RoomPost) RoomPost(); }},
        {"兑换礼品", [this] { if (ExChangeGift) ExChangeGift(); }},
        {"清屏", [this] { area_->ClearScreens(); }},
        {"设置", [this, popup] { popup(FDisplayMenu); }},
        {"帮助", [this, popup] { popup(FGiftDetailMenu); }},
        {"骰子", [this] { if (area_->RequireNotGuest("游客不能摇骰了")) area_->Dice(); }},
    };
    for (auto& t : tools) {
        auto* b = new QToolButton(bar);
        b->setToolTip(t.hint);
        b->setAutoRaise(true);
        b->setFixedSize(22, 22);
        b->setIconSize(QSize(18, 18));
        connect(b, &QToolButton::clicked, this, t.action);
        h->addWidget(b);
        ToolButtons.push_back(b);
    }
    h->addStretch(1);
    auto* skin = new QToolButton(bar);
    skin->setText("设置皮肤");
    skin->setToolTip("设置皮肤");
    skin->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    skin->setAutoRaise(true);
    skin->setFixedSize(75, 22);
    connect(skin, &QToolButton::clicked, this, [this] {
        QPoint p = QCursor::pos();
        if (OnSetSkin) OnSetSkin(p.x(), p.y());
    });
    h->addWidget(skin);
    // The skin button must stay last: SetPathRes and FitToolbar find it as ToolButtons.back().
    ToolButtons.push_back(skin);
    // Measured while the skin button shows its caption and the target box is 110 wide; FitToolbar
    // compares the bar's width against this.
    toolbar_full_width_ = h->minimumSize().width();
}

void TkelChatMng::BuildMenus() {
    FPhraseMenu = new QMenu(this);
    for (int i = 0; i < 12; ++i)
        FPhraseMenu->addAction(kPhrases[i], this, [this, i] {
            // Target id and nick are read when the item is clicked, not when the menu is built.
            area_->FunPhrase(area_->TargetID(), area_->TargetNick(), 3001 + i);
        });
    FActionMenu = new QMenu(this);
    for (int i = 0; i < 24; ++i)
        FActionMenu->addAction(kActions[i], this, [this, i] {
            area_->FunPhrase(area_->TargetID(), area_->TargetNick(), 4001 + i);
        });
    FDisplayMenu = new QMenu(this);
    // Items start unchecked, so every display option begins off; checking an item turns the named
    // behaviour off or on at once.
    auto check = [this](const char* text, std::function<void(bool)> f) {
        QAction* a = FDisplayMenu->addAction(text);
        a->setCheckable(true);
        connect(a, &QAction::toggled, this, f);
    };
    // "Forbid scrolling" is stored inverted in the screen's EnableScroll.
    check("禁止公屏滚动", [this](bool on) { area_->PublicScreen().EnableScroll = !on; });
    check("禁止私屏滚动", [this](bool on) { area_->LowerScreen().EnableScroll = !on; });
    FDisplayMenu->addSeparator();
    check("屏蔽公聊", [this](bool on) { area_->SetHidePublicChat(on); });
    check("屏蔽送礼", [this](bool on) { area_->SetHideGifts(on); });
    check("屏蔽喇叭", [this](bool on) { area_->ShowLaba = !on; });
    check("屏蔽进出消息", [this](bool on) { area_->SetHideComeAndOut(on); });
    FDisplayMenu->addSeparator();
    FDisplayMenu->addAction("自动回复设置", this, [this] {
        bool ok = false;
        QString text = QInputDialog::getText(this, "自动回复", "输入自动回复内容", QLineEdit::Normal,
                                             Q(area_->AutoReply), &ok);
        // Cancel keeps the old reply; OK with an empty field sets an empty reply.
        if (ok) area_->AutoReply = text.toStdString();
    });
    FGiftDetailMenu = new QMenu(this);
    FGiftDetailMenu->addAction("送礼详情", this, [this] { if (ShowSendGiftInfo) ShowSendGiftInfo(); });
    FGiftDetailMenu->addAction("收礼详情", this, [this] { if (ShowReceGiftInfo) ShowReceGiftInfo(); });
}

void TkelChatMng::RefreshTargets() {
    refreshing_ = true;
    const auto& t = area_->Targets();
    // The list is rebuilt only when its length changed; otherwise the names are replaced in place
    // so the current index isn't lost.
    if (cbbTarget->count() != static_cast<int>(t.size())) {
        cbbTarget->clear();
        for (const auto& e : t) cbbTarget->addItem(Q(e.NickName));
    } else {
        for (size_t i = 0; i < t.size(); ++i) cbbTarget->setItemText(static_cast<int>(i), Q(t[i].NickName));
    }
    // Programmatic changes here fire the combo and check signals, which the refreshing_ guard
    // ignores.
    cbbTarget->setCurrentIndex(static_cast<int>(area_->TargetIndex()));
    chkWhisper->setEnabled(area_->WhisperEnabled());
    chkWhisper->setChecked(area_->WhisperChecked());
    refreshing_ = false;
}

void TkelChatMng::SendInput() {
    // The input is cleared only when the area accepts the message, so rejected text stays for
    // editing.
    if (area_->Send(FInput->ChatInfo(), FInput->InputFont())) {
        FInput->ClearInput();
        FInput->setFocus();
    }
}

void TkelChatMng::ScreenLink(const std::string& href, QPoint pos) {
    LinkTarget t = ParseLink(href);
    switch (t.kind) {
    case LinkTarget::UserInfo:
        // The user menu opens only when the area accepts the click on that user.
        if (area_->UserLinkClicked(t.value) && OperatePopEvent) OperatePopEvent(t.value, pos.x(), pos.y());
        return;
    case LinkTarget::Pay:
        if (OnClickPay) OnClickPay();
        return;
    default: return;
    }
}

void TkelChatMng::ClickLinkButton(int i) {
    // Targets sit in slots 4..7, after the four captions.
    const std::string& target = links_[static_cast<size_t>(4 + i)];
    QUrl url(Q(target).trimmed());
    // Anything IsWebAddress rejects, including an empty target, is ignored.
    if (!THtmlView::IsWebAddress(url)) return;
    // The room window's handler wins; without one the system opens the address.
    if (OpenLink)
        OpenLink(url.toString().toStdString());
    else
        QDesktopServices::openUrl(url);
}

void TkelChatMng::SetSplitView(bool on) {
    lower_panel_->setVisible(on);
    // The area's Split flag is what SplitView reports and what the toggle flips.
    area_->SetSplit(on);
}

bool TkelChatMng::SplitView() const { return area_->Split(); }

void TkelChatMng::LayoutLinkBar() {
    int widths = lblSplit->sizeHint().width();
    for (auto* b : btnLinks) widths += b->sizeHint().width();
    // Free width, less 10 px at each end, is shared over four gaps, at least 4 px: a 400 px bar
    // with 160 px of labels gives (400 - 160 - 20) / 4 = 55.
    int gap = std::max(4, (link_bar_->width() - widths - 20) / 4);
    int x = 10;
    // Every label uses the split label's height for vertical centring.
    int y = (link_bar_->height() - lblSplit->sizeHint().height()) / 2;
    lblSplit->move(x, y);
    lblSplit->adjustSize();
    x += lblSplit->sizeHint().width();
    for (auto* b : btnLinks) {
        x += gap;
        b->adjustSize();
        b->move(x, y);
        x += b->sizeHint().width();
    }
}

void TkelChatMng::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    LayoutLinkBar();
    FitToolbar();
}

void TkelChatMng::FitToolbar() {
    // In a narrow column (the room window's middle one) the skin button
    // keeps only its picture and the target box gives up some width, so
    // that every tool stays visible; the caption comes back when there is
    // room for the whole bar.
    if (ToolButtons.empty()) return;
    QToolButton* skin = ToolButtons.back();
    QWidget* bar = skin->parentWidget();
    // Narrow mode saves 53 px on the skin button (75 to 22) and 26 px on the target box (110 to
    // 84), 79 px in all.
    const bool wide = bar->width() >= toolbar_full_width_;
    skin->setToolButtonStyle(wide ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    skin->setFixedSize(wide ? 75 : 22, 22);
    cbbTarget->setFixedWidth(wide ? 110 : 84);
}

void TkelChatMng::PickEmotion() {
    // Without an emotion table there is nothing to pick from.
    if (!emotions_) return;
    auto* picker = new TfrmSelectEmotion(*emotions_, this);
    // The chosen picture's path goes into the input as an image; when sent, only names made of a
    // 32-character code plus ".gif" become emoticon tokens.
    picker->OnSelect = [this](const std::string& picture) { FInput->InsertEmotion(picture); };
    picker->PopupAt(QCursor::pos());
}

void TkelChatMng::CopyRoomLink(const std::string& web_host, int32_t room_id, int32_t server_group) {
    QApplication::clipboard()->setText(Q(RoomLinkUrl(web_host, room_id, server_group)));
    TSkinMessage::ShowMessage(this, "房间地址已经复制，使用Ctrl+V粘贴快去告诉你的朋友一起来玩吧！");
}

} // namespace kel
