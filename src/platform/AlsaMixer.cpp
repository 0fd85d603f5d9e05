/*
 * Gives volume lines and capture-source control over ALSA's simple mixer. OpenLine maps a device
 * name to its card's control device, loads that mixer, picks a volume element and wraps both in
 * TAlsaLine. TAlsaLine owns the mixer handle and runs a thread that polls the card's descriptors
 * together with an eventfd that stops it. Reads and writes scale the element's range to 0..65535
 * under the same lock the watcher uses. ALSA's element callback sets a flag on value events, and
 * the watcher reports that flag through on_change. CaptureSources, SwitchCaptureSources and
 * SetMicrophoneMonitorMute each load their own mixer for the call and close it on return; failures
 * leave their text in error_.
 */
#include "platform/AlsaMixer.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <iterator>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

namespace kel {
namespace {

// Swallows ALSA's library messages. LoadMixer installs it for the whole process before every open.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

class TAlsaLine : public IMixerLine {
public:
    TAlsaLine(snd_mixer_t* mixer, snd_mixer_elem_t* elem, bool capture, std::function<void()> on_change)
        : mixer_(mixer), elem_(elem), capture_(capture), on_change_(std::move(on_change))
    {
        // If the eventfd cannot be made, no watcher thread starts: changes go unreported, but
        // reading and writing volume still work.
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        // The element's private pointer is this line, which lets the static ElemEvent find its
        // object. It is set before the watcher starts handling events.
        snd_mixer_elem_set_callback_private(elem_, this);
        snd_mixer_elem_set_callback(elem_, &TAlsaLine::ElemEvent);
        if (wake_ >= 0) thread_ = std::thread([this] { Watch(); });
    }
    ~TAlsaLine() override
    {
        // The destructor wakes poll through the eventfd and joins the thread. Only after that is
        // the mixer closed, so the watcher never touches a closed handle.
        if (thread_.joinable()) {
            const uint64_t one = 1;
            [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
            thread_.join();
        }
        if (wake_ >= 0) ::close(wake_);
        snd_mixer_close(mixer_);
    }

    bool ReadVolume(uint16_t& value) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        long min = 0, max = 0, v = 0;
        const int e = capture_ ? snd_mixer_selem_get_capture_volume_range(elem_, &min, &max)
                               : snd_mixer_selem_get_playback_volume_range(elem_, &min, &max);
        if (e < 0 || max <= min) return false;
        // Only the front-left channel is read, and it stands for the whole line.
        const int r = capture_ ? snd_mixer_selem_get_capture_volume(elem_, SND_MIXER_SCHN_FRONT_LEFT, &v)
                               : snd_mixer_selem_get_playback_volume(elem_, SND_MIXER_SCHN_FRONT_LEFT, &v);
        if (r < 0) return false;
        // Clamped so that a reading outside the reported range still maps into 0..65535.
        v = std::clamp(v, min, max);
        // Linear scaling. With a range of 0..31 and a raw value of 15, the result is
        // round(15*65535/31) = 31710.
        value = static_cast<uint16_t>(std::lround(static_cast<double>(v - min) * 65535.0 / static_cast<double>(max - min)));
        return true;
    }

    bool WriteVolume(uint16_t value) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        long min = 0, max = 0;
        const int e = capture_ ? snd_mixer_selem_get_capture_volume_range(elem_, &min, &max)
                               : snd_mixer_selem_get_playback_volume_range(elem_, &min, &max);
        if (e < 0 || max <= min) return false;
        // The inverse mapping, applied to all channels. With a range of 0..31, the value 32768
        // gives round(32768*31/65535) = round(15.50) = 16.
        const long v = min + std::lround(static_cast<double>(value) * static_cast<double>(max - min) / 65535.0);
        return (capture_ ? snd_mixer_selem_set_capture_volume_all(elem_, v) : snd_mixer_selem_set_playback_volume_all(elem_, v)) >= 0;
    }

private:
    static int ElemEvent(snd_mixer_elem_t* elem, unsigned int mask)
    {
        auto* self = static_cast<TAlsaLine*>(snd_mixer_elem_get_callback_private(elem));
        // Runs inside snd_mixer_handle_events, which Watch calls under lock_, so changed_ is only
        // touched under that lock. Only value events set it.
        if (self && (mask & SND_CTL_EVENT_MASK_VALUE)) self->changed_ = true;
        return 0;
    }

