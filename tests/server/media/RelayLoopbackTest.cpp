// The relay on a real loopback socket against hostile datagrams: each one
// of the table is sent, and then a good packet of the stream must still
// reach the viewer, as the only thing that reached him; what the hostile
// datagram's sender got back is checked behind a fence (an answer that
// always comes).
#include <gtest/gtest.h>

#include "core/ServerLog.h"
#include "media/MediaRelay.h"
#include "protocol/MediaPackets.h"
#include "RelayPeers.h"

namespace kel::server::test {
namespace {

constexpr int32_t kSinger = 10002;

std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> b) { return b; }

std::vector<uint8_t> WithLengthField(std::vector<uint8_t> p, uint16_t len) {
    p[8] = static_cast<uint8_t>(len);
    p[9] = static_cast<uint8_t>(len >> 8);
    return p;
}

class RelayLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        log.SetQuiet(true);
        singer_ticket = tickets.Issue(kLoopbackIp, 30000, kSinger);
        viewer_ticket = tickets.Issue(kLoopbackIp, 30001, 10001);
        std::string error;
        ASSERT_TRUE(relay.Open(0, kLoopbackIp, true, &error)) << error;
        sender.SendTo(relay.BoundPort(), WriteMediaRegister({kMediaSendRegister, MediaTicketText(singer_ticket), 0, 0}));
        ASSERT_TRUE(Until(loop, [&] { return sender.Count() == 1; }));
        ASSERT_EQ(ReadMediaSendAnswer(sender.At(0))->result, 0);
        viewer.SendTo(relay.BoundPort(), WriteMediaSubscribe({kSinger, 0x3}));
        ASSERT_TRUE(Until(loop, [&] { return relay.Subscriptions() == 1; }));
    }
    void TearDown() override { relay.Close(); }

    // A good packet goes through, and it is the only thing the viewer got
    // since he had `had`.
    void ExpectStreamFlows(const char* after, size_t had) {
        const auto good = MediaDataPacket(seq++, kMediaChannelAudio, std::vector<uint8_t>{1, 2, 3, uint8_t(seq)});
        sender.SendTo(relay.BoundPort(), good);
        ASSERT_TRUE(Until(loop, [&] { return viewer.Count() > had; })) << after;
        EXPECT_EQ(viewer.Count(), had + 1) << after;
        EXPECT_EQ(viewer.At(had), good) << after;
    }
    // The answers `who` has had since he had `had`, made certain by one
    // more that always comes (a viewer registration) and not counted.
    size_t AnswersBehindFence(Peer& who, size_t had) {
        who.SendTo(relay.BoundPort(), WriteMediaRegister({kMediaViewRegister, MediaTicketText(viewer_ticket), kSinger, 0}));
        EXPECT_TRUE(Until(loop, [&] {
            const size_t n = who.Count();
            return n > had && ReadMediaViewAnswer(who.At(n - 1)).has_value() && ReadMediaViewAnswer(who.At(n - 1))->ip != 0;
        }));
        return who.Count() - had - 1;
    }

    ManualLoop loop;
    ServerLog log;
    DropLog drops{log};
    MediaTickets tickets;
    MediaRelay relay{loop, tickets, [](int32_t user) { return user == kSinger; }, drops};
    Peer sender, viewer, stranger;
    int32_t singer_ticket = 0, viewer_ticket = 0;
    uint32_t seq = 0;
};

