// A member watches another's private mic through the community server:
// the real server with its relay on loopback, two room sessions on one
// virtual clock, each with the room's media and the floating windows'
// media. The owner opens a private mic open to all (her own preview
// opens), the viewer asks to watch and his floating window registers with
// the relay and plays her voice, and with the moving test pattern as her
// camera shows her pictures; the owner forbids him and his window closes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

#include "../../media/AudioFakes.h"
#include "../../media/ToneMeasure.h"
#include "LoopbackClient.h"
#include "ServiceFixture.h"
#include "app/ServerApp.h"
#include "features/media/RoomMedia.h"
#include "features/primic/PrivateMic.h"
#include "features/primic/PrivateMicMedia.h"
#include "foundation/Md5.h"
#include "platform/ManualLoop.h"
#include "platform/WavAudio.h"
#include "protocol/HallMessages.h"
#include "protocol/MicStates.h"
#include "protocol/RoomEntryMessages.h"
#include "room/PackUdpEndpoint.h"
#include "room/RoomFixture.h"

namespace kel::server::test {
namespace {

using kel::test::PushCapture;
using kel::test::RecordingView;

constexpr int32_t kOwner = 10002;   // a member
constexpr int32_t kViewer = 10001;  // a registered user

// What a floating window was given to draw.
class PictureView : public IAVRecvView {
public:
    void VideoPicture(const TVideoPicture& p) override {
        sizes.insert({p.width, p.height});
        ++pictures;
    }
    std::set<std::pair<int32_t, int32_t>> sizes;
    int pictures = 0;
};

// The room window's part: the floating windows on the floating media.
class FloatingView : public IPrivateMicView {
public:
    TPrivateMicMedia* media = nullptr;
    IAVRecvView* pictures = nullptr;
    std::vector<int32_t> opened, closed;
    std::vector<std::string> texts;
    void OpenFloatingWindow(const TFloatingMicView& v) override {
        opened.push_back(v.UserID);
        TkelAVRecv& w = media->Open(v);
        if (pictures) w.SetView(pictures);
    }
    void CloseFloatingWindow(int32_t id) override {
        closed.push_back(id);
        if (TkelAVRecv* w = media->Window(id)) w->SetView(nullptr);
        media->Close(id);
    }
};

struct Party {
    LoopbackClient hall;
    RecordingView view;
    FloatingView floating;
    std::unique_ptr<TRoomMedia> media;
    std::unique_ptr<TPrivateMicMedia> primic_media;
    std::unique_ptr<TPrivateMic> primic;
    std::unique_ptr<kel::test::TestRoom> room;
};

class PriMicEndToEnd : public ::testing::Test {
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
    }
    void TearDown() override {
        for (Party* p : {&a, &b}) {
            p->room.reset();  // the stay first: it tells its features it closes
            p->primic.reset();
            p->primic_media.reset();
            p->media.reset();
        }
        Drive([] { return LingeringEndpoints() == 0; });
        server.Stop();
        app->Stop();
    }

