// The per-mic A/V window's widgets on the offscreen platform: the label
// with the cut nickname and the mic time, the gauge, the switches, zoom
// and the user menu, driven through its logic (TkelAVRecv) on virtual time.
#include <QApplication>
#include <QMenu>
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

    // Own window: the video switch does nothing, the audio switch toggles
    // and tells the room; the user menu never opens.
    std::vector<bool> audio, video;
    w.OnAudioSwitch = [&](int32_t, bool on, int pos) { audio.push_back(on); EXPECT_EQ(pos, 1); };
    w.OnVideoSwitch = [&](int32_t, bool on, int) { video.push_back(on); };
    w.btnVideo->click();
    w.btnAudio->click();
    EXPECT_TRUE(video.empty());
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

TEST_F(MicWindowTest, ZoomStepsAndStops) {
    for (int i = 0; i < 12; ++i) w.ZoomIn();
    EXPECT_EQ(w.VideoSize(), QSize(660, 540));
    w.ZoomOut();
    EXPECT_EQ(w.VideoSize(), QSize(616, 504));
    for (int i = 0; i < 12; ++i) w.ZoomOut();
    EXPECT_EQ(w.VideoSize(), QSize(176, 144));
}

} // namespace
} // namespace kel::test
