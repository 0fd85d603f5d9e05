/*
 * A Qt frame that shows one receive window. It has a caption row with video and audio switches,
 * zoom buttons, a level gauge and a close button; a video area with a background picture and a
 * name plate; and a bottom bar with the nickname and a user menu. The constructor builds the
 * widgets and then registers with its TkelAVRecv through SetView. From then on the logic drives
 * the view through ViewStarted, ViewStopped, Volume, MicTime, the switch calls and VideoPicture.
 * User actions leave through the On* callbacks with the shown user's id. The video size moves in
 * steps of 44 x 36 from 176 x 144 to 660 x 540. Relayout places the parts by hand, and mouse drags
 * move the window or resize it by steps.
 */
#include "features/media/VideoRecv.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QMenu>
#include <QPixmap>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "features/media/AVRecv.h"
#include "foundation/Gbk.h"

namespace kel {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

constexpr const char* kNoLabel = "视频";

// Text on a button whose icon file is missing, so that it still says what it does.
constexpr std::array<const char*, 13> kIconText = {"－", "＋", "×", "", "", "▣", "▢", "🔊", "🔇", "", "", "", "☰"};

} // namespace

// A blank or empty nickname gives an empty string. Otherwise the text, including any leading
// spaces, is converted to GBK and cut at GbkBoundary within max_bytes, so the byte limit applies
// to GBK bytes and not UTF-8 bytes. It is then converted back.
std::string CutNick(const std::string& nick, size_t max_bytes) {
    const size_t a = nick.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    const std::string gbk = Utf8ToGbk(nick);
    return GbkToUtf8(std::string_view(gbk).substr(0, GbkBoundary(gbk, max_bytes)));
}

std::string MicLabelText(const std::string& nick, int32_t remaining_ms) {
    std::string text = CutNick(nick);
    // Whole seconds are rounded down: 15500 ms shows as 15. A value of 0 or less adds nothing.
    if (remaining_ms > 0) text += "   麦时:" + std::to_string(remaining_ms / 1000) + "秒";
    return text;
}

int GaugeValue(int level) {
    // Quiet but non-zero levels are lifted by 10 so they still show. For example, 5 becomes 15, 29
    // becomes 39, 30 stays 30, 150 becomes 100 and -3 becomes 0.
    if (level > 0 && level < 30) return level + 10;
    return std::clamp(level, 0, 100);
}

QSize TkelVideoRecv::VideoSizeFor(int width) {
    // The step is chosen from the width after raising it to at least 176. A width up to 5 pixels
    // short of a step still reaches it. For example, 215 gives (215 - 171) / 44 = 1, which is 220
    // x 180. A width of 263 also gives step 1. Any width above 660 gives step 11, which is 660 x
    // 540.
    width = std::max(width, 176);
    const int k = width <= 660 ? (width - 171) / 44 : 11;
    return {176 + 44 * k, 144 + 36 * k};
}

QSize TkelVideoRecv::WindowSizeFor(QSize video) {
    // This adds 5 pixels on each side and a 5-pixel gap below the caption.
    return {video.width() + 10, kCaptionHeight + video.height() + kBottomHeight + 5};
}

QSize TkelVideoRecv::VideoSizeInside(QSize window) {
    QSize v = VideoSizeFor(window.width());
    // A window lower than its width asks for: the height decides.
    while (v.width() > 176 && WindowSizeFor(v).height() > window.height()) v = {v.width() - 44, v.height() - 36};
    return v;
}

TkelVideoRecv::TkelVideoRecv(TkelAVRecv& av, const std::string& path, uint8_t in_mic_type, QWidget* parent)
    : QFrame(parent), av_(av), path_(path), in_mic_type_(in_mic_type) {
    setObjectName("TkelVideoRecv");
    setFrameShape(QFrame::StyledPanel);
    Build();
    resize(WindowSizeFor(video_size_));
    // Registering last means the logic's first call already finds every widget built.
    av_.SetView(this);
}

QIcon TkelVideoRecv::Icon(int index) const {
    const QString file = Q(path_ + "Resource/VideoRecv/" + std::to_string(index) + ".ico");
    // A missing file gives a null icon, and callers then fall back to kIconText.
    return QFileInfo::exists(file) ? QIcon(file) : QIcon();
}

