// The project's own sender and viewer components against the real relay
// over loopback: the viewer gets every packet of the stream, also when the
// relay's test hook loses one in ten of its forwards and lets others
// overtake, because the viewer's resend requests are answered from the
// relay's ring. The components' timers (registration, resend sweep) run on
// virtual time.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <set>

#include "core/ServerLog.h"
#include "media/MediaComponents.h"
#include "media/MediaRelay.h"
#include "protocol/MediaPackets.h"
#include "RelayPeers.h"

namespace kel::server::test {
namespace {

constexpr int32_t kSinger = 10002;

TEST(RelayWithClients, ResendRepairsWhatTheHookDropsAndReorders)
{
    ManualLoop loop;
    ServerLog log;
    log.SetQuiet(true);
    DropLog drops(log);
    MediaTickets tickets;
    const int32_t singer_ticket = tickets.Issue(kLoopbackIp, 30000, kSinger);
    const int32_t viewer_ticket = tickets.Issue(kLoopbackIp, 30001, 10001);
    RelayFaults faults(12345);  // outlives the relay that calls it
    faults.Set(10, 10, 0);
    MediaRelay relay(loop, tickets, [](int32_t user) { return user == kSinger; }, drops);
    std::string error;
    ASSERT_TRUE(relay.Open(0, kLoopbackIp, true, &error)) << error;
    relay.SetFaults(&faults);

    TkelSendUDP send(loop);
    send.Start(0, "0", singer_ticket, relay.BoundPort(), kLoopbackIp);
    ASSERT_TRUE(Until(loop, [&] { return send.Client()->Registered(); }));

    std::mutex m;
    std::set<uint32_t> got;
    size_t arrivals = 0;
    TkelRecvUDP recv(loop);
    recv.OnAVPack = [&](TkelRecvUDP&, uint8_t channel, const uint8_t* pack, int32_t size) {
        if (channel != kMediaChannelAudio || size < 4) return;
        uint32_t index;
        std::memcpy(&index, pack, 4);
        std::lock_guard g(m);
        got.insert(index);
        ++arrivals;
    };
    recv.Start(kSinger, "singer", viewer_ticket, true, true, relay.BoundPort(), kLoopbackIp, false);
    ASSERT_TRUE(Until(loop, [&] { return relay.Subscriptions() == 1; }));

    auto distinct = [&] {
        std::lock_guard g(m);
        return got.size();
    };
    auto highest = [&] {
        std::lock_guard g(m);
        return got.empty() ? 0u : *got.rbegin();
    };
    // Thirty seconds of a stream at twice the audio's rate, two packets of
    // a hundred bytes each 100 ms; the sweep runs at the end of each.
    constexpr uint32_t kPackets = 600;
    constexpr uint32_t kTail = 20;  // a loss is seen only when a later packet comes
    uint32_t sent = 0;
    for (uint32_t batch = 0; sent < kPackets + kTail; ++batch) {
        for (int i = 0; i < 2; ++i, ++sent) {
            std::vector<uint8_t> payload(100, static_cast<uint8_t>(sent));
            std::memcpy(payload.data(), &sent, 4);
            ASSERT_TRUE(send.SendData(kMediaChannelAudio, payload.data(), int32_t(payload.size())));
        }
        // The relay took them all, and what its hook let through and what
        // it resent has arrived, but for one the hook may hold back to
        // overtake; the hook's next tick lets that one go too ...
        ASSERT_TRUE(Until(loop, [&] { return relay.Stats().packets == sent; })) << "batch " << batch;
        auto delivered = [&](uint64_t slack) {
            const RelayStats st = relay.Stats();
            std::lock_guard g(m);
            return arrivals + faults.Dropped() + slack >= st.forwarded + st.resent;
        };
        ASSERT_TRUE(Until(loop, [&] { return delivered(1); })) << "batch " << batch;
        loop.AdvanceBy(MediaRelay::kFaultsTickMs);
        ASSERT_TRUE(Until(loop, [&] { return delivered(0); })) << "batch " << batch;
        // ... so that the sweep at the end of the 100 ms asks for every
        // gap below the highest number seen, and the relay fills them.
        loop.AdvanceBy(TBufferUDP::kSweepMs - MediaRelay::kFaultsTickMs);
        ASSERT_TRUE(Until(loop, [&] { return distinct() >= highest() + 1; }))
            << "batch " << batch << ": " << distinct() << " of " << highest() + 1 << ", resent "
            << relay.Stats().resent << ", asked " << recv.Client()->Data().Channels().RequestsSent();
    }
    for (uint32_t i = 0; i < kPackets; ++i) {
        std::lock_guard g(m);
        ASSERT_TRUE(got.count(i)) << "packet " << i << " never arrived";
    }
    EXPECT_GT(faults.Dropped(), kPackets / 20) << "the hook lost about one in ten";
    EXPECT_GT(faults.Reordered(), 0u);
    EXPECT_GE(relay.Stats().resent, faults.Dropped() - kTail);

    recv.Stop();
    send.Stop();
    ASSERT_TRUE(Until(loop, [&] { return relay.Subscriptions() == 0; })) << "the viewer's Stop unsubscribes";
    relay.Close();
}

} // namespace
} // namespace kel::server::test
