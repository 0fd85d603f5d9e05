// kelbot against the community server on loopback: three bots on one
// virtual clock log in through the hall (two members and a guest), enter
// one room and run their scripts. What the talker says reaches both
// listeners, its whisper only the one it names, its mic grant and its end
// reach everybody while its voice goes out, and its gift is announced.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "Bot.h"
#include "BotScript.h"
#include "LoopbackClient.h"
#include "ServiceFixture.h"
#include "app/ServerApp.h"
#include "platform/ManualLoop.h"
#include "room/RoomEndpoint.h"

namespace kel::server::test {
namespace {

// One bot, the script runner driving it, and every event the bot reported, in the order they
// arrived.
struct Party {
    std::unique_ptr<TKelBot> bot;
    std::unique_ptr<TBotScriptRunner> runner;
    std::vector<TBotHeard> heard;

    // True when an event has this kind and sender and its text contains the given words anywhere.
    bool Heard(TBotHeard::Kind k, int32_t from, const std::string& text) const {
        for (const auto& h : heard)
            if (h.What == k && h.From == from && h.Text.find(text) != std::string::npos) return true;
        return false;
    }
};

class BotEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        CreateGlobalEncrypt();
        log.SetQuiet(true);
        cfg.Database = dir.File("community.db");
        cfg.PortHttp = 0;
        cfg.GiftCatalogue = KEL_GIFT_CSV;
        app = std::make_unique<ServerApp>(cfg, server.Loop(), log);
        std::string error;
        ASSERT_TRUE(app->Start(&error, true)) << error;
        server.Start();
    }
    void TearDown() override {
        // Each runner goes before its bot, because the runner holds a reference to that bot.
        for (Party* p : {&talker, &member, &guest}) {
            p->runner.reset();
            p->bot.reset();
        }
        // The bots' loop keeps turning until no endpoint lingers; only then are the server thread
        // and the app stopped.
        Drive([] { return LingeringEndpoints() == 0; });
        server.Stop();
        app->Stop();
    }

    void Make(Party& p, int32_t user, const std::string& script, const std::string& voice = {}) {
        TBotOptions o;
        o.HallPort = app->HallPort();
        o.RoomPorts = {app->RoomPort(1), app->RoomPort(2), app->RoomPort(3)};
        o.UserID = user;
        // Members log in with "pass" followed by their id; user 0 is the guest and sends an empty
        // password.
        o.Password = user ? "pass" + std::to_string(user) : "";
        o.Voice = voice;
        p.bot = std::make_unique<TKelBot>(loop, o);
        std::string error;
        auto s = ParseBotScript(script, error);
        ASSERT_TRUE(s) << error;
        p.runner = std::make_unique<TBotScriptRunner>(loop, *p.bot, *s);
        // The event is logged before the runner sees it, and the runner starts only after this
        // hook is in place.
        p.bot->OnHeard = [&p](const TBotHeard& h) {
            p.heard.push_back(h);
            p.runner->Heard(h);
        };
        p.runner->Start();
    }

    // A member's coins as the server's storage holds them, read on its loop.
    int64_t Coins(int32_t user) {
        // Runs on the server's loop and blocks until that loop answers; -1 when no such user is
        // stored.
        std::promise<int64_t> p;
        server.Loop().Post([&] {
            auto u = app->Db().FindUser(user);
            p.set_value(u ? u->Coins : -1);
        });
        return p.get_future().get();
    }

