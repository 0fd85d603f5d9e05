// Two users in one room hear each other through the community server: the
// real server with its relay on loopback, two room sessions on one virtual
// clock, each with the room's media (own sender and the three mic
// windows). A takes a mic and speaks a tone; B's mic window plays it into
// a WAV recording, which must hold the tone at its frequency and level and
// start one jitter delay after A's first block (plus at most 30 ms); with
// the relay losing 10% of what it forwards, the resend path repairs the
// gaps; when A leaves the mic, B's window stops. With the moving test
// pattern as A's camera, B's window shows A's pictures and A's own window
// her preview.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include "../../media/AudioFakes.h"
#include "../../media/ToneMeasure.h"
#include "LoopbackClient.h"
#include "app/ServerApp.h"
#include "ServiceFixture.h"
#include "features/media/RoomMedia.h"
#include "media/AudioSettings.h"
#include "foundation/Md5.h"
#include "media/RelayFaults.h"
#include "platform/ManualLoop.h"
#include "platform/WavAudio.h"
#include "platform/WavFile.h"
#include "protocol/HallMessages.h"
#include "protocol/RoomEntryMessages.h"
#include "room/PackUdpEndpoint.h"
#include "room/RoomFixture.h"

namespace kel::server::test {
namespace {

using kel::test::PushCapture;
using kel::test::RecordingView;

constexpr int32_t kSinger = 10002;    // a member
constexpr int32_t kListener = 10001;  // a registered user
constexpr double kHz = 440;
constexpr int kPeak = 12000;

// The room window's part: what the mic feature shows goes to the media.
class MediaView : public RecordingView {
public:
    TRoomMedia* media = nullptr;
    ILoop* loop = nullptr;
    Tick started_at = 0;  // when the last window started (and the output opened)
    IAVRecvView* pictures = nullptr;  // what every mic window draws, when set
    void StartPublicMicView(const TPublicMicView& v) override {
        RecordingView::StartPublicMicView(v);
        started_at = loop->Now();
        if (pictures) media->Window(v.Slot).SetView(pictures);
        media->StartPublicMicView(v);
    }
    void StopPublicMicView(int slot) override {
        RecordingView::StopPublicMicView(slot);
        media->StopPublicMicView(slot);
    }
    void PublicMicTime(int slot, int32_t ms) override {
        RecordingView::PublicMicTime(slot, ms);
        media->PublicMicTime(slot, ms);
    }
};

struct Party {
    LoopbackClient hall;  // login and room entry from one address, as the hall does
    MediaView view;
    std::unique_ptr<TRoomMedia> media;
    std::unique_ptr<kel::test::TestRoom> room;
    int32_t ticket = 0;
};

class VoiceEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        CreateGlobalEncrypt();
        log.SetQuiet(true);
        cfg.Database = dir.File("community.db");
        cfg.PortHttp = 0;
        app = std::make_unique<ServerApp>(cfg, server.Loop(), log);
        std::string error;
        ASSERT_TRUE(app->Start(&error, true)) << error;
        server.Start();
        wav = dir.File("heard.wav");
    }
    void TearDown() override {
        for (Party* p : {&a, &b}) {
            p->room.reset();
            p->media.reset();
        }
        Drive([] { return LingeringEndpoints() == 0; });
        server.Stop();
        app->Stop();
    }

