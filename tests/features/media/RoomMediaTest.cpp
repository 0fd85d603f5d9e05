// The room's media without widgets, on virtual time: the three public mic
// windows follow the mic feature (a second start stops the first, the own
// window shows the own sender's level) and several mics play at once
// through one device.
#include <gtest/gtest.h>

#include "../../media/AudioFakes.h"
#include "../../media/ToneMeasure.h"
#include "features/media/RoomMedia.h"
#include "platform/ManualLoop.h"

namespace kel::test {
namespace {

// What a window shows.
struct Shown : IAVRecvView {
    std::vector<int32_t> started;
    int stopped = 0;
    std::vector<int> levels;
    int32_t time = -2;
    void ViewStarted(const TAVRecvStart& s) override { started.push_back(s.UserID); }
    void ViewStopped() override { ++stopped; }
    void Volume(int l) override { levels.push_back(l); }
    void MicTime(int32_t ms) override { time = ms; }
};

class RoomMediaTest : public ::testing::Test {
protected:
    RoomMediaTest() {
        auto c = std::make_unique<PushCapture>();
        auto p = std::make_unique<KeepPlayback>();
        capture = c.get();
        device = p.get();
        media = std::make_unique<TRoomMedia>(loop, std::move(c), 0, std::move(p), 0);
        for (int k = 0; k < 3; ++k) media->Window(k).SetView(&shown[k]);
    }
    TPublicMicView View(int slot, int32_t user, bool own = false) {
        TPublicMicView v;
        v.Slot = slot;
        v.User.UserID = user;
        v.User.NickName = "u" + std::to_string(user);
        v.User.MicTimeLimit = 600000;
        v.User.MicTimeUsed = 1000;
        v.Own = own;
        return v;
    }
    ManualLoop loop;
    PushCapture* capture = nullptr;
    KeepPlayback* device = nullptr;
    // The views outlive the media: its windows tell them they stop when it goes.
    Shown shown[3];
    std::unique_ptr<TRoomMedia> media;
};

TEST_F(RoomMediaTest, ASlotShowsOneHolderAtATime) {
    media->StartPublicMicView(View(1, 200));
    EXPECT_EQ(shown[1].started, std::vector<int32_t>{200});
    EXPECT_EQ(shown[1].time, 599000);
    EXPECT_TRUE(device->open);
    media->StartPublicMicView(View(1, 300));
    EXPECT_EQ(shown[1].started, (std::vector<int32_t>{200, 300}));
    EXPECT_EQ(shown[1].stopped, 1) << "the first stream stopped before the second started";
    EXPECT_EQ(media->Window(1).Shown().UserID, 300);
    media->PublicMicTime(1, 5000);
    EXPECT_EQ(shown[1].time, 5000);
    media->StopPublicMicView(1);
    EXPECT_FALSE(media->Window(1).Active());
    EXPECT_FALSE(device->open);
    media->StartPublicMicView(View(3, 400));  // no such slot
    EXPECT_TRUE(shown[0].started.empty() && shown[2].started.empty());
}

TEST_F(RoomMediaTest, TheOwnWindowShowsTheOwnLevelAndReceivesNothing) {
    TOwnSenderStart how;
    how.MediaIp = 0x0100007f;
    how.MediaPort = 9;
    media->Sender().Start(how);
    media->Sender().SendAudio(true);
    media->StartPublicMicView(View(2, 100001, true));
    EXPECT_FALSE(media->Window(2).kelRecvUDP().Client()) << "no viewer registration for the own stream";
    double phase = 0;
    for (int i = 0; i < 5; ++i) {
        capture->Push(Sine(1600, 440, 12000, 16000, phase));
        loop.AdvanceBy(100);
    }
    ASSERT_FALSE(shown[2].levels.empty());
    EXPECT_GT(shown[2].levels.back(), 10);
    media->StopPublicMicView(2);
    const size_t seen = shown[2].levels.size();
    capture->Push(Sine(1600, 440, 12000, 16000, phase));
    loop.AdvanceBy(300);
    EXPECT_EQ(shown[2].levels.size(), seen) << "detached from the sender";
    media->StopAll();
    EXPECT_FALSE(media->Sender().Sending());
}

TEST_F(RoomMediaTest, TwoMicsPlayAtOnceThroughOneStream) {
    // Chunks of two voices, made by the real sending chain.
    auto chunks_of = [&](double hz) {
        PushCapture c;
        KeepSink sink;
        TkelAudioSend send(loop, c, sink);
        send.Start(1, "x", 0, 0);
        double phase = 0;
        for (int i = 0; i < 20; ++i) {
            c.Push(Sine(1600, hz, 6000, 16000, phase));
            loop.AdvanceBy(1);
        }
        return sink.chunks;
    };
    const auto low = chunks_of(300), high = chunks_of(1200);
    media->StartPublicMicView(View(0, 200));
    media->StartPublicMicView(View(1, 300));
    for (size_t i = 0; i < low.size(); ++i) {
        media->Window(0).kelAudioRecv().AddChunk(low[i]);
        media->Window(1).kelAudioRecv().AddChunk(high[i]);
        loop.AdvanceBy(100);
    }
    loop.AdvanceBy(1500);
    const auto out = device->All();
    size_t first = 0;
    while (first < out.size() && std::abs(out[first]) < 300) ++first;
    ASSERT_GT(out.size(), first + 16000);
    const auto middle = std::span(out).subspan(first + 4000, 16000);
    // Two sines of equal level add up to sqrt(2) times the RMS of one.
    EXPECT_NEAR(Rms(middle), 6000 / std::sqrt(2.0) * std::sqrt(2.0), 6000 * 0.25);
    EXPECT_FALSE(shown[0].levels.empty());
    EXPECT_FALSE(shown[1].levels.empty());
}

} // namespace
} // namespace kel::test
