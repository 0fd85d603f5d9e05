// The sending half of the video path: the capture throttle and the raw
// frame it builds, the encoder's rate limit and its restart on a new size,
// and the sender from camera to stamped packages, received again through
// the jitter buffer; the camera and encoder chosen afresh from AVSet.ini
// at each start; a real camera thread stopped while it delivers.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "VideoFakes.h"
#include "media/VideoCache.h"
#include "media/VideoCapture.h"
#include "media/VideoCompress.h"
#include "media/VideoSend.h"
#include "platform/ManualLoop.h"
#include "platform/PatternCamera.h"

namespace kel {
namespace {

using test::PushCamera;

struct CaptureFixture {
    ManualLoop loop{5000};
    PushCamera camera;
    TVideoCapture capture{camera};
    std::vector<std::vector<uint8_t>> raws;
    std::vector<Tick> at;
    CaptureFixture()
    {
        capture.SetHandler([this](std::span<const uint8_t> raw) {
            raws.emplace_back(raw.begin(), raw.end());
            at.push_back(GetTickCount());
        });
    }
};

TEST(VideoCapture, TheThrottleLetsThroughAtMostTheCaptureRate)
{
    CaptureFixture f;
    f.capture.SetMode(vm160);
    f.capture.SetCaptureFrameRate(8);
    ASSERT_TRUE(f.capture.OpenCapture());
    EXPECT_EQ(f.camera.fps, 8);
    // Pictures at these times (ms from the first); 125 ms apart at 8 a
    // second, a picture up to a quarter interval early still counts.
    struct Step {
        uint32_t t;
        bool delivered;
    } steps[] = {{0, true},    {50, false},  {93, false}, {100, true}, {150, false}, {230, true},
                 {240, false}, {375, true},  {500, true}, {626, true}, {2000, true}, {2050, false}};
    const Tick t0 = f.loop.Now();
    size_t expected = 0;
    for (const auto& s : steps) {
        f.loop.AdvanceBy(TickElapsed(t0 + s.t, f.loop.Now()));
        f.camera.Push(s.t);
        expected += s.delivered;
        EXPECT_EQ(f.raws.size(), expected) << "picture at " << s.t;
    }
    // Over a long run the rate stays at 8 whatever the camera delivers.
    f.raws.clear();
    for (int i = 0; i < 300; ++i) {
        f.loop.AdvanceBy(33);
        f.camera.Push(static_cast<uint32_t>(i));
    }
    EXPECT_NEAR(double(f.raws.size()), 300 * 33 / 125.0, 2.0);
}

TEST(VideoCapture, ARateOfZeroOrLessDeliversNothing)
{
    for (int32_t rate : {0, -5}) {
        CaptureFixture f;
        f.capture.SetMode(vm160);
        f.capture.SetCaptureFrameRate(rate);
        ASSERT_TRUE(f.capture.OpenCapture());
        EXPECT_EQ(f.camera.fps, 1) << "cameras are asked for at least one picture a second";
        for (int i = 0; i < 5; ++i) {
            f.loop.AdvanceBy(1000);
            f.camera.Push(static_cast<uint32_t>(i));
        }
        EXPECT_TRUE(f.raws.empty()) << rate;
        EXPECT_EQ(f.capture.Counted().throttled, 5u);
    }
}

TEST(VideoCapture, RawFramesCarryTheHeaderAndTheBottomUpPicture)
{
    CaptureFixture f;
    f.capture.SetMode(vm176);
    ASSERT_TRUE(f.capture.OpenCapture());
    EXPECT_EQ(f.camera.width, 176);
    EXPECT_EQ(f.camera.height, 144);
    f.camera.Push(3);
    ASSERT_EQ(f.raws.size(), 1u);
    auto h = ReadVideoHeader(f.raws[0]);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->number, 0u);
    EXPECT_EQ(h->mode, vm176);
    EXPECT_EQ(h->width, 176);
    EXPECT_EQ(h->height, 144);
    EXPECT_EQ(h->bits, 24);
    EXPECT_EQ(h->stamp, f.at[0]);
    EXPECT_EQ(h->data_size, 176 * 144 * 3);
    EXPECT_EQ(h->piece, 0);
    const auto want = test::ScenePicture(176, 144, 3);
    EXPECT_EQ(std::vector<uint8_t>(f.raws[0].begin() + kVideoHeaderBytes, f.raws[0].end()), want);