void TkelVideoRecv::Build() {
    // The parts are placed by Relayout: the video area's size follows the
    // zoom steps, not a layout's share.
    auto* caption = new QWidget(this);
    caption_ = caption;
    caption->setObjectName("pnlCaption");
    auto* c = new QHBoxLayout(caption);
    c->setContentsMargins(1, 0, 2, 0);
    c->setSpacing(2);
    auto button = [&](const char* name, int icon, const char* hint) {
        auto* b = new QToolButton(caption);
        b->setObjectName(name);
        b->setAutoRaise(true);
        b->setFixedSize(18, 18);
        b->setIconSize(QSize(16, 16));
        b->setToolTip(QString::fromUtf8(hint));
        QIcon i = Icon(icon);
        if (!i.isNull()) b->setIcon(i);
        else b->setText(QString::fromUtf8(kIconText[static_cast<size_t>(icon)]));
        return b;
    };
    btnVideo = button("btnVideo", 5, "禁止视频");
    btnAudio = button("btnAudio", 7, "禁止音频");
    btnZoomIn = button("btnZoomIn", 1, "放大视频");
    btnZoomOut = button("btnZoomOut", 0, "缩小视频");
    gauge = new QProgressBar(caption);
    gauge->setObjectName("gauge");
    gauge->setRange(0, 100);
    gauge->setValue(0);
    gauge->setTextVisible(false);
    gauge->setFixedHeight(6);
    gauge->setToolTip("音量显示");
    // The close button's hint depends on in_mic_type_.
    btnClose = button("btnClose", 2, in_mic_type_ < 2 ? "返回原位" : "关闭视频");
    c->addWidget(btnVideo);
    c->addWidget(btnAudio);
    c->addWidget(btnZoomIn);
    c->addWidget(btnZoomOut);
    c->addSpacing(2);
    c->addWidget(gauge, 1);
    c->addSpacing(1);
    c->addWidget(btnClose);

    pnlVideo = new QLabel(this);
    pnlVideo->setObjectName("pnlVideo");
    pnlVideo->setScaledContents(true);
    pnlVideo->setMinimumSize(1, 1);
    // With an ignored size policy the pixmap cannot resize the label. Only Relayout sets its
    // geometry.
    pnlVideo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    back_ = QPixmap(Q(path_ + "Resource/VideoBack.bmp"));
    if (!back_.isNull()) pnlVideo->setPixmap(back_);
    lblNoVideo = new QLabel(pnlVideo);
    lblNoVideo->setObjectName("lblNoVideo");
    lblNoVideo->setAlignment(Qt::AlignCenter);
    lblNoVideo->setTextFormat(Qt::PlainText);
    // Light on a dark veil, readable over the background picture in every skin.
    lblNoVideo->setStyleSheet("color: white; background: rgba(0, 0, 0, 140); font-size: 14px; border-radius: 4px;");
    lblNoVideo->hide();
    // The filter re-centres the no-video plate whenever the video area changes size.
    pnlVideo->installEventFilter(this);

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName("panel");
    pnlBottom->setFixedHeight(18);
    auto* b = new QHBoxLayout(pnlBottom);
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(0);
    lblNick = new QLabel(QString::fromUtf8(kNoLabel), pnlBottom);
    lblNick->setObjectName("lblNick");
    lblNick->setAlignment(Qt::AlignCenter);
    lblNick->setTextFormat(Qt::PlainText);
    btnMenu = new QToolButton(pnlBottom);
    btnMenu->setObjectName("btnMenu");
    btnMenu->setAutoRaise(true);
    btnMenu->setFixedSize(18, 18);
    btnMenu->setToolTip("用户菜单");
    if (QIcon i = Icon(12); !i.isNull()) btnMenu->setIcon(i);
    else btnMenu->setText(QString::fromUtf8(kIconText[12]));
    b->addWidget(lblNick, 1);
    b->addWidget(btnMenu);
    // The cursor shows the size arrows near an edge, over every part.
    setMouseTracking(true);
    for (QWidget* part : {caption_, static_cast<QWidget*>(pnlVideo), pnlBottom, static_cast<QWidget*>(lblNick)})
        part->setMouseTracking(true);

    menu_ = new QMenu(this);
    menu_->setObjectName("UserMenu");
    const char* captions[] = {"选中聊天用户", "选中赠送用户", "查看用户资料", "-", "抱用户下麦", "添加麦时", "对其禁言", "踢出房间"};
    // The captions and the callbacks are read in step, index for index. A null callback marks the
    // separator.
    const std::function<void(int32_t, const std::string&)>* events[] = {
        &OnSelectUser, &OnSelectGive, &OnDispInfo, nullptr, &OnCancelMic, &OnAddMicTime, &OnForbid, &OnDropUser};
    for (size_t i = 0; i < actions_.size(); ++i) {
        if (!events[i]) {
            actions_[i] = menu_->addSeparator();
            continue;
        }
        actions_[i] = menu_->addAction(QString::fromUtf8(captions[i]));
        // The lambda keeps a pointer to the callback member, not a copy, so a handler assigned
        // after Build still fires.
        connect(actions_[i], &QAction::triggered, this, [this, e = events[i]] { Fire(*e); });
    }

    connect(btnVideo, &QToolButton::clicked, this, [this] { ClickVideo(); });
    connect(btnAudio, &QToolButton::clicked, this, [this] { ClickAudio(); });
    connect(btnZoomIn, &QToolButton::clicked, this, [this] { ZoomIn(); });
    connect(btnZoomOut, &QToolButton::clicked, this, [this] { ZoomOut(); });
    connect(btnClose, &QToolButton::clicked, this, [this] { ClickClose(); });
    connect(btnMenu, &QToolButton::clicked, this, [this] {
        // The menu opens only when PrepareUserMenu allows it.
        if (PrepareUserMenu()) menu_->popup(btnMenu->mapToGlobal(btnMenu->rect().center()));
    });
}

