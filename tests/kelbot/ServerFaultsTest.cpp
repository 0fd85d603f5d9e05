// The server program under faults, run as the operator runs it (kelserver
// as a child process with a data folder) and used by bots: killed under
// registration and gift load it comes back with every record it had
// confirmed; stopped it starts again at once on the same ports, the web
// port included; storms of random and truncated datagrams at every port
// leave it answering; and a client whose server vanishes says so and
// closes on its own time-outs, without hanging.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "Bot.h"
#include "LoopbackClient.h"
#include "ServerProcess.h"
#include "support/TempDir.h"
#include "core/Storage.h"
#include "foundation/Md5.h"
#include "platform/ManualLoop.h"
#include "platform/UdpSocket.h"
#include "protocol/Envelope.h"
#include "protocol/RegistrationMessages.h"
#include "room/RoomEndpoint.h"
#include "transport/PackUdp.h"

namespace kel::server::test {
namespace {

constexpr uint32_t kLoopback = 0x0100007F;

class ServerFaults : public ::testing::Test {
protected:
    void SetUp() override {
        CreateGlobalEncrypt();
        server.Program = KEL_SERVER_PROGRAM;
    }
    void TearDown() override {
        bots.clear();
        Drive([] { return LingeringEndpoints() == 0; }, 200);
        FinishLingeringEndpoints(0);
        server.Stop();
    }

    TKelBot& Bot(int32_t user) {
        TBotOptions o;
        o.HallPort = server.Hall;
        o.RoomPorts = server.Rooms;
        o.UserID = user;
        o.Password = user ? "pass" + std::to_string(user) : "";
        bots.push_back(std::make_unique<TKelBot>(loop, o));
        TKelBot& b = *bots.back();
        b.OnEvent = [this, &b](const std::string& e) { events[&b].push_back(e); };
        b.OnHeard = [this, &b](const TBotHeard& h) {
            if (h.What == TBotHeard::Chat) heard[&b].push_back(h.Text);
        };
        b.Login();
        b.EnterRoom(1001);
        return b;
    }

