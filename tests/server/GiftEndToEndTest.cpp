// Two room windows' gift logic against the room server's services on one
// virtual clock: what a client sends is what the server reads, what the
// server sends reaches the addressed client's receive path. A gives B a
// gift; both see the batch paced on their screens and their balances move,
// in the windows and in the database.
#include "ServiceFixture.h"

#include <fstream>

#include "../room/RoomFixture.h"
#include "config/Gift.h"
#include "features/gifts/GiftControl.h"
#include "protocol/Encrypt.h"
#include "protocol/Envelope.h"

namespace kel::server::test {
namespace {

using kel::test::RecordingView;

constexpr uint32_t kServerIp = 0x0100007f;
constexpr uint16_t kRoomPort = 20011;
constexpr int32_t kRose = 101;

class GiftEndToEnd : public ServiceFixture {
protected:
    class Bridge : public IRoomEndpoint {
    public:
        Bridge(GiftEndToEnd& net, uint16_t port) : net_(net), port_(port) {}
        void SetActive(bool on) override { active_ = on; }
        bool Active() const override { return active_; }
        void SendReliable(uint32_t, uint16_t, const uint8_t* data, int32_t len) override {
            std::vector<uint8_t> buf(data, data + len);
            GlobalEncrypt->Decrypt(buf);
            net_.rooms[0]->OnMessage({Loopback(), port_, buf});
        }
        int32_t PendingCount() const override { return 0; }

    private:
        GiftEndToEnd& net_;
        uint16_t port_;
        bool active_ = false;
    };

    struct Client {
        uint16_t port = 0;
        RecordingView view;
        std::unique_ptr<kel::test::TestRoom> room;
    };

    void SetUp() override {
        CreateGlobalEncrypt();
        ServiceFixture::SetUp();
        cfg.SessionTimeoutMs = 24 * 3600 * 1000;
        db->SaveGift({kRose, "玫瑰", 10, "鲜花"});
        CloseServices();
        OpenServices();
        // The clients' catalogue holds the same gift.
        TGiftInfo rose;
        rose.id = kRose;
        rose.name = "玫瑰";
        rose.category = "鲜花";
        rose.price = 10;
        rose.picture = "rose.gif";
        auto bytes = EncodeGiftRecord(rose);
        std::ofstream(dir.File("Gift.dat"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        catalogue = std::make_unique<TGift>(dir.File("Gift.dat"));
    }
    void TearDown() override {
        clients.clear();
        Deliver();
        loop.AdvanceBy(2000);
    }

    Client& Join(uint16_t port, int32_t user) {
        RoomEntryRequest e;
        e.UserID = user;
        e.RoomID = 1001;
        e.PasswordDigest = Md5Hex("pass" + std::to_string(user));
        ToRoom(1, port, e);
        auto entry = Only<RoomEntryAnswer>(out.Take(), port);
        EXPECT_TRUE(entry && entry->ErrorText.empty());
        auto c = std::make_unique<Client>();
        c->port = port;
        TRoomContext ctx;
        ctx.Cipher = GlobalEncrypt;
        ctx.RoomPorts = {kRoomPort, 20022, 20033};
        ctx.AppPath = "/nonexistent/";
        ctx.Gifts = catalogue.get();
        c->room = std::make_unique<kel::test::TestRoom>(loop, ctx, c->view, std::make_unique<Bridge>(*this, port));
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
        const auto balance = db->Balance(user).value_or(UserBalance{});
        c->room->Gifts().SetBalances(balance.Coins, balance.Score);
        clients.push_back(std::move(c));
        Run(90);
        return *clients.back();
    }
    void Deliver() {
        for (const auto& s : out.Take())
            for (auto& c : clients)
                if (c->port == s.Port) {
                    auto sealed = SealMessage(*GlobalEncrypt, s.Plain.data(), s.Plain.size());
                    c->room->QueueInbound(kServerIp, kRoomPort, sealed.data(), static_cast<int32_t>(sealed.size()));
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
    static bool Has(const RecordingView& v, const std::string& what, const std::string& text) {
        for (const auto& l : v.lines)
            if (l.What == what && l.Text.find(text) != std::string::npos) return true;
        return false;
    }

    std::unique_ptr<TGift> catalogue;
    std::vector<std::unique_ptr<Client>> clients;
};

TEST_F(GiftEndToEnd, AGivesBAGiftAndBothSeeIt) {
    Client& hong = Join(7102, 10002);  // VIP, 5000 coins
    Client& ming = Join(7101, 10001);  // registered
    const UserBalance giver = *db->Balance(10002), receiver = *db->Balance(10001);
    ming.room->OnPopEnvent(10002, SubMenuEnum::selectGive);
    hong.room->OnPopEnvent(10001, SubMenuEnum::selectGive);
    ASSERT_EQ(hong.view.gift_targets.size(), 1u);
    hong.room->Gifts().GiveGift(10001, kRose, 25);
    Run(300);
    // The balances follow at once, in the windows and in the database.
    EXPECT_EQ(hong.view.coins, giver.Coins - 250);
    EXPECT_EQ(ming.view.score, receiver.Score + 200);
    EXPECT_EQ(*db->Balance(10002), (UserBalance{giver.Coins - 250, giver.Score}));
    EXPECT_EQ(*db->Balance(10001), (UserBalance{receiver.Coins, receiver.Score + 200}));
    EXPECT_TRUE(Has(ming.view, "system", "小红(10002)赠送给您25个玫瑰"));
    EXPECT_FALSE(Has(hong.view, "system", "赠送给您"));
    // The batch: 25 roses in steps of 10, one line per pacing period, on
    // both screens, with the labels counting towards the server's values.
    Run(2000);
    for (Client* c : {&hong, &ming}) {
        ASSERT_EQ(c->view.gift_lines.size(), 3u) << c->port;
        EXPECT_EQ(c->view.gift_lines[0].ShowCount, 10);
        EXPECT_EQ(c->view.gift_lines[2].TotalShown, 25);
        EXPECT_EQ(c->view.gift_lines[2].ReceiverID, 10001);
    }
    EXPECT_EQ(hong.view.shown_coins.back(), giver.Coins - 250);
    EXPECT_EQ(ming.view.shown_score.back(), receiver.Score + 200);
    EXPECT_EQ(hong.room->Gifts().Detail().Sent().size(), 1u);
    EXPECT_EQ(ming.room->Gifts().Detail().Received().size(), 1u);
    // The success ended the wait: no time-out later.
    Run(12000);
    EXPECT_FALSE(Has(hong.view, "system", "网络超时"));

    // A gift to oneself is refused by the server with its text.
    loop.AdvanceBy(300);
    hong.room->Gifts().SendGift(10002, kRose, 1);
    Run(90);
    EXPECT_TRUE(Has(hong.view, "system", "不能给自己送礼"));
    EXPECT_EQ(db->Balance(10002)->Coins, giver.Coins - 250);
}

} // namespace
} // namespace kel::server::test
