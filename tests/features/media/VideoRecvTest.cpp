// The per-mic A/V window's widgets on the offscreen platform: the label
// with the cut nickname and the mic time, the gauge, the switches, zoom
// and the user menu, driven through its logic (TkelAVRecv) on virtual time.
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include "../../media/AudioFakes.h"
#include "features/media/AVRecv.h"
#include "features/media/VideoRecv.h"
#include "platform/ManualLoop.h"

namespace kel::test {
namespace {

TEST(MicWindowTexts, CutNickLabelAndGauge) {
    EXPECT_EQ(CutNick("abcdefghijklm"), "abcdefghijkl");
    EXPECT_EQ(CutNick("abcdefghijk中文"), "abcdefghijk") << "the 12th byte would start a double-byte character";
    EXPECT_EQ(CutNick("小雨点小雨点小雨点"), "小雨点小雨点");
    EXPECT_EQ(CutNick("   "), "");
    EXPECT_EQ(MicLabelText("小雨点", 61500), "小雨点   麦时:61秒");
    EXPECT_EQ(MicLabelText("小雨点", 0), "小雨点");
    EXPECT_EQ(MicLabelText("小雨点", -1), "小雨点");
    struct {
        int level, shown;
    } gauge[] = {{0, 0}, {1, 11}, {29, 39}, {30, 30}, {100, 100}, {218, 100}, {-5, 0}};
    for (auto g : gauge) EXPECT_EQ(GaugeValue(g.level), g.shown) << g.level;
    struct {
        int width, vw, vh;
    } sizes[] = {{100, 176, 144}, {300, 264, 216}, {660, 660, 540}, {900, 660, 540}};
    for (auto s : sizes) EXPECT_EQ(TkelVideoRecv::VideoSizeFor(s.width), QSize(s.vw, s.vh)) << s.width;
}

class MicWindowTest : public ::testing::Test {
protected:
    ManualLoop loop;
    KeepPlayback out;
    TkelAVRecv av{loop, out, 1};
    TkelVideoRecv w{av, "/nonexistent/", 1};
};

TEST_F(MicWindowTest, StartedStoppedAndTheOwnWindowsSwitches) {
    w.resize(324, 184);
    w.show();
    EXPECT_EQ(w.LabelText(), "视频");
    TAVRecvStart s;
    s.UserID = 100001;
    s.NickName = "我自己";
    s.IsSelf = true;
    av.StartView(s);
    EXPECT_TRUE(w.Receiving());
    EXPECT_TRUE(w.ShowsNoVideo());
    av.MicTime(61500);
    EXPECT_EQ(w.LabelText().toStdString(), "我自己   麦时:61秒");
    // The own sender's level reaches the gauge through the audio part.
    av.kelAudioRecv().OnVolumeChange(av.kelAudioRecv(), 12);
    EXPECT_EQ(w.GaugePosition(), 22);

    // Own window: both switches toggle and tell the room (which starts or
    // stops the own camera with the video switch); the user menu never opens.
    std::vector<bool> audio, video;
    w.OnAudioSwitch = [&](int32_t, bool on, int pos) { audio.push_back(on); EXPECT_EQ(pos, 1); };
    w.OnVideoSwitch = [&](int32_t, bool on, int) { video.push_back(on); };
    w.btnVideo->click();
    w.btnAudio->click();
    EXPECT_EQ(video, std::vector<bool>{false});
    EXPECT_EQ(w.btnVideo->toolTip(), "允许视频");
    w.btnVideo->click();
    EXPECT_EQ(video, (std::vector<bool>{false, true}));
    EXPECT_EQ(audio, std::vector<bool>{false});
    EXPECT_EQ(w.btnAudio->toolTip(), "允许音频");
    EXPECT_FALSE(w.PrepareUserMenu());

    av.StopView();
    EXPECT_FALSE(w.Receiving());
    EXPECT_EQ(w.LabelText(), "视频");
    EXPECT_EQ(w.GaugePosition(), 0);
    EXPECT_FALSE(w.ShowsNoVideo());
}

TEST_F(MicWindowTest, UserMenuFollowsRightsAndTheRoomsAnswers) {
    TAVRecvStart s;
    s.UserID = 200148;
    s.NickName = "小雨点";
    s.MayCancelMic = true;
    s.MayForbid = true;
    av.StartView(s);  // towards no relay: registers into the void
    bool forbidden = true, in_mic = false;
    w.OnPopupMenu = [&](int32_t user, bool& f, bool& m) {
        EXPECT_EQ(user, 200148);
        f = forbidden;
        m = in_mic;
    };
    std::vector<std::pair<int32_t, std::string>> fired;
    w.OnCancelMic = [&](int32_t u, const std::string& n) { fired.push_back({u, n}); };
    ASSERT_TRUE(w.PrepareUserMenu());
    EXPECT_TRUE(w.MenuAction(TkelVideoRecv::miCancelMic)->isVisible());
    EXPECT_FALSE(w.MenuAction(TkelVideoRecv::miAddMicTime)->isVisible());
    EXPECT_FALSE(w.MenuAction(TkelVideoRecv::miDropUser)->isVisible());
    EXPECT_EQ(w.MenuAction(TkelVideoRecv::miForbid)->text(), "解除禁言");
    w.MenuAction(TkelVideoRecv::miCancelMic)->trigger();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0], std::make_pair(200148, std::string("小雨点")));

