// The own sender behind the mic feature: a grant starts it towards the
// relay it names, the microphone's chunks go out on the audio channel while
// the panel's send-audio switch is on, and 9014, leaving the mic and
// closing the room stop it; a second grant never doubles the stream.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "../../media/AudioFakes.h"
#include "../../media/ToneMeasure.h"
#include "RelayStandIn.h"
#include "features/media/AVSend.h"
#include "features/media/RoomMedia.h"
#include "platform/IniFile.h"
#include "protocol/MicNotices.h"
#include "protocol/MicRequests.h"
#include "protocol/RoomMessages.h"
#include "room/RoomFixture.h"

namespace kel::test {
namespace {

class AVSendTest : public RoomTest {
protected:
    int32_t LastCode() const {
        return sent->empty() ? 0 : MessageCode(sent->back().Plain.data(), sent->back().Plain.size());
    }
    void SetUp() override {
        RoomTest::SetUp();
        Enter();
        mic().SetOwnSender(&sender);
        mic().MediaTicket = 123456789;
        UserListMessage list;
        list.Code = UserListMessage::kCodePlain;
        list.Users = {User(kMe, "我自己"), User(200, "小红")};
        DeliverMsg(list);
        Pump();
    }
    void TearDown() override {
        sender.Stop();
        RoomTest::TearDown();
    }
    TMicControl& mic() { return room->Mic(); }
    template <class T>
    void Send(const T& m) {
        DeliverMsg(m);
        Pump();
    }
    void Grant() {
        MicGranted g;
        g.Key = kMe;
        g.State = 1;
        g.MediaIp = kLoopbackNet;
        g.MediaPort = relay.Port();
        Send(g);
        ASSERT_TRUE(Until(loop, [&] { return sender.kelSendUDP().Client() && sender.kelSendUDP().Client()->Registered(); }));
    }
    // One block of tone from the microphone; the chunk it makes reaches the relay.
    void Speak(size_t expect_total) {
        capture.Push(Sine(1600, 440, 12000, 16000, phase));
        EXPECT_TRUE(Until(loop, [&] { return relay.Chunks().size() >= expect_total; }));
    }

    RelayStandIn relay;
    PushCapture capture;
    TkelAVSend sender{loop, capture, 0};
    double phase = 0;
};

TEST_F(AVSendTest, GrantSendsTheVoiceWhileTheSwitchIsOnAndOwnMicDownStops) {
    Grant();
    EXPECT_TRUE(sender.Sending());
    EXPECT_FALSE(capture.IsOpen()) << "own audio starts off, as the panel does";
    mic().EnableAudio(true);
    ASSERT_TRUE(capture.IsOpen());
    Speak(1);
    Speak(2);
    auto chunks = relay.Chunks();
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].number, 0u);
    EXPECT_EQ(chunks[1].number, 1u);
    EXPECT_EQ(chunks[0].bytes.size(), kAudioChunkHeaderBytes + 400);

    // The switch closes the microphone; the stream stays registered.
    mic().EnableAudio(false);
    EXPECT_FALSE(capture.IsOpen());
    capture.Push(Sine(1600, 440, 12000, 16000, phase));
    mic().EnableAudio(true);
    Speak(3);
    EXPECT_EQ(relay.Chunks().size(), 3u);

    MicDown d;
    d.UserID = kMe;
    d.OperatorID = kMe;
    d.NickName = "我自己";
    d.Slot = 0;
    Send(d);
    EXPECT_FALSE(sender.Sending());
    EXPECT_FALSE(capture.IsOpen());
    EXPECT_EQ(sender.kelSendUDP().Client(), nullptr);
}

TEST_F(AVSendTest, ASecondGrantRestartsTheChainOnce) {
    Grant();
    mic().EnableAudio(true);
    Speak(1);
    const int opens = capture.opens;
    Grant();  // another state granted: the stream moves, it is not doubled
    EXPECT_EQ(sender.Starts(), 2);
    EXPECT_EQ(relay.Registrations(), 2);
    EXPECT_EQ(capture.opens, opens + 1) << "one capture, reopened";
    ASSERT_TRUE(capture.IsOpen()) << "the switch's state carries over";
    Speak(2);
    for (int i = 0; i < 20; ++i) loop.RunUntilIdle();
    auto chunks = relay.Chunks();
    ASSERT_EQ(chunks.size(), 2u) << "one chunk per block after the restart";
    EXPECT_NE(chunks[0].from, chunks[1].from) << "the new chain has an endpoint of its own";
    EXPECT_EQ(chunks[1].number, 0u);
}

