// The audio settings on the in-memory mixer and a temporary audioconfig.ini:
// modes select recording sources, the microphone monitor and the processing
// stages; settings survive a save; volume changes are paced, never lost.
#include <gtest/gtest.h>

#include "media/AudioSettings.h"
#include "platform/ManualLoop.h"
#include "platform/MemoryMixer.h"
#include "support/TempDir.h"

namespace kel {
namespace {

using Mode = TAudioInputMode;

class AudioSettingsTest : public ::testing::Test {
protected:
    // Four capture sources are given. "Line" is in neither of the shipped file's lists, so it
    // shows whether sources outside them get touched.
    AudioSettingsTest() { mixer.SetCaptureSourceNames({"Mic", "Front Mic", "Stereo Mix", "Line"}); }
    // The file under KEL_DATA_DIR is read but never saved. Tests that save use a copy in the
    // temporary directory.
    std::string Shipped() const { return std::string(KEL_DATA_DIR) + "/audioconfig.ini"; }
    ManualLoop loop{1000};
    TMemoryMixer mixer;
    test::TempDir dir;
};

TEST_F(AudioSettingsTest, WithoutAFileTheMicrophoneModeAndDefaultsHoldAndTheMonitorIsStillMuted)
{
    // The path names a file that does not exist, so every value is a default.
    TAudioSettings s(loop, mixer, dir.File("audioconfig.ini"));
    EXPECT_EQ(s.InputMode(), Mode::Microphone);
    EXPECT_TRUE(s.MicSources().empty());
    // The three flags of TAudioProcessing are all on in microphone mode. In mix and accompaniment
    // modes only the first is on.
    EXPECT_EQ(s.Processing(), (TAudioProcessing{true, true, true}));
    EXPECT_EQ(s.ProcessingFor(Mode::Mix), (TAudioProcessing{true, false, false}));
    EXPECT_EQ(s.ProcessingFor(Mode::Accompaniment), (TAudioProcessing{true, false, false}));
    // With both source lists empty, selecting mode 1 succeeds but enables no source, and the
    // monitor stays muted.
    EXPECT_TRUE(s.SelectAudioInput(1));
    for (const char* name : {"Mic", "Front Mic", "Stereo Mix", "Line"}) EXPECT_FALSE(mixer.CaptureEnabled(name)) << name;
    EXPECT_EQ(mixer.MicrophoneMonitorMuted(), true);
    // Only modes 0 to 2 are accepted. A refused index leaves the mode as it was.
    EXPECT_FALSE(s.SelectAudioInput(3));
    EXPECT_FALSE(s.SelectAudioInput(-1));
    EXPECT_EQ(s.InputMode(), Mode::Microphone);
}

TEST_F(AudioSettingsTest, EachModeSelectsItsSourcesMonitorAndStages)
{
    TAudioSettings s(loop, mixer, Shipped());
    // Both source lists come from the shipped file's sections.
    EXPECT_EQ(s.MicSources(), (std::vector<std::string>{"Mic", "Front Mic", "Rear Mic", "Internal Mic"}));
    EXPECT_EQ(s.MixSources(), (std::vector<std::string>{"Stereo Mix", "Mix", "Loopback"}));
    std::vector<TAudioProcessing> told;
    s.OnProcessingChange = [&](const TAudioProcessing& p) { told.push_back(p); };
    struct Case {
        int mode;
        bool mic, mix, monitor_muted;
        TAudioProcessing stages;
    };
    // Each mode enables its own list's sources and disables the other list's. Only accompaniment
    // unmutes the monitor. The last row goes back to microphone after accompaniment to show the
    // reverse switch.
    const Case cases[] = {
        {0, false, true, true, {true, false, false}},  // 混音
        {1, true, false, true, {true, true, true}},    // 麦克风: the mix source goes off again
        {2, false, true, false, {true, false, false}}, // 伴奏: the microphone heard in the mix
        {1, true, false, true, {true, true, true}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(s.SelectAudioInput(c.mode)) << c.mode;
        EXPECT_EQ(int(s.InputMode()), c.mode);
        EXPECT_EQ(mixer.CaptureEnabled("Mic"), c.mic) << c.mode;
        EXPECT_EQ(mixer.CaptureEnabled("Front Mic"), c.mic) << c.mode;
        EXPECT_EQ(mixer.CaptureEnabled("Stereo Mix"), c.mix) << c.mode;
        EXPECT_FALSE(mixer.CaptureEnabled("Line")) << "a source of neither list is not touched";
        EXPECT_EQ(mixer.MicrophoneMonitorMuted(), c.monitor_muted) << c.mode;
        // Each selection reports the stages of the mode it enters.
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.back(), c.stages) << c.mode;
    }
    // A mixer without a monitor switch: the mode is taken, the failure told.
    mixer.SetMonitorAvailable(false);
    // With no monitor switch, SelectAudioInput returns false. The mode is still taken and its
    // stages are still reported.
    EXPECT_FALSE(s.SelectAudioInput(Mode::Mix));
    EXPECT_EQ(s.InputMode(), Mode::Mix);
    EXPECT_EQ(told.back(), (TAudioProcessing{true, false, false}));
}

TEST_F(AudioSettingsTest, SwitchesPerModeAreToldForTheCurrentModeAndSurviveASave)
{
    // Besides the source list, the file holds a comment line and an unrelated [Other] section.
    // Save must keep both.
    const std::string file = dir.Write("audioconfig.ini",
                                       "; shipped with the client\n[InMic]\nCount=3\ninMic_1=Mic\ninMic_2=Front Mic\n"
                                       "inMic_3=Rear Mic\n[Other]\nKeep=1\n");
    {
        TAudioSettings s(loop, mixer, file);
        int told = 0;
        s.OnProcessingChange = [&](const TAudioProcessing&) { ++told; };
        // Changing the stages of a mode that is not current reports nothing. The next lines show
        // that this call sets the second flag.
        s.SetNoiseSuppression(Mode::Accompaniment, true); // not the current mode: nothing to tell
        EXPECT_EQ(told, 0);
        s.SetGainControl(Mode::Microphone, false);
        EXPECT_EQ(told, 1);
        // SetGainControl cleared the third flag of the current microphone mode: {true, true,
        // false}.
        EXPECT_EQ(s.Processing(), (TAudioProcessing{true, true, false}));
        s.SelectAudioInput(Mode::Accompaniment);
        // Accompaniment now has the second flag set earlier, so its triple is also {true, true,
        // false}.
        EXPECT_EQ(s.Processing(), (TAudioProcessing{true, true, false}));
        s.SetMicSources({"Internal Mic"});
        s.SetMixSources({"Loopback", "Stereo Mix"});
        // Save writes the file, and the scope ends the object. A fresh instance then has to read
        // back everything set above.
        ASSERT_TRUE(s.Save());
    }
    TAudioSettings again(loop, mixer, file);
    EXPECT_EQ(again.InputMode(), Mode::Accompaniment);
    EXPECT_EQ(again.ProcessingFor(Mode::Accompaniment), (TAudioProcessing{true, true, false}));
    // The changes to both the microphone and accompaniment stages survive. Mix keeps its defaults.
    EXPECT_EQ(again.ProcessingFor(Mode::Microphone), (TAudioProcessing{true, true, false}));
    EXPECT_EQ(again.ProcessingFor(Mode::Mix), (TAudioProcessing{true, false, false}));
    EXPECT_EQ(again.MicSources(), (std::vector<std::string>{"Internal Mic"}));
    EXPECT_EQ(again.MixSources(), (std::vector<std::string>{"Loopback", "Stereo Mix"}));
    const std::string text = dir.Read("audioconfig.ini");
    EXPECT_NE(text.find("; shipped with the client"), std::string::npos);
    EXPECT_NE(text.find("Keep=1"), std::string::npos);
    // The three-name list was replaced by one name, so the second and third names must be gone
    // from the file.
    EXPECT_EQ(text.find("inMic_2"), std::string::npos) << "a shorter list leaves no stale names";
}

TEST_F(AudioSettingsTest, VolumeChangesCloserThanThirtyMillisecondsArePacedAndTheLastOneLands)
{
    TAudioSettings s(loop, mixer, dir.File("none.ini"));
    std::vector<std::pair<int, uint16_t>> seen;
    s.OnLineVolumeChange = [&](int line, uint16_t v) { seen.emplace_back(line, v); };
    // The first change lands at once, at 1000 ms.
    s.SetLineVolume(TAudioSettings::kSpeakers, 1000);
    EXPECT_EQ(mixer.Volume(TMixerLineKind::Speakers), 1000);
    loop.AdvanceBy(10);
    s.SetLineVolume(TAudioSettings::kSpeakers, 2000);
    loop.AdvanceBy(5);
    s.SetLineVolume(TAudioSettings::kSpeakers, 3000);
    // At 1010 ms and 1015 ms the changes fall inside 30 ms of the applied one, so they are held.
    // Only the latest, 3000, is kept, and 2000 never reaches the mixer.
    EXPECT_EQ(mixer.Volume(TMixerLineKind::Speakers), 1000) << "held within the 30 ms";
    loop.AdvanceBy(14);
    EXPECT_EQ(mixer.Volume(TMixerLineKind::Speakers), 1000);
    // 1029 ms still shows 1000. At 1030 ms, 30 ms after the first change, the held 3000 is
    // applied.
    loop.AdvanceBy(1);
    EXPECT_EQ(mixer.Volume(TMixerLineKind::Speakers), 3000) << "the slider's last value lands";
    loop.AdvanceBy(100);
    // More than 30 ms have passed, so this change lands at once.
    s.SetLineVolume(TAudioSettings::kMicrophone, 4000);
    EXPECT_EQ(mixer.Volume(TMixerLineKind::Microphone), 4000);
    EXPECT_EQ(s.GetLineVolume(TAudioSettings::kMicrophone), 4000);
    // The change notices are delivered only when the loop runs.
    loop.RunUntilIdle();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), (std::pair<int, uint16_t>{TAudioSettings::kMicrophone, 4000}));