    // A second start on the same window stops the first stream.
    s.UserID = 200185;
    s.NickName = "歌神";
    av.StartView(s);
    EXPECT_EQ(w.UserID(), 200185);
    EXPECT_EQ(w.LabelText(), "歌神");
    av.StopView();
}

TEST_F(MicWindowTest, AStoppedOrSwitchedOffCameraLeavesNoStalePicture) {
    w.resize(324, 185);
    w.show();
    TAVRecvStart s;
    s.UserID = 200148;
    s.NickName = "小雨点";
    av.StartView(s);
    TVideoPicture p;
    p.mode = 1;
    p.width = 176;
    p.height = 144;
    p.bgr.assign(176 * 144 * 3, 200);
    w.VideoPicture(p);
    EXPECT_FALSE(w.ShowsNoVideo());
    EXPECT_FALSE(w.pnlVideo->pixmap().isNull());
    w.VideoGone();  // the cache: nothing for 2 s
    EXPECT_TRUE(w.ShowsNoVideo());
    EXPECT_TRUE(w.pnlVideo->pixmap().isNull()) << "the last picture went (no background picture here)";
    w.VideoPicture(p);
    EXPECT_FALSE(w.ShowsNoVideo());
    av.SetVideo(false);  // the video switch
    EXPECT_TRUE(w.ShowsNoVideo());
    EXPECT_TRUE(w.pnlVideo->pixmap().isNull());
    av.StopView();
}

TEST_F(MicWindowTest, LayoutFollowsTheVideoStepsAndTheWindowsSize) {
    // The window around a video, and the video a window of some size holds.
    struct {
        QSize window, video;
    } inside[] = {{{186, 185}, {176, 144}}, {{324, 185}, {176, 144}}, {{300, 400}, {264, 216}},
                  {{274, 257}, {264, 216}}, {{274, 256}, {220, 180}}, {{1000, 1000}, {660, 540}}, {{50, 50}, {176, 144}}};
    for (auto c : inside) EXPECT_EQ(TkelVideoRecv::VideoSizeInside(c.window), c.video) << c.window.width() << "x" << c.window.height();
    EXPECT_EQ(TkelVideoRecv::WindowSizeFor({176, 144}), QSize(186, 185));

    // At home in a slot wider than its video, the video stands in the middle.
    QWidget room;
    room.resize(1000, 800);
    w.setParent(&room);
    w.SetHome(QRect(0, 0, 324, 185));
    room.show();
    EXPECT_EQ(w.geometry(), QRect(0, 0, 324, 185));
    EXPECT_EQ(w.pnlVideo->geometry(), QRect((324 - 176) / 2, TkelVideoRecv::kCaptionHeight + 5, 176, 144));
    // Zooming takes the window off its home, the video's size with it.
    w.ZoomIn();
    EXPECT_EQ(w.size(), QSize(230, 221));
    EXPECT_EQ(w.pnlVideo->geometry(), QRect(5, TkelVideoRecv::kCaptionHeight + 5, 220, 180));
    // Sized by dragging the right edge to 300 wide: the 264 x 216 step.
    const QPointF edge(w.width() - 2, 100);
    QMouseEvent press(QEvent::MouseButtonPress, edge, w.mapToGlobal(edge), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &press);
    const QPointF to = edge + QPointF(300 - w.width(), 0);
    QMouseEvent move(QEvent::MouseMove, to, w.mapToGlobal(edge) + QPointF(300 - w.width(), 0), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&w, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, w.mapToGlobal(to), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &release);
    EXPECT_EQ(w.VideoSize(), QSize(264, 216));
    EXPECT_EQ(w.size(), QSize(274, 257));
    EXPECT_EQ(w.pos(), QPoint(0, 0)) << "the left edge stays where it was";
    // Put back (no room listening): home, at the home's size.
    w.btnClose->click();
    EXPECT_TRUE(w.AtHome());
    EXPECT_EQ(w.VideoSize(), QSize(176, 144));
    w.setParent(nullptr);
}

TEST_F(MicWindowTest, ZoomStepsAndStops) {
    for (int i = 0; i < 12; ++i) w.ZoomIn();
    EXPECT_EQ(w.VideoSize(), QSize(660, 540));
    EXPECT_EQ(w.size(), TkelVideoRecv::WindowSizeFor(QSize(660, 540)));
    w.ZoomOut();
    EXPECT_EQ(w.VideoSize(), QSize(616, 504));
    for (int i = 0; i < 12; ++i) w.ZoomOut();
    EXPECT_EQ(w.VideoSize(), QSize(176, 144));
}

} // namespace
} // namespace kel::test