TEST_F(RelayLoopback, HostileDatagramsLeaveTheStreamFlowing)
{
    ExpectStreamFlows("the start", 0);
    // A packet like the good ones, to be spoilt in the cases below.
    const auto valid = MediaDataPacket(seq, kMediaChannelAudio, std::vector<uint8_t>(20, 7));
    auto on_channel = [&](uint8_t ch) {
        auto p = valid;
        p[10] = ch;
        return p;
    };
    auto cut = [](std::vector<uint8_t> b, size_t n) {
        b.resize(n);
        return b;
    };
    auto text_length = [](std::vector<uint8_t> b, uint8_t n) {
        b[4] = n;
        return b;
    };
    const auto some_registration = WriteMediaRegister({kMediaSendRegister, MediaTicketText(singer_ticket), 0, 0});
    auto longer = WriteMediaResend({0, kMediaChannelAudio});
    longer.push_back(0);

    enum From { kSender, kViewer, kStranger };
    struct Case {
        const char* name;
        From from;
        std::vector<uint8_t> bytes;
        size_t answers;  // what comes back to the one who sent it
    } cases[] = {
        {"one byte", kStranger, Bytes({0x67}), 0},
        {"three bytes of a marker", kSender, Bytes({0x67, 0x45, 0x23}), 0},
        {"a data header cut short", kSender, cut(valid, 10), 0},
        {"a length field longer than the packet", kSender, WithLengthField(valid, 21), 0},
        {"a length field shorter than the packet", kSender, WithLengthField(valid, 19), 0},
        {"a length field past any payload", kSender, WithLengthField(valid, 0xFFFF), 0},
        {"a datagram longer than any packet", kSender, std::vector<uint8_t>(4000, 0x67), 0},
        {"channel 0", kSender, on_channel(0), 0},
        {"channel 33", kSender, on_channel(33), 0},
        {"data from a stranger", kStranger, MediaDataPacket(999, kMediaChannelAudio, std::vector<uint8_t>(20, 9)), 0},
        {"data from the viewer", kViewer, MediaDataPacket(999, kMediaChannelAudio, std::vector<uint8_t>(20, 9)), 0},
        {"an unknown code", kStranger, Bytes({0x92, 0x10, 0, 0, 1, 2, 3, 4}), 0},
        {"a registration of 32 bytes", kStranger, cut(some_registration, 32), 0},
        {"a registration whose text claims 200 characters", kStranger, text_length(some_registration, 200), 0},
        {"a sender registration with a ticket nobody has", kStranger,
         WriteMediaRegister({kMediaSendRegister, MediaTicketText(555555555), 0, 0}), 1},
        {"a sender registration with a viewer's ticket", kStranger,
         WriteMediaRegister({kMediaSendRegister, MediaTicketText(viewer_ticket), 0, 0}), 1},
        {"then data from that refused sender", kStranger,
         MediaDataPacket(1, kMediaChannelAudio, std::vector<uint8_t>(8, 1)), 0},
        {"a viewer registration with a garbled ticket", kStranger,
         WriteMediaRegister({kMediaViewRegister, "GARBLED", kSinger, 0}), 1},
        {"a resend request for a number never had", kViewer, WriteMediaResend({seq + 50, kMediaChannelAudio}), 0},
        {"a resend request for a channel never sent", kViewer, WriteMediaResend({0, kMediaChannelVideo}), 0},
        {"a resend request on channel 0", kViewer, WriteMediaResend({0, 0}), 0},
        {"a resend request of 10 bytes", kViewer, longer, 0},
        {"a resend request from a stranger", kStranger, WriteMediaResend({0, kMediaChannelAudio}), 0},
        {"a subscription of 11 bytes", kStranger, cut(WriteMediaSubscribe({kSinger, 3}), 11), 0},
        {"an unsubscription naming another stream", kViewer, WriteMediaUnsubscribe(10001), 0},
    };
    for (const auto& c : cases) {
        Peer& from = c.from == kSender ? sender : c.from == kViewer ? viewer : stranger;
        const size_t had = from.Count(), viewer_had = viewer.Count();
        from.SendTo(relay.BoundPort(), c.bytes);
        ExpectStreamFlows(c.name, viewer_had);
        // The viewer's own answers were checked with the stream: only the
        // good packet came.
        if (c.from != kViewer) {
            EXPECT_EQ(AnswersBehindFence(from, had), c.answers) << c.name;
        }
    }
    // The sender was never sent anything but its registration's answers.
    for (size_t i = 0; i < sender.Count(); ++i)
        EXPECT_FALSE(ReadMediaData(sender.At(i))) << "the sender got a data packet back";
    // A resend request for a packet the viewer had is answered, to him.
    const size_t had = viewer.Count();
    viewer.SendTo(relay.BoundPort(), WriteMediaResend({seq - 1, kMediaChannelAudio}));
    ASSERT_TRUE(Until(loop, [&] { return viewer.Count() == had + 1; }));
    EXPECT_EQ(ReadMediaData(viewer.At(had))->sequence, seq - 1);
}

