#pragma once
// The audio a program shares among all its room windows: the output device
// (opened once, so every window's mic voices play through one playback mix),
// the sound card's mixer and the audio settings of audioconfig.ini (input
// mode, recording sources, processing stages, line volumes). Each room
// window attaches its microphone: its echo canceller's reference gets what
// the one mix plays, its processor the stages of the current input mode
// whenever they change, and its level feeds the settings window's meter.
//
// Everything here belongs to the loop's thread.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/AudioSettings.h"
#include "media/PlaybackMixer.h"
#include "platform/AudioDevice.h"
#include "platform/Mixer.h"

namespace kel {

class TAudioProcessor;
class TEchoReference;
class TkelAudioSend;

class TSharedAudio {
public:
    // The output device and the mixer that AVSet.ini names ([Devices], and
    // AudioOutDrvIndex / AudioInDrvIndex of [AVSet], whose devices' mixers the
    // volumes and sources are set on); the settings from `audioconfig_file`.
    TSharedAudio(ILoop& loop, const std::string& avset_file, const std::string& audioconfig_file);
    // Given devices (tests, or a program that chose them itself).
    TSharedAudio(ILoop& loop, std::unique_ptr<IAudioPlayback> playback, int audio_out, std::unique_ptr<IMixer> mixer,
                 const std::string& audioconfig_file, std::string capture_device = {},
                 std::string playback_device = {});
    ~TSharedAudio();
    TSharedAudio(const TSharedAudio&) = delete;
    TSharedAudio& operator=(const TSharedAudio&) = delete;

    TPlaybackMixer& Mix() { return *mix_; }
    IAudioPlayback& Playback() { return *playback_; }
    IMixer& Mixer() { return *mixer_; }
    TAudioSettings& Settings() { return *settings_; }

    // A room window's microphone (any part may be null). Detach before any
    // of them goes.
    struct TMicrophone {
        TEchoReference* reference = nullptr;
        TAudioProcessor* processor = nullptr;
        TkelAudioSend* sender = nullptr;
    };
    void AttachMicrophone(const TMicrophone& mic);
    void DetachMicrophone(const TMicrophone& mic);
    size_t Microphones() const { return mics_.size(); }

    // Applies an input mode (TAudioSettings::SelectAudioInput) and tells
    // every watcher; false when the mixer could not follow or the number is
    // not a mode.
    bool SelectAudioInput(int mode);
    // Sets a line's volume (paced as TAudioSettings does).
    void SetLineVolume(int line, uint16_t value) { settings_->SetLineVolume(line, value); }

    // Whoever shows the settings (the settings window, each room's control
    // panel) hears of a new input mode and of line volume changes, whoever
    // made them (another program too). Watch returns the id Unwatch takes.
    struct TWatcher {
        std::function<void(TAudioInputMode mode)> InputMode;
        std::function<void(int line, uint16_t value)> LineVolume;
    };
    int Watch(TWatcher watcher);
    void Unwatch(int id);

    // The meters of the settings window, 0..100 % of full scale: the
    // loudest capturing microphone's last block, and what the speakers play.
    int MicrophoneLevel() const;
    int SpeakerLevel() const { return mix_->Level(); }

private:
    void Build(ILoop& loop, int audio_out, const std::string& audioconfig_file, std::string capture_device,
               std::string playback_device);
    void ApplyProcessing();

    std::unique_ptr<IAudioPlayback> playback_;
    std::unique_ptr<IMixer> mixer_;
    std::unique_ptr<TPlaybackMixer> mix_;
    std::unique_ptr<TAudioSettings> settings_;
    std::vector<TMicrophone> mics_;
    std::map<int, TWatcher> watchers_;
    int next_watch_ = 1;
};

} // namespace kel
