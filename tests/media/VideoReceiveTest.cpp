// The receiving half of the video path on virtual time: reassembly of
// packages into frames, the jitter buffer with lost, reordered, repeated
// and late packages, viewers that join in the middle, senders that start
// over, hostile headers, the own preview from another thread, and the fit
// of a picture into a mic window's area.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <thread>

#include "VideoFakes.h"
#include "media/VideoCache.h"
#include "media/VideoPackageMng.h"
#include "media/VideoPicture.h"
#include "platform/ManualLoop.h"

namespace kel {
namespace {

using test::CodedFrame;
using test::CodedStream;
using test::Packages;

// ---- Reassembly -------------------------------------------------------

std::vector<uint8_t> FrameOf(int32_t data, uint32_t number = 7, int32_t mode = vm176)
{
    const TVideoSize s = *VideoModeSize(mode);
    TVideoFrameHeader h;
    h.number = number;
    h.mode = mode;
    h.width = s.width;
    h.height = s.height;
    h.flags = kVideoFlagH264;
    h.data_size = data;
    std::vector<uint8_t> f(kVideoHeaderBytes + static_cast<size_t>(std::max(data, 0)));
    WriteVideoHeader(f, h);
    for (size_t i = kVideoHeaderBytes; i < f.size(); ++i) f[i] = static_cast<uint8_t>(i * 31 + number);
    return f;
}

TEST(VideoCombine, PackagesMakeTheFrameOnceEvenWithATrailingEmptyPackage)
{
    for (int32_t data : {2500, 2000, 1000, 1, 99963}) {
        TVideoCombinPackage c;
        const auto frame = FrameOf(data);
        const auto packages = Packages(frame, 100);
        int completions = 0;
        for (size_t i = 0; i < packages.size(); ++i) {
            auto out = c.Combine(packages[i]);
            if (out.empty()) continue;
            ++completions;
            // The frame as sent; only the piece length of the header differs.
            std::vector<uint8_t> got(out.begin(), out.end()), want = frame;
            std::fill_n(got.begin() + 24, 4, 0);
            std::fill_n(got.begin() + 33, 4, 0);
            EXPECT_EQ(got, want) << data;
            EXPECT_EQ(i, (data - 1) / 1000u) << data << ": completed by the package with its last byte";
        }
        EXPECT_EQ(completions, 1) << data;
    }
}

TEST(VideoCombine, IncompleteRefusedAndOverlongFramesAreNotHandedOut)
{
    TVideoCombinPackage c;
    // The first package of frame 7 is lost: the rest never add up.
    auto lost = Packages(FrameOf(2500, 7), 100);
    EXPECT_TRUE(c.Combine(lost[1]).empty());
    EXPECT_TRUE(c.Combine(lost[2]).empty());
    // The next frame number starts over and completes.
    auto next = Packages(FrameOf(1500, 8), 200);
    EXPECT_TRUE(c.Combine(next[0]).empty());
    EXPECT_FALSE(c.Combine(next[1]).empty());

    // A forged header: the frame is bigger than the assembly buffer, is not
    // of a mode's size, or is not 24-bit. Nothing of it is assembled.
    auto tooBig = FrameOf(99964, 9);
    auto badSize = FrameOf(500, 10);
    auto badBits = FrameOf(500, 11);
    for (auto* f : {&badSize}) {
        (*f)[12] = 0xA0, (*f)[13] = 0x0F; // width 4000
    }
    badBits[20] = 32;
    for (auto* f : {&tooBig, &badSize, &badBits}) {
        auto ps = Packages(*f, 300);
        for (auto& p : ps) EXPECT_TRUE(c.Combine(p).empty());
    }
    EXPECT_EQ(c.Counted().refused, 3u);

    // Pieces that run past the announced data size end the frame: 1000
    // bytes then 1000 more for a frame of 1500.
    auto a = Packages(FrameOf(2500, 12), 400);
    for (auto& p : a) p[29] = 0xDC, p[30] = 0x05, p[31] = 0, p[32] = 0; // data size 1500
    EXPECT_TRUE(c.Combine(a[0]).empty());
    EXPECT_TRUE(c.Combine(a[1]).empty());
    EXPECT_TRUE(c.Combine(a[2]).empty());
    EXPECT_EQ(c.Counted().overrun, 1u);

    std::vector<uint8_t> junk(20, 0x55);
    EXPECT_TRUE(c.Combine(junk).empty());
    EXPECT_EQ(c.Counted().malformed, 1u);
}

// ---- The jitter buffer ------------------------------------------------

struct Arrival {
    uint32_t at; // ms after the start
    std::vector<uint8_t> package;
};

struct Shown {
    Tick at;
    bool picture;
    TVideoPicture copy;
};

constexpr uint32_t kFrameMs = 125;
constexpr uint32_t kFirstStamp = 50000;

// The packages of `frames` as a sender at 8 frames a second stamps them,
// each arriving when it was sent.
std::vector<Arrival> Timeline(const std::vector<CodedFrame>& frames, uint32_t from = 0, uint32_t stamp0 = kFirstStamp)
{
    std::vector<Arrival> out;
    for (uint32_t i = from; i < frames.size(); ++i) {
        const uint32_t t = i * kFrameMs;
        uint32_t k = 0;
        for (auto& p : Packages(frames[i].bytes, stamp0 + t)) out.push_back({t + k++, std::move(p)});
    }
    return out;
}

// The scene's frame `seq` as the cache should show it: the stream's layout.
std::vector<uint8_t> Expected(int32_t mode, uint32_t seq)
{
    const TVideoSize s = *VideoModeSize(mode);
    return test::ScenePicture(s.width, s.height, seq);
}

class VideoCacheTest : public ::testing::Test {
protected:
    VideoCacheTest() : cache(loop)
    {
        cache.OnFrame = [this](const TVideoPicture* p) {
            shown.push_back({loop.Now(), p != nullptr, p ? *p : TVideoPicture{}});
        };
        cache.Start();
        t0 = loop.Now();
    }
    void Play(std::vector<Arrival> arrivals, uint32_t tail_ms = 1500)
    {
        std::stable_sort(arrivals.begin(), arrivals.end(), [](auto& a, auto& b) { return a.at < b.at; });
        for (auto& a : arrivals) {
            loop.AdvanceBy(TickElapsed(t0 + a.at, loop.Now()));
            cache.AddPackage(a.package);
        }
        loop.AdvanceBy(tail_ms);
    }
    std::vector<const Shown*> Pictures() const
    {
        std::vector<const Shown*> out;
        for (auto& s : shown)
            if (s.picture) out.push_back(&s);
        return out;
    }
    // Frames due with nothing to show, before the last picture (the silence
    // after a stream ends is not counted).
    size_t Nulls() const
    {
        auto last = std::find_if(shown.rbegin(), shown.rend(), [](auto& s) { return s.picture; });
        return static_cast<size_t>(std::count_if(shown.begin(), last.base(), [](auto& s) { return !s.picture; }));
    }
    // The pictures shown are frames `seqs` of the scene, in that order.
    void ExpectScenes(int32_t mode, std::vector<uint32_t> seqs)
    {
        auto pics = Pictures();
        ASSERT_EQ(pics.size(), seqs.size());
        for (size_t i = 0; i < seqs.size(); ++i) {
            const TVideoPicture& p = pics[i]->copy;
            ASSERT_EQ(p.width, VideoModeSize(mode)->width);
            const auto want = Expected(mode, seqs[i]);
            ASSERT_EQ(p.bgr.size(), want.size());
            EXPECT_GT(test::Psnr(p.bgr.data(), want.data(), want.size()), 30.0) << "picture " << i << " is scene " << seqs[i];
        }
    }