// Lapsed subscriptions are looked for only while there are any: a relay
// without viewers arms no timer, a subscription starts the check on the
// grid of its period from the opening, and the check that lapses the last
// one stops.
TEST_F(RelayLoopback, TheLapseCheckRunsOnlyWhileThereAreSubscriptions) {
    {
        ManualLoop idle_loop{1000, ManualLoop::InstallClock::No};
        MediaRelay idle{idle_loop, tickets, [](int32_t) { return false; }, drops};
        std::string error;
        ASSERT_TRUE(idle.Open(0, kLoopbackIp, true, &error)) << error;
        idle_loop.AdvanceBy(60000);
        EXPECT_FALSE(idle_loop.TimersArmed());
    }
    ASSERT_EQ(relay.Subscriptions(), 1u); // subscribed at the opening
    EXPECT_EQ(loop.MsUntilNextTimer(), static_cast<int32_t>(MediaRelay::kExpireCheckMs));
    // Last refreshed at the opening: still there on the check just before
    // the lapse, gone on the first one after it.
    loop.AdvanceBy(RelayCore::kSubscriptionMs - 1);
    EXPECT_EQ(relay.Subscriptions(), 1u);
    EXPECT_TRUE(loop.TimersArmed());
    loop.AdvanceBy(MediaRelay::kExpireCheckMs);
    EXPECT_EQ(relay.Subscriptions(), 0u);
    EXPECT_FALSE(loop.TimersArmed());

    // A new subscription wakes it on the same grid.
    loop.AdvanceBy(1234);
    viewer.SendTo(relay.BoundPort(), WriteMediaSubscribe({kSinger, 0x3}));
    ASSERT_TRUE(Until(loop, [&] { return relay.Subscriptions() == 1; }));
    const uint32_t since_open = TickElapsed(loop.Now(), 1000); // the loop's start, where SetUp opened
    EXPECT_EQ(loop.MsUntilNextTimer(),
              static_cast<int32_t>(MediaRelay::kExpireCheckMs - since_open % MediaRelay::kExpireCheckMs));
}

// Control datagrams waiting for a loop that is behind are bounded: the
// rest are dropped and counted, and the relay answers again once the loop
// has caught up.
TEST(RelayControlQueue, ControlsWaitingForABusyLoopAreBounded) {
    ManualLoop loop;
    ServerLog log;
    log.SetQuiet(true);
    DropLog drops{log};
    MediaTickets tickets;
    RelayLimits limits;
    // Few enough that their answers fit the peer's small receive buffer.
    limits.max_queued_controls = 8;
    MediaRelay relay{loop, tickets, [](int32_t) { return false; }, drops, limits};
    std::string error;
    ASSERT_TRUE(relay.Open(0, kLoopbackIp, true, &error)) << error;
    // Each registration with a ticket that is not his is answered (refused).
    const auto bad = WriteMediaRegister({kMediaViewRegister, MediaTicketText(12345), kSinger, 0});
    Peer stranger;
    auto wait_for_drops = [&](uint64_t n) {
        for (int i = 0; i < 500 && drops.Count() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return drops.Count();
    };

    for (int i = 0; i < 60; ++i) stranger.SendTo(relay.BoundPort(), bad);
    EXPECT_EQ(wait_for_drops(52), 52u);  // the loop has run nothing yet
    loop.RunUntilIdle();
    EXPECT_TRUE(Until(loop, [&] { return stranger.Count() == 8; })) << stranger.Count();

    for (int i = 0; i < 20; ++i) stranger.SendTo(relay.BoundPort(), bad);
    EXPECT_EQ(wait_for_drops(64), 64u);
    EXPECT_TRUE(Until(loop, [&] { return stranger.Count() == 16; })) << stranger.Count();
    relay.Close();
}

} // namespace
} // namespace kel::server::test