void TkelVideoRecv::Fire(const std::function<void(int32_t, const std::string&)>& e) const {
    // The callback gets whoever is shown now. An unset callback is skipped.
    if (e) e(shown_.UserID, shown_.NickName);
}

void TkelVideoRecv::ShowSwitch(QToolButton* b, int icon_base, bool on, const char* on_hint, const char* off_hint) {
    // Icon base + 1 shows "on", base + 0 "off"; the hint offers the opposite.
    const int index = icon_base + (on ? 1 : 0);
    QIcon i = Icon(index);
    if (!i.isNull()) b->setIcon(i);
    else b->setText(QString::fromUtf8(kIconText[static_cast<size_t>(index)]));
    b->setToolTip(QString::fromUtf8(on ? off_hint : on_hint));
}

void TkelVideoRecv::ClickVideo() {
    // The own window's switch works too: the room starts or stops the
    // camera with it.
    video_on_ = !video_on_;
    // For example, with video on this shows icon 5, and with video off icon 4.
    ShowSwitch(btnVideo, 4, video_on_, "允许视频", "禁止视频");
    // Clicking only reports the new state; the logic's VideoSwitched later sets it again without
    // calling back.
    if (OnVideoSwitch) OnVideoSwitch(shown_.UserID, video_on_, av_.MicPosition());
}

void TkelVideoRecv::ClickAudio() {
    audio_on_ = !audio_on_;
    ShowSwitch(btnAudio, 6, audio_on_, "允许音频", "禁止音频");
    if (OnAudioSwitch) OnAudioSwitch(shown_.UserID, audio_on_, av_.MicPosition());
}

void TkelVideoRecv::ClickClose() {
    // For types 0 and 2 and up, close goes to OnCloseVideo, or stops the view directly when unset.
    // Type 1 goes to OnHomeVideo, or falls back to GoHome.
    if (in_mic_type_ == 0 || in_mic_type_ >= 2) {
        if (OnCloseVideo) Fire(OnCloseVideo);
        else av_.StopView();
    } else if (OnHomeVideo) {
        Fire(OnHomeVideo);
    } else {
        GoHome();
    }
    // The mic time is dropped, so the label shows the name alone again.
    mic_can_user_ = -1;
    Relabel();
}

bool TkelVideoRecv::PrepareUserMenu() {
    // An empty window or the own window has no user menu.
    if (!receiving_ || shown_.IsSelf) return false;
    bool forbidden = false, in_mic = false;
    if (OnPopupMenu) OnPopupMenu(shown_.UserID, forbidden, in_mic);
    actions_[miForbid]->setText(QString::fromUtf8(forbidden ? "解除禁言" : "对其禁言"));
    // The add-time item is only hidden here. ViewStarted sets its visibility again for the next
    // user.
    if (!in_mic) actions_[miAddMicTime]->setVisible(false);
    return true;
}

void TkelVideoRecv::ZoomIn() {
    raise();
    // For example, 220 becomes 264. At 660 the window stays at 660.
    SizeForWidth(std::min(video_size_.width() + 44, 660));
}

void TkelVideoRecv::ZoomOut() {
    raise();
    SizeForWidth(std::max(video_size_.width() - 44, 176));
}

void TkelVideoRecv::SizeForWidth(int width) {
    video_size_ = VideoSizeFor(width);
    resize(WindowSizeFor(video_size_));
    Relayout();
}

void TkelVideoRecv::SetHome(const QRect& home) {
    // Whether the window is at home is judged against the old home before it is replaced. A window
    // with no home yet, or one still at the old home, moves to the new one. A window the user
    // moved elsewhere stays put.
    const bool at_home = home_.isNull() || AtHome();
    home_ = home;
    if (at_home) GoHome();
}