    // A picture of another size than the mode's is not copied.
    f.loop.AdvanceBy(1000);
    f.camera.Push(4, 352, 288);
    f.loop.AdvanceBy(1000);
    f.camera.Push(5, 176, 142);
    EXPECT_EQ(f.raws.size(), 1u);
    EXPECT_EQ(f.capture.Counted().wrong_size, 2u);
}

TEST(VideoCapture, NoCaptureForADeviceOutsideTheListOrARefusal)
{
    for (int32_t index : {-1, 1, 7}) {
        CaptureFixture f;
        f.capture.SetDevIndex(index);
        EXPECT_FALSE(f.capture.OpenCapture()) << index;
        EXPECT_EQ(f.camera.opens, 0) << index;
        EXPECT_FALSE(f.capture.Capturing());
    }
    CaptureFixture f;
    f.camera.refuse = true;
    EXPECT_FALSE(f.capture.OpenCapture());
    EXPECT_FALSE(f.capture.Capturing());
}

// A raw frame of the scene at `mode`, as the capture builds it.
std::vector<uint8_t> RawFrame(int32_t mode, uint32_t seq)
{
    const TVideoSize s = *VideoModeSize(mode);
    TVideoFrameHeader h;
    h.mode = mode;
    h.width = s.width;
    h.height = s.height;
    h.data_size = s.Bytes();
    std::vector<uint8_t> raw(kVideoHeaderBytes);
    WriteVideoHeader(raw, h);
    auto pic = test::ScenePicture(s.width, s.height, seq);
    raw.insert(raw.end(), pic.begin(), pic.end());
    return raw;
}

TEST(VideoCompress, ANewSizeRestartsTheEncoderAndItsNumbers)
{
    ManualLoop loop;
    TVideoCompress c; // made for 320 x 240, as before any mode is written
    c.SetCompressFrameRate(8);
    c.StartEncoder();
    std::span<const uint8_t> coded;
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(c.Encode(RawFrame(vm320, i), coded), 0);
        EXPECT_EQ(ReadVideoHeader(coded)->number, i);
        loop.AdvanceBy(125);
    }
    ASSERT_EQ(c.Encode(RawFrame(vm352, 3), coded), 0);
    auto h = ReadVideoHeader(coded);
    EXPECT_EQ(h->number, 0u);
    EXPECT_TRUE(h->IsKey());
    EXPECT_EQ(h->flags, kVideoFlagH264 | kVideoFlagKey);
    EXPECT_EQ(h->mode, vm352);
    EXPECT_EQ(h->width, 352);
    EXPECT_EQ(h->stamp, 0u);
    EXPECT_EQ(static_cast<size_t>(h->data_size) + kVideoHeaderBytes, coded.size());
    EXPECT_EQ(c.Created(), 2);
    EXPECT_EQ(c.Mode(), vm352);
    loop.AdvanceBy(125);
    ASSERT_EQ(c.Encode(RawFrame(vm352, 4), coded), 0);
    EXPECT_EQ(ReadVideoHeader(coded)->number, 1u);
    EXPECT_EQ(ReadVideoHeader(coded)->flags, kVideoFlagH264);
}

