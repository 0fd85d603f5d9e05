#pragma once
// TkelVideoRecv: the widgets of one per-mic A/V window. The caption row
// holds the video and audio switches, zoom in and out, the level gauge and
// the close / put-back button; below it the video area, and a bottom bar
// with the label (nickname and remaining mic time) and the user menu's
// button. Until a picture arrives, and after the stream stops, the area
// shows the holder's name in a "no video" state; each picture is drawn
// fitted to the area. It draws what its TkelAVRecv tells it (IAVRecvView) on
// the GUI thread and hands the user's clicks to the room through events.
#include <QFrame>
#include <QPixmap>

#include <array>
#include <functional>
#include <string>

#include "features/media/AVRecvView.h"
#include "media/VideoPicture.h"

class QLabel;
class QMenu;
class QAction;
class QProgressBar;
class QToolButton;

namespace kel {

class TkelAVRecv;

// The label's nickname: at most `max_bytes` bytes of its GBK form, never
// half a double-byte character; blank gives ''.
std::string CutNick(const std::string& nick, size_t max_bytes = 12);
// The label: the cut nickname, and "   麦时:" seconds "秒" while time is left.
std::string MicLabelText(const std::string& nick, int32_t remaining_ms);
// The gauge's value for a level: small levels are lifted so that a voice
// shows, the rest clipped to 100.
int GaugeValue(int level);

class TkelVideoRecv : public QFrame, public IAVRecvView {
    Q_OBJECT
public:
    // The user menu's items, in order (the separator is index 3).
    enum MenuItem { miSelectUser = 0, miSelectGive, miDispInfo, miSep, miCancelMic, miAddMicTime, miForbid, miDropUser };

    // `path` is the picture folder; `av` the logic this window shows.
    TkelVideoRecv(TkelAVRecv& av, const std::string& path, uint8_t in_mic_type, QWidget* parent = nullptr);

    // The caption row's and the bottom bar's heights.
    static constexpr int kCaptionHeight = 18;
    static constexpr int kBottomHeight = 18;
    // Within this many pixels of an edge a drag sizes the window.
    static constexpr int kEdge = 5;
    // The video for a requested video width (176 .. 660 in steps of 44,
    // 144 .. 540 high).
    static QSize VideoSizeFor(int width);
    // The window around a video: 5 pixels each side, the caption row and 5
    // pixels above, the bottom bar below.
    static QSize WindowSizeFor(QSize video);
    // The largest video a window of this size holds (at least 176 x 144).
    static QSize VideoSizeInside(QSize window);
    QSize VideoSize() const { return video_size_; }
    // A step up or down (44 x 36); the window takes the video's size and
    // comes to the front.
    void ZoomIn();
    void ZoomOut();
    // Sizes the window for a video `width` wide (dragging an edge does).
    void SizeForWidth(int width);
    // Where the window is at home and at what size; ZoomIn leaves it and
    // the put-back button (the room's OnHomeVideo) returns it there.
    void SetHome(const QRect& home);
    void GoHome();
    bool AtHome() const { return geometry() == home_; }

    int32_t UserID() const { return shown_.UserID; }
    const std::string& NickName() const { return shown_.NickName; }
    int32_t MicCanUser() const { return mic_can_user_; }
    int GaugePosition() const;
    QString LabelText() const;
    bool Receiving() const { return receiving_; }
    bool ShowsNoVideo() const;
    // Pictures drawn since the view started.
    int PicturesShown() const { return pictures_shown_; }

    // The user menu, as the button would open it (the room is asked about
    // the holder first); false when it does not open.
    bool PrepareUserMenu();
    QMenu* UserMenu() const { return menu_; }
    QAction* MenuAction(MenuItem item) const { return actions_[static_cast<size_t>(item)]; }

    // Asks the room before the menu opens: is the holder forbidden to chat,
    // is he on a mic (else "添加麦时" hides).
    std::function<void(int32_t user, bool& chat_forbidden, bool& in_mic)> OnPopupMenu;
    // The menu's commands and the put-back / close button.
    std::function<void(int32_t user, const std::string& nick)> OnSelectUser, OnSelectGive, OnDispInfo, OnCancelMic,
        OnAddMicTime, OnForbid, OnDropUser, OnHomeVideo, OnCloseVideo;
    // The user switched the window's video or audio.
    std::function<void(int32_t user, bool on, int mic_position)> OnVideoSwitch, OnAudioSwitch;

    QToolButton *btnVideo, *btnAudio, *btnZoomIn, *btnZoomOut, *btnClose, *btnMenu;
    QProgressBar* gauge;
    QLabel *lblNick, *pnlVideo, *lblNoVideo;
    QWidget* pnlBottom;

    // IAVRecvView
    void ViewStarted(const TAVRecvStart& start) override;
    void ViewStopped() override;
    void Volume(int level) override;
    void MicTime(int32_t remaining_ms) override;
    void AudioSwitched(bool on) override;
    void VideoSwitched(bool on) override;
    void VideoPicture(const TVideoPicture& picture) override;

    void VideoGone() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Build();
    void Relayout();
    // The background picture and the holder's name in the video area.
    void ShowNoVideo();
    // Which edges (Qt::Edges) a point of the window is near; none inside.
    Qt::Edges EdgesAt(QPoint p) const;
    void Relabel();
    void PlaceNoVideo();
    void ShowSwitch(QToolButton* b, int icon_base, bool on, const char* on_hint, const char* off_hint);
    void ClickVideo();
    void ClickAudio();
    void ClickClose();
    void Fire(const std::function<void(int32_t, const std::string&)>& e) const;
    QIcon Icon(int index) const;

    TkelAVRecv& av_;
    std::string path_;
    uint8_t in_mic_type_;
    TAVRecvStart shown_;
    bool receiving_ = false;
    bool audio_on_ = true, video_on_ = true;
    int32_t mic_can_user_ = -1;
    QSize video_size_{176, 144};
    QWidget* caption_ = nullptr;
    QRect home_;
    Qt::Edges drag_edges_;
    bool dragging_ = false;
    QPoint drag_from_;
    QRect drag_start_;
    QPixmap back_;
    TVideoFitter fitter_;
    TVideoView fitted_;
    int pictures_shown_ = 0;
    QMenu* menu_ = nullptr;
    std::array<QAction*, 8> actions_{};
};

} // namespace kel