    // The bots' loop in 30 ms steps while real time lets datagrams travel.
    template <class F>
    bool Drive(F done, int steps = 2000) {
        for (int i = 0; i < steps; ++i) {
            if (done()) return true;
            loop.AdvanceBy(30);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    bool Contains(const std::vector<std::string>& lines, const std::string& text) {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    kel::test::TempDir dir;
    TServerProcess server;
    ManualLoop loop{1000, ManualLoop::InstallClock::No};
    std::vector<std::unique_ptr<TKelBot>> bots;
    std::map<const TKelBot*, std::vector<std::string>> events, heard;
};

TEST_F(ServerFaults, AStoppedServerStartsAgainAtOnceWithItsDataFolder) {
    server.Http = TServerProcess::FreeTcpPort();
    const std::string data = dir.File("data/community");
    std::string error;
    ASSERT_TRUE(server.Start(data, "", error)) << error;
    EXPECT_TRUE(std::filesystem::exists(data + "/kelserver.db"));
    EXPECT_TRUE(std::filesystem::exists(data + "/kelserver.log"));

    // A browser's connection to the web port: the server closes it on its
    // way out, which leaves the port's address in TIME_WAIT.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = kLoopback;
    a.sin_port = htons(server.Http);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const std::string get = "GET /hall.htm HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_EQ(write(fd, get.data(), get.size()), static_cast<ssize_t>(get.size()));
    char buf[512];
    ASSERT_GT(read(fd, buf, sizeof buf), 0);

    server.Stop();
    ASSERT_TRUE(server.Restart(error)) << error;
    close(fd);
    TKelBot& b = Bot(10001);
    EXPECT_TRUE(Drive([&] { return b.GetState() == TKelBot::State::InRoom; })) << b.LastError();
}

TEST_F(ServerFaults, KilledUnderRegistrationAndGiftLoadItKeepsEveryConfirmedRecord) {
    std::string error;
    ASSERT_TRUE(server.Start(dir.File("data"), "RegistrationsPerHour=100000\nGiftCatalogue=" KEL_GIFT_CSV, error))
        << error;
    TKelBot& giver = Bot(10002);
    TKelBot& receiver = Bot(10001);
    ASSERT_TRUE(Drive([&] {
        return giver.GetState() == TKelBot::State::InRoom && receiver.GetState() == TKelBot::State::InRoom &&
               giver.UsersInRoom() == 2;
    }));

    // Registrations from one client and a rose a quarter second from the
    // giver; the server is killed in the middle of it, once 120
    // registrations and 6 gifts have been answered (a margin over the 100
    // and 5 checked below; a loaded server may need many more steps to get
    // there), and the load goes on for 100 steps after.
    LoopbackClient reg;
    int64_t last_coins = -1;
    int gifts_confirmed = 0;
    int kill_at = -1;
    for (int step = 0; step < 4000 && (kill_at < 0 || step < kill_at + 100); ++step) {
        RegisterRequest r;
        r.Record.NickName = "n" + std::to_string(step);
        r.Record.PasswordDigest = Md5Hex("pw" + std::to_string(step));
        reg.Send(server.Hall, r);
        if (step % 8 == 0) giver.GiveGift(10001, 101, 1);
        loop.AdvanceBy(30);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (giver.Coins() != last_coins && giver.Coins() >= 0) {
            last_coins = giver.Coins();
            ++gifts_confirmed;
        }
        if (kill_at < 0 && gifts_confirmed >= 6) {
            const auto codes = reg.Pending();
            if (std::count(codes.begin(), codes.end(), RegisterAnswer::kCode) >= 120) {
                kill_at = step;
                server.Kill();
            }
        }
    }
    ASSERT_GE(kill_at, 0) << "the server never answered 100 registrations and 5 gifts";
    ASSERT_GE(gifts_confirmed, 5);
    // Every answer the server sent before it died.
    std::vector<int32_t> confirmed;
    while (auto a = reg.WaitForMessage<RegisterAnswer>())
        if (a->Status == 0) confirmed.push_back(a->UserID);
    ASSERT_GE(confirmed.size(), 100u);

    auto db = Storage::Open(dir.File("data") + "/kelserver.db", &error);
    ASSERT_TRUE(db) << error;
    for (int32_t id : confirmed) {
        auto u = db->FindUser(id);
        ASSERT_TRUE(u) << "confirmed registration " << id << " lost";
        EXPECT_EQ(u->NickName.rfind("n", 0), 0u);
    }
    const auto balance = db->Balance(10002);
    ASSERT_TRUE(balance);
    EXPECT_LE(balance->Coins, last_coins) << "a confirmed gift was paid back by the crash";
    EXPECT_GE(db->GiftLog(10002, 1000).size(), static_cast<size_t>(gifts_confirmed));
    db.reset();

    // And it starts again on that database.
    ASSERT_TRUE(server.Restart(error)) << error;
}

// Datagrams at a port: random bytes of every length, reliable-layer chunks
// with forged lengths, offsets and message numbers, and real messages cut
// short at random places.
void Storm(uint16_t port, std::mt19937& rng) {
    UdpSocket s;
    ASSERT_EQ(s.Open(0), 0);
    std::uniform_int_distribution<int> byte(0, 255);
    const auto real = SealMessage(*GlobalEncrypt, std::vector<uint8_t>(120, 0x41).data(), 120);
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> d;
        switch (i % 3) {
        case 0:
            d.resize(std::uniform_int_distribution<size_t>(0, 1400)(rng));
            for (auto& b : d) b = static_cast<uint8_t>(byte(rng));
            break;
        case 1: {
            d.resize(TPackUdp::kHeaderSize + std::uniform_int_distribution<size_t>(0, 900)(rng));
            for (auto& b : d) b = static_cast<uint8_t>(byte(rng));
            d[0] = TPackUdp::kTypeData & 0xFF; // a data chunk's type, the rest forged
            d[1] = TPackUdp::kTypeData >> 8;
            break;
        }
        case 2: {
            const size_t cut = std::uniform_int_distribution<size_t>(0, real.size())(rng);
            d.assign(real.begin(), real.begin() + static_cast<std::ptrdiff_t>(cut));
            break;
        }
        }
        s.SendTo(kLoopback, port, d.data(), d.size());
        if (i % 200 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST_F(ServerFaults, DatagramStormsAtEveryPortLeaveItAnswering) {
    std::string error;
    ASSERT_TRUE(server.Start(dir.File("data"), "", error)) << error;
    std::mt19937 rng(7);
    for (uint16_t port : {server.Hall, server.Rooms[0], server.Rooms[1], server.Rooms[2], server.Media})
        Storm(port, rng);
    ASSERT_TRUE(server.Alive());

    TKelBot& a = Bot(10001);
    TKelBot& b = Bot(0);
    ASSERT_TRUE(Drive([&] {
        return a.GetState() == TKelBot::State::InRoom && b.GetState() == TKelBot::State::InRoom &&
               a.UsersInRoom() == 2;
    }));
    a.Say("still here");
    EXPECT_TRUE(Drive([&] { return Contains(heard[&b], "still here"); }));
    EXPECT_TRUE(server.Alive());
}

TEST_F(ServerFaults, AClientWhoseServerVanishesSaysSoAndCloses) {
    std::string error;
    ASSERT_TRUE(server.Start(dir.File("data"), "", error)) << error;
    TKelBot& a = Bot(10001);
    ASSERT_TRUE(Drive([&] { return a.GetState() == TKelBot::State::InRoom; }));
    server.Kill();
    // Five minutes of silence on the client's clock, in steps that let its
    // resends run out.
    for (int i = 0; i < 11; ++i) loop.AdvanceBy(30000);
    Drive([] { return false; }, 40);
    EXPECT_TRUE(Contains(events[&a], "room closed: 您因为网络连接超时而退出房间"));
    EXPECT_TRUE(Contains(events[&a], "message: 您因为网络连接超时而退出房间"));
    EXPECT_NE(a.GetState(), TKelBot::State::InRoom);
    a.Quit();
    EXPECT_EQ(a.GetState(), TKelBot::State::Failed);
}

} // namespace
} // namespace kel::server::test
