// The In and Out libraries through their C functions, as the client calls
// them: a round trip for every video mode with key frames where they are
// due, the picture upright and its colours in place; a viewer that joins
// at a later key frame; and hostile input: unknown handles, bad arguments,
// random bytes, cut frames and frames that come before any key frame.
#include <gtest/gtest.h>

#include <random>

#include "In.h"
#include "Out.h"
#include "VideoPictures.h"
#include "protocol/VideoLayout.h"

namespace kel {
namespace {

using test::PatchMean;
using test::Psnr;
using test::ScenePicture;

// This is the key frame period given to every encoder here. A key frame is expected at every frame
// whose index is a multiple of it.
constexpr int32_t kKeyPeriod = 15;
// Every output buffer and in/out size starts at the protocol's largest video data size.
constexpr int32_t kCapacity = kVideoMaxDataBytes;

// This holds one encoded frame, with the key flag the encoder reported.
struct Coded {
    std::vector<uint8_t> bytes;
    bool key = false;
};

// The encoder is created with usage 0, rate 10, the key period and step 4, the valid base the
// refusal table varies from. A handle of 0 means creation was refused, and the destructor deletes
// the handle.
struct EncoderFixture {
    int32_t w, h, handle;
    EncoderFixture(int32_t width, int32_t height)
        : w(width), h(height), handle(CreateH264Encoder(0, 10, width, height, kKeyPeriod, 4)) {}
    ~EncoderFixture() { DeleteH264Encoder(handle); }
    Coded Encode(const std::vector<uint8_t>& picture)
    {
        Coded c;
        c.bytes.resize(kCapacity);
        int32_t size = kCapacity;
        // The key flag starts at a value the encoder never reports. The check below then fails if
        // the encoder did not write it.
        uint8_t key = 0xEE;
        const int32_t r = EncodeH264Data(handle, picture.data(), static_cast<int32_t>(picture.size()),
                                         c.bytes.data(), &size, &key);
        EXPECT_EQ(r, IN_OK);
        // The size is in/out: capacity on the way in, bytes written on the way out. A failed
        // encode leaves the frame empty.
        c.bytes.resize(r == IN_OK ? size : 0);
        c.key = key == 1;
        EXPECT_TRUE(key == 0 || key == 1);
        return c;
    }
};

struct DecoderFixture {
    int32_t handle;
    std::vector<uint8_t> out = std::vector<uint8_t>(kCapacity);
    DecoderFixture(int32_t w, int32_t h) : handle(CreateH264Decoder(w, h)) {}
    ~DecoderFixture() { DeleteH264Decoder(handle); }
    int32_t Decode(const std::vector<uint8_t>& data, int32_t& size)
    {
        size = kCapacity;
        // The last argument selects the output layout. 1 is the one used here, and 2 is refused as
        // unknown.
        return DecodeH264Data(handle, data.data(), static_cast<int32_t>(data.size()), out.data(), &size, 1);
    }
};

TEST(H264Library, EveryModeRoundTripsUprightWithKeyFramesAtThePeriod)
{
    for (int32_t mode = 0; mode < kVideoModeCount; ++mode) {
        const TVideoSize s = *VideoModeSize(mode);
        SCOPED_TRACE("mode " + std::to_string(mode));
        EncoderFixture enc(s.width, s.height);
        DecoderFixture dec(s.width, s.height);
        ASSERT_GT(enc.handle, 0);
        ASSERT_GT(dec.handle, 0);
        double worst = 99;
        // 31 frames give key frames at 0, 15 and 30 and cover two whole periods.
        for (uint32_t i = 0; i < 2 * kKeyPeriod + 1; ++i) {
            const auto picture = ScenePicture(s.width, s.height, i);
            const Coded c = enc.Encode(picture);
            ASSERT_FALSE(c.bytes.empty()) << "frame " << i;
            EXPECT_EQ(c.key, i % kKeyPeriod == 0) << "frame " << i;
            // With its header the frame fits the receiver's assembly buffer.
            EXPECT_LE(c.bytes.size() + kVideoHeaderBytes, 100000u) << "frame " << i;
            int32_t size = 0;
            ASSERT_EQ(dec.Decode(c.bytes, size), OUT_OK) << "frame " << i;
            // Each decoded picture must be exactly the mode's picture size in bytes.
            ASSERT_EQ(size, s.Bytes()) << "frame " << i;
            // The lowest PSNR over all frames must stay above 30.
            worst = std::min(worst, Psnr(picture.data(), dec.out.data(), picture.size()));
            // The colour check runs on the first and last key frames, which are decoded
            // independently of earlier frames.
            if (i == 0 || i == 2 * kKeyPeriod) {
                // Red stays top left, blue bottom right: neither flipped
                // nor with red and blue swapped.
                const auto red = PatchMean(dec.out.data(), s.width, s.height, s.width / 6, s.height / 6);
                const auto blue = PatchMean(dec.out.data(), s.width, s.height, s.width * 5 / 6, s.height * 5 / 6);
                EXPECT_GT(red.r, 180);
                EXPECT_LT(red.b, 70);
                EXPECT_GT(blue.b, 180);
                EXPECT_LT(blue.r, 70);
            }
        }
        EXPECT_GT(worst, 30.0);
    }
}

TEST(H264Library, AViewerJoiningLateStartsAtTheNextKeyFrame)
{
    const TVideoSize s = *VideoModeSize(vm176);
    EncoderFixture enc(s.width, s.height);
    std::vector<Coded> frames;
    std::vector<std::vector<uint8_t>> pictures;
    for (uint32_t i = 0; i < 2 * kKeyPeriod; ++i) {
        pictures.push_back(ScenePicture(s.width, s.height, i));
        frames.push_back(enc.Encode(pictures.back()));
    }
    DecoderFixture late(s.width, s.height);
    int32_t size = 0;
    // Frames 3 to 14 depend on frames the late decoder never saw, so each is reported as
    // undecodable.
    for (int32_t i = 3; i < kKeyPeriod; ++i)
        EXPECT_EQ(late.Decode(frames[i].bytes, size), OUT_UNDECODABLE) << "frame " << i << " before a key frame";
    // From key frame 15 on, the late decoder keeps up with the stream.
    for (int32_t i = kKeyPeriod; i < 2 * kKeyPeriod; ++i) {
        ASSERT_EQ(late.Decode(frames[i].bytes, size), OUT_OK) << "frame " << i;
        ASSERT_EQ(size, s.Bytes());
        EXPECT_GT(Psnr(pictures[i].data(), late.out.data(), size), 30.0) << "frame " << i;
    }
}

TEST(H264Library, HandlesAndArgumentsAreChecked)
{
    const TVideoSize s = *VideoModeSize(vm160);
    const auto picture = ScenePicture(s.width, s.height, 0);
    std::vector<uint8_t> out(kCapacity);
    int32_t size = kCapacity;
    uint8_t key = 0;
    // Zero, a negative value and a handle never issued are all unknown. A failed encode sets the
    // output size to 0, and deleting an unknown handle is tolerated.
    for (int32_t bad : {0, -1, 123456789}) {
        size = kCapacity;
        EXPECT_EQ(EncodeH264Data(bad, picture.data(), s.Bytes(), out.data(), &size, &key), IN_BAD_HANDLE);
        EXPECT_EQ(size, 0);
        size = kCapacity;
        EXPECT_EQ(DecodeH264Data(bad, picture.data(), 100, out.data(), &size, 1), OUT_BAD_HANDLE);
        DeleteH264Encoder(bad);
        DeleteH264Decoder(bad);
    }
    // A deleted handle is as unknown as one never given out.
    const int32_t gone = CreateH264Encoder(0, 10, s.width, s.height, 15, 4);
    ASSERT_GT(gone, 0);
    DeleteH264Encoder(gone);
    // Deleting the same handle twice is tolerated, and afterwards the handle is refused like any
    // unknown one.
    DeleteH264Encoder(gone);
    size = kCapacity;
    EXPECT_EQ(EncodeH264Data(gone, picture.data(), s.Bytes(), out.data(), &size, &key), IN_BAD_HANDLE);

    struct Args {
        const char* name;
        int32_t usage, rate, w, h, period, step;
    } refused[] = {
        {"usage 2", 2, 10, 176, 144, 15, 4},  {"rate 0", 0, 0, 176, 144, 15, 4},
        {"odd width", 0, 10, 175, 144, 15, 4}, {"zero height", 0, 10, 176, 0, 15, 4},
        {"huge", 0, 10, 100000, 144, 15, 4},  {"period 0", 0, 10, 176, 144, 0, 4},
        {"quality 0", 0, 10, 176, 144, 15, 0}, {"quality 13", 0, 10, 176, 144, 15, 13},
    };
    // Each row changes one argument from the valid base of 0, 10, 176, 144, 15, 4, and every one
    // is refused with handle 0.
    for (const auto& a : refused) EXPECT_EQ(CreateH264Encoder(a.usage, a.rate, a.w, a.h, a.period, a.step), 0) << a.name;
    // A decoder needs a positive width and height.
    EXPECT_EQ(CreateH264Decoder(0, 144), 0);
    EXPECT_EQ(CreateH264Decoder(176, -144), 0);

    EncoderFixture enc(s.width, s.height);
    size = kCapacity;
    // Three bytes short of a whole picture, a null picture and a null size pointer are all refused
    // as bad arguments.
    EXPECT_EQ(EncodeH264Data(enc.handle, picture.data(), s.Bytes() - 3, out.data(), &size, &key), IN_BAD_ARGUMENT);
    size = kCapacity;
    EXPECT_EQ(EncodeH264Data(enc.handle, nullptr, s.Bytes(), out.data(), &size, &key), IN_BAD_ARGUMENT);
    EXPECT_EQ(EncodeH264Data(enc.handle, picture.data(), s.Bytes(), out.data(), nullptr, &key), IN_BAD_ARGUMENT);
    size = 10;
    // A 10-byte buffer cannot hold the frame. The size comes back as 0 and nothing is handed out.
    EXPECT_EQ(EncodeH264Data(enc.handle, picture.data(), s.Bytes(), out.data(), &size, &key), IN_OUTPUT_TOO_SMALL);
    EXPECT_EQ(size, 0);
    // After a frame that could not be handed out the stream restarts from a key frame.
    const Coded next = enc.Encode(picture);
    EXPECT_TRUE(next.key);

    DecoderFixture dec(s.width, s.height);
    size = kCapacity;
    EXPECT_EQ(DecodeH264Data(dec.handle, next.bytes.data(), static_cast<int32_t>(next.bytes.size()), out.data(), &size, 2),
              OUT_BAD_ARGUMENT)
        << "unknown layout";
    // One byte less than the picture size is too small for the decoded output.
    size = s.Bytes() - 1;
    EXPECT_EQ(DecodeH264Data(dec.handle, next.bytes.data(), static_cast<int32_t>(next.bytes.size()), out.data(), &size, 1),
              OUT_OUTPUT_TOO_SMALL);
    size = kCapacity;
    // Zero input bytes are a bad argument.
    EXPECT_EQ(DecodeH264Data(dec.handle, next.bytes.data(), 0, out.data(), &size, 1), OUT_BAD_ARGUMENT);
    // None of the refusals above disturbed the decoder: the same key frame now decodes.
    EXPECT_EQ(dec.Decode(next.bytes, size), OUT_OK);
}

TEST(H264Library, HostileDataIsRefusedAndTheDecoderRecoversAtAKeyFrame)
{
    const TVideoSize s = *VideoModeSize(vm176);
    EncoderFixture enc(s.width, s.height);
    std::vector<Coded> frames;
    // 17 frames give key frames at 0 and 15, plus the P-frame after the second key frame.
    for (uint32_t i = 0; i < kKeyPeriod + 2; ++i) frames.push_back(enc.Encode(ScenePicture(s.width, s.height, i)));
    ASSERT_TRUE(frames[0].key);
    ASSERT_TRUE(frames[kKeyPeriod].key);

    DecoderFixture dec(s.width, s.height);
    int32_t size = 0;
    EXPECT_EQ(dec.Decode(frames[1].bytes, size), OUT_UNDECODABLE) << "a P-frame before any key frame";
    EXPECT_EQ(size, 0);

    // The fixed seed makes the junk the same on every run.
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> junk(1 + rng() % 3000);
        for (auto& b : junk) b = static_cast<uint8_t>(rng());
        if (round % 2) junk.insert(junk.begin(), {0, 0, 0, 1, 0x65}); // looks like an IDR slice
        const int32_t r = dec.Decode(junk, size);
        // Junk may be refused or accepted with no picture. Any other result, or a picture, fails
        // the test.
        EXPECT_TRUE(r == OUT_UNDECODABLE || (r == OUT_OK && size == 0)) << "round " << round << " gave " << r;
    }
    // A key frame cut short, and cut in the middle.
    for (size_t keep : {frames[0].bytes.size() / 2, size_t{40}}) {
        std::vector<uint8_t> cut(frames[0].bytes.begin(), frames[0].bytes.begin() + static_cast<long>(keep));
        const int32_t r = dec.Decode(cut, size);
        EXPECT_TRUE(r == OUT_UNDECODABLE || (r == OUT_OK && size == 0)) << keep << " bytes gave " << r;
    }
    // A whole key frame brings the picture back, and the frames after it decode.
    ASSERT_EQ(dec.Decode(frames[kKeyPeriod].bytes, size), OUT_OK);
    EXPECT_EQ(size, s.Bytes());
    ASSERT_EQ(dec.Decode(frames[kKeyPeriod + 1].bytes, size), OUT_OK);
    EXPECT_EQ(size, s.Bytes());
}

TEST(H264Library, AStreamOfAnotherSizeIsRefused)
{
    const TVideoSize big = *VideoModeSize(vm352);
    EncoderFixture enc(big.width, big.height);
    const Coded key = enc.Encode(ScenePicture(big.width, big.height, 0));
    DecoderFixture small(176, 144);
    int32_t size = 0;
    // A key frame of 352-mode size is refused by a 176x144 decoder, with an output size of 0.
    EXPECT_EQ(small.Decode(key.bytes, size), OUT_WRONG_SIZE);
    EXPECT_EQ(size, 0);
}

} // namespace
} // namespace kel
