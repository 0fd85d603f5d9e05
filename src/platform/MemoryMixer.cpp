/*
 * Keeps mixer state in memory behind one recursive mutex: for each line kind a volume, an
 * availability flag and a readability flag, plus the capture source names, the enabled set and the
 * monitor switch. OpenLine hands out Line objects that add themselves to their kind's list and
 * leave it in their destructor. Any volume change, whether through a Line's WriteVolume or through
 * SetVolume, calls the change callback of every open line of that kind, the writing line included.
 * The setters shape what the IMixer functions report.
 */
#include "platform/MemoryMixer.h"

#include <algorithm>

namespace kel {

class TMemoryMixer::Line : public IMixerLine {
public:
    Line(TMemoryMixer& mixer, TMixerLineKind kind, std::function<void()> on_change)
        : mixer_(mixer), kind_(kind), on_change_(std::move(on_change)) {}
    ~Line() override { mixer_.Remove(this); }

    bool ReadVolume(uint16_t& value) override { return mixer_.Read(kind_, value); }
    bool WriteVolume(uint16_t value) override
    {
        mixer_.SetVolume(kind_, value);
        return true;
    }
    void Notify()
    {
        if (on_change_) on_change_();
    }
    TMixerLineKind Kind() const { return kind_; }

private:
    TMemoryMixer& mixer_;
    TMixerLineKind kind_;
    std::function<void()> on_change_;
};

TMemoryMixer::TMemoryMixer(uint16_t speakers, uint16_t microphone)
{
    state_[TMixerLineKind::Speakers].volume = speakers;
    state_[TMixerLineKind::Microphone].volume = microphone;
}

TMemoryMixer::~TMemoryMixer() = default;

std::unique_ptr<IMixerLine> TMemoryMixer::OpenLine(TMixerLineKind kind, const std::string&, std::function<void()> on_change)
{
    // The mutex is recursive, so a change callback running under SetVolume's lock may call back
    // into the mixer on the same thread, for example to read through its line.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    State& s = state_[kind];
    // A kind marked unavailable yields no line and sets the error text that LastError returns; a
    // successful open clears that text.
    if (!s.available) {
        error_ = kind == TMixerLineKind::Speakers ? "no speaker line" : "no microphone line";
        return nullptr;
    }
    error_.clear();
    auto line = std::make_unique<Line>(*this, kind, std::move(on_change));
    s.lines.push_back(line.get());
    return line;
}

std::string TMemoryMixer::LastError() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return error_;
}

uint16_t TMemoryMixer::Volume(TMixerLineKind kind) const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // at() needs the kind to have an entry, and the constructor creates the speaker and microphone
    // entries.
    return state_.at(kind).volume;
}

void TMemoryMixer::SetVolume(TMixerLineKind kind, uint16_t value)
{
    // Lines are notified under the lock, so a line being destroyed on
    // another thread waits until its notification has run.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    State& s = state_[kind];
    // Writing the current value again notifies no one.
    if (s.volume == value) return;
    s.volume = value;
    // The loop runs over a copy, so a callback that opens another line of this kind does not
    // disturb it.
    const std::vector<Line*> lines = s.lines;
    for (Line* line : lines) line->Notify();
}

std::vector<std::string> TMemoryMixer::CaptureSources(const std::string&)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return sources_;
}

int TMemoryMixer::SwitchCaptureSources(const std::string&, const std::vector<std::string>& names, bool on)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    int n = 0;
    for (const std::string& s : sources_) {
        // Names that are not among the known sources are ignored, and the result counts the
        // sources switched.
        if (std::find(names.begin(), names.end(), s) == names.end()) continue;
        if (on) enabled_.insert(s);
        else enabled_.erase(s);
        ++n;
    }
    return n;
}

bool TMemoryMixer::SetMicrophoneMonitorMute(const std::string&, bool mute)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Without a monitor switch, the mute state is left as it is and false is returned.
    if (!monitor_available_) return false;
    monitor_muted_ = mute;
    return true;
}

void TMemoryMixer::SetCaptureSourceNames(std::vector<std::string> names)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    sources_ = std::move(names);
    // A new list starts with no source enabled.
    enabled_.clear();
}

bool TMemoryMixer::CaptureEnabled(const std::string& name) const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return enabled_.count(name) > 0;
}

std::optional<bool> TMemoryMixer::MicrophoneMonitorMuted() const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return monitor_muted_;
}

void TMemoryMixer::SetMonitorAvailable(bool available)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    monitor_available_ = available;
}

void TMemoryMixer::SetLineAvailable(TMixerLineKind kind, bool available)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    state_[kind].available = available;
}

void TMemoryMixer::SetReadable(TMixerLineKind kind, bool readable)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    state_[kind].readable = readable;
}

int TMemoryMixer::OpenLines(TMixerLineKind kind) const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return static_cast<int>(state_.at(kind).lines.size());
}

void TMemoryMixer::Remove(Line* line)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    auto& lines = state_[line->Kind()].lines;
    lines.erase(std::remove(lines.begin(), lines.end(), line), lines.end());
}

bool TMemoryMixer::Read(TMixerLineKind kind, uint16_t& value) const
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const State& s = state_.at(kind);
    // An unreadable line reports failure and leaves value untouched, while writes to it still
    // succeed.
    if (!s.readable) return false;
    value = s.volume;
    return true;
}

} // namespace kel