    // Another program turns the speakers down: told on the loop.
    seen.clear();
    // A change made outside the settings is not reported at once. It is posted and delivered by
    // the loop.
    mixer.SetVolume(TMixerLineKind::Speakers, 777);
    EXPECT_TRUE(seen.empty());
    loop.RunUntilIdle();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (std::pair<int, uint16_t>{TAudioSettings::kSpeakers, 777}));

    // Lines the client does not use, and an unreadable line, read 0.
    EXPECT_EQ(s.GetLineVolume(TAudioSettings::kWaveOut), 0);
    s.SetLineVolume(TAudioSettings::kSynthesizer, 5);
    // A line that cannot be read reports 0.
    mixer.SetReadable(TMixerLineKind::Speakers, false);
    EXPECT_EQ(s.GetLineVolume(TAudioSettings::kSpeakers), 0);
}

TEST_F(AudioSettingsTest, NoticesPostedAfterTheSettingsWentFindNoOne)
{
    int seen = 0;
    {
        TAudioSettings s(loop, mixer, dir.File("none.ini"));
        s.OnLineVolumeChange = [&](int, uint16_t) { ++seen; };
        // The read makes the settings open the speakers line. The external SetVolume then posts a
        // notice that outlives the object.
        s.GetLineVolume(TAudioSettings::kSpeakers);
        mixer.SetVolume(TMixerLineKind::Speakers, 1);
    }
    loop.RunUntilIdle();
    EXPECT_EQ(seen, 0);
    // By the time the loop runs the object is gone: the notice reaches no callback, and the line
    // it opened is closed.
    EXPECT_EQ(mixer.OpenLines(TMixerLineKind::Speakers), 0);
}

} // namespace
} // namespace kel