    void Arrive(Party& p, int32_t user, const char* nick, std::unique_ptr<IAudioCapture> capture,
                std::unique_ptr<IAudioPlayback> playback) {
        LoginRequest login;
        login.UserID = user;
        login.PasswordDigest = Md5Hex("pass" + std::to_string(user));
        p.hall.Send(app->HallPort(), login);
        auto la = p.hall.WaitForMessage<LoginAnswer>();
        ASSERT_TRUE(la && la->ErrorText.empty());
        p.ticket = la->MediaTicket;
        RoomEntryRequest e;
        e.UserID = user;
        e.RoomID = 1001;
        e.PasswordDigest = login.PasswordDigest;
        p.hall.Send(app->RoomPort(1), e);
        auto entry = p.hall.WaitForMessage<RoomEntryAnswer>();
        ASSERT_TRUE(entry && entry->ErrorText.empty());

        p.media = std::make_unique<TRoomMedia>(loop, std::move(capture), 0, std::move(playback), 0);
        if (!avset.empty()) p.media->Sender().SetVideoSettingsFile(avset);
        p.view.media = p.media.get();
        p.view.loop = &loop;
        // The recording's sample k then stands for the output's opening + k / 16 ms.
        p.media->Mix().SetDeviceLead(0);
        TRoomContext ctx;
        ctx.Cipher = GlobalEncrypt;
        ctx.RoomPorts = {app->RoomPort(1), app->RoomPort(2), app->RoomPort(3)};
        p.room = std::make_unique<kel::test::TestRoom>(loop, ctx, p.view, std::make_unique<TPackUdpEndpoint>(loop));
        p.room->Mic().SetOwnSender(&p.media->Sender());
        p.room->Mic().MediaTicket = p.ticket;
        TRoomInit init;
        init.UserID = user;
        init.NickName = nick;
        init.UserType = entry->UserType;
        init.ManagerLevel = entry->ManagerLevel;
        init.RightLevel = entry->RightLevel;
        init.MicRight = entry->MicRight;
        init.Room = entry->Room;
        init.ServerIp = kel::test::kServerIp;
        init.RoomTicket = entry->RoomTicket;
        ASSERT_TRUE(p.room->InitRoom(init));
    }