    // Waits for the card's events; the notification runs after the mixer's
    // lock is released, so it may read the line again through a hand-over.
    void Watch()
    {
        for (;;) {
            // The descriptor list is rebuilt every round from the mixer's current count. Slot 0 is
            // always the eventfd.
            std::vector<pollfd> fds(1);
            fds[0] = {wake_, POLLIN, 0};
            {
                std::lock_guard<std::mutex> guard(lock_);
                const int n = snd_mixer_poll_descriptors_count(mixer_);
                if (n > 0) {
                    fds.resize(1 + static_cast<size_t>(n));
                    snd_mixer_poll_descriptors(mixer_, fds.data() + 1, static_cast<unsigned>(n));
                }
            }
            // Blocks with no timeout. An interrupted poll is retried; any other error ends the
            // watcher for good.
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Any event on the eventfd means the destructor wants the thread to stop.
            if (fds[0].revents) return;
            bool changed = false;
            {
                std::lock_guard<std::mutex> guard(lock_);
                unsigned short revents = 0;
                snd_mixer_poll_descriptors_revents(mixer_, fds.data() + 1, static_cast<unsigned>(fds.size() - 1), &revents);
                // ALSA translates the card's raw revents. An error, hangup or invalid descriptor
                // ends the watcher.
                if (revents & (POLLERR | POLLHUP | POLLNVAL)) return; // the card went away
                if (revents & POLLIN) snd_mixer_handle_events(mixer_);
                changed = changed_;
                changed_ = false;
            }
            // Several value events handled in one round produce a single call.
            if (changed && on_change_) on_change_();
        }
    }

    std::mutex lock_; // snd_mixer_t is not thread-safe
    snd_mixer_t* mixer_;
    snd_mixer_elem_t* elem_;
    bool capture_;
    // Only read and written under lock_, by ElemEvent and Watch.
    bool changed_ = false;
    std::function<void()> on_change_;
    int wake_ = -1;
    std::thread thread_;
};

snd_mixer_elem_t* FindElem(snd_mixer_t* mixer, bool capture)
{
    // Names are tried in order at index 0. The first element that exists and has the wanted kind
    // of volume wins.
    static const char* const kSpeakers[] = {"Master", "Speaker", "PCM", "Headphone"};
    static const char* const kMic[] = {"Capture", "Mic", "Internal Mic"};
    auto has_volume = [capture](snd_mixer_elem_t* e) {
        return capture ? snd_mixer_selem_has_capture_volume(e) : snd_mixer_selem_has_playback_volume(e);
    };
    snd_mixer_selem_id_t* sid = nullptr;
    snd_mixer_selem_id_alloca(&sid);
    const char* const* names = capture ? kMic : kSpeakers;
    const size_t count = capture ? std::size(kMic) : std::size(kSpeakers);
    for (size_t i = 0; i < count; ++i) {
        snd_mixer_selem_id_set_index(sid, 0);
        snd_mixer_selem_id_set_name(sid, names[i]);
        snd_mixer_elem_t* e = snd_mixer_find_selem(mixer, sid);
        if (e && has_volume(e)) return e;
    }
    // Only microphones fall back to the first element with any capture volume. A speaker with no
    // named match gives null.
    if (capture) {
        for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer); e; e = snd_mixer_elem_next(e))
            if (has_volume(e)) return e;
    }
    return nullptr;
}

// Opens and loads the simple mixer of `card`; null, with `error`, when it cannot.
snd_mixer_t* LoadMixer(const std::string& card, std::string& error)
{
    snd_lib_error_set_handler(QuietAlsa);
    snd_mixer_t* mixer = nullptr;
    int e = snd_mixer_open(&mixer, 0);
    if (e < 0) {
        error = std::string("cannot open a mixer: ") + snd_strerror(e);
        return nullptr;
    }
    // Attaches the card, registers the simple element layer and loads, in that order. The first
    // failing step's code goes into the error text and the mixer is closed.
    if ((e = snd_mixer_attach(mixer, card.c_str())) < 0 || (e = snd_mixer_selem_register(mixer, nullptr, nullptr)) < 0 ||
        (e = snd_mixer_load(mixer)) < 0) {
        error = "no mixer for " + card + ": " + snd_strerror(e);
        snd_mixer_close(mixer);
        return nullptr;
    }
    return mixer;
}

// Deleter for the one-shot functions, so their mixer is closed on every return path.
struct TMixerCloser {
    void operator()(snd_mixer_t* m) const { snd_mixer_close(m); }
};
using TMixerHandle = std::unique_ptr<snd_mixer_t, TMixerCloser>;

bool Named(const std::vector<std::string>& names, const char* name)
{
    // A null name from ALSA never matches.
    return name && std::find(names.begin(), names.end(), std::string(name)) != names.end();
}

// The items of an enumerated capture element (a "Capture Source" or
// "Input Source" selector), by index.
std::vector<std::string> EnumItems(snd_mixer_elem_t* e)
{
    std::vector<std::string> items;
    const int n = snd_mixer_selem_get_enum_items(e);
    for (int i = 0; i < n; ++i) {
        char name[128] = {};
        // A failed name read becomes an empty string but is still added, so the positions keep
        // matching the enum indices. CaptureSources drops empty names.
        if (snd_mixer_selem_get_enum_item_name(e, static_cast<unsigned>(i), sizeof name - 1, name) < 0) name[0] = 0;
        items.emplace_back(name);
    }
    return items;
}

} // namespace