void TkelVideoRecv::GoHome() {
    if (home_.isNull()) return;
    setGeometry(home_);
    Relayout();
}

void TkelVideoRecv::Relayout() {
    const int w = width(), h = height();
    // The step is taken from the real size, so a geometry set from outside, such as the home slot,
    // picks the largest step that fits.
    video_size_ = VideoSizeInside(size());
    caption_->setGeometry(0, 0, w, kCaptionHeight);
    // In a window wider than its video (the room's home slot) the video
    // stands in the middle.
    const int x = std::max(5, (w - video_size_.width()) / 2);
    // The room below the caption is kept at 1 pixel or more, so a tiny window never gives a
    // negative size.
    const int room = std::max(1, h - kCaptionHeight - 5 - kBottomHeight);
    pnlVideo->setGeometry(x, kCaptionHeight + 5, std::min(video_size_.width(), std::max(1, w - 10)),
                          std::min(video_size_.height(), room));
    pnlBottom->setGeometry(0, h - kBottomHeight, w, kBottomHeight);
}

void TkelVideoRecv::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    Relayout();
}

Qt::Edges TkelVideoRecv::EdgesAt(QPoint p) const {
    Qt::Edges e;
    // Each test marks a kEdge-wide band inside a border. A corner sets two edges.
    if (p.x() < kEdge) e |= Qt::LeftEdge;
    if (p.x() >= width() - kEdge) e |= Qt::RightEdge;
    if (p.y() < kEdge) e |= Qt::TopEdge;
    if (p.y() >= height() - kEdge) e |= Qt::BottomEdge;
    return e;
}

namespace {

Qt::CursorShape CursorFor(Qt::Edges e) {
    const bool l = e & Qt::LeftEdge, r = e & Qt::RightEdge, t = e & Qt::TopEdge, b = e & Qt::BottomEdge;
    // For example, left with top, or right with bottom, gives the diagonal that falls from
    // top-left.
    if ((l && t) || (r && b)) return Qt::SizeFDiagCursor;
    if ((r && t) || (l && b)) return Qt::SizeBDiagCursor;
    if (l || r) return Qt::SizeHorCursor;
    if (t || b) return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

} // namespace

void TkelVideoRecv::mousePressEvent(QMouseEvent* event) {
    raise();
    // Any button raises the window. Only the left button starts a drag.
    if (event->button() != Qt::LeftButton) return QFrame::mousePressEvent(event);
    dragging_ = true;
    // No edge under the press means the drag moves the window instead of sizing it.
    drag_edges_ = EdgesAt(event->position().toPoint());
    drag_from_ = event->globalPosition().toPoint();
    drag_start_ = geometry();
}

void TkelVideoRecv::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = mapFromGlobal(event->globalPosition().toPoint());
    // With no button held, this is hover: any stale drag ends and the cursor follows the edge
    // under it.
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) {
        dragging_ = false;
        setCursor(CursorFor(EdgesAt(at)));
        return;
    }
    const QPoint d = event->globalPosition().toPoint() - drag_from_;
    if (!drag_edges_) {
        // Moving from the start geometry by the total offset keeps the window from drifting as
        // move events add up.
        move(drag_start_.topLeft() + d);
        return;
    }
    // Sizing: the dragged width decides the video step, the window takes
    // the step's size, anchored at the edges not dragged.
    int w = drag_start_.width();
    if (drag_edges_ & Qt::LeftEdge) w -= d.x();
    if (drag_edges_ & Qt::RightEdge) w += d.x();
    if (!(drag_edges_ & (Qt::LeftEdge | Qt::RightEdge))) {
        // Top or bottom alone: the height asks for the step.
        int h = drag_start_.height() + ((drag_edges_ & Qt::TopEdge) ? -d.y() : d.y());
        // The height past the smallest window is converted to width at 44 per 36. For example, 72
        // pixels taller gives 176 + 72 * 44 / 36 + 10 = 274, and so the 264-wide step.
        w = 176 + (h - WindowSizeFor({176, 144}).height()) * 44 / 36 + 10;
    }
    // The 10 pixels of side margin come off to give the video width that SizeForWidth expects.
    SizeForWidth(w - 10);
    QPoint to = drag_start_.topLeft();
    // Dragging the left or top edge keeps the opposite edge fixed by moving the window by the size
    // change.
    if (drag_edges_ & Qt::LeftEdge) to.setX(drag_start_.right() + 1 - width());
    if (drag_edges_ & Qt::TopEdge) to.setY(drag_start_.bottom() + 1 - height());
    move(to);
}

