// The mic path's echo and noise processing against a simulated room: the
// client plays a voice, the loudspeaker's sound comes back into the
// microphone with delay, attenuation and reverberation, and what is sent
// must have the echo taken out while the near talker still comes through;
// in the music modes a steady tone keeps its level.
#include <gtest/gtest.h>

#include <cmath>

#include "AudioFakes.h"
#include "VoiceRoom.h"
#include "media/AudioProcessor.h"
#include "media/AudioRecv.h"
#include "media/PlaybackMixer.h"
#include "platform/ManualLoop.h"

namespace kel {
namespace {

constexpr size_t kRate = 16000;
constexpr size_t kBlock = 1600; // one capture block of 100 ms
constexpr size_t kTick = 160;   // the mixer writes the reference in 10 ms steps

const TAudioProcessing kVoice{true, true, true};   // "麦克风"
const TAudioProcessing kMusic{true, false, false}; // "伴奏", "混音"

// Runs `mic` through the processor block by block, with `played` written
// to the echo reference as the playback mix writes it.
std::vector<float> Process(TAudioProcessor& p, TEchoReference& ref, const std::vector<float>& played,
                           const std::vector<float>& mic)
{
    std::vector<float> out;
    std::vector<int16_t> tick(kTick), block(kBlock);
    for (size_t at = 0; at + kBlock <= mic.size(); at += kBlock) {
        for (size_t t = 0; t < kBlock; t += kTick) {
            for (size_t i = 0; i < kTick; ++i) tick[i] = test::ToSample(played[at + t + i]);
            ref.Write(tick);
        }
        for (size_t i = 0; i < kBlock; ++i) block[i] = test::ToSample(mic[at + i]);
        p.Process(block);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// A little microphone hiss so that the canceller never sees digital silence.
void AddHiss(std::vector<float>& s, float level = 20.0f)
{
    uint32_t seed = 99;
    for (auto& v : s) {
        seed = seed * 1103515245u + 12345u;
        v += level * ((float(seed >> 9) / float(1u << 23)) * 2.0f - 1.0f);
    }
}

struct EchoCase {
    const char* name;
    TAudioProcessing options;
    test::RoomShape room;
};

class EchoTest : public ::testing::TestWithParam<EchoCase> {
protected:
    void SetUp() override
    {
        far = test::LoadVoice("far_voice.wav");
        near = test::LoadVoice("near_voice.wav");
        ASSERT_GT(far.size(), kRate * 4);
        ASSERT_GT(near.size(), kRate * 2);
    }
    std::vector<int16_t> far, near;
};

TEST_P(EchoTest, EchoOfThePlayedVoiceIsAttenuatedAfterAShortConvergence)
{
    const auto& c = GetParam();
    TEchoReference ref;
    TAudioProcessor p(&ref);
    ASSERT_TRUE(p.Ok()) << p.LastError();
    p.SetOptions(c.options);
    const std::vector<float> played = test::Looped(far, kRate * 8, 0.9f);
    std::vector<float> mic = test::SimulatedRoom(c.room).Echo(played);
    AddHiss(mic);
    const std::vector<float> out = Process(p, ref, played, mic);
    // Two seconds to converge; then every second of the rest is measured.
    for (size_t s = 2; s < 8; ++s) {
        const double atten = test::Db(test::Energy(mic, s * kRate, (s + 1) * kRate) /
                                      test::Energy(out, s * kRate, (s + 1) * kRate));
        EXPECT_GE(atten, 20.0) << "second " << s;
    }
    EXPECT_EQ(p.Counted().frames, 8u * 100);
    EXPECT_EQ(p.Counted().errors, 0u);
}

TEST_P(EchoTest, NearTalkerOverTheEchoStillPasses)
{
    const auto& c = GetParam();
    TEchoReference ref;
    TAudioProcessor p(&ref);
    p.SetOptions(c.options);
    const size_t start = kRate * 3, total = start + near.size() - near.size() % kBlock;
    const std::vector<float> played = test::Looped(far, total, 0.9f);
    std::vector<float> mic = test::SimulatedRoom(c.room).Echo(played);
    std::vector<float> talker(total, 0.0f);
    for (size_t i = 0; start + i < total; ++i) talker[start + i] = float(near[i]);
    for (size_t i = 0; i < total; ++i) mic[i] += talker[i];
    AddHiss(mic);
    const std::vector<float> out = Process(p, ref, played, mic);

    // What of the output follows the near talker: the correlation over the
    // double talk, at the best lag up to 20 ms (the stages delay the
    // voice by a few milliseconds).
    double best = 0;
    for (size_t lag = 0; lag <= 320; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (size_t i = start; i + lag < total; ++i) {
            xy += double(out[i + lag]) * talker[i];
            xx += double(talker[i]) * talker[i];
            yy += double(out[i + lag]) * out[i + lag];
        }
        best = std::max(best, xy / std::sqrt(xx * yy));
    }
    EXPECT_GE(best, 0.7) << "the near talker is lost or buried in echo";
    // And the near talker keeps most of his level (within 6 dB).
    const double kept = test::Db(test::Energy(out, start, total) / test::Energy(talker, start, total));
    EXPECT_GE(kept, -6.0);
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, EchoTest,
    ::testing::Values(EchoCase{"VoiceNearSpeaker", kVoice, {20, 0.5, 15, 0.02}},
                      EchoCase{"VoiceReverberantRoom", kVoice, {120, 0.3, 40, 0.03}},
                      EchoCase{"MusicNearSpeaker", kMusic, {20, 0.5, 15, 0.02}},
                      EchoCase{"MusicReverberantRoom", kMusic, {120, 0.3, 40, 0.03}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

double Rms(const std::vector<float>& s, size_t from, size_t to) { return std::sqrt(test::Energy(s, from, to) / double(to - from)); }

TEST(AudioProcessorTest, MusicModesLeaveAToneAtItsLevelWhereSpeechStagesWouldChangeIt)
{
    std::vector<float> tone(kRate * 4);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = 1000.0f * float(std::sin(2 * M_PI * 440.0 * double(i) / kRate));
    const std::vector<float> silence(tone.size(), 0.0f);
    auto level_change = [&](const TAudioProcessing& o) {
        TEchoReference ref;
        TAudioProcessor p(&ref);
        p.SetOptions(o);
        const std::vector<float> out = Process(p, ref, silence, tone);
        return 20 * std::log10(Rms(out, kRate, tone.size()) / Rms(tone, kRate, tone.size()));
    };
    EXPECT_NEAR(level_change(kMusic), 0.0, 0.5);
    // The speech stages are at work in the voice mode: suppression takes a
    // steady tone for noise, gain control lifts a quiet one.
    EXPECT_GT(std::abs(level_change(kVoice)), 3.0);
}

TEST(AudioProcessorTest, AllStagesOffPassesTheBlockUntouchedAndKeepsTheReferenceInStep)
{
    TEchoReference ref;
    TAudioProcessor p(&ref);
    p.SetOptions({false, false, false});
    std::vector<int16_t> block(kBlock + 37), before;
    for (size_t i = 0; i < block.size(); ++i) block[i] = int16_t((i * 7919) % 20000 - 10000);
    before = block;
    std::vector<int16_t> played(kBlock * 2, 5);
    ref.Write(played);
    p.Process(block);
    EXPECT_EQ(block, before);
    // One block's worth of reference went with the block; none was missing.
    EXPECT_EQ(ref.Waiting(), kBlock);
    EXPECT_EQ(p.Counted().reference_short, 0u);
    // A new capture forgets what was played before it.
    p.CaptureStarted();
    EXPECT_EQ(ref.Waiting(), 0u);
    p.Process(block);
    EXPECT_EQ(p.Counted().reference_short, kBlock);
}

// The whole way round on one virtual clock: a far mic holder's voice comes
// in as chunks, is decoded and mixed onto the loudspeaker, comes back into
// the own microphone through the room, and the own sender, with the
// processor fed from the mix, sends chunks whose echo is 20 dB down.
TEST(EchoPathTest, WhatTheMixPlaysIsCancelledFromWhatTheOwnSenderSends)
{
    // The loudspeaker: keeps every sample it is given, in order.
    struct Loudspeaker : test::KeepPlayback {
        std::vector<float> played;
        void Play(const uint8_t* data, size_t size) override
        {
            for (size_t i = 0; i + 1 < size; i += 2) played.push_back(float(int16_t(data[i] | data[i + 1] << 8)));
        }
    };
    struct Forward : IAudioChunkSink {
        TkelAudioRecv* to = nullptr;
        void SendAudioChunk(std::span<const uint8_t> c) override { to->AddChunk(c); }
    };
    const std::vector<int16_t> far = test::LoadVoice("far_voice.wav");
    ASSERT_FALSE(far.empty());
    const size_t blocks = 90;

    ManualLoop loop(1000);
    Loudspeaker speaker;
    TEchoReference reference;
    TPlaybackMixer mixer(loop, speaker);
    mixer.SetEchoReference(&reference);
    auto stream = mixer.AddStream("far");
    TkelAudioRecv far_recv(loop, *stream);
    Forward relay;
    relay.to = &far_recv;
    test::PushCapture far_mic, own_mic;
    TkelAudioSend far_send(loop, far_mic, relay);
    test::KeepSink sent;
    TkelAudioSend own_send(loop, own_mic, sent);
    TAudioProcessor processor(&reference);
    processor.SetOptions(kVoice);
    own_send.SetBlockFilter(&processor);

    ASSERT_EQ(far_recv.Start(2, "far", 0, 0, false), 0);
    ASSERT_EQ(far_send.Start(2, "far", 0, 0), 0);
    ASSERT_EQ(own_send.Start(1, "own", 0, 0), 0);
    const test::SimulatedRoom room({30, 0.4, 20, 0.02});
    std::vector<float> mic;
    for (size_t b = 0; b < blocks; ++b) {
        for (int t = 0; t < 10; ++t) loop.AdvanceBy(10);
        std::vector<int16_t> block(kBlock);
        for (size_t i = 0; i < kBlock; ++i) block[i] = int16_t(0.9 * far[(b * kBlock + i) % far.size()]);
        far_mic.Push(block);
        // The microphone hears the loudspeaker's last 100 ms through the room.
        ASSERT_GE(speaker.played.size(), (b + 1) * kBlock);
        std::vector<int16_t> captured(kBlock);
        for (size_t i = 0; i < kBlock; ++i) {
            mic.push_back(room.At(speaker.played, b * kBlock + i));
            captured[i] = test::ToSample(mic.back() + float(int(i * 7919 % 41) - 20));
        }
        own_mic.Push(captured);
    }
    ASSERT_EQ(sent.chunks.size(), blocks);
    TOpusDecoder dec;
    ASSERT_TRUE(dec.Open(*ApplyFormatText(kStreamFormatText)));
    std::vector<float> out;
    for (const auto& c : sent.chunks) {
        auto v = ReadAudioChunk(c);
        ASSERT_TRUE(v);
        for (int16_t x : dec.Decode(v->payload)) out.push_back(float(x));
    }
    // The far voice reaches the loudspeaker after the jitter delay (1 s);
    // two seconds more to converge, then the rest is measured.
    const size_t from = kRate * 3 + kRate / 2, to = blocks * kBlock;
    ASSERT_GT(test::Energy(mic, from, to) / double(to - from), 1000.0 * 1000.0) << "the room carries the far voice";
    EXPECT_GE(test::Db(test::Energy(mic, from, to) / test::Energy(out, from, to)), 20.0);
    EXPECT_EQ(processor.Counted().errors, 0u);
}

TEST(EchoReferenceTest, ReadsOldestFirstPadsWithSilenceAndCutsTheBacklog)
{
    TEchoReference ref(10, 0);
    const std::vector<int16_t> a{1, 2, 3, 4, 5, 6, 7, 8};
    ref.Write(a);
    std::vector<int16_t> out(3);
    EXPECT_EQ(ref.Read(out), 3u);
    EXPECT_EQ(out, (std::vector<int16_t>{1, 2, 3}));
    ref.Write(a); // 5 + 8 = 13 > 10: the three oldest go
    EXPECT_EQ(ref.Dropped(), 3u);
    std::vector<int16_t> all(12);
    EXPECT_EQ(ref.Read(all), 10u);
    EXPECT_EQ(all, (std::vector<int16_t>{7, 8, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0}));
    const std::vector<int16_t> big(25, 9);
    ref.Write(big);
    EXPECT_EQ(ref.Waiting(), 10u);
    EXPECT_EQ(ref.Dropped(), 3u + 15u);
}

// The mix writes 10 ms ticks, the capture reads 100 ms blocks: a read that
// comes before the mix's last tick must not shift the pairing for good.
TEST(EchoReferenceTest, ALateTickLeavesAGapNotALastingShift)
{
    TEchoReference ref;
    int16_t next = 1;
    auto tick = [&] {
        std::vector<int16_t> t(160);
        for (auto& v : t) v = next++;
        ref.Write(t);
    };
    std::vector<int16_t> block(1600);
    for (int i = 0; i < 9; ++i) tick();
    EXPECT_EQ(ref.Read(block), 1440u);
    EXPECT_EQ(block[1439], 1440);
    EXPECT_EQ(block[1440], 0);
    tick(); // samples 1441..1600: their places went to silence
    for (int i = 0; i < 10; ++i) tick();
    EXPECT_EQ(ref.Read(block), 1600u);
    EXPECT_EQ(block.front(), 1601) << "the second block pairs with the second 100 ms played";
    EXPECT_EQ(block.back(), 3200);
    // While nothing plays the debt stays bounded: playing that starts
    // later loses at most its first 200 ms.
    for (int i = 0; i < 50; ++i) ref.Read(block);
    for (int i = 0; i < 30; ++i) tick();
    EXPECT_EQ(ref.Waiting(), 30u * 160 - 3200);
    ref.Clear();
    tick();
    EXPECT_EQ(ref.Waiting(), 160u);
}

} // namespace
} // namespace kel
