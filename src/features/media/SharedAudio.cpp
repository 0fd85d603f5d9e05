/*
 * Holds the audio that all room windows share: the playback device, the sound card's mixer, the
 * playback mix on that device and the audio settings. The constructors either read AVSet.ini or
 * take the parts given. Build then creates the mix and the settings and wires the settings' change
 * callbacks. Room windows attach microphone triples: each reference is added to the mix's echo
 * references, and each processor gets the current processing options on attach and again on every
 * change. Watchers registered by id hear of input mode and line volume changes.
 */
#include "features/media/SharedAudio.h"

#include <algorithm>

#include "features/media/RoomMedia.h"
#include "foundation/kelDebug.h"
#include "media/AudioProcessor.h"
#include "media/AudioSend.h"
#include "media/EchoReference.h"
#include "platform/DeviceRegistry.h"
#include "platform/IniFile.h"

namespace kel {

namespace {

// The name of device `index` of a list, or '' (the default device's mixer).
std::string NameAt(const std::vector<std::string>& names, int index) {
    // For example, index -1, or index 5 with two names, gives the empty name.
    return index >= 0 && static_cast<size_t>(index) < names.size() ? names[static_cast<size_t>(index)] : std::string();
}

// Microphones are matched on all three pointers, not on any single one.
bool Same(const TSharedAudio::TMicrophone& a, const TSharedAudio::TMicrophone& b) {
    return a.reference == b.reference && a.processor == b.processor && a.sender == b.sender;
}

} // namespace

TSharedAudio::TSharedAudio(ILoop& loop, const std::string& avset_file, const std::string& audioconfig_file) {
    const TIniFile ini(avset_file);
    const TMediaSettings s = ReadMediaSettings(&ini);
    playback_ = MakeAudioPlayback(s.Devices.audio_out);
    mixer_ = MakeMixer(s.Devices.mixer);
    const std::vector<std::string> outs = playback_->Devices();
    // The recording device's name only chooses the card whose sources and
    // microphone volume are set; the room windows open the device itself.
    const std::vector<std::string> ins = MakeAudioCapture(s.Devices.audio_in)->Devices();
    // Unlike a room's saved index, an out-of-range or negative output index falls back to 0 here.
    const int out = s.AudioOut >= 0 && static_cast<size_t>(s.AudioOut) < outs.size() ? s.AudioOut : 0;
    Build(loop, out, audioconfig_file, NameAt(ins, s.AudioIn), NameAt(outs, out));
}

TSharedAudio::TSharedAudio(ILoop& loop, std::unique_ptr<IAudioPlayback> playback, int audio_out,
                           std::unique_ptr<IMixer> mixer, const std::string& audioconfig_file,
                           std::string capture_device, std::string playback_device)
    : playback_(std::move(playback)), mixer_(std::move(mixer)) {
    Build(loop, audio_out, audioconfig_file, std::move(capture_device), std::move(playback_device));
}

void TSharedAudio::Build(ILoop& loop, int audio_out, const std::string& audioconfig_file, std::string capture_device,
                         std::string playback_device) {
    // A negative output index opens device 0.
    mix_ = std::make_unique<TPlaybackMixer>(loop, *playback_, audio_out < 0 ? 0 : audio_out);
    settings_ = std::make_unique<TAudioSettings>(loop, *mixer_, audioconfig_file, std::move(capture_device),
                                                 std::move(playback_device));
    // Settings callbacks capture this. The destructor resets settings_ explicitly, before the mix
    // and the devices go.
    settings_->OnProcessingChange = [this](const TAudioProcessing&) { ApplyProcessing(); };
    settings_->OnLineVolumeChange = [this](int line, uint16_t value) {
        // A watcher may unwatch while told: tell a copy.
        const auto watchers = watchers_;
        for (const auto& [id, w] : watchers)
            if (w.LineVolume) w.LineVolume(line, value);
    };
}

bool TSharedAudio::SelectAudioInput(int mode) {
    if (mode < 0 || mode >= kAudioInputModes) return false;
    const bool ok = settings_->SelectAudioInput(mode);
    // A copy is iterated because a watcher may unwatch while it is being told. Every watcher hears
    // the settings' current mode, even when ok is false.
    const auto watchers = watchers_;
    for (const auto& [id, w] : watchers)
        if (w.InputMode) w.InputMode(settings_->InputMode());
    return ok;
}

int TSharedAudio::Watch(TWatcher watcher) {
    // Ids start at 1 and only grow, so an id is never handed out twice.
    const int id = next_watch_++;
    watchers_.emplace(id, std::move(watcher));
    return id;
}

// An unknown or already removed id is ignored.
void TSharedAudio::Unwatch(int id) { watchers_.erase(id); }

TSharedAudio::~TSharedAudio() {
    if (!mics_.empty()) Log("shared audio: " + std::to_string(mics_.size()) + " microphones still attached");
    // Clearing the echo reference first, then dropping settings and the mix, makes both go before
    // mixer_ and playback_, which they hold references to.
    mix_->SetEchoReference(nullptr);
    settings_.reset();
    mix_.reset();
}

void TSharedAudio::AttachMicrophone(const TMicrophone& mic) {
    // Attaching the same triple twice is ignored.
    if (std::any_of(mics_.begin(), mics_.end(), [&](const TMicrophone& m) { return Same(m, mic); })) return;
    mics_.push_back(mic);
    if (mic.reference) mix_->AddEchoReference(mic.reference);
    // A new processor takes the current processing options at once instead of waiting for the next
    // change.
    if (mic.processor) mic.processor->SetOptions(settings_->Processing());
}

void TSharedAudio::DetachMicrophone(const TMicrophone& mic) {
    // The reference is removed from the mix even if this triple was never attached.
    if (mic.reference) mix_->RemoveEchoReference(mic.reference);
    std::erase_if(mics_, [&](const TMicrophone& m) { return Same(m, mic); });
}

void TSharedAudio::ApplyProcessing() {
    const TAudioProcessing p = settings_->Processing();
    for (const TMicrophone& m : mics_)
        if (m.processor) m.processor->SetOptions(p);
}

// Takes the loudest peak among the senders that are capturing and whose meter yields a peak. For
// example, peaks of 20 and 55 give 55. With none, the result is 0.
int TSharedAudio::MicrophoneLevel() const {
    int level = 0;
    for (const TMicrophone& m : mics_) {
        int peak = 0;
        if (m.sender && m.sender->Capturing() && m.sender->Meter().TryPeak(peak)) level = std::max(level, peak);
    }
    return level;
}

} // namespace kel