    ManualLoop loop{1000};
    TVideoCache cache;
    std::vector<Shown> shown;
    Tick t0 = 0;
};

std::vector<uint32_t> Range(uint32_t from, uint32_t to)
{
    std::vector<uint32_t> v;
    for (uint32_t i = from; i < to; ++i) v.push_back(i);
    return v;
}

TEST_F(VideoCacheTest, EachFrameIsShownUprightAFixedDelayAfterItsStamp)
{
    const auto frames = CodedStream(vm176, 20);
    Play(Timeline(frames));
    ExpectScenes(vm176, Range(0, 20));
    auto pics = Pictures();
    for (size_t i = 0; i < pics.size(); ++i) {
        const Tick due = t0 + static_cast<uint32_t>(i) * kFrameMs + 1000;
        EXPECT_GE(TickDiff(pics[i]->at, due), 0) << i;
        EXPECT_LE(TickDiff(pics[i]->at, due), 30) << i;
    }
    // Red in the top left corner, blue in the bottom right of the picture.
    const TVideoPicture& p = pics[0]->copy;
    const test::Rgb tl = test::PixelAt(p.bgr.data(), p.width, p.height, p.width / 6, p.height / 6);
    const test::Rgb br = test::PixelAt(p.bgr.data(), p.width, p.height, p.width * 5 / 6, p.height * 5 / 6);
    EXPECT_GT(tl.r, 170);
    EXPECT_LT(tl.b, 80);
    EXPECT_GT(br.b, 170);
    EXPECT_LT(br.r, 80);
    EXPECT_EQ(cache.Counted().failed, 0u);
}

TEST_F(VideoCacheTest, ReorderedAndRepeatedPackagesWithinTheDelayChangeNothing)
{
    const auto frames = CodedStream(vm176, 20);
    auto arrivals = Timeline(frames);
    std::mt19937 rng(7);
    std::vector<Arrival> extra;
    for (auto& a : arrivals) {
        a.at += rng() % 400; // late by up to 400 ms: reordered across frames
        if (rng() % 4 == 0) extra.push_back({a.at + static_cast<uint32_t>(rng() % 200), a.package});
    }
    arrivals.insert(arrivals.end(), extra.begin(), extra.end());
    Play(arrivals);
    ExpectScenes(vm176, Range(0, 20));
    EXPECT_GT(cache.Counted().duplicate + cache.Counted().late, 0u);
    EXPECT_EQ(Nulls(), 0u);
}

TEST_F(VideoCacheTest, ALostPackageWaitsForTheNextKeyFrame)
{
    const auto frames = CodedStream(vm176, 20);
    ASSERT_TRUE(frames[15].key);
    auto arrivals = Timeline(frames);
    // Frame 4 loses its first package.
    auto first4 = std::find_if(arrivals.begin(), arrivals.end(), [](auto& a) { return a.at == 4 * kFrameMs; });
    ASSERT_NE(first4, arrivals.end());
    arrivals.erase(first4);
    Play(arrivals);
    std::vector<uint32_t> seen = Range(0, 4);
    for (uint32_t i = 15; i < 20; ++i) seen.push_back(i);
    ExpectScenes(vm176, seen);
    EXPECT_EQ(Nulls(), 10u) << "frames 5 to 14 are passed over";
    EXPECT_EQ(cache.Counted().failed, 0u) << "nothing undecodable reached the decoder";
}

TEST_F(VideoCacheTest, AViewerJoiningMidStreamShowsNothingUntilAKeyFrame)
{
    const auto frames = CodedStream(vm176, 20);
    Play(Timeline(frames, 3));
    ExpectScenes(vm176, Range(15, 20));
    EXPECT_EQ(cache.Counted().skipped, 12u);
    EXPECT_EQ(cache.Counted().failed, 0u);
    ASSERT_FALSE(shown.empty());
    EXPECT_FALSE(shown.front().picture);
}

TEST_F(VideoCacheTest, LatePackagesAreDroppedAndTheirFrameCountsAsLost)
{
    const auto frames = CodedStream(vm176, 20);
    auto arrivals = Timeline(frames);
    // A repeat of frame 2 after it was shown, and frame 6's packages 1.2 s
    // late, after frame 7 was released.
    std::vector<Arrival> moved;
    for (auto& a : arrivals)
        if (a.at >= 6 * kFrameMs && a.at < 7 * kFrameMs) a.at += 1200;
    auto copy2 = *std::find_if(arrivals.begin(), arrivals.end(), [](auto& a) { return a.at == 2 * kFrameMs; });
    copy2.at = 2 * kFrameMs + 1100;
    arrivals.push_back(copy2);
    Play(arrivals);
    std::vector<uint32_t> seen = Range(0, 6);
    for (uint32_t i = 15; i < 20; ++i) seen.push_back(i);
    ExpectScenes(vm176, seen);
    EXPECT_GE(cache.Counted().late, 2u);
}

TEST_F(VideoCacheTest, ASenderThatStartsOverIsFollowedFromItsKeyFrame)
{
    // Ten frames, then the sender restarts: stamps a minute later, numbers
    // from 0 again, a new key frame, and a larger picture.
    const auto a = CodedStream(vm176, 10);
    const auto b = CodedStream(vm352, 10);
    auto arrivals = Timeline(a);
    for (auto& x : Timeline(b, 0, kFirstStamp + 60000)) {
        x.at += 10 * kFrameMs;
        arrivals.push_back(std::move(x));
    }
    const int before = cache.Decoder().Created();
    Play(arrivals);
    // What of the old stream still waited when the new one came is
    // dropped; the new one is shown whole.
    auto pics = Pictures();
    ASSERT_EQ(pics.size(), 12u);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ(pics[i]->copy.width, 176);
    for (size_t i = 2; i < 12; ++i) EXPECT_EQ(pics[i]->copy.width, 352);
    EXPECT_EQ(cache.Counted().resets, 1u);
    // Made again for 176 x 144 (a decoder starts at 160 x 120) and for 352 x 288.
    EXPECT_EQ(cache.Decoder().Created(), before + 2);
    // The new stream's pictures again come 1000 ms after their stamps.
    EXPECT_NEAR(double(TickDiff(pics[2]->at, t0)), 10.0 * kFrameMs + 1000, 30);
}

TEST_F(VideoCacheTest, FramesWithHostileHeadersAreNeverDecodedOrShown)
{
    // A vm352 stream whose headers claim vm176: the decoder made for
    // 176 x 144 gets pictures of another size and refuses them.
    auto frames = CodedStream(vm352, 3);
    for (auto& f : frames) {
        auto h = *ReadVideoHeader(f.bytes);
        h.mode = vm176, h.width = 176, h.height = 144;
        WriteVideoHeader(f.bytes, h);
    }
    // And frames that are not a mode's picture at all.
    auto odd = CodedStream(vm176, 3, 3);
    for (auto& f : odd) f.bytes[20] = 16; // 16 bits per pixel
    frames.insert(frames.end(), odd.begin(), odd.end());
    Play(Timeline(frames));
    EXPECT_TRUE(Pictures().empty());
    EXPECT_GE(cache.Counted().failed, 1u);
    EXPECT_TRUE(cache.WaitingForKey());
}

TEST_F(VideoCacheTest, AFrameCompletedTwiceIsDecodedOnce)
{
    // A key frame padded with zero bytes (allowed after the last NAL unit)
    // to a multiple of 1000: its packages end with an empty one.
    auto frames = CodedStream(vm176, 1);
    auto& f = frames[0].bytes;
    auto h = *ReadVideoHeader(f);
    h.data_size = (h.data_size / 1000 + 1) * 1000;
    f.resize(kVideoHeaderBytes + static_cast<size_t>(h.data_size), 0);
    WriteVideoHeader(f, h);
    auto arrivals = Timeline(frames);
    ASSERT_EQ(arrivals.back().package.size(), kVideoHeaderBytes) << "the last package is empty";
    Play(arrivals);
    EXPECT_EQ(Pictures().size(), 1u);
    EXPECT_EQ(cache.Counted().shown, 1u);
    EXPECT_EQ(Nulls(), 0u);
}

TEST_F(VideoCacheTest, SilenceIsReportedOnceAfterHalfASecond)
{
    Play(Timeline(CodedStream(vm176, 2)), 0);
    loop.AdvanceBy(1000 + kFrameMs + 20);
    ASSERT_EQ(Pictures().size(), 2u);
    EXPECT_EQ(Nulls(), 0u);
    const Tick last = Pictures().back()->at;
    loop.AdvanceBy(3000);
    ASSERT_EQ(std::count_if(shown.begin(), shown.end(), [](auto& s) { return !s.picture; }), 1);
    EXPECT_GT(TickDiff(shown.back().at, last), 500);
    EXPECT_LE(TickDiff(shown.back().at, last), 500 + int32_t(TVideoCache::kPlayTickMs));
}

TEST_F(VideoCacheTest, AStreamSilentForTwoSecondsIsGoneOnceUntilPicturesCome)
{
    std::vector<Tick> gone;
    cache.OnGone = [&] { gone.push_back(loop.Now()); };
    Play(Timeline(CodedStream(vm176, 2)), 0);
    loop.AdvanceBy(1000 + kFrameMs + 20);
    ASSERT_EQ(Pictures().size(), 2u);
    const Tick last = Pictures().back()->at;
    loop.AdvanceBy(1900 - static_cast<uint32_t>(TickDiff(loop.Now(), last)));
    EXPECT_TRUE(gone.empty()) << "a short gap keeps the picture";
    loop.AdvanceBy(3000);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_GT(TickDiff(gone[0], last), int32_t(TVideoCache::kGoneMs));
    EXPECT_LE(TickDiff(gone[0], last), int32_t(TVideoCache::kGoneMs + TVideoCache::kPlayTickMs));
    // The camera comes back (a new stream from its key frame, stamped on
    // the sender's clock): pictures, and after the next silence one more notice.
    const uint32_t later = static_cast<uint32_t>(TickDiff(loop.Now(), t0));
    t0 = loop.Now();
    Play(Timeline(CodedStream(vm176, 2), 0, kFirstStamp + later), 1000 + kFrameMs + 20);
    EXPECT_EQ(Pictures().size(), 4u);
    EXPECT_EQ(gone.size(), 1u);
    loop.AdvanceBy(3000);
    EXPECT_EQ(gone.size(), 2u);
}

TEST_F(VideoCacheTest, StoppedCacheTakesNothing)
{
    cache.Stop();
    Play(Timeline(CodedStream(vm176, 2)));
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(cache.Waiting(), 0u);
}

TEST_F(VideoCacheTest, TheOwnPreviewIsDecodedOnTheCameraThreadAndShownOnTheLoop)
{
    const auto frames = CodedStream(vm176, 20);
    std::vector<std::thread::id> threads;
    cache.OnFrame = [&](const TVideoPicture* p) {
        threads.push_back(std::this_thread::get_id());
        shown.push_back({loop.Now(), p != nullptr, p ? *p : TVideoPicture{}});
    };
    std::thread camera([&] {
        for (uint32_t i = 3; i < 20; ++i) cache.ShowCodedFrame(frames[i].bytes);
    });
    camera.join();
    EXPECT_TRUE(shown.empty()) << "nothing reaches the picture before the loop runs";
    loop.RunUntilIdle();
    ASSERT_FALSE(shown.empty());
    for (auto id : threads) EXPECT_EQ(id, std::this_thread::get_id());
    // Joined at frame 3: frames up to 14 are passed over; the last picture
    // handed over is the newest one.
    EXPECT_EQ(cache.Counted().skipped, 12u);
    EXPECT_EQ(cache.Counted().shown, 5u);
    const auto want = Expected(vm176, 19);
    EXPECT_GT(test::Psnr(shown.back().copy.bgr.data(), want.data(), want.size()), 30.0);
}

// ---- Fitting a picture into the window's area -------------------------

TEST(VideoFitter, ScalesByTheRoundedFactorsAndShowsTheMiddle)
{
    struct Case {
        int32_t w, h, box_w, box_h, view_w, view_h;
    } cases[] = {
        {176, 144, 176, 144, 176, 144}, {176, 144, 264, 216, 264, 216}, {176, 144, 660, 540, 660, 540},
        {352, 288, 176, 144, 176, 144}, {176, 144, 302, 218, 300, 216}, {160, 120, 264, 216, 264, 216},
    };
    for (const auto& c : cases) {
        int32_t vw = 0, vh = 0;
        TVideoFitter::ViewSize(c.w, c.h, c.box_w, c.box_h, vw, vh);
        EXPECT_EQ(vw, c.view_w) << c.box_w;
        EXPECT_EQ(vh, c.view_h) << c.box_h;
    }

    TVideoPicture src;
    src.width = 176, src.height = 144;
    src.bgr = Expected(vm176, 0);
    TVideoFitter fit;
    TVideoView out;
    // Pixel (x, y) of the fitted area, y from the top: blue, green, red, alpha.
    auto at = [&](int32_t x, int32_t y) { return &out.pixels[(static_cast<size_t>(y) * out.width + x) * 4]; };

    // At the picture's own size every pixel is the picture's, upright and opaque.
    ASSERT_TRUE(fit.Fit(src, 176, 144, out));
    ASSERT_EQ(out.pixels.size(), 176u * 144 * 4);
    int wrong = 0;
    for (int32_t y = 0; y < 144; ++y)
        for (int32_t x = 0; x < 176; ++x) {
            const test::Rgb c = test::PixelAt(src.bgr.data(), 176, 144, x, y);
            const uint8_t* p = at(x, y);
            wrong += p[0] != c.b || p[1] != c.g || p[2] != c.r || p[3] != 255;
        }
    EXPECT_EQ(wrong, 0);

    // Zoomed in the picture's shape the view fills the area; out of it (and
    // just above the picture's size, where the view stays 176 x 144) a
    // black frame of one pixel is left around the view. Red stays top left
    // and blue bottom right.
    struct Zoom {
        int32_t box_w, box_h;
        bool framed;
    } zooms[] = {{264, 216, false}, {660, 540, false}, {302, 218, true}, {178, 146, true}};
    for (const auto& z : zooms) {
        SCOPED_TRACE(testing::Message() << z.box_w << " x " << z.box_h);
        ASSERT_TRUE(fit.Fit(src, z.box_w, z.box_h, out));
        ASSERT_EQ(out.pixels.size(), static_cast<size_t>(z.box_w) * z.box_h * 4);
        const uint8_t* corner = at(0, 0);
        if (z.framed) EXPECT_EQ(corner[0] + corner[1] + corner[2], 0);
        else EXPECT_GT(corner[2], 170);
        EXPECT_EQ(corner[3], 255);
        const uint8_t* tl = at(z.box_w / 6, z.box_h / 6);
        EXPECT_GT(tl[2], 170);
        EXPECT_LT(tl[0], 80);
        const uint8_t* br = at(z.box_w * 5 / 6, z.box_h * 5 / 6);
        EXPECT_GT(br[0], 170);
        EXPECT_LT(br[2], 80);
        EXPECT_EQ(br[3], 255);
    }

    EXPECT_FALSE(fit.Fit(src, 0, 144, out));
    TVideoPicture broken = src;
    broken.bgr.pop_back();
    EXPECT_FALSE(fit.Fit(broken, 176, 144, out));
}

} // namespace
} // namespace kel
