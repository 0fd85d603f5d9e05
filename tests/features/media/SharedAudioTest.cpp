// The audio a program shares among its room windows, on virtual time: two
// rooms' mic voices play through one opening of the output device, what
// that one mix plays reaches every attached microphone's echo reference,
// the input mode and its stages reach every room's processor, and whoever
// watches hears of modes and volumes, whoever changed them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "../../media/AudioFakes.h"
#include "../../media/ToneMeasure.h"
#include "features/media/RoomMedia.h"
#include "features/media/SharedAudio.h"
#include "media/AudioSend.h"
#include "media/EchoReference.h"
#include "platform/ManualLoop.h"
#include "platform/IniFile.h"
#include "platform/MemoryMixer.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>

namespace kel::test {
namespace {

// The amplitude of one frequency in a block (Goertzel).
double ToneLevel(std::span<const int16_t> s, double hz, double rate) {
    const double w = 2 * 3.14159265358979 * hz / rate, c = 2 * std::cos(w);
    double a = 0, b = 0;
    for (int16_t x : s) {
        const double y = x + c * a - b;
        b = a;
        a = y;
    }
    const double power = a * a + b * b - c * a * b;
    return 2 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(s.size());
}

class SharedAudioTest : public ::testing::Test {
protected:
    SharedAudioTest() {
        auto p = std::make_unique<KeepPlayback>();
        auto m = std::make_unique<TMemoryMixer>();
        device = p.get();
        mixer = m.get();
        audio = std::make_unique<TSharedAudio>(loop, std::move(p), 0, std::move(m), "");
    }
    std::unique_ptr<TRoomMedia> Room() {
        return std::make_unique<TRoomMedia>(loop, std::make_unique<PushCapture>(), 0, *audio);
    }
    // Chunks of a voice, made by the real sending chain.
    std::vector<std::vector<uint8_t>> ChunksOf(double hz, int blocks) {
        PushCapture c;
        KeepSink sink;
        TkelAudioSend send(loop, c, sink);
        send.Start(1, "x", 0, 0);
        double phase = 0;
        for (int i = 0; i < blocks; ++i) {
            c.Push(Sine(1600, hz, 6000, 16000, phase));
            loop.AdvanceBy(1);
        }
        return sink.chunks;
    }
    static TPublicMicView View(int slot, int32_t user) {
        TPublicMicView v;
        v.Slot = slot;
        v.User.UserID = user;
        v.User.NickName = "u" + std::to_string(user);
        return v;
    }

