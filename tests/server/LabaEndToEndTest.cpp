// Room sessions' loudspeaker logic against the room servers' services on
// one virtual clock: what a client sends is what the server of its group
// reads, what a server sends reaches the addressed client's receive path.
// A member of one room sends a big loudspeaker; members of his room, of
// another room and of a room on another server group see the same line on
// their panels, and his coins go down in his window and in the database. A
// member without coins gets the recharge link and nobody sees anything.
#include "ServiceFixture.h"

#include "../room/RoomFixture.h"
#include "features/laba/LabaComposer.h"
#include "features/laba/LabaControl.h"
#include "features/laba/LabaDisplay.h"
#include "protocol/Encrypt.h"
#include "protocol/Envelope.h"

namespace kel::server::test {
namespace {

using kel::test::RecordingView;

constexpr uint32_t kServerIp = 0x0100007f;
constexpr std::array<uint16_t, 3> kRoomPorts = {20011, 20022, 20033};

// A panel without a widget: its lines as HTML, as the window would show them.
class Panel : public ILabaView, public IScreenDocument {
public:
    Panel() : display(*this) {}
    void ShowLaba(const LabaBroadcast& l) override { display.AddLaba(l); }
    void ShowRecharge(const std::string& caption) override { recharges.push_back(caption); }
    void LabaCharged(int32_t c) override { coins = c; }
    void AppendHtml(const std::string& html) override { lines.push_back(html); }
    void KeepLastChars(size_t) override {}
    void ClearText() override { lines.clear(); }
    void ScrollToEnd() override {}

    TLabaDisplay display;
    std::vector<std::string> lines;
    std::vector<std::string> recharges;
    int32_t coins = -1;
};

class LabaEndToEnd : public ServiceFixture {
protected:
    class Bridge : public IRoomEndpoint {
    public:
        Bridge(LabaEndToEnd& net, int group, uint16_t port) : net_(net), group_(group), port_(port) {}
        void SetActive(bool on) override { active_ = on; }
        bool Active() const override { return active_; }
        void SendReliable(uint32_t, uint16_t, const uint8_t* data, int32_t len) override {
            std::vector<uint8_t> buf(data, data + len);
            GlobalEncrypt->Decrypt(buf);
            net_.rooms[group_ - 1]->OnMessage({Loopback(), port_, buf});
        }
        int32_t PendingCount() const override { return 0; }

    private:
        LabaEndToEnd& net_;
        int group_;
        uint16_t port_;
        bool active_ = false;
    };

    struct Client {
        uint16_t port = 0;
        uint16_t server_port = 0;  // the room port of its server group
        RecordingView view;
        Panel panel;
        std::unique_ptr<kel::test::TestRoom> room;
        std::unique_ptr<TLabaControl> laba;
    };

    void SetUp() override {
        CreateGlobalEncrypt();
        ServiceFixture::SetUp();
        cfg.SessionTimeoutMs = 24 * 3600 * 1000;
        ShareLoudspeakers({rooms[0].get(), rooms[1].get(), rooms[2].get()});
    }
    void TearDown() override {
        for (auto& c : clients) c->room.reset();
        clients.clear();
        out.Take();
        loop.AdvanceBy(2000);
    }

    Client& Join(uint16_t port, int32_t user, int32_t room_id) {
        const int group = room_id / 1000;
        RoomEntryRequest e;
        e.UserID = user;
        e.RoomID = room_id;
        e.PasswordDigest = Md5Hex("pass" + std::to_string(user));
        ToRoom(group, port, e);
        auto entry = Only<RoomEntryAnswer>(out.Take(), port);
        EXPECT_TRUE(entry && entry->ErrorText.empty());
        auto c = std::make_unique<Client>();
        c->port = port;
        c->server_port = kRoomPorts[group - 1];
        TRoomContext ctx;
        ctx.Cipher = GlobalEncrypt;
        ctx.RoomPorts = kRoomPorts;
        ctx.AppPath = "/nonexistent/";
        c->room = std::make_unique<kel::test::TestRoom>(loop, ctx, c->view,
                                                        std::make_unique<Bridge>(*this, group, port));
        c->laba = std::make_unique<TLabaControl>(*c->room, c->panel);
        c->panel.display.SetupPanel(room_id, "/pic/", "金币");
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
    void Deliver() {
        for (const auto& s : out.Take())
            for (auto& c : clients)
                if (c->port == s.Port) {
                    auto sealed = SealMessage(*GlobalEncrypt, s.Plain.data(), s.Plain.size());
                    c->room->QueueInbound(kServerIp, c->server_port, sealed.data(), static_cast<int32_t>(sealed.size()));
                }
    }
    void Run(uint32_t ms) {
        for (uint32_t t = 0; t < ms; t += 30) {
            Deliver();
            loop.AdvanceBy(30);
        }
        Deliver();
        loop.AdvanceBy(30);
    }

    std::vector<std::unique_ptr<Client>> clients;
};

TEST_F(LabaEndToEnd, ALoudspeakerIsSeenInEveryRoomAndPaidFor) {
    Client& hong = Join(7102, 10002, 1001);  // 5000 coins
    Client& ming = Join(7101, 10001, 1001);
    Client& vice = Join(7106, 10006, 1002);
    Client& tea = Join(7104, 10004, 2002);   // another server group
    Client& gang = Join(7107, 10007, 1001);  // no coins
    for (auto& c : clients) c->panel.lines.clear();

    TLabaComposer choice;
    choice.ListChanged(2);
    choice.ChooseBig(2);
    hong.laba->SendLaba(choice.Settings(10002, 1001, {"宋体", 12, 0x0000FF, 0}), "今晚九点<BR>一起唱歌");
    Run(300);
    for (Client* c : {&hong, &ming, &vice, &tea, &gang}) {
        SCOPED_TRACE(c->port);
        ASSERT_EQ(c->panel.lines.size(), 1u);
        const std::string& line = c->panel.lines[0];
        EXPECT_NE(line.find("小红(10002):"), std::string::npos);
        EXPECT_NE(line.find("今晚九点<BR>一起唱歌"), std::string::npos);
        EXPECT_NE(line.find("laba_1.gif"), std::string::npos);
        EXPECT_NE(line.find("color:#FF0000;"), std::string::npos);
        EXPECT_NE(line.find("<a href=\"link[RoomID:1001]\">[1001房间]<br></a>"), std::string::npos);
    }
    EXPECT_EQ(hong.panel.coins, 5000 - LabaService::kBigPrice);
    EXPECT_EQ(db->Balance(10002)->Coins, 5000 - LabaService::kBigPrice);
    EXPECT_EQ(ming.panel.coins, -1);

    // The link enters room 1001 from the other rooms, not from 1001 itself.
    std::vector<int32_t> asked;
    for (Client* c : {&ming, &tea}) {
        c->panel.display.ClickInRoom = [&](int32_t room, bool&) { asked.push_back(room); };
        c->panel.display.LinkClicked("link[RoomID:1001]");
    }
    EXPECT_EQ(asked, std::vector<int32_t>{1001});

    gang.laba->SendLaba(LabaSettings{}, "没有钱");
    Run(300);
    EXPECT_EQ(gang.panel.recharges, std::vector<std::string>{kLabaRechargeCaption});
    for (auto& c : clients) EXPECT_EQ(c->panel.lines.size(), 1u) << c->port;
    EXPECT_EQ(db->Balance(10007)->Coins, 0);
}

} // namespace
} // namespace kel::server::test
