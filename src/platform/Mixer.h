#pragma once
// Mixer lines: the volume of the speakers (the playback destination) and of
// the microphone (the recording source) of the mixer that belongs to an
// audio device, with a notification whenever the volume changes, whoever
// changed it. Volumes are 0..65535, one value for all channels. And the
// recording source: which of the card's inputs (a microphone, the card's
// own output mix) it records, and whether the microphone is heard in what
// the card plays.
// Backends: ALSA's simple mixer, and an in-memory mixer for tests.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kel {

enum class TMixerLineKind { Speakers = 1, Microphone = 2 };

class IMixerLine {
public:
    virtual ~IMixerLine() = default;
    // False when the volume cannot be read; `value` is then unchanged.
    virtual bool ReadVolume(uint16_t& value) = 0;
    // Sets every channel; false when it cannot be written.
    virtual bool WriteVolume(uint16_t value) = 0;
};

class IMixer {
public:
    virtual ~IMixer() = default;
    // Opens the `kind` line of the mixer that belongs to the audio device
    // named `device_name` (a name from an audio device list; empty for the
    // default device). `on_change` runs on the mixer's own thread after
    // each change of the line's volume and must not call back into the
    // line: hand it over to the GUI thread. Null, with LastError, when there
    // is no such mixer, line or volume control. The line stops notifying
    // when it is destroyed.
    virtual std::unique_ptr<IMixerLine> OpenLine(TMixerLineKind kind, const std::string& device_name,
                                                 std::function<void()> on_change) = 0;
    virtual std::string LastError() const = 0;

    // The recording sources of the mixer that belongs to `device_name`: the
    // names of the inputs it can record from, in the mixer's order. Empty
    // when there is no such mixer or it has no choice of source.
    virtual std::vector<std::string> CaptureSources(const std::string& device_name) { return {}; }
    // Switches recording on (or off) for each source named in `names`;
    // others are left as they are. A source that is one choice of an
    // exclusive selector is chosen when switched on (which drops the choice
    // before) and left alone when switched off. How many were switched;
    // -1 when there is no mixer (LastError says why).
    virtual int SwitchCaptureSources(const std::string& device_name, const std::vector<std::string>& names, bool on)
    {
        return -1;
    }
    // Mutes or unmutes the microphone in what the card plays (and so in the
    // card's own output mix). False when the mixer has no such switch.
    virtual bool SetMicrophoneMonitorMute(const std::string& device_name, bool mute) { return false; }
};

} // namespace kel