    ManualLoop loop;
    KeepPlayback* device = nullptr;
    TMemoryMixer* mixer = nullptr;
    std::unique_ptr<TSharedAudio> audio;
};

TEST_F(SharedAudioTest, TwoRoomsPlayThroughOneOpeningOfTheDevice) {
    auto a = Room(), b = Room();
    const auto low = ChunksOf(300, 20), high = ChunksOf(1200, 20);
    a->StartPublicMicView(View(0, 200));
    b->StartPublicMicView(View(1, 300));
    for (size_t i = 0; i < low.size(); ++i) {
        a->Window(0).kelAudioRecv().AddChunk(low[i]);
        b->Window(1).kelAudioRecv().AddChunk(high[i]);
        loop.AdvanceBy(100);
    }
    loop.AdvanceBy(1500);
    EXPECT_EQ(device->opens, 1) << "the second room joins the mix instead of opening the device again";
    const auto out = device->All();
    size_t first = 0;
    while (first < out.size() && std::abs(out[first]) < 300) ++first;
    ASSERT_GT(out.size(), first + 16000);
    const auto middle = std::span(out).subspan(first + 4000, 16000);
    // Both voices are in the one output: two equal sines give sqrt(2) times one's RMS.
    EXPECT_NEAR(Rms(middle), 6000, 6000 * 0.25);
    EXPECT_GT(ToneLevel(middle, 300, 16000), 1000);
    EXPECT_GT(ToneLevel(middle, 1200, 16000), 1000);
    // The device stays open while either room plays; it closes after the last.
    a->StopAll();
    EXPECT_TRUE(device->open);
    b->StopAll();
    EXPECT_FALSE(device->open);
}

TEST_F(SharedAudioTest, WhatTheMixPlaysReachesEveryAttachedEchoReferenceUntilDetached) {
    TEchoReference first, second;
    audio->AttachMicrophone({&first, nullptr, nullptr});
    audio->AttachMicrophone({&second, nullptr, nullptr});
    audio->AttachMicrophone({&second, nullptr, nullptr});  // twice: one entry
    EXPECT_EQ(audio->Microphones(), 2u);
    auto stream = audio->Mix().AddStream();
    ASSERT_TRUE(stream->Open(0, audio->Mix().Format()));
    double phase = 0;
    const auto pcm = Sine(1600, 440, 8000, 16000, phase);
    stream->Play(reinterpret_cast<const uint8_t*>(pcm.data()), pcm.size() * 2);
    loop.AdvanceBy(120);
    EXPECT_GT(first.Waiting(), 1000u);
    EXPECT_EQ(second.Waiting(), first.Waiting());
    EXPECT_GT(audio->SpeakerLevel(), 15) << "the speakers' meter sees the mix";
    audio->DetachMicrophone({&first, nullptr, nullptr});
    first.Clear();
    stream->Play(reinterpret_cast<const uint8_t*>(pcm.data()), pcm.size() * 2);
    loop.AdvanceBy(60);
    EXPECT_EQ(first.Waiting(), 0u) << "a detached reference is not written any more";
    EXPECT_GT(second.Waiting(), 0u);
    audio->DetachMicrophone({&second, nullptr, nullptr});
    EXPECT_EQ(audio->Microphones(), 0u);
}

TEST_F(SharedAudioTest, TheInputModeAndItsStagesReachEveryRoomsProcessor) {
    std::vector<TAudioInputMode> told;
    const int watch = audio->Watch({[&](TAudioInputMode m) { told.push_back(m); }, nullptr});
    auto a = Room(), b = Room();
    EXPECT_TRUE(a->Processor().Options().noise_suppression) << "the microphone mode's speech stages by default";
    EXPECT_TRUE(audio->SelectAudioInput(static_cast<int>(TAudioInputMode::Accompaniment)));
    for (TRoomMedia* r : {a.get(), b.get()}) {
        const TAudioProcessing p = r->Processor().Options();
        EXPECT_TRUE(p.echo_cancellation);
        EXPECT_FALSE(p.noise_suppression);
        EXPECT_FALSE(p.gain_control);
    }
    EXPECT_EQ(mixer->MicrophoneMonitorMuted(), std::optional<bool>(false)) << "伴奏 lets the microphone be heard";
    audio->Settings().SetNoiseSuppression(TAudioInputMode::Accompaniment, true);
    EXPECT_TRUE(b->Processor().Options().noise_suppression);
    // A room opened later starts with the current stages.
    auto c = Room();
    EXPECT_TRUE(c->Processor().Options().noise_suppression);
    EXPECT_FALSE(c->Processor().Options().gain_control);
    EXPECT_FALSE(audio->SelectAudioInput(7));
    EXPECT_EQ(told, std::vector<TAudioInputMode>{TAudioInputMode::Accompaniment});
    // A room that goes leaves nothing of itself behind.
    c.reset();
    EXPECT_EQ(audio->Microphones(), 2u);
    audio->Unwatch(watch);
}

TEST_F(SharedAudioTest, WatchersHearVolumesWhoeverChangedThem) {
    std::vector<std::pair<int, uint16_t>> heard;
    const int watch = audio->Watch({nullptr, [&](int line, uint16_t v) { heard.emplace_back(line, v); }});
    EXPECT_EQ(audio->Settings().GetLineVolume(TAudioSettings::kSpeakers), mixer->Volume(TMixerLineKind::Speakers));
    audio->SetLineVolume(TAudioSettings::kMicrophone, 1000);
    EXPECT_EQ(mixer->Volume(TMixerLineKind::Microphone), 1000);
    mixer->SetVolume(TMixerLineKind::Speakers, 4242);  // another program
    loop.RunUntilIdle();
    EXPECT_NE(std::find(heard.begin(), heard.end(), std::make_pair(0, uint16_t{4242})), heard.end());
    EXPECT_NE(std::find(heard.begin(), heard.end(), std::make_pair(1, uint16_t{1000})), heard.end());
    audio->Unwatch(watch);
    heard.clear();
    mixer->SetVolume(TMixerLineKind::Speakers, 100);
    loop.RunUntilIdle();
    EXPECT_TRUE(heard.empty());
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

// The program's shared audio made from the wizard's file: the output and
// the mixer its [Devices] section names, the audio settings from
// audioconfig.ini, and room windows that open on it play through it.
TEST(SharedAudioFromFiles, TheWizardsDevicesAndTheAudioSettingsFile) {
    // The file decides here, not the environment.
    for (const char* v : {"KEL_AUDIO", "KEL_AUDIO_IN", "KEL_AUDIO_OUT", "KEL_MIXER"}) unsetenv(v);
    char tmpl[] = "/tmp/kel-shared-audio-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, avset = dir + "/AVSet.ini", config = dir + "/audioconfig.ini";
    const std::string heard = dir + "/heard.wav";
    {
        TIniFile ini(avset);
        ini.WriteString("Devices", "AudioIn", "silence");
        ini.WriteString("Devices", "AudioOut", "wav:" + heard);
        ini.WriteString("Devices", "Mixer", "memory");
        ini.WriteInteger("AVSet", "AudioOutDrvIndex", 0);
        TIniFile cfg(config);
        cfg.WriteInteger("Input", "Mode", 2);
    }
    ManualLoop loop;
    TSharedAudio audio(loop, avset, config);
    EXPECT_EQ(audio.Settings().InputMode(), TAudioInputMode::Accompaniment);
    EXPECT_EQ(audio.Settings().GetLineVolume(TAudioSettings::kSpeakers), 49152) << "the in-memory mixer's volume";
    ASSERT_FALSE(audio.Playback().Devices().empty());
    {
        TRoomMedia room(loop, avset, audio);
        EXPECT_EQ(&room.Mix(), &audio.Mix());
        EXPECT_FALSE(room.Processor().Options().noise_suppression) << "伴奏 leaves singing alone";
    }
    EXPECT_EQ(audio.Microphones(), 0u);
    for (const std::string& f : {avset, config, heard}) std::remove(f.c_str());
    rmdir(tmpl);
}

} // namespace
} // namespace kel::test
