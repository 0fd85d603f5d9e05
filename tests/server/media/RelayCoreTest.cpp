// The relay's rules on virtual time, without sockets: who may send a
// stream, who receives which channel, how subscriptions lapse and come
// back, when a stream ends, and which resend requests are answered.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "media/RelayCore.h"
#include "protocol/MediaPackets.h"

namespace kel::server {
namespace {

constexpr uint32_t kIp = 0x0100007f;
constexpr uint32_t kOtherIp = 0x0200000a;
constexpr int32_t kSinger = 10002;
const RelayAddr kSender{kIp, 40000};
const RelayAddr kViewerA{kIp, 41000};
const RelayAddr kViewerB{kIp, 42000};

class RelayCoreTest : public ::testing::Test {
protected:
    RelayCoreTest() : core(tickets, Holds(), kIp, 20044) {
        singer_ticket = tickets.Issue(kIp, 30000, kSinger);
        viewer_ticket = tickets.Issue(kIp, 30001, 10001);
    }

    // Who holds a mic, as the mics would answer.
    RelayCore::HoldsMic Holds() {
        return [this](int32_t user) { return holders.count(user) != 0; };
    }
    void EndMic(int32_t user) {
        holders.erase(user);
        core.MicEnded(user);
    }

    std::vector<uint8_t> Register(RelayAddr from, int32_t code, int32_t ticket, int32_t user) {
        return core.Register(from, {code, MediaTicketText(ticket), user, 0});
    }
    bool SenderAccepted(RelayAddr from, int32_t ticket, int32_t user = 0) {
        auto a = ReadMediaSendAnswer(Register(from, kMediaSendRegister, ticket, user));
        return a && a->result == 0 && a->user == user;
    }
    // Sends one packet; the addresses it is forwarded to.
    std::vector<RelayAddr> Data(RelayAddr from, uint32_t seq, uint8_t channel, uint8_t fill = 0x5a) {
        const std::vector<uint8_t> payload(40, fill);
        auto packet = MediaDataPacket(seq, channel, payload);
        std::vector<RelayAddr> to;
        core.Data(from, packet, to);
        return to;
    }
    std::vector<uint8_t> Resend(RelayAddr from, uint32_t seq, uint8_t channel) {
        auto p = core.Resend(from, WriteMediaResend({seq, channel}));
        return {p.begin(), p.end()};
    }
    static bool Has(const std::vector<RelayAddr>& v, RelayAddr a) { return std::find(v.begin(), v.end(), a) != v.end(); }