    // The clients' loop in 10 ms steps while real time lets datagrams travel.
    template <class F>
    bool Drive(F done, int steps = 1500) {
        for (int i = 0; i < steps; ++i) {
            if (done()) return true;
            loop.AdvanceBy(10);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    // Runs posted tasks (answers handled on the loop) without moving time.
    template <class F>
    bool Settle(F done) {
        for (int i = 0; i < 3000; ++i) {
            loop.RunUntilIdle();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    // A on the mic, B's window 0 registered for his stream.
    void SingerOnTheMic() {
        auto capture = std::make_unique<PushCapture>();
        mic = capture.get();
        Arrive(a, kSinger, "小红", std::move(capture), std::make_unique<TNullPlayback>());
        // She sings to an accompaniment: echo cancellation only, as the music
        // modes have it; the speech mode's gain control and noise suppression
        // would reshape a steady tone on purpose.
        a.media->Processor().SetOptions(DefaultProcessing(TAudioInputMode::Accompaniment));
        Arrive(b, kListener, "小明", std::make_unique<PushCapture>(), std::make_unique<TWavPlayback>(wav));
        ASSERT_TRUE(Drive([&] { return a.room->Directory().FindUser(kListener) && b.room->Directory().FindUser(kSinger); }));
        a.room->Mic().EnableAudio(true);
        a.room->Mic().ReqMic(1);
        ASSERT_TRUE(Drive([&] {
            return b.media->Window(0).Active() && a.media->Sender().kelSendUDP().Client() &&
                   a.media->Sender().kelSendUDP().Client()->Registered() && app->Relay()->Subscriptions() == 1;
        }));
        EXPECT_TRUE(a.media->Window(0).Shown().IsSelf);
        EXPECT_EQ(b.media->Window(0).Shown().UserID, kSinger);
    }

    // `blocks` tenths of a second of tone, each pushed when its 100 ms have
    // passed; every chunk is let reach B's window before the clock moves
    // on, so the network costs no virtual time. Returns the tick of the
    // first block.
    Tick Speak(int blocks, int tail_ms, bool wait_for_each = true) {
        Tick first = 0;
        for (int i = 0; i < blocks; ++i) {
            for (int s = 0; s < 10; ++s) loop.AdvanceBy(10);
            if (i == 0) first = loop.Now();
            const uint64_t before = b.media->Window(0).AudioPackets();
            const uint64_t sent_before = app->Relay()->Stats().packets;
            mic->Push(kel::test::Sine(1600, kHz, kPeak, 16000, phase));
            if (wait_for_each) EXPECT_TRUE(Settle([&] { return b.media->Window(0).AudioPackets() > before; })) << i;
            else Settle([&] { return app->Relay()->Stats().packets > sent_before; });
        }
        Drive([] { return false; }, tail_ms / 10);  // real time too, for resends in flight
        return first;
    }

    // What B heard: the tone's first sample, its delay after A's first
    // block, and a second of the middle.
    struct Heard {
        double latency_ms = 0;
        double hz = 0, rms = 0;
        bool ok = false;
    };
    Heard Listen(Tick first_block, Tick opened) {
        Heard h;
        TWavData heard;
        std::string error;
        EXPECT_TRUE(ReadWav(wav, heard, error)) << error;
        std::vector<int16_t> pcm(heard.pcm.size() / 2);
        std::memcpy(pcm.data(), heard.pcm.data(), pcm.size() * 2);
        size_t start = 0;
        while (start < pcm.size() && std::abs(pcm[start]) < 500) ++start;
        if (start + 16000 * 2 > pcm.size()) return h;
        // Sample k of the device's stream stands for the tick it opened at + k / 16 ms.
        h.latency_ms = double(start) / 16.0 + double(TickDiff(opened, first_block));
        std::span<const int16_t> middle(pcm.data() + start + 8000, 16000);
        h.hz = kel::test::ZeroCrossingHz(middle, 16000);
        h.rms = kel::test::Rms(middle);
        h.ok = true;
        return h;
    }
    void LeaveAndClose() {
        a.room->Mic().ReqMic(0);
        // The listener hears of it by the room's broadcast, the singer by the
        // answer to her request: either may come first.
        ASSERT_TRUE(Drive([&] { return !b.media->Window(0).Active() && !a.media->Window(0).Active(); }));
        EXPECT_FALSE(a.media->Sender().Sending());
        EXPECT_FALSE(a.media->Window(0).Active());
    }
    TempDir dir;
    ServerLog log;
    ServerConfig cfg;
    LoopThread server;
    std::unique_ptr<ServerApp> app;
    ManualLoop loop{1000, ManualLoop::InstallClock::No};
    std::string wav;
    Party a, b;
    PushCapture* mic = nullptr;
    double phase = 0;
    std::string avset;  // the singer's camera settings; none: no video
};

// What a mic window was given to draw: each picture's size and a digest of
// its pixels.
class PictureView : public IAVRecvView {
public:
    void VideoPicture(const TVideoPicture& p) override {
        sizes.insert({p.width, p.height});
        digests.push_back(std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(p.bgr.data()), p.bgr.size())));
        // The top left corner against a point three quarters across the
        // middle row (the rows run from the bottom).
        const size_t corner = static_cast<size_t>(p.height - 1) * p.width * 3;
        const size_t far = (static_cast<size_t>(p.height - 1 - p.height / 2) * p.width + p.width * 3 / 4) * 3;
        if (p.height > 0 && corner + 2 < p.bgr.size() && far + 2 < p.bgr.size())
            for (size_t c = 0; c < 3; ++c) distinct_colours |= p.bgr[corner + c] != p.bgr[far + c];
    }
    std::set<std::pair<int32_t, int32_t>> sizes;
    std::vector<size_t> digests;
    bool distinct_colours = false;
};

TEST_F(VoiceEndToEnd, TheListenersMicWindowPlaysTheSingersToneUntilHeLeaves) {
    SingerOnTheMic();
    const Tick opened = b.view.started_at;
    const Tick first_block = Speak(30, 1300);
    TkelAVRecv& win = b.media->Window(0);
    const auto counted = win.kelAudioRecv().Cache().Counted();
    EXPECT_EQ(counted.played, 30u);
    EXPECT_EQ(counted.late, 0u);
    EXPECT_TRUE(win.kelAudioRecv().HasAudioData());
    EXPECT_FALSE(b.view.starts.empty());

    LeaveAndClose();
    b.room.reset();  // the stay first: its mic feature still holds the media
    b.media.reset();  // closes the recording
    const Heard h = Listen(first_block, opened);
    ASSERT_TRUE(h.ok) << "nothing was heard";
    std::printf("[ figure ] tone heard %.1f ms after the singer's device handed over its first block "
                "(jitter delay 1000 ms, block 100 ms); %.1f Hz at RMS %.0f (sent %.0f Hz at RMS %.0f)\n",
                h.latency_ms, h.hz, h.rms, kHz, kPeak / std::sqrt(2.0));
    EXPECT_GE(h.latency_ms, 1000 - 100);  // the block's samples reach back 100 ms before it
    EXPECT_LE(h.latency_ms, 1000 + 30);
    EXPECT_NEAR(h.hz, kHz, 5);
    EXPECT_NEAR(h.rms, kPeak / std::sqrt(2.0), kPeak / std::sqrt(2.0) * 0.2);
}

TEST_F(VoiceEndToEnd, ResendsRepairWhatTheRelayLoses) {
    SingerOnTheMic();
    RelayFaults faults(7);
    auto set_faults = [&](RelayFaults* f) {
        std::promise<void> done;
        server.Loop().Post([&] {
            app->Relay()->SetFaults(f);
            done.set_value();
        });
        done.get_future().wait();
    };
    const Tick opened = b.view.started_at;
    // A loss is seen when a later packet comes, so the lossy stretch lies
    // between a few blocks that all arrive.
    const Tick first_block = Speak(3, 0);
    faults.Set(10, 0, 0);
    set_faults(&faults);
    Speak(40, 0, false);
    set_faults(nullptr);
    Speak(3, 1500, false);
    const auto counted = b.media->Window(0).kelAudioRecv().Cache().Counted();
    std::printf("[ figure ] relay dropped %llu of 40 forwarded chunks; %llu resends answered; %llu of 46 chunks played\n",
                (unsigned long long)faults.Dropped(), (unsigned long long)app->Relay()->Stats().resent,
                (unsigned long long)counted.played);
    EXPECT_GT(faults.Dropped(), 0u);
    EXPECT_EQ(counted.played, 46u) << "every chunk played, none concealed";
    EXPECT_EQ(counted.late, 0u);

    LeaveAndClose();
    b.room.reset();
    b.media.reset();
    const Heard h = Listen(first_block, opened);
    ASSERT_TRUE(h.ok);
    EXPECT_NEAR(h.hz, kHz, 5);
}

TEST_F(VoiceEndToEnd, TheSingersCameraIsSeenInTheListenersWindowAndAsHerOwnPreview) {
    avset = dir.File("AVSet.ini");
    if (FILE* f = std::fopen(avset.c_str(), "w")) {
        std::fputs("[Devices]\nCamera=pattern\n[AVSet]\nVideoDrvIndex=0\n", f);
        std::fclose(f);
    }
    PictureView seen, preview;
    b.view.pictures = &seen;
    a.view.pictures = &preview;
    SingerOnTheMic();
    ASSERT_TRUE(a.media->Sender().kelVideoSend().Capturing());
    // The camera runs in real time; the windows' play-out in virtual time.
    ASSERT_TRUE(Drive([&] { return b.media->Window(0).Pictures() >= 5 && a.media->Window(0).Pictures() >= 5; }, 3000));
    const auto sent = a.media->Sender().kelVideoSend().Counted();
    const auto got = b.media->Window(0).VideoCache().Counted();
    std::printf("[ figure ] singer coded %llu frames in %llu packages; listener's window showed %llu, her preview %llu\n",
                (unsigned long long)sent.frames, (unsigned long long)sent.packages, (unsigned long long)got.shown,
                (unsigned long long)a.media->Window(0).Pictures());
    b.media->Window(0).SetView(nullptr);
    a.media->Window(0).SetView(nullptr);
    // The listener sees the size the grant asks for (176 x 144), and every
    // picture he sees is one the singer's preview decoded from the same
    // coded frame.
    EXPECT_EQ(seen.sizes, (std::set<std::pair<int32_t, int32_t>>{{176, 144}}));
    EXPECT_EQ(preview.sizes, seen.sizes);
    EXPECT_TRUE(seen.distinct_colours);
    // (The preview hands the loop only its latest picture, so one it
    // passed over under load may be missing from its list.)
    const std::set<size_t> previewed(preview.digests.begin(), preview.digests.end());
    size_t matched = 0;
    for (size_t d : seen.digests) matched += previewed.count(d);
    EXPECT_GE(matched + 1, seen.digests.size()) << matched << " of " << seen.digests.size();
    EXPECT_GE(std::set<size_t>(seen.digests.begin(), seen.digests.end()).size(), 2u) << "the pattern moves";

    LeaveAndClose();
    EXPECT_FALSE(a.media->Sender().kelVideoSend().Sending());
}

} // namespace
} // namespace kel::server::test
