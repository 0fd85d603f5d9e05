#pragma once
// Voices and a room for the echo tests: two spoken sentences recorded from
// a speech synthesiser into 16 kHz WAV files (a far talker whose voice the
// client plays, a near talker at the microphone), and a room that brings
// what the loudspeaker plays back into the microphone: a delay, an
// attenuated direct sound, a few reflections and a decaying diffuse tail.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/WavFile.h"

namespace kel::test {

inline std::vector<int16_t> LoadVoice(const std::string& name)
{
    TWavData wav;
    std::string error;
    if (!ReadWav(std::string(KEL_TEST_DATA_DIR) + "/" + name, wav, error)) return {};
    if (!(wav.format == TPcmFormat{16000, 1, 16})) return {};
    std::vector<int16_t> pcm(wav.pcm.size() / 2);
    std::memcpy(pcm.data(), wav.pcm.data(), pcm.size() * 2);
    return pcm;
}

// The voice repeated to `samples` and scaled by `gain`.
inline std::vector<float> Looped(const std::vector<int16_t>& voice, size_t samples, float gain = 1.0f)
{
    std::vector<float> out(samples, 0.0f);
    if (voice.empty()) return out;
    for (size_t i = 0; i < samples; ++i) out[i] = gain * float(voice[i % voice.size()]);
    return out;
}

struct RoomShape {
    double delay_ms;    // loudspeaker to microphone, with the devices' queues
    double direct;      // gain of the direct sound
    double tail_ms;     // time for the diffuse tail to fall by 1/e
    double tail_gain;   // level of the tail's first samples
};

class SimulatedRoom {
public:
    explicit SimulatedRoom(const RoomShape& shape, uint32_t rate = 16000)
    {
        const size_t d = size_t(shape.delay_ms * rate / 1000);
        const size_t tail = size_t(shape.tail_ms * rate / 1000 * 4);
        h_.assign(d + tail + 1, 0.0f);
        h_[d] = float(shape.direct);
        // Two wall reflections, then a diffuse tail of deterministic noise.
        h_[d + rate * 3 / 1000] += float(-0.4 * shape.direct);
        h_[d + rate * 11 / 1000] += float(0.25 * shape.direct);
        uint32_t seed = 12345;
        for (size_t i = 1; i <= tail; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = (double(seed >> 8) / double(1u << 24)) * 2 - 1;
            h_[d + i] += float(shape.tail_gain * noise * std::exp(-double(i) / (shape.tail_ms * rate / 1000)));
        }
    }
    // The microphone's sample `n` for the played signal (known up to n).
    float At(const std::vector<float>& played, size_t n) const
    {
        float v = 0.0f;
        for (size_t k = 0; k < h_.size() && k <= n; ++k)
            if (h_[k] != 0.0f) v += h_[k] * played[n - k];
        return v;
    }
    // The microphone signal for the played signal: its convolution with the room.
    std::vector<float> Echo(const std::vector<float>& played) const
    {
        std::vector<float> out(played.size(), 0.0f);
        for (size_t k = 0; k < h_.size(); ++k) {
            const float g = h_[k];
            if (g == 0.0f) continue;
            for (size_t n = k; n < played.size(); ++n) out[n] += g * played[n - k];
        }
        return out;
    }

private:
    std::vector<float> h_;
};

inline int16_t ToSample(float v) { return int16_t(std::lround(std::fmax(-32768.0f, std::fmin(32767.0f, v)))); }

inline double Energy(const std::vector<float>& s, size_t from, size_t to)
{
    double e = 0;
    for (size_t i = from; i < to && i < s.size(); ++i) e += double(s[i]) * s[i];
    return e;
}

inline double Db(double energy_ratio) { return 10.0 * std::log10(energy_ratio); }

} // namespace kel::test
