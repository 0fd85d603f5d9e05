// audio-bench: what one mic stream costs the client, as a share of one core
// (processor time spent over the length of the audio it handled, both
// measured in the same run):
//
//   send     capture block -> echo cancellation, noise suppression and gain
//            control -> Opus -> chunk, through TkelAudioSend (goal <= 3 %)
//   receive  chunk -> jitter buffer -> Opus decoding -> playback mix, through
//            TkelAudioRecv and TPlaybackMixer, per stream with 1 and 3
//            streams mixed (goal <= 1 %)
//
// The loop runs on virtual time, so only the work itself is timed, on the
// thread's own processor clock (other programs on the machine do not count).
//
//   audio-bench [--seconds N] [--repeat N]
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "media/AudioProcessor.h"
#include "media/AudioRecv.h"
#include "media/AudioSend.h"
#include "media/EchoReference.h"
#include "media/PlaybackMixer.h"
#include "platform/ManualLoop.h"
#include "protocol/AudioLayout.h"

using namespace kel;

namespace {

constexpr size_t kRate = 16000;
constexpr size_t kBlock = 1600;

double ThreadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// A voice-like signal: a pitch gliding around 140 Hz with harmonics that
// fall off, shaped into syllables of about a fifth of a second.
std::vector<int16_t> Voice(size_t samples, double base_hz, uint32_t seed)
{
    std::vector<int16_t> out(samples);
    double phase = 0;
    for (size_t i = 0; i < samples; ++i) {
        const double t = double(i) / kRate;
        const double f0 = base_hz * (1.0 + 0.15 * std::sin(2 * M_PI * 0.7 * t));
        phase += 2 * M_PI * f0 / kRate;
        double v = 0;
        for (int h = 1; h <= 12; ++h) v += std::sin(h * phase) / h;
        const double syllable = std::max(0.0, std::sin(2 * M_PI * 2.5 * t + seed));
        seed = seed * 1664525u + 1013904223u;
        const double breath = (double(seed >> 8) / double(1u << 24) - 0.5) * 0.05;
        out[i] = int16_t(std::lround(std::clamp((v * syllable + breath) * 6000, -32768.0, 32767.0)));
    }
    return out;
}

class PushCapture : public IAudioCapture {
public:
    std::vector<std::string> Devices() override { return {"bench"}; }
    bool Open(int, const TPcmFormat&, size_t, TPcmBlockHandler h) override
    {
        handler_ = std::move(h);
        return true;
    }
    void Close() override { handler_ = nullptr; }
    bool IsOpen() const override { return handler_ != nullptr; }
    std::string LastError() const override { return {}; }
    void Push(std::span<const int16_t> pcm) { handler_(reinterpret_cast<const uint8_t*>(pcm.data()), pcm.size() * 2); }

private:
    TPcmBlockHandler handler_;
};

class CountSink : public IAudioChunkSink {
public:
    std::vector<std::vector<uint8_t>> chunks;
    bool keep = false;
    size_t count = 0;
    void SendAudioChunk(std::span<const uint8_t> c) override
    {
        ++count;
        if (keep) chunks.emplace_back(c.begin(), c.end());
    }
};

class CountPlayback : public IAudioPlayback {
public:
    size_t bytes = 0;
    std::vector<std::string> Devices() override { return {"bench"}; }
    bool Open(int, const TPcmFormat&) override { return open_ = true; }
    void Play(const uint8_t*, size_t size) override { bytes += size; }
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    std::string LastError() const override { return {}; }

private:
    bool open_ = false;
};

// Send: returns the processor seconds per second of audio.
double SendCost(const TAudioProcessing& stages, bool with_processor, size_t blocks, CountSink* keep = nullptr)
{
    ManualLoop loop(1000);
    PushCapture capture;
    CountSink own;
    CountSink& sink = keep ? *keep : own;
    TEchoReference reference;
    TAudioProcessor processor(&reference);
    processor.SetOptions(stages);
    TkelAudioSend send(loop, capture, sink);
    if (with_processor) send.SetBlockFilter(&processor);
    if (send.Start(1, "bench", 0, 0) != 0) {
        std::fprintf(stderr, "audio-bench: the sender does not start: %s\n", send.LastError().c_str());
        std::exit(1);
    }
    // The far voice played into the room comes back at a quarter of its
    // level 40 ms later, under the near talker.
    const std::vector<int16_t> far = Voice(blocks * kBlock + 640, 120, 7), near = Voice(blocks * kBlock, 210, 3);
    std::vector<int16_t> mic(blocks * kBlock);
    for (size_t i = 0; i < mic.size(); ++i) mic[i] = int16_t(std::clamp(near[i] / 2 + far[i] / 4, -32768, 32767));
    double spent = 0;
    for (size_t b = 0; b < blocks; ++b) {
        loop.AdvanceBy(100);
        const std::span<const int16_t> played(far.data() + 640 + b * kBlock, kBlock);
        const double t0 = ThreadSeconds();
        // What the mix writes in its ten ticks, and the block the device delivers.
        for (size_t t = 0; t < kBlock; t += 160) reference.Write(played.subspan(t, 160));
        capture.Push(std::span<const int16_t>(mic.data() + b * kBlock, kBlock));
        spent += ThreadSeconds() - t0;
    }
    if (sink.count != blocks) {
        std::fprintf(stderr, "audio-bench: %zu chunks for %zu blocks\n", sink.count, blocks);
        std::exit(1);
    }
    return spent / (double(blocks) / 10.0);
}

// Receive: `streams` receivers into one mix; processor seconds per second
// of audio per stream.
double ReceiveCost(const std::vector<std::vector<uint8_t>>& chunks, int streams)
{
    ManualLoop loop(1000);
    CountPlayback device;
    TEchoReference reference;
    TPlaybackMixer mixer(loop, device);
    mixer.SetEchoReference(&reference);
    std::vector<std::unique_ptr<TPlaybackMixer::TStream>> outs;
    std::vector<std::unique_ptr<TkelAudioRecv>> recvs;
    for (int s = 0; s < streams; ++s) {
        outs.push_back(mixer.AddStream());
        recvs.push_back(std::make_unique<TkelAudioRecv>(loop, *outs.back()));
        if (recvs.back()->Start(s + 1, "bench", 0, 0, false) != 0) {
            std::fprintf(stderr, "audio-bench: the receiver does not start\n");
            std::exit(1);
        }
        recvs.back()->SetMaxCacheTick(200);
    }
    std::vector<uint8_t> chunk;
    double spent = 0;
    const double t0 = ThreadSeconds();
    for (size_t b = 0; b < chunks.size(); ++b) {
        for (int s = 0; s < streams; ++s) {
            // Each stream its own stamps, as from its own sender.
            chunk = chunks[b];
            const uint32_t stamp = 5000 + uint32_t(b) * 100 + uint32_t(s) * 7;
            std::memcpy(chunk.data() + 8, &stamp, 4);
            recvs[size_t(s)]->AddChunk(chunk);
        }
        loop.AdvanceBy(100); // ten play-out ticks per receiver, ten mix ticks
    }
    loop.AdvanceBy(400);
    spent = ThreadSeconds() - t0;
    // Everything that came in was played: 100 ms of samples per chunk and stream.
    for (auto& r : recvs) {
        if (r->Cache().Counted().played != chunks.size()) {
            std::fprintf(stderr, "audio-bench: %llu of %zu chunks played\n",
                         (unsigned long long)r->Cache().Counted().played, chunks.size());
            std::exit(1);
        }
    }
    return spent / (double(chunks.size()) / 10.0) / streams;
}

struct Figures {
    double send_full, send_music, send_bare, recv1, recv3;
};

Figures RunOnce(size_t seconds)
{
    const size_t blocks = seconds * 10;
    Figures f{};
    CountSink chunks;
    chunks.keep = true;
    f.send_full = SendCost(TAudioProcessing{true, true, true}, true, blocks, &chunks);
    f.send_music = SendCost(TAudioProcessing{true, false, false}, true, blocks);
    f.send_bare = SendCost(TAudioProcessing{}, false, blocks);
    f.recv1 = ReceiveCost(chunks.chunks, 1);
    f.recv3 = ReceiveCost(chunks.chunks, 3);
    return f;
}

int Usage()
{
    std::fprintf(stderr, "usage: audio-bench [--seconds N] [--repeat N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    long seconds = 30, repeat = 1;
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::strtol(argv[++i], &end, 10);
            if (*end || seconds < 1 || seconds > 3600) return Usage();
        } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            repeat = std::strtol(argv[++i], &end, 10);
            if (*end || repeat < 1 || repeat > 100) return Usage();
        } else {
            return Usage();
        }
    }
    std::printf("audio-bench: %ld s of 16 kHz mono voice per stream; cost = processor time / audio time, "
                "all figures from this run\n", seconds);
    std::vector<Figures> all;
    for (long r = 0; r < repeat; ++r) {
        const Figures f = RunOnce(size_t(seconds));
        all.push_back(f);
        std::printf("send    per stream: %.2f %% of one core (goal <= 3 %%), of which echo+noise+gain %.2f %% and "
                    "Opus and chunk %.2f %%; %.2f %% in the music modes (echo cancellation only)\n",
                    100 * f.send_full, 100 * (f.send_full - f.send_bare), 100 * f.send_bare, 100 * f.send_music);
        std::printf("receive per stream: %.3f %% of one core alone, %.3f %% with 3 streams mixed (goal <= 1 %%)\n",
                    100 * f.recv1, 100 * f.recv3);
        std::printf("ratio send/goal=%.2f receive/goal=%.2f\n", f.send_full / 0.03, std::max(f.recv1, f.recv3) / 0.01);
    }
    if (repeat > 1) {
        auto range = [&](auto pick) {
            std::vector<double> v;
            for (const Figures& f : all) v.push_back(pick(f));
            std::sort(v.begin(), v.end());
            return std::vector<double>{v.front(), v[v.size() / 2], v.back()};
        };
        const auto s = range([](const Figures& f) { return 100 * f.send_full; });
        const auto r = range([](const Figures& f) { return 100 * std::max(f.recv1, f.recv3); });
        std::printf("over %ld runs (min/median/max): send %.2f/%.2f/%.2f %%, receive %.3f/%.3f/%.3f %%\n", repeat, s[0],
                    s[1], s[2], r[0], r[1], r[2]);
    }
    return 0;
}
