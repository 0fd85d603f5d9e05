#pragma once
// Room windows' logic against the room server's services on one virtual
// clock: every request a client sends is what the server reads, every
// message the server sends reaches the addressed client's receive path,
// and the server's timers run as the clock moves.
#include "ServiceFixture.h"


#include "../room/RoomFixture.h"
#include "foundation/Md5.h"
#include "protocol/Encrypt.h"
#include "protocol/Envelope.h"
#include "room/ChatRoom.h"

namespace kel::server::test {

using kel::test::RecordingView;

constexpr uint32_t kServerIp = 0x0100007f;
constexpr uint16_t kRoomPort = 20011;

class RoomClientsFixture : public ServiceFixture {
protected:
    // Hands what a client sends to the server and what the server sends
    // back to the clients.
    class Bridge : public IRoomEndpoint {
    public:
        Bridge(RoomClientsFixture& net, uint16_t port) : net_(net), port_(port) {}
        void SetActive(bool on) override { active_ = on; }
        bool Active() const override { return active_; }
        void SendReliable(uint32_t, uint16_t, const uint8_t* data, int32_t len) override {
            std::vector<uint8_t> buf(data, data + len);
            GlobalEncrypt->Decrypt(buf);
            net_.rooms[0]->OnMessage({Loopback(), port_, buf});
        }
        int32_t PendingCount() const override { return 0; }

    private:
        RoomClientsFixture& net_;
        uint16_t port_;
        bool active_ = false;
    };

    struct Client {
        uint16_t port = 0;
        Bridge* bridge = nullptr;
        RecordingView view;
        // What a test adds to the stay (features, their views); it goes
        // after the room, which may still tell them it closes.
        std::vector<std::shared_ptr<void>> parts;
        std::unique_ptr<kel::test::TestRoom> room;
    };

    void SetUp() override {
        CreateGlobalEncrypt();
        ServiceFixture::SetUp();
        cfg.SessionTimeoutMs = 24 * 3600 * 1000;  // the clients' keep-alive is not what is tested here
    }
    void TearDown() override {
        clients.clear();
        Deliver();
        loop.AdvanceBy(2000);
    }

    // `password` empty: the demo's "pass" + number.
    Client& Join(uint16_t port, int32_t user, const std::string& password = {}) {
        RoomEntryRequest e;
        e.UserID = user;
        e.RoomID = 1001;
        e.PasswordDigest = Md5Hex(password.empty() ? "pass" + std::to_string(user) : password);
        ToRoom(1, port, e);
        auto entry = Only<RoomEntryAnswer>(out.Take(), port);
        EXPECT_TRUE(entry && entry->ErrorText.empty());
        auto c = std::make_unique<Client>();
        c->port = port;
        auto bridge = std::make_unique<Bridge>(*this, port);
        c->bridge = bridge.get();
        TRoomContext ctx;
        ctx.Cipher = GlobalEncrypt;
        ctx.RoomPorts = {kRoomPort, 20022, 20033};
        ctx.AppPath = "/nonexistent/";
        c->room = std::make_unique<kel::test::TestRoom>(loop, ctx, c->view, std::move(bridge));
        TRoomInit init;
        init.UserID = user;
        init.NickName = "n" + std::to_string(user);
        init.UserType = entry->UserType;
        init.ManagerLevel = entry->ManagerLevel;
        init.RightLevel = entry->RightLevel;
        init.MicRight = entry->MicRight;
        init.Room = entry->Room;
        init.ServerIp = kServerIp;
        init.RoomTicket = entry->RoomTicket;
        EXPECT_TRUE(c->room->InitRoom(init));
        clients.push_back(std::move(c));
        Run(90);
        return *clients.back();
    }

    // What the server sent, into the receive path of the addressed client.
    void Deliver() {
        for (const auto& s : out.Take())
            for (auto& c : clients)
                if (c->port == s.Port) {
                    auto sealed = SealMessage(*GlobalEncrypt, s.Plain.data(), s.Plain.size());
                    c->room->QueueInbound(kServerIp, kRoomPort, sealed.data(), static_cast<int32_t>(sealed.size()));
                }
    }
    // Virtual time in 30 ms steps: timers fire, messages travel, pumps run.
    void Run(uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 30) {
            Deliver();
            loop.AdvanceBy(30);
        }
        Deliver();
        loop.AdvanceBy(30);
    }
    static bool Has(const RecordingView& v, const std::string& what, const std::string& text) {
        for (const auto& l : v.lines)
            if (l.What == what && l.Text.find(text) != std::string::npos) return true;
        return false;
    }

    std::vector<std::unique_ptr<Client>> clients;
};

} // namespace kel::server::test