TEST_F(AVSendTest, TheGrantsVideoSettingsAndTheOwnVideoSwitchReachTheCamera) {
    const std::string avset = ::testing::TempDir() + "kel-avsend-video.ini";
    {
        TIniFile ini(avset);
        ini.WriteString("Devices", "Camera", "pattern");
        ini.WriteInteger("AVSet", "VideoDrvIndex", 0);
    }
    sender.SetVideoSettingsFile(avset);
    sender.kelVideoSend().SetVideoMode(3);  // what the sender had before: the grant decides
    sender.kelVideoSend().SetCompressFrameRate(8);
    Grant();
    // The room sends small pictures at 8 a second; the encoder's own limit is off.
    EXPECT_EQ(sender.kelVideoSend().VideoMode(), 1);
    EXPECT_EQ(sender.kelVideoSend().CaptureFrameRate(), 8);
    EXPECT_EQ(sender.kelVideoSend().CompressFrameRate(), 100);
    EXPECT_TRUE(sender.kelVideoSend().Capturing());
    // The own window's video switch closes and opens the camera while the
    // voice goes on; off is remembered for the next grant.
    sender.SendVideo(false);
    EXPECT_FALSE(sender.kelVideoSend().Sending());
    EXPECT_FALSE(sender.kelVideoSend().Capturing());
    EXPECT_TRUE(sender.Sending());
    sender.SendVideo(true);
    EXPECT_TRUE(sender.kelVideoSend().Capturing());
    sender.SendVideo(false);
    Grant();
    EXPECT_FALSE(sender.kelVideoSend().Capturing());
    EXPECT_TRUE(sender.Sending());
    sender.Stop();
    sender.SendVideo(true);
    EXPECT_FALSE(sender.kelVideoSend().Sending()) << "not sending: the switch only waits for the next grant";
    std::remove(avset.c_str());
}

TEST_F(AVSendTest, LeavingTheMicAndClosingTheRoomStopTheSender) {
    Grant();
    mic().EnableAudio(true);
    MicChanged c;
    c.UserID = kMe;
    c.OperatorID = kMe;
    c.NickName = "我自己";
    c.NewState = 1;
    c.Slot = 0;
    Send(c);
    mic().ReqMic(0);
    EXPECT_FALSE(sender.Sending()) << "leaving stops at once, before the server's answer";
    EXPECT_FALSE(capture.IsOpen());
    EXPECT_EQ(LastCode(), 30021);

    Grant();
    EXPECT_TRUE(capture.IsOpen());
    room.reset();
    EXPECT_FALSE(sender.Sending());
    EXPECT_FALSE(capture.IsOpen());
}

TEST_F(AVSendTest, WithoutARecordingDeviceTheStreamCarriesNoVoice) {
    PushCapture none_capture;
    TkelAVSend none(loop, none_capture, -1);  // the wizard's "无"
    mic().SetOwnSender(&none);
    MicGranted g;
    g.Key = kMe;
    g.State = 1;
    g.MediaIp = kLoopbackNet;
    g.MediaPort = relay.Port();
    Send(g);
    mic().EnableAudio(true);
    EXPECT_TRUE(none.Sending());
    EXPECT_EQ(none_capture.opens, 0);
    ASSERT_TRUE(Until(loop, [&] { return relay.Registrations() == 1; }));
    mic().SetOwnSender(nullptr);
}

TEST(RoomMediaSettings, TheWizardsRecordingDeviceIsTheSendersDevice) {
    char tmpl[] = "/tmp/kel-avset-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string file = std::string(tmpl) + "/AVSet.ini";
    struct Case {
        const char* text;
        int in;
    } cases[] = {
        {"", 0},                                 // no file: the first device
        {"[AVSet]\nAudioInDrvIndex=2\n", 2},     // what the wizard saved
        {"[AVSet]\nAudioInDrvIndex=-1\n", -1},   // the user chose none
    };
    for (const auto& c : cases) {
        std::remove(file.c_str());
        if (*c.text) {
            FILE* f = std::fopen(file.c_str(), "w");
            std::fputs(c.text, f);
            std::fclose(f);
        }
        const TIniFile ini(file);
        EXPECT_EQ(ReadMediaSettings(&ini).AudioIn, c.in) << c.text;
    }
    std::remove(file.c_str());
    rmdir(tmpl);
}

} // namespace
} // namespace kel::test