std::string TAlsaMixer::ControlDeviceFor(const std::string& device_name)
{
    // The first hw:N in the name picks that card's control device; for example, "plughw:1,0" gives
    // "hw:1". Anything else uses "default".
    static const std::regex kHw(R"(hw:(\d+))");
    std::smatch m;
    if (std::regex_search(device_name, m, kHw)) return "hw:" + m[1].str();
    return "default";
}

std::unique_ptr<IMixerLine> TAlsaMixer::OpenLine(TMixerLineKind kind, const std::string& device_name,
                                                 std::function<void()> on_change)
{
    const std::string card = ControlDeviceFor(device_name);
    // When loading fails, LoadMixer has already written error_.
    snd_mixer_t* mixer = LoadMixer(card, error_);
    if (!mixer) return nullptr;
    const bool capture = kind == TMixerLineKind::Microphone;
    snd_mixer_elem_t* elem = FindElem(mixer, capture);
    if (!elem) {
        error_ = std::string("the mixer of ") + card + " has no " + (capture ? "microphone" : "speaker") + " volume";
        snd_mixer_close(mixer);
        return nullptr;
    }
    // error_ is cleared only here; the other calls overwrite it only when they fail.
    error_.clear();
    // The line takes over the mixer and closes it in its destructor.
    return std::make_unique<TAlsaLine>(mixer, elem, capture, std::move(on_change));
}

std::vector<std::string> TAlsaMixer::CaptureSources(const std::string& device_name)
{
    TMixerHandle mixer(LoadMixer(ControlDeviceFor(device_name), error_));
    if (!mixer) return {};
    std::vector<std::string> out;
    // Drops empty names and duplicates while keeping first-seen order. Switch names and enum items
    // share one list.
    auto add = [&out](std::string name) {
        if (!name.empty() && std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
    };
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer.get()); e; e = snd_mixer_elem_next(e)) {
        // Inactive elements are left out here and in SwitchCaptureSources.
        if (!snd_mixer_selem_is_active(e)) continue;
        if (snd_mixer_selem_has_capture_switch(e)) add(snd_mixer_selem_get_name(e));
        if (snd_mixer_selem_is_enum_capture(e))
            for (std::string& item : EnumItems(e)) add(std::move(item));
    }
    return out;
}

int TAlsaMixer::SwitchCaptureSources(const std::string& device_name, const std::vector<std::string>& names, bool on)
{
    TMixerHandle mixer(LoadMixer(ControlDeviceFor(device_name), error_));
    if (!mixer) return -1;
    int switched = 0;
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer.get()); e; e = snd_mixer_elem_next(e)) {
        if (!snd_mixer_selem_is_active(e)) continue;
        // Counts each element whose name is listed and whose capture switch was set on all
        // channels.
        if (snd_mixer_selem_has_capture_switch(e) && Named(names, snd_mixer_selem_get_name(e)) &&
            snd_mixer_selem_set_capture_switch_all(e, on ? 1 : 0) >= 0)
            ++switched;
        // With on false, enum selectors are left alone. Otherwise only the first listed item of
        // each selector is chosen, because of the break, and each selector counts at most once.
        if (on && snd_mixer_selem_is_enum_capture(e)) {
            const std::vector<std::string> items = EnumItems(e);
            for (size_t i = 0; i < items.size(); ++i) {
                if (!Named(names, items[i].c_str())) continue;
                bool ok = false;
                for (auto ch : {SND_MIXER_SCHN_FRONT_LEFT, SND_MIXER_SCHN_FRONT_RIGHT})
                    ok = snd_mixer_selem_set_enum_item(e, ch, static_cast<unsigned>(i)) >= 0 || ok;
                if (ok) ++switched;
                break;
            }
        }
    }
    return switched;
}

bool TAlsaMixer::SetMicrophoneMonitorMute(const std::string& device_name, bool mute)
{
    TMixerHandle mixer(LoadMixer(ControlDeviceFor(device_name), error_));
    if (!mixer) return false;
    // Every microphone input the card can play through ("Mic", "Front Mic",
    // "Internal Mic" ...): its playback switch is its monitor.
    bool any = false;
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer.get()); e; e = snd_mixer_elem_next(e)) {
        const char* name = snd_mixer_selem_get_name(e);
        // Matches every element whose name contains "Mic" and that has a playback switch; mute
        // turns that switch off.
        if (!name || !std::strstr(name, "Mic") || !snd_mixer_selem_has_playback_switch(e)) continue;
        // True when at least one switch was set.
        any = snd_mixer_selem_set_playback_switch_all(e, mute ? 0 : 1) >= 0 || any;
    }
    return any;
}

std::string TAlsaMixer::LastError() const { return error_; }

} // namespace kel
