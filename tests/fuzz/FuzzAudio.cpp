// Audio channel payloads into a mic holder's receiver: the chunk reader,
// the jitter buffer with its play timer on virtual time, the decoder and
// the level meter; and the wave format descriptor and the stream format
// text, which arrive as bytes too. Input: a script of steps.
//   step 0     an audio chunk: a 16-bit length and the bytes
//   step 1     time passes: 10 to 320 ms
//   step 2     a wave format descriptor or format text: length and bytes
//   step 3     the receiver is silenced or heard again
// Virtual time is capped at 5 s a run (the play timer fires every 10 ms).
#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "FuzzInput.h"
#include "media/AudioFormat.h"
#include "media/AudioRecv.h"
#include "platform/ManualLoop.h"
#include "protocol/AudioLayout.h"

namespace {

// Plays into nothing, checking that every block is whole 16-bit frames.
class NullPlayback : public kel::IAudioPlayback {
public:
    std::vector<std::string> Devices() override { return {"null"}; }
    bool Open(int, const kel::TPcmFormat&) override { return open_ = true; }
    void Play(const uint8_t* data, size_t size) override {
        KEL_FUZZ_CHECK(size % 2 == 0);
        kel::fuzz::TouchAll(data, size);
    }
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    std::string LastError() const override { return {}; }

private:
    bool open_ = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kel::ManualLoop loop;
    NullPlayback playback;
    kel::TkelAudioRecv recv(loop, playback);
    KEL_FUZZ_CHECK(recv.Start(10005, "nick", 6000, 0x0100007f, false) == 0);
    recv.SetActive(true);

    uint32_t time_left = 5000;
    kel::fuzz::FuzzInput in(data, size);
    while (!in.Empty()) {
        const uint8_t step = in.U8() % 4;
        if (step == 0) {
            auto b = in.Block();
            if (auto c = kel::ReadAudioChunk(b)) {
                KEL_FUZZ_CHECK(c->payload.size() + kel::kAudioChunkHeaderBytes == b.size());
                KEL_FUZZ_CHECK(kel::WriteAudioChunk(c->number, c->stamp, c->payload) ==
                               std::vector<uint8_t>(b.begin(), b.end()));
            }
            recv.AddChunk(b);
        } else if (step == 1) {
            const uint32_t ms = std::min(10u * (1 + in.U8() % 32), time_left);
            time_left -= ms;
            loop.AdvanceBy(ms);
        } else if (step == 2) {
            auto b = in.Block();
            if (auto w = kel::ReadWaveFormatEx(b)) KEL_FUZZ_CHECK(kel::ReadWaveFormatEx(kel::WriteWaveFormatEx(*w)) == w);
            std::string_view text(reinterpret_cast<const char*>(b.data()), b.size());
            if (auto f = kel::ApplyFormatText(text)) KEL_FUZZ_CHECK(f->packet_bytes > 0 && f->frames_per_block > 0);
            kel::DecodeBase64(text);
        } else {
            recv.SetActive(!recv.Active());
        }
    }
    recv.Stop();
    return 0;
}
