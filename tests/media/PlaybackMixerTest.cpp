// The playback mix on virtual time: streams added sample by sample into one
// device stream, clipped rather than wrapped, muted and turned down one by
// one, kept at their pace across late blocks, the device opened once, and
// two receivers heard at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "AudioFakes.h"
#include "ToneMeasure.h"
#include "media/AudioRecv.h"
#include "media/AudioSend.h"
#include "media/PlaybackMixer.h"
#include "platform/ManualLoop.h"

namespace kel {
namespace {

const TPcmFormat kFormat{16000, 1, 16};

void Play(IAudioPlayback& s, const std::vector<int16_t>& pcm)
{
    s.Play(reinterpret_cast<const uint8_t*>(pcm.data()), pcm.size() * 2);
}

// The output from its first sound on.
std::vector<int16_t> FromFirstSound(const std::vector<int16_t>& all, size_t* lead = nullptr)
{
    auto it = std::find_if(all.begin(), all.end(), [](int16_t v) { return v != 0; });
    if (lead) *lead = size_t(it - all.begin());
    return std::vector<int16_t>(it, all.end());
}

class PlaybackMixerTest : public ::testing::Test {
protected:
    PlaybackMixerTest()
    {
        mixer.SetDeviceLead(0);
        mixer.SetEchoReference(&reference);
    }
    std::vector<int16_t> Tone(double hz, double peak, size_t n = 1600)
    {
        // Tones start off zero, so that the first sound marks their start.
        double& phase = phases.try_emplace(hz, 0.5).first->second;
        return test::Sine(n, hz, peak, 16000, phase);
    }
    ManualLoop loop{1000};
    test::KeepPlayback device;
    TEchoReference reference{16000 * 10};
    TPlaybackMixer mixer{loop, device};
    std::map<double, double> phases;
};

TEST_F(PlaybackMixerTest, TwoStreamsAreAddedSampleBySampleThroughOneOpeningOfTheDevice)
{
    auto a = mixer.AddStream("a"), b = mixer.AddStream("b");
    ASSERT_TRUE(a->Open(0, kFormat));
    ASSERT_TRUE(b->Open(0, kFormat));
    EXPECT_EQ(device.opens, 1);
    EXPECT_EQ(device.format, kFormat);
    const auto ta = Tone(440, 8000), tb = Tone(1000, 8000);
    Play(*a, ta);
    Play(*b, tb);
    loop.AdvanceBy(300);

    const auto all = device.All();
    EXPECT_EQ(all.size(), 300u * 16) << "the device gets the clock's worth of samples";
    size_t lead = 0;
    const auto out = FromFirstSound(all, &lead);
    EXPECT_LE(lead, (TPlaybackMixer::kTickMs + TPlaybackMixer::kPrerollMs) * 16u);
    ASSERT_GE(out.size(), 1600u);
    for (size_t i = 0; i < 1600; ++i) ASSERT_EQ(out[i], ta[i] + tb[i]) << i;
    for (size_t i = 1600; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
    // The echo reference is what the device played.
    std::vector<int16_t> ref(all.size() + 10);
    EXPECT_EQ(reference.Read(ref), all.size());
    ref.resize(all.size());
    EXPECT_EQ(ref, all);

    a->Close();
    EXPECT_TRUE(device.open);
    b.reset(); // a stream that goes away leaves the mix
    EXPECT_FALSE(device.open);
    EXPECT_EQ(mixer.OpenStreams(), 0);
}

TEST_F(PlaybackMixerTest, LoudStreamsAreClippedNotWrappedRound)
{
    auto a = mixer.AddStream(), b = mixer.AddStream();
    a->Open(0, kFormat);
    b->Open(0, kFormat);
    const auto t = Tone(440, 30000);
    Play(*a, t);
    Play(*b, t);
    loop.AdvanceBy(200);
    const auto out = FromFirstSound(device.All());
    ASSERT_GE(out.size(), 1600u);
    int top = 0, bottom = 0;
    for (size_t i = 0; i < 1600; ++i) {
        const int want = std::clamp(2 * int(t[i]), -32768, 32767);
        ASSERT_EQ(out[i], want) << i;
        top += out[i] == 32767;
        bottom += out[i] == -32768;
    }
    EXPECT_GT(top, 50);
    EXPECT_GT(bottom, 50);
}

TEST_F(PlaybackMixerTest, MutedAndTurnedDownStreamsAddTheirShareAndStillShowTheirLevel)
{
    auto a = mixer.AddStream(), b = mixer.AddStream();
    a->Open(0, kFormat);
    b->Open(0, kFormat);
    b->SetMute(true);
    const auto ta = Tone(440, 8000, 3200), tb = Tone(1000, 16000, 3200);
    Play(*a, ta);
    Play(*b, tb);
    loop.AdvanceBy(150);
    // The gauges move with the voices, muted or not.
    EXPECT_EQ(a->Level(), 8000 * 100 / 32768);
    EXPECT_EQ(b->Level(), 16000 * 100 / 32768);
    b->SetMute(false);
    b->SetVolume(50);
    loop.AdvanceBy(250);
    size_t lead = 0;
    const auto out = FromFirstSound(device.All(), &lead);
    ASSERT_GE(out.size(), 3200u);
    // Up to the unmute (130 ms of sound at 150 ms) only a is heard, then a
    // and half of b.
    const size_t unmute = 150 * 16 - lead;
    for (size_t i = 0; i < unmute; ++i) ASSERT_EQ(out[i], ta[i]) << i;
    for (size_t i = unmute; i < 3200; ++i) ASSERT_NEAR(out[i], ta[i] + tb[i] / 2, 1) << i;
    // 100 ms of silence later the gauges are down.
    EXPECT_EQ(a->Level(), 0);
    EXPECT_EQ(b->Level(), 0);
}

TEST_F(PlaybackMixerTest, BlocksArrivingAFewMillisecondsOffTheirPaceLeaveNoGap)
{
    auto s = mixer.AddStream();
    s->Open(0, kFormat);
    std::vector<int16_t> sent;
    // Ten blocks, each 100 ms after the last but shifted by up to 8 ms either
    // way, as the jitter buffer's 10 ms tick and a busy loop deliver them.
    const int shifts[] = {0, 8, -2, 7, 0, -3, 8, 1, -2, 5};
    Tick next = loop.Now() + 4;
    for (int shift : shifts) {
        loop.AdvanceBy(uint32_t(TickDiff(next + Tick(shift), loop.Now())));
        const auto block = Tone(440, 10000);
        Play(*s, block);
        sent.insert(sent.end(), block.begin(), block.end());
        next += 100;
    }
    loop.AdvanceBy(200);
    const auto out = FromFirstSound(device.All());
    ASSERT_GE(out.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) ASSERT_EQ(out[i], sent[i]) << "gap or shift at " << i;
    EXPECT_EQ(s->Dropped(), 0u);
}

TEST_F(PlaybackMixerTest, AStreamOfAnotherFormatOrADeviceThatWillNotOpenIsRefused)
{
    auto s = mixer.AddStream();
    EXPECT_FALSE(s->Open(0, TPcmFormat{44100, 2, 16}));
    EXPECT_FALSE(s->LastError().empty());
    EXPECT_FALSE(s->IsOpen());
    device.fail_open = true;
    EXPECT_FALSE(s->Open(0, kFormat));
    EXPECT_EQ(s->LastError(), "busy");
    Play(*s, Tone(440, 1000));
    EXPECT_EQ(s->Queued(), 0u);
    device.fail_open = false;
    EXPECT_TRUE(s->Open(0, kFormat));
    EXPECT_TRUE(mixer.DeviceOpen());
}

// Two mic holders' streams through sender, jitter buffer, decoder and the
// mix: one device stream carries both voices.
TEST_F(PlaybackMixerTest, TwoReceiversAreHeardAtOnce)
{
    struct Direct : IAudioChunkSink {
        TkelAudioRecv* to = nullptr;
        void SendAudioChunk(std::span<const uint8_t> c) override { to->AddChunk(c); }
    };
    test::PushCapture cap1, cap2;
    Direct net1, net2;
    auto s1 = mixer.AddStream("one"), s2 = mixer.AddStream("two");
    TkelAudioRecv r1(loop, *s1), r2(loop, *s2);
    net1.to = &r1;
    net2.to = &r2;
    TkelAudioSend send1(loop, cap1, net1), send2(loop, cap2, net2);
    ASSERT_EQ(r1.Start(1, "one", 0, 0, false), 0);
    ASSERT_EQ(r2.Start(2, "two", 0, 0, false), 0);
    EXPECT_EQ(device.opens, 1);
    ASSERT_EQ(send1.Start(1, "one", 0, 0), 0);
    ASSERT_EQ(send2.Start(2, "two", 0, 0), 0);
    for (int i = 0; i < 20; ++i) {
        loop.AdvanceBy(50);
        cap1.Push(Tone(440, 9000, 1600));
        loop.AdvanceBy(50);
        cap2.Push(Tone(1200, 9000, 1600));
    }
    loop.AdvanceBy(1500);
    const auto out = FromFirstSound(device.All());
    ASSERT_GE(out.size(), 16000u);
    const auto steady = std::span<const int16_t>(out).subspan(3200, 12800);
    auto power = [&](double hz) {
        double re = 0, im = 0;
        for (size_t i = 0; i < steady.size(); ++i) {
            re += steady[i] * std::cos(2 * M_PI * hz * double(i) / 16000);
            im += steady[i] * std::sin(2 * M_PI * hz * double(i) / 16000);
        }
        return 2 * std::sqrt(re * re + im * im) / double(steady.size());
    };
    EXPECT_NEAR(power(440), 9000, 9000 * 0.2);
    EXPECT_NEAR(power(1200), 9000, 9000 * 0.2);
    EXPECT_LT(power(800), 9000 * 0.05);
    r1.Stop();
    EXPECT_TRUE(device.open);
    r2.Stop();
    EXPECT_FALSE(device.open);
}

} // namespace
} // namespace kel