void TkelVideoRecv::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    QFrame::mouseReleaseEvent(event);
}

int TkelVideoRecv::GaugePosition() const { return gauge->value(); }

QString TkelVideoRecv::LabelText() const { return lblNick->text(); }

bool TkelVideoRecv::ShowsNoVideo() const { return lblNoVideo->isVisible(); }

void TkelVideoRecv::Relabel() {
    // An idle window shows the placeholder label instead of a nickname.
    lblNick->setText(receiving_ ? Q(MicLabelText(shown_.NickName, mic_can_user_)) : QString::fromUtf8(kNoLabel));
}

void TkelVideoRecv::PlaceNoVideo() {
    // A plate in the middle of the video area, as wide as its text.
    lblNoVideo->adjustSize();
    // The plate gets 12 pixels of padding on each side and 6 above and below its text.
    const QSize size(lblNoVideo->width() + 24, lblNoVideo->height() + 12);
    // If the plate is larger than the video area, it overhangs evenly on both sides.
    lblNoVideo->setGeometry(QRect(QPoint((pnlVideo->width() - size.width()) / 2, (pnlVideo->height() - size.height()) / 2), size));
}

bool TkelVideoRecv::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pnlVideo && event->type() == QEvent::Resize) PlaceNoVideo();
    return QFrame::eventFilter(watched, event);
}

// ---- what the logic shows

void TkelVideoRecv::ViewStarted(const TAVRecvStart& start) {
    shown_ = start;
    receiving_ = true;
    mic_can_user_ = -1;
    gauge->setValue(0);
    // The menu items follow the permissions that came with this user.
    actions_[miCancelMic]->setVisible(start.MayCancelMic);
    actions_[miAddMicTime]->setVisible(start.MayAddMicTime);
    actions_[miForbid]->setVisible(start.MayForbid);
    actions_[miDropUser]->setVisible(start.MayDrop);
    // The picture count starts again for each user shown.
    pictures_shown_ = 0;
    // No picture yet: the holder's name stands in the video area.
    ShowNoVideo();
    Relabel();
}

void TkelVideoRecv::ViewStopped() {
    // Clearing shown_ means menu callbacks fired now carry an empty user.
    shown_ = TAVRecvStart{};
    receiving_ = false;
    mic_can_user_ = -1;
    gauge->setValue(0);
    lblNoVideo->hide();
    // The last picture goes with the stream.
    if (back_.isNull()) pnlVideo->clear();
    else pnlVideo->setPixmap(back_);
    Relabel();
}

void TkelVideoRecv::Volume(int level) { gauge->setValue(GaugeValue(level)); }

void TkelVideoRecv::MicTime(int32_t remaining_ms) {
    mic_can_user_ = remaining_ms;
    Relabel();
}

void TkelVideoRecv::AudioSwitched(bool on) {
    // Set from the logic, the switch changes without calling OnAudioSwitch back.
    audio_on_ = on;
    ShowSwitch(btnAudio, 6, on, "允许音频", "禁止音频");
}

void TkelVideoRecv::VideoSwitched(bool on) {
    video_on_ = on;
    ShowSwitch(btnVideo, 4, on, "允许视频", "禁止视频");
    // Switched off, the last picture goes at once; switched on, the next
    // picture replaces the plate.
    if (!on && receiving_) ShowNoVideo();
}

void TkelVideoRecv::VideoGone() {
    // The plate is shown only while a user is being viewed.
    if (receiving_) ShowNoVideo();
}

void TkelVideoRecv::ShowNoVideo() {
    if (back_.isNull()) pnlVideo->clear();
    else pnlVideo->setPixmap(back_);
    // The nickname is cut to 30 GBK bytes and placed above a second line.
    lblNoVideo->setText(Q(CutNick(shown_.NickName, 30)) + QString::fromUtf8("\n无视频"));
    lblNoVideo->show();
    PlaceNoVideo();
}

void TkelVideoRecv::VideoPicture(const TVideoPicture& picture) {
    // Pictures that arrive after the view stopped are dropped.
    if (!receiving_) return;
    // The fit-to-box rule decides the view; the label only paints it.
    if (!fitter_.Fit(picture, pnlVideo->width(), pnlVideo->height(), fitted_)) return;
    // The fit is already in the pixmap's own format: fromImage copies it
    // without converting.
    const QImage image(fitted_.pixels.data(), fitted_.width, fitted_.height, fitted_.width * 4, QImage::Format_RGB32);
    pnlVideo->setPixmap(QPixmap::fromImage(image));
    // The first picture that arrives replaces the plate.
    lblNoVideo->hide();
    ++pictures_shown_;
}

} // namespace kel