    MediaTickets tickets;
    std::set<int32_t> holders;
    RelayCore core;
    int32_t singer_ticket = 0, viewer_ticket = 0;
    Tick now = 1000;
};

TEST_F(RelayCoreTest, OnlyTheTicketOfAMicHolderRegistersASender)
{
    // Before the grant the ticket's user holds no mic.
    EXPECT_FALSE(SenderAccepted(kSender, singer_ticket));
    holders.insert(kSinger);
    struct Case { const char* name; int32_t ticket; int32_t user; bool ok; } cases[] = {
        {"a ticket nobody was given", 123456789, 0, false},
        {"another user's ticket", viewer_ticket, 0, false},
        {"the singer's ticket naming someone else", singer_ticket, 10001, false},
        {"the singer's ticket naming him", singer_ticket, kSinger, true},
        {"the singer's ticket as the room window sends it", singer_ticket, 0, true},
    };
    for (const auto& c : cases) EXPECT_EQ(SenderAccepted(kSender, c.ticket, c.user), c.ok) << c.name;
    // A retry gets the same answer, byte for byte.
    EXPECT_EQ(Register(kSender, kMediaSendRegister, singer_ticket, 0),
              Register(kSender, kMediaSendRegister, singer_ticket, 0));
    EXPECT_TRUE(core.HasSender(kSinger));
    // A text that is no ticket at all (ten digits lose one in the cut).
    EXPECT_FALSE(ReadMediaSendAnswer(core.Register(kSender, {kMediaSendRegister, MediaTicketText(1234567890), 0, 0}))->result == 0);
}

TEST_F(RelayCoreTest, ForwardsByMaskNeverToTheSenderAndByteForByte)
{
    holders.insert(kSinger);
    ASSERT_TRUE(SenderAccepted(kSender, singer_ticket));
    ASSERT_TRUE(core.Subscribe(kViewerA, {kSinger, 0x3}, now));  // video and audio
    ASSERT_TRUE(core.Subscribe(kViewerB, {kSinger, 0x2}, now));  // audio only
    ASSERT_TRUE(core.Subscribe(kSender, {kSinger, 0xFFFFFF}, now));  // the sender's own address

    auto audio = Data(kSender, 7, kMediaChannelAudio);
    EXPECT_EQ(audio.size(), 2u);
    EXPECT_TRUE(Has(audio, kViewerA) && Has(audio, kViewerB));
    auto video = Data(kSender, 7, kMediaChannelVideo);
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(video[0], kViewerA);
    // A channel nobody asked for goes nowhere.
    EXPECT_TRUE(Data(kSender, 7, 5).empty());

    // The ring keeps the packet exactly as it came (the number is the sender's).
    const auto sent = MediaDataPacket(7, kMediaChannelAudio, std::vector<uint8_t>(40, 0x5a));
    EXPECT_EQ(Resend(kViewerA, 7, kMediaChannelAudio), sent);

    // Data from anyone but the registered sender goes nowhere.
    EXPECT_TRUE(Data(kViewerA, 8, kMediaChannelAudio).empty());
    EXPECT_TRUE(Data({kOtherIp, 40000}, 8, kMediaChannelAudio).empty());
    EXPECT_EQ(core.Stats().refused_data, 2u);
}

TEST_F(RelayCoreTest, ANewRegistrationReplacesTheOldAddress)
{
    holders.insert(kSinger);
    ASSERT_TRUE(SenderAccepted(kSender, singer_ticket));
    ASSERT_TRUE(core.Subscribe(kViewerA, {kSinger, 0x2}, now));
    EXPECT_EQ(Data(kSender, 1, kMediaChannelAudio).size(), 1u);
    const RelayAddr moved{kIp, 40001};
    ASSERT_TRUE(SenderAccepted(moved, singer_ticket));
    EXPECT_TRUE(Data(kSender, 2, kMediaChannelAudio).empty());
    EXPECT_EQ(Data(moved, 0, kMediaChannelAudio).size(), 1u);
    // The new sender numbers from the start: the old packet 1 is gone.
    EXPECT_TRUE(Resend(kViewerA, 1, kMediaChannelAudio).empty());
}

TEST_F(RelayCoreTest, TheStreamEndsWithTheMicNotWithSilence)
{
    holders.insert(kSinger);
    ASSERT_TRUE(SenderAccepted(kSender, singer_ticket));
    ASSERT_TRUE(core.Subscribe(kViewerA, {kSinger, 0x2}, now));
    ASSERT_EQ(Data(kSender, 1, kMediaChannelAudio).size(), 1u);
    // Ten silent minutes (audio off, no camera) end nothing; the refreshes
    // keep the viewer.
    for (int i = 0; i < 20; ++i) {
        now += 30000;
        core.Subscribe(kViewerA, {kSinger, 0x2}, now);
        core.Expire(now);
    }
    EXPECT_TRUE(core.HasSender(kSinger));
    EXPECT_EQ(Data(kSender, 2, kMediaChannelAudio).size(), 1u);

    // A mic that ends while he holds another (in a second room) leaves
    // the stream; the end of the last one ends it.
    core.MicEnded(kSinger);
    EXPECT_TRUE(core.HasSender(kSinger));
    EndMic(kSinger);
    EXPECT_FALSE(core.HasSender(kSinger));
    EXPECT_TRUE(Data(kSender, 3, kMediaChannelAudio).empty());
    EXPECT_TRUE(Resend(kViewerA, 2, kMediaChannelAudio).empty()) << "the ring went with the stream";
    // Without a mic the ticket registers nothing.
    EXPECT_FALSE(SenderAccepted(kSender, singer_ticket));
}

TEST_F(RelayCoreTest, ViewersAreAnsweredBeforeTheSenderAndAlwaysAlike)
{
    auto first = Register({kIp, 43000}, kMediaViewRegister, viewer_ticket, kSinger);
    auto a = ReadMediaViewAnswer(first);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->ip, kIp);
    EXPECT_EQ(a->port, 20044);
    EXPECT_EQ(Register({kIp, 43000}, kMediaViewRegister, viewer_ticket, kSinger), first);

    struct Case { const char* name; MediaRegister reg; } refused[] = {
        {"unknown ticket", {kMediaViewRegister, MediaTicketText(987654321), kSinger, 0}},
        {"garbled ticket", {kMediaViewRegister, "0011223344", kSinger, 0}},
        {"no user", {kMediaViewRegister, MediaTicketText(viewer_ticket), 0, 0}},
        {"negative user", {kMediaViewRegister, MediaTicketText(viewer_ticket), -5, 0}},
    };
    for (const auto& c : refused) {
        auto r = ReadMediaViewAnswer(core.Register({kIp, 43000}, c.reg));
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->ip, 0u) << c.name;
    }
}

