// The real backends where this machine has no sound card or camera: they
// must start, list nothing (or what is there) and refuse cleanly. Where
// devices exist, each listed device is opened once.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "platform/AlsaMixer.h"
#include "platform/DeviceWait.h"
#include "platform/PortAudioDevice.h"
#include "platform/V4l2Camera.h"
#include "support/TempDir.h"

namespace kel {
namespace {

// 8 kHz mono 16-bit is the format every device here is opened with.
constexpr TPcmFormat kWizardFormat{8000, 1, 16};

TEST(PortAudio, StartsAndRefusesDevicesThatAreNotThere)
{
    std::string error;
    // When PortAudio cannot start it must give a reason, and both device lists must then be empty.
    const bool ok = PortAudioAvailable(&error);
    if (!ok) {
        EXPECT_FALSE(error.empty());
    }
    TPortAudioCapture in;
    TPortAudioPlayback out;
    const std::vector<std::string> inputs = in.Devices(), outputs = out.Devices();
    if (!ok) {
        EXPECT_TRUE(inputs.empty());
        EXPECT_TRUE(outputs.empty());
    }
    // Past the end of either list, and negative: a clear refusal.
    for (int index : {-1, static_cast<int>(inputs.size())}) {
        // Index -1 and index equal to the list size both lie outside the list. Each refusal must
        // leave an error and a closed device.
        EXPECT_FALSE(in.Open(index, kWizardFormat, 160, [](const uint8_t*, size_t) {}));
        EXPECT_FALSE(in.LastError().empty());
        EXPECT_FALSE(in.IsOpen());
    }
    EXPECT_FALSE(out.Open(static_cast<int>(outputs.size()), kWizardFormat));
    EXPECT_FALSE(out.LastError().empty());
    // Play on an output that never opened must be ignored without failing.
    out.Play(reinterpret_cast<const uint8_t*>("\0\0\0\0"), 4); // closed: ignored
    // A 24-bit sample size is refused even for index 0.
    EXPECT_FALSE(in.Open(0, {8000, 1, 24}, 160, [](const uint8_t*, size_t) {}));

    // Whatever is listed either opens and delivers, or says why not.
    test::TBlockCollector got;
    for (size_t i = 0; i < inputs.size(); ++i) {
        // A listed input that opens must deliver at least one block before it is closed; one that
        // does not open must say why.
        if (in.Open(static_cast<int>(i), kWizardFormat, 160, [&](const uint8_t* d, size_t n) { got.Add(d, n); })) {
            EXPECT_TRUE(got.WaitFor(1)) << inputs[i];
            in.Close();
        } else {
            EXPECT_FALSE(in.LastError().empty()) << inputs[i];
        }
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        // Outputs are only opened and closed, because nothing here checks what they play.
        if (out.Open(static_cast<int>(i), kWizardFormat)) out.Close();
        else EXPECT_FALSE(out.LastError().empty()) << outputs[i];
    }
    if (inputs.empty() && outputs.empty()) GTEST_LOG_(INFO) << "no PortAudio devices here: " << (ok ? "none listed" : error);
}

TEST(AlsaMixer, PicksTheCardOfADeviceName)
{
    struct Case {
        const char* name;
        const char* control;
    } const cases[] = {
        {"HDA Intel PCH: ALC892 Analog (hw:0,0)", "hw:0"},
        {"USB Audio: - (hw:12,0)", "hw:12"},
        {"default", "default"},
        {"", "default"},
        {"pulse", "default"},
    };
    // The card comes from "(hw:N,M)" as "hw:N", so "USB Audio: - (hw:12,0)" gives "hw:12". Names
    // without it, empty included, fall back to "default".
    for (const Case& c : cases) EXPECT_EQ(TAlsaMixer::ControlDeviceFor(c.name), c.control) << c.name;
}

TEST(AlsaMixer, OpensALineOrSaysWhyNot)
{
    TAlsaMixer mixer;
    for (TMixerLineKind kind : {TMixerLineKind::Speakers, TMixerLineKind::Microphone}) {
        // An empty device name is passed. A missing line must come with an error, and the test
        // then moves on.
        std::unique_ptr<IMixerLine> line = mixer.OpenLine(kind, "", [] {});
        if (!line) {
            EXPECT_FALSE(mixer.LastError().empty());
            GTEST_LOG_(INFO) << "no ALSA mixer line here: " << mixer.LastError();
            continue;
        }
        uint16_t v = 0;
        EXPECT_TRUE(line->ReadVolume(v)); // a found line has a readable volume
    }
    // Card 99 is taken to be absent, and the error must name it.
    EXPECT_EQ(mixer.OpenLine(TMixerLineKind::Speakers, "card (hw:99,0)", [] {}), nullptr);
    EXPECT_NE(mixer.LastError().find("hw:99"), std::string::npos);
}

// For a missing card, listing sources gives nothing, switching returns -1 and muting the monitor
// fails.
TEST(AlsaMixer, RecordingSourcesOfAMissingCardAreRefused)
{
    TAlsaMixer mixer;
    const std::string card = "card (hw:99,0)";
    EXPECT_TRUE(mixer.CaptureSources(card).empty());
    EXPECT_EQ(mixer.SwitchCaptureSources(card, {"Mic"}, true), -1);
    EXPECT_NE(mixer.LastError().find("hw:99"), std::string::npos);
    EXPECT_FALSE(mixer.SetMicrophoneMonitorMute(card, true));
}

TEST(V4l2Camera, FolderWithoutCamerasListsNone)
{
    test::TempDir dir;
    // Regular files and a FIFO named like video nodes must not be taken for cameras.
    dir.Write("video0", "not a device");
    dir.Write("videox", "");
    ASSERT_EQ(::mkfifo(dir.File("video1").c_str(), 0600), 0);
    TV4l2Camera cam(dir.Path().string());
    EXPECT_TRUE(cam.Devices().empty());
    EXPECT_FALSE(cam.Open(0, 176, 144, 8, [](const TVideoFrame&) {}));
    EXPECT_NE(cam.LastError().find("no camera 0"), std::string::npos);
    EXPECT_FALSE(cam.IsOpen());

    // A folder that does not exist also lists nothing and refuses to open.
    TV4l2Camera nowhere(dir.File("missing"));
    EXPECT_TRUE(nowhere.Devices().empty());
    EXPECT_FALSE(nowhere.Open(0, 176, 144, 8, [](const TVideoFrame&) {}));
}

TEST(V4l2Camera, SystemCamerasDeliverOrRefuse)
{
    TV4l2Camera cam;
    const std::vector<std::string> names = cam.Devices();
    if (names.empty()) GTEST_SKIP() << "no camera on this machine: " << cam.LastError();
    test::TBlockCollector got;
    // 176 x 144 at 3 bytes per pixel gives 76032 bytes per frame. The collector records only that
    // a frame arrived.
    if (!cam.Open(0, 176, 144, 8, [&](const TVideoFrame& f) {
            EXPECT_EQ(f.size, 176u * 144u * 3u);
            got.Add(f.data, 0);
        })) {
        EXPECT_FALSE(cam.LastError().empty());
        return;
    }
    EXPECT_TRUE(got.WaitFor(1)) << names[0];
    cam.Close();
}

TEST(V4l2Camera, ScalesToTheRequestedSize)
{
    // 2 x 2 to 4 x 2: every source pixel doubled across.
    const uint8_t src[12] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    uint8_t dst[24] = {};
    // At 3 bytes per pixel, widening 2 x 2 to 4 x 2 repeats each pixel once along its row and
    // leaves the rows unchanged.
    ScaleRgb24(src, 2, 2, dst, 4, 2);
    const uint8_t want[24] = {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4};
    EXPECT_EQ(0, std::memcmp(dst, want, sizeof want));
}

} // namespace
} // namespace kel