    // The bots' loop in 30 ms steps while real time lets the datagrams
    // travel, until `done` or about ten seconds.
    template <class F>
    bool Drive(F done) {
        // 2000 steps of 30 ms give 60 s of virtual time and at least 10 s of real sleep; done is
        // checked once more after the last step.
        for (int i = 0; i < 2000; ++i) {
            if (done()) return true;
            loop.AdvanceBy(30);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    TempDir dir;
    ServerLog log;
    ServerConfig cfg;
    LoopThread server;
    std::unique_ptr<ServerApp> app;
    ManualLoop loop{1000, ManualLoop::InstallClock::No};
    Party talker, member, guest;
};

TEST_F(BotEndToEnd, ATalkerIsHeardByAMemberAndAGuest) {
    const std::string listen = "login\nenter 1001\nexpect bye 60000\nquit\n";
    Make(member, 10001, listen);
    Make(guest, 0, listen);
    ASSERT_TRUE(Drive([&] {
        return member.bot->GetState() == TKelBot::State::InRoom && guest.bot->GetState() == TKelBot::State::InRoom;
    }));
    const int32_t guest_id = guest.bot->UserID();
    EXPECT_NE(guest_id, 0) << "a guest gets a number of his own in the room";

    // Read before the talker exists, so only the talker's script can change the balance.
    const int64_t coins_before = Coins(10002);
    Make(talker, 10002,
         "login\nenter 1001\nsay hello from {me}\nwhisper 10001 psst\nmic\nwait 3000\nunmic\n"
         "gift 10001 101 1\nwait 500\nsay bye\nquit\n",
         "tone:440");
    // Stages are awaited one at a time, so a failure shows where the run stopped: mic slot, then
    // voice sent, then all three scripts done.
    ASSERT_TRUE(Drive([&] { return talker.bot->MicSlot() >= 0; })) << talker.runner->Error();
    ASSERT_TRUE(Drive([&] { return talker.bot->VoiceSent(); })) << "the granted mic carries the tone";
    ASSERT_TRUE(Drive([&] { return talker.runner->Done() && member.runner->Done() && guest.runner->Done(); }));
    EXPECT_FALSE(talker.runner->Failed()) << talker.runner->Error();
    EXPECT_FALSE(member.runner->Failed()) << member.runner->Error();
    EXPECT_FALSE(guest.runner->Failed()) << guest.runner->Error();

    for (const Party* p : {&member, &guest}) {
        EXPECT_TRUE(p->Heard(TBotHeard::Chat, 10002, "hello from 10002"));
        EXPECT_TRUE(p->Heard(TBotHeard::MicGranted, 10002, "0"));
        // The mic end is matched with sender 0, while the other events come from 10002.
        EXPECT_TRUE(p->Heard(TBotHeard::MicEnded, 0, "0"));
        EXPECT_TRUE(p->Heard(TBotHeard::Chat, 10002, "bye"));
    }
    EXPECT_TRUE(member.Heard(TBotHeard::Private, 10002, "psst"));
    // The guest is checked for a private event and also for the whisper's text turning up in
    // public chat.
    EXPECT_FALSE(guest.Heard(TBotHeard::Private, 10002, "psst"));
    EXPECT_FALSE(guest.Heard(TBotHeard::Chat, 10002, "psst")) << "a whisper reaches only its addressee";
    bool gift_seen = false;
    for (const auto& h : member.heard) gift_seen = gift_seen || h.What == TBotHeard::Gift;
    EXPECT_TRUE(gift_seen);

    // The script's gift line sends item 101 once to 10001, which must cost the sender exactly 10
    // coins.
    EXPECT_EQ(Coins(10002), coins_before - 10) << "one rose paid";
}

TEST_F(BotEndToEnd, AWrongPasswordFailsTheScriptWithTheServersWords) {
    TBotOptions bad;
    bad.HallPort = app->HallPort();
    bad.RoomPorts = {app->RoomPort(1), app->RoomPort(2), app->RoomPort(3)};
    bad.UserID = 10001;
    bad.Password = "wrong";
    member.bot = std::make_unique<TKelBot>(loop, bad);
    std::string error;
    member.runner = std::make_unique<TBotScriptRunner>(loop, *member.bot, *ParseBotScript("login\nenter 1001\n", error));
    member.runner->Start();
    ASSERT_TRUE(Drive([&] { return member.runner->Done(); }));
    EXPECT_TRUE(member.runner->Failed());
    EXPECT_NE(member.runner->Error().find("line 1: "), std::string::npos) << member.runner->Error();
    // The bot itself ends in Failed, not only its runner.
    EXPECT_EQ(member.bot->GetState(), TKelBot::State::Failed);
}

} // namespace
} // namespace kel::server::test