    void Arrive(Party& p, int32_t user, const char* nick, std::unique_ptr<IAudioCapture> capture) {
        LoginRequest login;
        login.UserID = user;
        login.PasswordDigest = Md5Hex("pass" + std::to_string(user));
        p.hall.Send(app->HallPort(), login);
        auto la = p.hall.WaitForMessage<LoginAnswer>();
        ASSERT_TRUE(la && la->ErrorText.empty());
        RoomEntryRequest e;
        e.UserID = user;
        e.RoomID = 1001;
        e.PasswordDigest = login.PasswordDigest;
        p.hall.Send(app->RoomPort(1), e);
        auto entry = p.hall.WaitForMessage<RoomEntryAnswer>();
        ASSERT_TRUE(entry && entry->ErrorText.empty());

        p.media = std::make_unique<TRoomMedia>(loop, std::move(capture), 0, std::make_unique<TNullPlayback>(), 0);
        if (!avset.empty() && user == kOwner) p.media->Sender().SetVideoSettingsFile(avset);
        p.primic_media = std::make_unique<TPrivateMicMedia>(loop, *p.media);
        p.floating.media = p.primic_media.get();
        TRoomContext ctx;
        ctx.Cipher = GlobalEncrypt;
        ctx.RoomPorts = {app->RoomPort(1), app->RoomPort(2), app->RoomPort(3)};
        p.room = std::make_unique<kel::test::TestRoom>(loop, ctx, p.view, std::make_unique<TPackUdpEndpoint>(loop));
        p.room->Mic().SetOwnSender(&p.media->Sender());
        p.room->Mic().MediaTicket = la->MediaTicket;
        p.primic = std::make_unique<TPrivateMic>(*p.room, p.floating, p.room->Mic());
        p.room->AddFeature(*p.primic);
        TPrivateMic* primic = p.primic.get();
        p.view.OnPrivateChanged = [primic](int32_t id, const std::string& n, uint8_t s) { primic->MicChanged(id, n, s); };
        p.view.OnClosePrivate = [primic](int32_t id) { primic->ClosePrivateMicWindow(id); };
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

    // The owner on an open private mic, the viewer watching it.
    void Watching() {
        auto capture = std::make_unique<PushCapture>();
        mic = capture.get();
        Arrive(a, kOwner, "小红", std::move(capture));
        Arrive(b, kViewer, "小明", std::make_unique<PushCapture>());
        ASSERT_TRUE(Drive([&] { return a.room->Directory().FindUser(kViewer) && b.room->Directory().FindUser(kOwner); }));
        a.room->Mic().EnableAudio(true);
        a.room->Mic().ReqMic(mt_AllPriMic);
        ASSERT_TRUE(Drive([&] {
            const TUserInfoUserMng* owner = b.room->Directory().FindUser(kOwner);
            return a.primic->HasWindow(kOwner) && owner && owner->MicState == mt_AllPriMic &&
                   a.media->Sender().kelSendUDP().Client() && a.media->Sender().kelSendUDP().Client()->Registered();
        }));
        EXPECT_EQ(a.floating.opened, std::vector<int32_t>{kOwner});  // her own preview
        ASSERT_NE(a.primic_media->Window(kOwner), nullptr);
        EXPECT_TRUE(a.primic_media->Window(kOwner)->Shown().IsSelf);

        b.primic->OnReqVideo(kOwner);
        ASSERT_TRUE(Drive([&] {
            return b.primic->HasWindow(kOwner) && app->Relay()->Subscriptions() == 1 && !a.primic->Watchers().empty();
        }));
        EXPECT_EQ(a.primic->Watchers(), (std::vector<TWatcher>{{kViewer, "小明"}}));
        ASSERT_NE(b.primic_media->Window(kOwner), nullptr);
        EXPECT_EQ(b.primic_media->Window(kOwner)->Shown().UserID, kOwner);
    }

    // The owner forbids the viewer: his window closes, he is told why.
    void Forbid() {
        a.primic->SendForbidViewer(kViewer);
        ASSERT_TRUE(Drive([&] { return !b.primic->HasWindow(kOwner); }));
        EXPECT_EQ(b.floating.closed, std::vector<int32_t>{kOwner});
        EXPECT_EQ(b.primic_media->Window(kOwner), nullptr);
        EXPECT_TRUE(a.primic->Watchers().empty());
        bool told = false;
        for (const auto& l : b.view.lines) told |= l.Text == "用户 小红(10002) 禁止你观看他(她)的私麦";
        EXPECT_TRUE(told);
    }

    TempDir dir;
    ServerLog log;
    ServerConfig cfg;
    LoopThread server;
    std::unique_ptr<ServerApp> app;
    ManualLoop loop{1000, ManualLoop::InstallClock::No};
    Party a, b;
    PushCapture* mic = nullptr;
    double phase = 0;
    std::string avset;
};

TEST_F(PriMicEndToEnd, TheViewerHearsThePrivateMicUntilTheOwnerForbidsHim) {
    Watching();
    TkelAVRecv& win = *b.primic_media->Window(kOwner);
    for (int i = 0; i < 20; ++i) {
        for (int s = 0; s < 10; ++s) loop.AdvanceBy(10);
        const uint64_t before = win.AudioPackets();
        mic->Push(kel::test::Sine(1600, 440, 12000, 16000, phase));
        for (int k = 0; k < 2000 && win.AudioPackets() == before; ++k) {
            loop.RunUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    Drive([] { return false; }, 150);
    const auto counted = win.kelAudioRecv().Cache().Counted();
    std::printf("[ figure ] the viewer's floating window took %llu audio chunks and played %llu of 20\n",
                (unsigned long long)win.AudioPackets(), (unsigned long long)counted.played);
    EXPECT_GE(win.AudioPackets(), 20u);
    EXPECT_GE(counted.played, 10u);
    Forbid();
    // Asking again is refused by the server: no window.
    b.primic->OnReqVideo(kOwner);
    Drive([] { return false; }, 100);
    EXPECT_FALSE(b.primic->HasWindow(kOwner));
}

TEST_F(PriMicEndToEnd, TheViewerSeesTheOwnersCameraInHisFloatingWindow) {
    avset = dir.File("AVSet.ini");
    if (FILE* f = std::fopen(avset.c_str(), "w")) {
        std::fputs("[Devices]\nCamera=pattern\n[AVSet]\nVideoDrvIndex=0\n", f);
        std::fclose(f);
    }
    PictureView seen, preview;
    b.floating.pictures = &seen;
    a.floating.pictures = &preview;
    Watching();
    ASSERT_TRUE(a.media->Sender().kelVideoSend().Capturing());
    ASSERT_TRUE(Drive([&] { return seen.pictures >= 5 && preview.pictures >= 5; }, 3000));
    std::printf("[ figure ] the viewer's floating window showed %d pictures, the owner's preview %d\n", seen.pictures,
                preview.pictures);
    // The size the mic grant asks the camera for.
    EXPECT_EQ(seen.sizes, (std::set<std::pair<int32_t, int32_t>>{{176, 144}}));
    Forbid();

    // Closing her own preview while sending stops the sender and leaves the mic.
    a.primic->FloatingWindowClosed(kOwner);
    EXPECT_FALSE(a.media->Sender().Sending());
    EXPECT_FALSE(a.primic->HasWindow(kOwner));
    ASSERT_TRUE(Drive([&] {
        const TUserInfoUserMng* owner = b.room->Directory().FindUser(kOwner);
        return owner && owner->MicState == mt_NotInMic;
    }));
    a.floating.pictures = nullptr;
}

} // namespace
} // namespace kel::server::test
