/*
 * Keeps the audio input settings from the ini file: the mixer sources for the microphone and mix
 * modes, the chosen input mode, and per mode whether noise suppression and gain control run.
 * SelectAudioInput switches capture sources and the mic monitor through the mixer and reports the
 * new mode's processing through OnProcessingChange. Speaker and microphone volumes go through
 * lazily opened mixer lines. Writes are throttled to one per kVolumeIntervalMs, with the latest
 * held value written by a timer. Line change notices are posted to the loop and guarded by alive_.
 */
#include "media/AudioSettings.h"

#include <algorithm>

#include "platform/IniFile.h"

namespace kel {
namespace {

// Keys run from prefix1 to prefixCount. A count above 256 is cut there, and empty names are left
// out, so later names move up.
std::vector<std::string> ReadList(const TIniFile& ini, const char* section, const char* prefix)
{
    std::vector<std::string> out;
    const int32_t count = ini.ReadInteger(section, "Count", 0);
    for (int32_t i = 1; i <= count && i <= 256; ++i) {
        std::string name = ini.ReadString(section, prefix + std::to_string(i));
        if (!name.empty()) out.push_back(std::move(name));
    }
    return out;
}

bool WriteList(TIniFile& ini, const char* section, const char* prefix, const std::vector<std::string>& names)
{
    // Keys of a longer list before go, so that no stale name stays behind.
    const int32_t old = ini.ReadInteger(section, "Count", 0);
    bool ok = ini.WriteInteger(section, "Count", static_cast<int32_t>(names.size()));
    // Every write is attempted even after one fails; ok reports whether all of them succeeded.
    for (size_t i = 0; i < names.size(); ++i) ok = ini.WriteString(section, prefix + std::to_string(i + 1), names[i]) && ok;
    // For example, three names written over an old count of five delete keys 4 and 5.
    for (int32_t i = static_cast<int32_t>(names.size()) + 1; i <= old && i <= 256; ++i)
        ini.DeleteKey(section, prefix + std::to_string(i));
    return ok;
}

bool ValidMode(int mode) { return mode >= 0 && mode < kAudioInputModes; }

} // namespace

std::string_view InputModeCaption(TAudioInputMode mode)
{
    switch (mode) {
    case TAudioInputMode::Mix: return "混音";
    case TAudioInputMode::Microphone: return "麦克风";
    case TAudioInputMode::Accompaniment: return "伴奏";
    }
    // A value outside the enumerators gets an empty caption.
    return {};
}

TAudioProcessing DefaultProcessing(TAudioInputMode mode)
{
    const bool speech = mode == TAudioInputMode::Microphone;
    // Echo cancellation is always on. Mix and Accompaniment get {true, false, false}, while
    // Microphone gets all three stages.
    return TAudioProcessing{true, speech, speech};
}

TAudioSettings::TAudioSettings(ILoop& loop, IMixer& mixer, std::string file, std::string capture_device,
                               std::string playback_device)
    : loop_(loop), mixer_(mixer), file_(std::move(file)), capture_device_(std::move(capture_device)),
      playback_device_(std::move(playback_device)), volume_timer_(loop, kVolumeIntervalMs)
{
    volume_timer_.OnTimer = [this](TTimer&) { WritePending(); };
    Load();
}

TAudioSettings::~TAudioSettings()
{
    // The lines stop notifying as they go; what they posted finds no one.
    alive_.reset();
}

void TAudioSettings::Load()
{
    const TIniFile ini(file_);
    mic_sources_ = ReadList(ini, "InMic", "inMic_");
    mix_sources_ = ReadList(ini, "InMixer", "InWave_");
    const int32_t mode = ini.ReadInteger("Input", "Mode", static_cast<int32_t>(TAudioInputMode::Microphone));
    // An absent or out-of-range mode falls back to Microphone.
    mode_ = ValidMode(mode) ? static_cast<TAudioInputMode>(mode) : TAudioInputMode::Microphone;
    for (int m = 0; m < kAudioInputModes; ++m) {
        const TAudioProcessing def = DefaultProcessing(static_cast<TAudioInputMode>(m));
        TAudioProcessing& p = processing_[static_cast<size_t>(m)];
        // Echo cancellation is not read from the file; it is on for every mode.
        p.echo_cancellation = true;
        p.noise_suppression = ini.ReadBool("Processing", "NoiseSuppression_" + std::to_string(m), def.noise_suppression);
        p.gain_control = ini.ReadBool("Processing", "GainControl_" + std::to_string(m), def.gain_control);
    }
}

bool TAudioSettings::Save() const
{
    TIniFile ini(file_);
    bool ok = WriteList(ini, "InMic", "inMic_", mic_sources_);
    ok = WriteList(ini, "InMixer", "InWave_", mix_sources_) && ok;
    ok = ini.WriteInteger("Input", "Mode", static_cast<int32_t>(mode_)) && ok;
    for (int m = 0; m < kAudioInputModes; ++m) {
        const TAudioProcessing& p = processing_[static_cast<size_t>(m)];
        // Only the two switchable stages are stored, keyed by the mode's number.
        ok = ini.WriteBool("Processing", "NoiseSuppression_" + std::to_string(m), p.noise_suppression) && ok;
        ok = ini.WriteBool("Processing", "GainControl_" + std::to_string(m), p.gain_control) && ok;
    }
    return ok;
}

std::vector<std::string> TAudioSettings::AvailableSources() const { return mixer_.CaptureSources(capture_device_); }

bool TAudioSettings::SelectAudioInput(int mode)
{
    if (!ValidMode(mode)) return false;
    return SelectAudioInput(static_cast<TAudioInputMode>(mode));
}

bool TAudioSettings::SelectAudioInput(TAudioInputMode mode)
{
    // The mode is taken even when a mixer call below fails; the return value reports that failure.
    mode_ = mode;
    const bool mic = mode == TAudioInputMode::Microphone;
    const std::vector<std::string>& on = mic ? mic_sources_ : mix_sources_;
    const std::vector<std::string>& off = mic ? mix_sources_ : mic_sources_;
    // Off first: where both lists share a name, it ends up on.
    bool ok = off.empty() || mixer_.SwitchCaptureSources(capture_device_, off, false) >= 0;
    ok = (on.empty() || mixer_.SwitchCaptureSources(capture_device_, on, true) >= 0) && ok;
    // The mic monitor is muted for Mix and Microphone and unmuted only for Accompaniment.
    ok = mixer_.SetMicrophoneMonitorMute(playback_device_, mode != TAudioInputMode::Accompaniment) && ok;
    ProcessingChanged();
    return ok;
}

TAudioProcessing TAudioSettings::ProcessingFor(TAudioInputMode mode) const
{
    const int m = static_cast<int>(mode);
    // An invalid mode gets the Microphone defaults instead of reading outside the array.
    return ValidMode(m) ? processing_[static_cast<size_t>(m)] : DefaultProcessing(TAudioInputMode::Microphone);
}

void TAudioSettings::SetNoiseSuppression(TAudioInputMode mode, bool on)
{
    const int m = static_cast<int>(mode);
    if (!ValidMode(m)) return;
    processing_[static_cast<size_t>(m)].noise_suppression = on;
    // Only a change to the current mode reaches OnProcessingChange; the other modes' settings wait
    // for SelectAudioInput.
    if (mode == mode_) ProcessingChanged();
}

void TAudioSettings::SetGainControl(TAudioInputMode mode, bool on)
{
    const int m = static_cast<int>(mode);
    if (!ValidMode(m)) return;
    processing_[static_cast<size_t>(m)].gain_control = on;
    if (mode == mode_) ProcessingChanged();
}

void TAudioSettings::ProcessingChanged()
{
    if (OnProcessingChange) OnProcessingChange(Processing());
}

IMixerLine* TAudioSettings::LineFor(int line)
{
    // Any other line number has no mixer line and yields null, which makes the callers below do
    // nothing or return 0.
    if (line != kSpeakers && line != kMicrophone) return nullptr;
    Volume& v = volumes_[static_cast<size_t>(line)];
    if (!v.line) {
        const bool speakers = line == kSpeakers;
        std::weak_ptr<int> alive = alive_;
        v.line = mixer_.OpenLine(speakers ? TMixerLineKind::Speakers : TMixerLineKind::Microphone,
                                 speakers ? playback_device_ : capture_device_, [this, alive, line] {
                                     loop_.Post([this, alive, line] {
                                         if (!alive.lock()) return;
                                         uint16_t value = 0;
                                         IMixerLine* l = volumes_[static_cast<size_t>(line)].line.get();
                                         // The notice carries no value, so the line's current
                                         // volume is read again and reported only when the read
                                         // succeeds.
                                         if (l && l->ReadVolume(value) && OnLineVolumeChange) OnLineVolumeChange(line, value);
                                     });
                                 });
    }
    return v.line.get();
}

void TAudioSettings::SetLineVolume(int line, uint16_t value)
{
    IMixerLine* l = LineFor(line);
    if (!l) return;
    Volume& v = volumes_[static_cast<size_t>(line)];
    const Tick now = loop_.Now();
    // For example, with an interval I, a write 30 ms after the last one is held and the timer set
    // to I − 30 ms. A further value before then only replaces the held one.
    if (v.has_written && TickElapsed(now, v.written_at) < kVolumeIntervalMs) {
        // Too soon after the last write: held, and the latest value written
        // when the interval is over, so the volume ends where the slider did.
        v.pending = true;
        v.pending_value = value;
        // A timer that is already running keeps its time; WritePending reschedules whatever is not
        // yet due when it fires.
        if (!volume_timer_.Enabled()) {
            volume_timer_.SetInterval(kVolumeIntervalMs - TickElapsed(now, v.written_at));
            volume_timer_.SetEnabled(true);
        }
        return;
    }
    v.pending = false;
    v.has_written = true;
    v.written_at = now;
    l->WriteVolume(value);
}

void TAudioSettings::WritePending()
{
    // The timer is disabled first and re-armed below only with the shortest time left among the
    // lines still held.
    volume_timer_.SetEnabled(false);
    const Tick now = loop_.Now();
    uint32_t next = 0;
    for (int line : {kSpeakers, kMicrophone}) {
        Volume& v = volumes_[static_cast<size_t>(line)];
        if (!v.pending || !v.line) continue;
        const uint32_t since = TickElapsed(now, v.written_at);
        // A line whose interval is not over yet sets the next firing to its remaining time; next
        // stays 0 when nothing is left held.
        if (since < kVolumeIntervalMs) {
            const uint32_t left = kVolumeIntervalMs - since;
            next = next == 0 ? left : std::min(next, left);
            continue;
        }
        v.pending = false;
        v.written_at = now;
        v.line->WriteVolume(v.pending_value);
    }
    if (next) {
        volume_timer_.SetInterval(next);
        volume_timer_.SetEnabled(true);
    }
}

uint16_t TAudioSettings::GetLineVolume(int line)
{
    IMixerLine* l = LineFor(line);
    uint16_t value = 0;
    // A missing line or a failed read gives 0, the same as a real zero volume.
    if (!l || !l->ReadVolume(value)) return 0;
    return value;
}

} // namespace kel