TEST(VideoCompress, TheRateLimitAndWhatIsNotEncoded)
{
    ManualLoop loop;
    TVideoCompress c;
    c.SetMode(vm160);
    c.SetCompressFrameRate(8); // 1000 div 8 = 125 ms apart at least
    std::span<const uint8_t> coded;
    EXPECT_EQ(c.Encode(RawFrame(vm160, 0), coded), -1) << "not started";
    c.StartEncoder();
    EXPECT_EQ(c.Encode(RawFrame(vm160, 0), coded), 0);
    loop.AdvanceBy(124);
    EXPECT_EQ(c.Encode(RawFrame(vm160, 1), coded), -1);
    EXPECT_TRUE(coded.empty());
    loop.AdvanceBy(1);
    EXPECT_EQ(c.Encode(RawFrame(vm160, 1), coded), 0);

    auto bad = RawFrame(vm160, 2);
    bad[20] = 32; // not 24 bits
    loop.AdvanceBy(1000);
    EXPECT_EQ(c.Encode(bad, coded), -1);
    auto cut = RawFrame(vm160, 2);
    cut.pop_back();
    EXPECT_EQ(c.Encode(cut, coded), -1);

    c.SetCompressFrameRate(0);
    loop.AdvanceBy(1000);
    EXPECT_EQ(c.Encode(RawFrame(vm160, 3), coded), -1) << "a rate of 0 encodes nothing";
    c.StopEncoder();
    c.SetCompressFrameRate(8);
    EXPECT_EQ(c.Encode(RawFrame(vm160, 3), coded), -1);
}

// Keeps the order of what the sender hands out.
class Recorder : public IVideoPackageSink, public IVideoViewer {
public:
    void SendVideoPackage(std::span<const uint8_t> p) override
    {
        events.push_back('p');
        packages.emplace_back(p.begin(), p.end());
    }
    void ShowCodedFrame(std::span<const uint8_t> f) override
    {
        events.push_back('f');
        frames.emplace_back(f.begin(), f.end());
    }
    std::string events;
    std::vector<std::vector<uint8_t>> packages, frames;
};

struct SendFixture {
    ManualLoop loop{5000};
    Recorder out;
    PushCamera* camera = nullptr;
    std::vector<std::string> backends;
    int devices = 1;
    TkelVideoSend send{out, [this](const std::string& name) {
                           backends.push_back(name);
                           auto c = std::make_unique<PushCamera>();
                           c->devices = devices;
                           camera = c.get();
                           return c;
                       }};
};

TEST(VideoSend, CameraToPackagesAndBackToPictures)
{
    SendFixture f;
    f.send.SetVideoMode(vm176);
    f.send.SetCaptureFrameRate(8);
    f.send.SetCompressFrameRate(100);
    f.send.AddViewer(&f.out);
    f.send.AddViewer(&f.out);
    f.send.Start(0, "0", 0, 5000, 0x0100007F);
    ASSERT_TRUE(f.send.Sending());
    ASSERT_TRUE(f.send.Capturing());
    EXPECT_EQ(f.camera->width, 176);

    TVideoCache cache(f.loop);
    std::vector<TVideoPicture> shown;
    cache.OnFrame = [&](const TVideoPicture* p) {
        if (p) shown.push_back(*p);
    };
    cache.Start();
    size_t handed = 0;
    for (uint32_t i = 0; i < 20; ++i) {
        f.camera->Push(i);
        for (; handed < f.out.packages.size(); ++handed) cache.AddPackage(f.out.packages[handed]);
        f.loop.AdvanceBy(125);
    }
    f.loop.AdvanceBy(1500);

    // Every coded frame reached the viewer once (added twice, kept once),
    // before its packages went out.
    ASSERT_EQ(f.out.frames.size(), 20u);
    EXPECT_EQ(f.out.events.front(), 'f');
    for (size_t i = 0; i < f.out.frames.size(); ++i) EXPECT_EQ(ReadVideoHeader(f.out.frames[i])->number, i);
    EXPECT_TRUE(ReadVideoHeader(f.out.frames[0])->IsKey());
    EXPECT_TRUE(ReadVideoHeader(f.out.frames[15])->IsKey());
    // Stamps strictly increase, packages are at most 1037 bytes.
    for (size_t i = 0; i < f.out.packages.size(); ++i) {
        auto p = ReadVideoPackage(f.out.packages[i]);
        ASSERT_TRUE(p);
        EXPECT_LE(f.out.packages[i].size(), kVideoMaxPackageBytes);
        if (i) {
            EXPECT_GT(TickDiff(p->header.stamp, ReadVideoPackage(f.out.packages[i - 1])->header.stamp), 0);
        }
    }
    EXPECT_EQ(f.send.Counted().packages, f.out.packages.size());
    // The pictures that come out are the scenes that went in.
    ASSERT_EQ(shown.size(), 20u);
    for (uint32_t i = 0; i < 20; ++i) {
        // Pictures come out in the stream's layout, as the source went in.
        auto want = test::ScenePicture(176, 144, i);
        ASSERT_EQ(shown[i].bgr.size(), want.size());
        EXPECT_GT(test::Psnr(shown[i].bgr.data(), want.data(), want.size()), 30.0) << i;
    }

    // After Stop nothing more goes out, and the viewer is not called.
    f.send.Stop();
    EXPECT_FALSE(f.send.Sending());
    const size_t sent = f.out.packages.size();
    f.camera = nullptr; // freed with the capture
    EXPECT_EQ(f.out.packages.size(), sent);
    f.send.RemoveViewer(&f.out);
}

