// The whole server on loopback with its relay: a member logs in (his media
// ticket has nine digits), takes a mic, and the grant, the mic change and
// the lists a newcomer gets all name the relay's address and port; the
// project's own sender registers there with user number 0 and the ticket,
// a second member's viewer receives the stream, and when the singer leaves
// the mic the relay ends the stream.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "../LoopbackClient.h"
#include "../ServiceFixture.h"
#include "RelayPeers.h"
#include "app/ServerApp.h"
#include "foundation/Md5.h"
#include "media/MediaComponents.h"
#include "protocol/HallMessages.h"
#include "protocol/MicMessages.h"
#include "protocol/MicNotices.h"
#include "protocol/MicRequests.h"
#include "protocol/RoomEntryMessages.h"
#include "protocol/RoomMessages.h"

namespace kel::server::test {
namespace {

constexpr int32_t kSinger = 10002;
constexpr int32_t kListener = 10001;
constexpr int32_t kRoomId = 1001;

class RelayEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        log.SetQuiet(true);
        cfg.Database = dir.File("community.db");
        cfg.PortHttp = 0;
        app = std::make_unique<ServerApp>(cfg, server.Loop(), log);
        std::string error;
        ASSERT_TRUE(app->Start(&error, true)) << error;
        server.Start();
    }
    void TearDown() override {
        server.Stop();
        app->Stop();
    }

    // Hall login and room entry from one endpoint, as the room hall does.
    RoomRequestHeader Arrive(LoopbackClient& c, int32_t user, int32_t* ticket) {
        LoginRequest login;
        login.UserID = user;
        login.PasswordDigest = Md5Hex("pass" + std::to_string(user));
        c.Send(app->HallPort(), login);
        auto a = c.WaitForMessage<LoginAnswer>();
        EXPECT_TRUE(a && a->ErrorText.empty());
        *ticket = a ? a->MediaTicket : 0;
        RoomEntryRequest e;
        e.UserID = user;
        e.RoomID = kRoomId;
        e.PasswordDigest = login.PasswordDigest;
        c.Send(app->RoomPort(1), e);
        auto entry = c.WaitForMessage<RoomEntryAnswer>();
        EXPECT_TRUE(entry && entry->ErrorText.empty());
        EnterRoomRequest enter;
        enter.UserID = user;
        enter.RoomID = kRoomId;
        enter.RoomTicket = entry ? entry->RoomTicket : 0;
        enter.MachineId = "0A1B2C3D4E5F";
        c.Send(app->RoomPort(1), enter);
        return RoomRequestHeader{user, kRoomId, enter.RoomTicket, 0, 0};
    }

    TempDir dir;
    ServerLog log;
    ServerConfig cfg;
    LoopThread server;
    std::unique_ptr<ServerApp> app;
    // The media components' own timers; the server's loop keeps real time.
    ManualLoop media{1000, ManualLoop::InstallClock::No};
};

TEST_F(RelayEndToEnd, AMicHoldersStreamReachesTheRoomUntilHeLeavesTheMic)
{
    LoopbackClient singer, listener;
    int32_t singer_ticket = 0, listener_ticket = 0;
    const RoomRequestHeader head = Arrive(singer, kSinger, &singer_ticket);
    EXPECT_GE(singer_ticket, 100000000) << "nine digits survive the cut to 20 characters";
    EXPECT_LE(singer_ticket, 999999999);

    MicRequest ask;
    ask.Head = head;
    ask.State = 1;
    singer.Send(app->RoomPort(1), ask);
    auto grant = singer.WaitForMessage<MicGranted>();
    ASSERT_TRUE(grant);
    EXPECT_EQ(grant->MediaIp, kLoopbackIp);
    EXPECT_EQ(grant->MediaPort, app->MediaPort());
    auto change = singer.WaitForMessage<MicChanged>();
    ASSERT_TRUE(change);
    EXPECT_EQ(change->MediaIp, kLoopbackIp);
    EXPECT_EQ(change->MediaPort, app->MediaPort());

    Arrive(listener, kListener, &listener_ticket);
    auto states = listener.WaitForMessage<UserMicStates>();
    auto list = listener.WaitForMessage<MicStateList>();
    ASSERT_TRUE(states && list);
    ASSERT_EQ(states->Entries.size(), 1u);
    ASSERT_EQ(list->Entries.size(), 1u);
    for (const TMicEntry& e : {states->Entries[0], list->Entries[0]}) {
        EXPECT_EQ(e.UserID, kSinger);
        EXPECT_EQ(e.MediaIp, kLoopbackIp);
        EXPECT_EQ(e.MediaPort, app->MediaPort());
    }

    // The room window's sender: user number 0, the ticket from the login.
    TkelSendUDP send(media);
    send.Start(0, "0", singer_ticket, grant->MediaPort, grant->MediaIp);
    ASSERT_TRUE(Until(media, [&] { return send.Client()->Registered(); }));
    std::mutex m;
    std::vector<std::vector<uint8_t>> heard;
    TkelRecvUDP recv(media);
    recv.OnAVPack = [&](TkelRecvUDP&, uint8_t channel, const uint8_t* p, int32_t n) {
        std::lock_guard g(m);
        if (channel == kMediaChannelAudio) heard.emplace_back(p, p + n);
    };
    recv.Start(kSinger, "singer", listener_ticket, true, true, list->Entries[0].MediaPort, list->Entries[0].MediaIp,
               false);
    ASSERT_TRUE(Until(media, [&] { return app->Relay()->Subscriptions() == 1; }));
    auto count = [&] {
        std::lock_guard g(m);
        return heard.size();
    };
    const std::vector<uint8_t> chunk(400, 0x33);
    ASSERT_TRUE(send.SendData(kMediaChannelAudio, chunk.data(), int32_t(chunk.size())));
    ASSERT_TRUE(Until(media, [&] { return count() == 1; }));
    {
        std::lock_guard g(m);
        EXPECT_EQ(heard[0], chunk);
    }

    // Leaving the mic ends the stream at the relay at once.
    LeaveMicRequest leave;
    leave.Head = head;
    singer.Send(app->RoomPort(1), leave);
    ASSERT_TRUE(singer.WaitForMessage<MicDown>());
    ASSERT_TRUE(Until(media, [&] { return !app->Relay()->HasSender(kSinger); }));
    const uint64_t refused = app->Relay()->Stats().refused_data;
    ASSERT_TRUE(send.SendData(kMediaChannelAudio, chunk.data(), int32_t(chunk.size())));
    ASSERT_TRUE(Until(media, [&] { return app->Relay()->Stats().refused_data > refused; }));
    EXPECT_EQ(count(), 1u);
    recv.Stop();
    send.Stop();
}

} // namespace
} // namespace kel::server::test