TEST_F(RelayCoreTest, SubscriptionsLapseWithoutRefreshAndComeBackAfterARestart)
{
    holders.insert(kSinger);
    ASSERT_TRUE(SenderAccepted(kSender, singer_ticket));
    ASSERT_TRUE(core.Subscribe(kViewerA, {kSinger, 0x2}, now));
    ASSERT_TRUE(core.Subscribe(kViewerA, {kSinger, 0x2}, now));  // idempotent
    ASSERT_TRUE(core.Subscribe(kViewerB, {kSinger, 0x2}, now));
    EXPECT_EQ(core.Subscriptions(), 2u);
    EXPECT_EQ(Data(kSender, 1, kMediaChannelAudio).size(), 2u);

    // A refreshes every 30 s, B never does.
    for (int i = 0; i < 3; ++i) {
        now += 30000;
        core.Subscribe(kViewerA, {kSinger, 0x2}, now);
        core.Expire(now);
    }
    auto to = Data(kSender, 2, kMediaChannelAudio);
    ASSERT_EQ(to.size(), 1u);
    EXPECT_EQ(to[0], kViewerA);
    EXPECT_EQ(core.Subscriptions(), 1u);
    now += 89000;
    EXPECT_EQ(core.Expire(now), 0u) << "89 s without a refresh is not yet 90";
    now += 1000;
    EXPECT_EQ(core.Expire(now), 1u);
    EXPECT_TRUE(Data(kSender, 3, kMediaChannelAudio).empty());
    EXPECT_TRUE(Resend(kViewerA, 2, kMediaChannelAudio).empty()) << "a lapsed viewer asks for nothing";

    // A restarted relay knows nobody: the viewer's next refresh subscribes
    // him again without a new registration, and the sender's next
    // registration (a new grant) brings the stream back.
    RelayCore restarted(tickets, Holds(), kIp, 20044);
    EXPECT_TRUE(restarted.Subscribe(kViewerA, {kSinger, 0x2}, now));
    EXPECT_EQ(ReadMediaSendAnswer(restarted.Register(kSender, {kMediaSendRegister, MediaTicketText(singer_ticket), 0, 0}))->result, 0);
    std::vector<RelayAddr> out;
    restarted.Data(kSender, MediaDataPacket(9, kMediaChannelAudio, std::vector<uint8_t>{1}), out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], kViewerA);

    // Only a machine that holds a ticket subscribes, and not to user 0.
    EXPECT_FALSE(core.Subscribe({kOtherIp, 41000}, {kSinger, 0x2}, now));
    EXPECT_FALSE(core.Subscribe(kViewerB, {0, 0x2}, now));
    // Unsubscribing names the stream watched.
    ASSERT_TRUE(core.Subscribe(kViewerB, {kSinger, 0x2}, now));
    EXPECT_FALSE(core.Unsubscribe(kViewerB, 10001));
    EXPECT_TRUE(core.Unsubscribe(kViewerB, kSinger));
    EXPECT_FALSE(core.Unsubscribe(kViewerB, kSinger));
}