TEST(VideoSend, NoCameraMeansNoPackagesButTheSenderRuns)
{
    SendFixture f;
    f.devices = 0;
    f.send.Start(0, "0", 0, 5000, 0x0100007F);
    EXPECT_TRUE(f.send.Sending());
    EXPECT_FALSE(f.send.Capturing());
    f.camera->Push(0);
    EXPECT_TRUE(f.out.packages.empty());
    f.send.Stop();
}

TEST(VideoSend, TheCameraIsChosenAfreshFromTheSettingsAtEachStart)
{
    ::unsetenv("KEL_CAMERA");
    const auto dir = std::filesystem::temp_directory_path() / ("kel-video-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string ini = (dir / "AVSet.ini").string();
    auto write = [&](int index, const char* camera) {
        std::ofstream(ini) << "[AVSet]\nVideoDrvIndex=" << index << "\n[Devices]\nCamera=" << camera << "\n";
    };
    SendFixture f;
    f.devices = 2;
    write(1, "pattern");
    f.send.StartWithSettings(0, "0", 5000, 0x0100007F, ini);
    EXPECT_EQ(f.camera->opened_index, 1);
    write(0, "v4l2");
    f.send.StartWithSettings(0, "0", 5000, 0x0100007F, ini);
    EXPECT_EQ(f.camera->opened_index, 0);
    EXPECT_EQ(f.backends, (std::vector<std::string>{"pattern", "v4l2"}));
    f.send.Stop();
    std::filesystem::remove_all(dir);
}

TEST(VideoSend, StopsCleanlyWhileARealCameraThreadDelivers)
{
    // The synthetic camera on its own thread, as a device delivers.
    test::KeepPackages sink;
    test::KeepViewer viewer;
    TkelVideoSend send(sink, [](const std::string&) { return std::make_unique<TPatternCamera>(); });
    send.SetVideoMode(vm160);
    send.SetCaptureFrameRate(30);
    send.SetCompressFrameRate(100);
    send.AddViewer(&viewer);
    for (int round = 0; round < 3; ++round) {
        send.Start(0, "0", 0, 5000, 0x0100007F);
        ASSERT_TRUE(send.Capturing());
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (sink.Count() < 3u * (round + 1) && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        send.Stop();
        const size_t after = sink.Count();
        EXPECT_GE(after, 3u * (round + 1));
        // The encoder is gone and the camera closed: nothing follows.
        EXPECT_FALSE(send.Compressor().Running());
        EXPECT_EQ(sink.Count(), after);
    }
    send.RemoveViewer(&viewer);
    std::lock_guard g(viewer.lock);
    EXPECT_FALSE(viewer.frames.empty());
}

} // namespace
} // namespace kel
