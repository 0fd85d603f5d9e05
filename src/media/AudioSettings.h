#pragma once
// The audio settings behind the audio settings window and the control
// bar: the input mode ("麦克风", "伴奏", "混音") with the recording source it
// selects on the sound card's mixer, the mic path's processing stages for
// each mode, and the speaker and microphone volumes. Kept in
// audioconfig.ini beside the program; a missing file or key gives the
// defaults. Everything here runs on the loop's thread; the mixer's change
// notices are posted to it.
//
// audioconfig.ini:
//   [InMic]      Count, inMic_1..N     recording sources that carry the microphone
//   [InMixer]    Count, InWave_1..N    recording sources that carry the card's own mix
//   [Input]      Mode                  0 "混音", 1 "麦克风" (default), 2 "伴奏"
//   [Processing] NoiseSuppression_M, GainControl_M   per mode M, 1 on / 0 off
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "media/AudioProcessor.h"
#include "platform/Mixer.h"
#include "platform/Timer.h"

namespace kel {

// The numbers are the modes' numbers in the control bar's menu.
enum class TAudioInputMode : int {
    Mix = 0,           // "混音": the card's own mix, microphone not heard in it
    Microphone = 1,    // "麦克风": the microphone
    Accompaniment = 2, // "伴奏": the card's own mix with the microphone heard in it
};
constexpr int kAudioInputModes = 3;

// The menu caption of a mode.
std::string_view InputModeCaption(TAudioInputMode mode);
// Speech stages (noise suppression, gain control) are on by default only
// for the microphone; the music modes leave singing and accompaniment alone.
TAudioProcessing DefaultProcessing(TAudioInputMode mode);

class TAudioSettings {
public:
    // Mixer line numbers of the volume routines: the client uses the first two.
    enum Line : int { kSpeakers = 0, kMicrophone = 1, kWaveOut = 2, kSynthesizer = 3 };
    // Volume changes closer together than this are held back, the last one
    // written when the interval is over.
    static constexpr uint32_t kVolumeIntervalMs = 30;

    // `file` is audioconfig.ini's path; the device names choose the mixer
    // (empty: the default card's).
    TAudioSettings(ILoop& loop, IMixer& mixer, std::string file, std::string capture_device = {},
                   std::string playback_device = {});
    ~TAudioSettings();
    TAudioSettings(const TAudioSettings&) = delete;
    TAudioSettings& operator=(const TAudioSettings&) = delete;

    // Reads the file (the constructor does once); a missing file gives defaults.
    void Load();
    // Writes every setting back, keeping whatever else the file holds.
    bool Save() const;
    const std::string& FileName() const { return file_; }

    // The recording source names for the microphone and for the card's mix.
    const std::vector<std::string>& MicSources() const { return mic_sources_; }
    const std::vector<std::string>& MixSources() const { return mix_sources_; }
    void SetMicSources(std::vector<std::string> names) { mic_sources_ = std::move(names); }
    void SetMixSources(std::vector<std::string> names) { mix_sources_ = std::move(names); }
    // What the card offers (for the window's lists).
    std::vector<std::string> AvailableSources() const;

    TAudioInputMode InputMode() const { return mode_; }
    // Applies a mode: switches on the mode's recording sources and off the
    // other list's, mutes the microphone in the card's mix for "麦克风" and
    // "混音" and unmutes it for "伴奏", and sets the processing stages of
    // the mode. The mode is taken even when the mixer cannot follow; false
    // then. A number outside 0..2 is refused.
    bool SelectAudioInput(TAudioInputMode mode);
    bool SelectAudioInput(int mode);

    // The stages for the current mode / for any mode. Echo cancellation is
    // always on.
    TAudioProcessing Processing() const { return ProcessingFor(mode_); }
    TAudioProcessing ProcessingFor(TAudioInputMode mode) const;
    void SetNoiseSuppression(TAudioInputMode mode, bool on);
    void SetGainControl(TAudioInputMode mode, bool on);
    // Whenever the current mode's stages change (a new mode or a switch):
    // hand them to the mic path's processor (TAudioProcessor::SetOptions).
    std::function<void(const TAudioProcessing&)> OnProcessingChange;

    // Line volumes 0..65535. Lines 2 and 3 are not served (reads give 0).
    void SetLineVolume(int line, uint16_t value);
    // 0 when the line cannot be read.
    uint16_t GetLineVolume(int line);
    // A line's volume changed (by this object, the window or another
    // program); on the loop's thread.
    std::function<void(int line, uint16_t value)> OnLineVolumeChange;

private:
    struct Volume {
        std::unique_ptr<IMixerLine> line;
        bool has_written = false;
        Tick written_at = 0;
        bool pending = false;
        uint16_t pending_value = 0;
    };
    IMixerLine* LineFor(int line);
    void WritePending();
    void ProcessingChanged();

    ILoop& loop_;
    IMixer& mixer_;
    std::string file_;
    std::string capture_device_;
    std::string playback_device_;
    std::vector<std::string> mic_sources_;
    std::vector<std::string> mix_sources_;
    TAudioInputMode mode_ = TAudioInputMode::Microphone;
    std::array<TAudioProcessing, kAudioInputModes> processing_;
    std::array<Volume, 2> volumes_;
    TTimer volume_timer_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace kel