TEST_F(RelayCoreTest, ResendOnlyWhatWasForwardedToTheRequester)
{
    holders.insert(kSinger);
    ASSERT_TRUE(SenderAccepted(kSender, singer_ticket));
    ASSERT_TRUE(core.Subscribe(kViewerA, {kSinger, 0x3}, now));
    for (uint32_t s = 0; s < 5; ++s) Data(kSender, s, kMediaChannelAudio, static_cast<uint8_t>(s));
    ASSERT_TRUE(core.Subscribe(kViewerB, {kSinger, 0x2}, now));
    for (uint32_t s = 5; s < 300; ++s) Data(kSender, s, kMediaChannelAudio, static_cast<uint8_t>(s));

    struct Case { const char* name; RelayAddr who; uint32_t seq; uint8_t channel; bool answered; } cases[] = {
        {"a packet still in the ring", kViewerA, 250, kMediaChannelAudio, true},
        {"the newest packet", kViewerB, 299, kMediaChannelAudio, true},
        {"overwritten in the ring", kViewerA, 50, kMediaChannelAudio, false},
        {"never had", kViewerA, 300, kMediaChannelAudio, false},
        {"far beyond", kViewerA, 0x7fffffff, kMediaChannelAudio, false},
        {"a channel with no packets", kViewerA, 250, kMediaChannelVideo, false},
        {"channel 0", kViewerA, 250, 0, false},
        {"channel 33", kViewerA, 250, 33, false},
        {"someone who subscribes to nothing", {kIp, 45000}, 250, kMediaChannelAudio, false},
        {"the sender itself", kSender, 250, kMediaChannelAudio, false},
    };
    for (const auto& c : cases) {
        auto p = Resend(c.who, c.seq, c.channel);
        EXPECT_EQ(!p.empty(), c.answered) << c.name;
        if (!p.empty()) {
            EXPECT_EQ(ReadMediaData(p)->sequence, c.seq) << c.name;
        }
    }

    // B subscribed after packet 4: what came before him is not his to ask for.
    EndMic(kSinger);
    holders.insert(kSinger);
    ASSERT_TRUE(SenderAccepted(kSender, singer_ticket));
    for (uint32_t s = 0; s < 10; ++s) Data(kSender, s, kMediaChannelAudio);
    ASSERT_TRUE(core.Subscribe(kViewerB, {kSinger, 0x0}, now));  // audio off ...
    Data(kSender, 10, kMediaChannelAudio);
    ASSERT_TRUE(core.Subscribe(kViewerB, {kSinger, 0x2}, now));  // ... and on again
    Data(kSender, 11, kMediaChannelAudio);
    EXPECT_TRUE(Resend(kViewerB, 9, kMediaChannelAudio).empty()) << "sent before the channel went off";
    EXPECT_TRUE(Resend(kViewerB, 10, kMediaChannelAudio).empty()) << "not sent while off";
    EXPECT_FALSE(Resend(kViewerB, 11, kMediaChannelAudio).empty());
    EXPECT_FALSE(Resend(kViewerA, 9, kMediaChannelAudio).empty());
}

TEST_F(RelayCoreTest, SubscriptionsAreBounded)
{
    RelayCore small(tickets, Holds(), kIp, 20044, RelayLimits{4, 3});
    for (uint16_t p = 0; p < 3; ++p) EXPECT_TRUE(small.Subscribe({kIp, uint16_t(50000 + p)}, {kSinger, 2}, now));
    EXPECT_FALSE(small.Subscribe({kIp, 50003}, {kSinger, 2}, now)) << "three from one address at most";
    tickets.Issue(kOtherIp, 1, 0);
    EXPECT_TRUE(small.Subscribe({kOtherIp, 50000}, {kSinger, 2}, now));
    EXPECT_FALSE(small.Subscribe({kOtherIp, 50001}, {kSinger, 2}, now)) << "four in all";
    // Refreshing one held already is no new subscription.
    EXPECT_TRUE(small.Subscribe({kIp, 50000}, {kSinger, 2}, now));
}

} // namespace
} // namespace kel::server

namespace kel::server {
namespace {

// A private mic's stream reaches only the addresses the watch rule lets
// in, and a watcher sent away stops receiving at once.
TEST_F(RelayCoreTest, TheWatchRuleKeepsAPrivateStreamToItsWatchers)
{
    tickets.Issue(kOtherIp, 30002, 10003);
    std::set<uint32_t> allowed = {kIp};
    core.SetWatchRule([&](int32_t user, uint32_t ip) { return user != kSinger || allowed.count(ip) != 0; });
    holders.insert(kSinger);
    ASSERT_TRUE(SenderAccepted(kSender, singer_ticket));
    const RelayAddr stranger{kOtherIp, 43000};
    EXPECT_FALSE(core.Subscribe(stranger, {kSinger, 0x3}, now));
    EXPECT_EQ(core.Stats().refused_subscriptions, 1u);
    ASSERT_TRUE(core.Subscribe(kViewerA, {kSinger, 0x3}, now));

    allowed.insert(kOtherIp);
    ASSERT_TRUE(core.Subscribe(stranger, {kSinger, 0x3}, now));
    EXPECT_EQ(Data(kSender, 1, kMediaChannelAudio).size(), 2u);
    EXPECT_EQ(core.RecheckWatchers(kSinger), 0u);

    allowed.erase(kOtherIp);
    EXPECT_EQ(core.RecheckWatchers(kSinger), 1u);
    auto to = Data(kSender, 2, kMediaChannelAudio);
    ASSERT_EQ(to.size(), 1u);
    EXPECT_EQ(to[0], kViewerA);
    EXPECT_EQ(core.Subscriptions(), 1u);
}

} // namespace
} // namespace kel::server
