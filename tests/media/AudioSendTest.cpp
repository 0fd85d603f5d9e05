// The sender on virtual time: blocks pushed into a capture come out as
// numbered, stamped chunks of the stream's size; the on/off switch; the
// level; and the stamp source across the tick's wrap.
#include <gtest/gtest.h>

#include "AudioFakes.h"
#include "ToneMeasure.h"
#include "media/AudioRecv.h"
#include "media/AudioSend.h"
#include "platform/ManualLoop.h"
#include "protocol/AudioLayout.h"

namespace kel {
namespace {

// The members are built in declaration order, so loop, capture and sink exist before send takes
// them. The virtual clock starts at 5000 ms, and every other test here uses the same fixture.
class AudioSendTest : public ::testing::Test {
protected:
    // Each block is 1600 samples of a 440 Hz sine at 16000 Hz, which is 100 ms of sound. The
    // fixture's phase is handed to every call.
    void PushTone(int blocks, double peak = 12000)
    {
        for (int i = 0; i < blocks; ++i) {
            // The clock moves before the push, so block i is stamped at 5000 + 100 * (i + 1): 5100
            // for the first and 5500 for the fifth.
            loop.AdvanceBy(100);
            capture.Push(test::Sine(1600, 440, peak, 16000, phase));
        }
    }
    ManualLoop loop{5000};
    test::PushCapture capture;
    test::KeepSink sink;
    TkelAudioSend send{loop, capture, sink};
    double phase = 0;
};

TEST_F(AudioSendTest, ChunksAreNumberedStampedAndOfTheStreamsSize)
{
    ASSERT_EQ(send.Start(1001, "nick", 7000, 0x7F000001), 0) << send.LastError();
    // The stream format is 16000 Hz, one channel, 16 bits. A block of 3200 bytes is 1600 samples
    // of two bytes, so one block is one 100 ms chunk.
    EXPECT_EQ(capture.format, (TPcmFormat{16000, 1, 16}));
    EXPECT_EQ(capture.block_bytes, 3200u);
    PushTone(5);
    ASSERT_EQ(sink.chunks.size(), 5u);
    for (size_t i = 0; i < sink.chunks.size(); ++i) {
        // Every whole chunk has the same size. In the next test the payload alone is 400 bytes.
        ASSERT_EQ(sink.chunks[i].size(), 416u);
        auto v = ReadAudioChunk(sink.chunks[i]);
        ASSERT_TRUE(v);
        // Chunk numbers start at 0 for a session and go up by one per chunk.
        EXPECT_EQ(v->number, i);
        EXPECT_EQ(v->stamp, 5000 + 100 * (i + 1));
    }
    // HasSent turns true once a chunk has gone out, and Stop turns it back to false.
    EXPECT_TRUE(send.HasSent());
}

TEST_F(AudioSendTest, BlocksOfAnySizeMakeWholeChunks)
{
    ASSERT_EQ(send.Start(1, "n", 0, 0), 0);
    // 4800 samples give exactly three 1600-sample chunks.
    auto pcm = test::Sine(1600 * 3, 440, 8000, 16000, phase);
    std::span<const int16_t> all(pcm);
    // 1000, 333, ... samples at a time, and a stamp within one millisecond each.
    size_t at = 0;
    // The sizes add up to 4800, and none of the pushes ends on a chunk edge. The sender has to
    // carry the remainder over: no chunk after 1000 or 1333 samples, two after 3333, none after
    // 3334, and the third after 4800. The clock does not move between pushes, so every stamp comes
    // from the same millisecond.
    for (size_t n : {1000u, 333u, 2000u, 1u, 1466u}) {
        capture.Push(all.subspan(at, n));
        at += n;
    }
    ASSERT_EQ(at, pcm.size());
    ASSERT_EQ(sink.chunks.size(), 3u);
    uint32_t last = 0;
    for (size_t i = 0; i < 3; ++i) {
        auto v = ReadAudioChunk(sink.chunks[i]);
        ASSERT_TRUE(v);
        EXPECT_EQ(v->payload.size(), 400u);
        if (i) {
            // TickDiff compares the stamps as ticks, so the check still holds if they straddle the
            // wrap.
            EXPECT_GT(TickDiff(v->stamp, last), 0) << "stamps strictly increase";
        }
        last = v->stamp;
    }
}

TEST_F(AudioSendTest, EnableAudioClosesAndReopensTheCaptureOnly)
{
    ASSERT_EQ(send.Start(1, "n", 0, 0), 0);
    PushTone(2);
    send.EnableAudio(false);
    EXPECT_FALSE(capture.IsOpen());
    EXPECT_TRUE(send.Active());
    PushTone(2); // nothing is captured
    EXPECT_EQ(sink.chunks.size(), 2u);
    EXPECT_EQ(send.EnableAudio(true), 0);
    // The count is one open from Start and one from this EnableAudio.
    EXPECT_EQ(capture.opens, 2);
    PushTone(1);
    ASSERT_EQ(sink.chunks.size(), 3u);
    EXPECT_EQ(ReadAudioChunk(sink.chunks[2])->number, 2u); // the count goes on

    send.Stop();
    EXPECT_FALSE(capture.IsOpen());
    EXPECT_FALSE(send.HasSent());
    // After Stop the session is gone, so switching audio on is refused and does not touch the
    // device.
    EXPECT_EQ(send.EnableAudio(true), -1);
    EXPECT_FALSE(capture.IsOpen());
    // A new start counts from 0 again.
    ASSERT_EQ(send.Start(1, "n", 0, 0), 0);
    PushTone(1);
    EXPECT_EQ(ReadAudioChunk(sink.chunks.back())->number, 0u);
}

TEST_F(AudioSendTest, NoDeviceOrRefusedDeviceSendsNothing)
{
    capture.has_device = false;
    EXPECT_FALSE(send.HasAudio());
    // Without a device HasAudio is false and Start fails, so pushes reach no sink.
    EXPECT_EQ(send.Start(1, "n", 0, 0), -1);
    PushTone(3);
    EXPECT_TRUE(sink.chunks.empty());
    send.Stop();

    capture.has_device = true;
    // This time the device exists but will not open. Start still fails, but unlike after Stop, a
    // later EnableAudio(true) can open it.
    capture.fail_open = true;
    EXPECT_EQ(send.Start(1, "n", 0, 0), -1);
    EXPECT_FALSE(send.LastError().empty());
    // Once the device is back, switching audio on opens it.
    capture.fail_open = false;
    EXPECT_EQ(send.EnableAudio(true), 0);
    PushTone(1);
    EXPECT_EQ(sink.chunks.size(), 1u);
}

TEST_F(AudioSendTest, LevelFollowsTheVoiceOnceChunksWentOut)
{
    test::KeepPlayback pb;
    // A receiver registered as a monitor gets the same level values as the sender's own callback.
    TkelAudioRecv own(loop, pb);
    std::vector<int> own_levels, levels;
    own.OnVolumeChange = [&](TkelAudioRecv&, int l) { own_levels.push_back(l); };
    send.OnVolumeChange = [&](int l) { levels.push_back(l); };
    send.AddMonitor(&own);
    // The same pointer is added only once. Otherwise own_levels would differ from levels.
    send.AddMonitor(&own); // once only
    ASSERT_EQ(send.Start(1, "n", 0, 0), 0);
    // 300 ms pass with the session started but no chunk sent.
    loop.AdvanceBy(300);
    EXPECT_TRUE(levels.empty()) << "no level before the first chunk";

    PushTone(3, 30000);
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(levels, own_levels);
    const int loud = levels.back();
    // A peak of 30000 must give a level above 50 and no higher than 218.
    EXPECT_GT(loud, 50);
    EXPECT_LE(loud, 218);

    PushTone(3, 3000);
    // A tenth of the amplitude must bring the level below a quarter of the loud one.
    EXPECT_LT(levels.back(), loud / 4);
    std::vector<int16_t> silence(1600, 0);
    loop.AdvanceBy(100);
    capture.Push(silence);
    loop.AdvanceBy(100);
    EXPECT_EQ(levels.back(), 0);

    // Once the receiver is removed it gets no further levels.
    send.RemoveMonitor(&own);
    const size_t before = own_levels.size();
    PushTone(2);
    EXPECT_EQ(own_levels.size(), before);
}

TEST_F(AudioSendTest, EveryBlockGoesThroughTheBlockFilterBeforeMeterAndEncoder)
{
    // A filter that silences the block: the meter and the encoded chunk
    // must show the silence, not the tone the device delivered.
    struct Silencer : IAudioBlockFilter {
        int blocks = 0, starts = 0;
        size_t size = 0;
        void Process(std::span<int16_t> pcm) override
        {
            ++blocks;
            size = pcm.size();
            // The span is writable, so the zeros replace the device's samples in place for
            // everything after the filter.
            std::fill(pcm.begin(), pcm.end(), int16_t{0});
        }
        void CaptureStarted() override { ++starts; }
    } filter;
    send.SetBlockFilter(&filter);
    ASSERT_EQ(send.Start(1, "n", 0, 0), 0);
    // CaptureStarted runs when Start opens the capture, and again when EnableAudio reopens it.
    EXPECT_EQ(filter.starts, 1);
    PushTone(3, 20000);
    EXPECT_EQ(filter.blocks, 3);
    // The filter sees each device block whole, at 1600 samples.
    EXPECT_EQ(filter.size, 1600u);
    int peak = -1;
    ASSERT_TRUE(send.Meter().TryPeak(peak));
    // The meter reads the filtered block, so its peak is 0 even though the tone's peak was 20000.
    EXPECT_EQ(peak, 0);
    TOpusDecoder dec;
    // The last chunk is decoded with a decoder set up from the stream format text. Its RMS stays
    // under 50, so the encoder got the silence too.
    ASSERT_TRUE(dec.Open(*ApplyFormatText(kStreamFormatText)));
    auto v = ReadAudioChunk(sink.chunks.back());
    ASSERT_TRUE(v);
    EXPECT_LT(test::Rms(dec.Decode(v->payload)), 50);
    send.EnableAudio(false);
    send.EnableAudio(true);
    EXPECT_EQ(filter.starts, 2);
    // A null filter removes it. The next tone passes unchanged, the filter's count stays at 3, and
    // the peak rises above 50.
    send.SetBlockFilter(nullptr);
    PushTone(1, 20000);
    EXPECT_EQ(filter.blocks, 3);
    ASSERT_TRUE(send.Meter().TryPeak(peak));
    EXPECT_GT(peak, 50);
}

TEST(GetTick, StrictlyIncreasingAndFollowsTheClockAcrossTheWrap)
{
    // NextAt returns its argument when that is later than the last stamp, and otherwise the last
    // stamp plus one. So 100, then 101, then 102 for 99, then 500.
    TGetTick t;
    EXPECT_EQ(t.NextAt(100), 100u);
    EXPECT_EQ(t.NextAt(100), 101u);
    EXPECT_EQ(t.NextAt(99), 102u);
    EXPECT_EQ(t.NextAt(500), 500u);
    TGetTick w;
    // This clock starts 16 ticks below the top of the 32-bit range.
    EXPECT_EQ(w.NextAt(0xFFFFFFF0u), 0xFFFFFFF0u);
    EXPECT_EQ(w.NextAt(0xFFFFFFF0u), 0xFFFFFFF1u);
    // After the tick wraps the stamps keep following it rather than
    // creeping on by one from the last stamp before the wrap.
    EXPECT_EQ(w.NextAt(90), 90u);
    // After the wrap, 190 is later than 90, so it is returned as is.
    EXPECT_EQ(w.NextAt(190), 190u);
}

} // namespace
} // namespace kel
