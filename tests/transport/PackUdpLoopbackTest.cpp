/*
 * Runs TPackUdp over real loopback UDP sockets. Two endpoints trade one large and one small
 * reliable message and one plain datagram, with the sender address checked on arrival. Four
 * endpoints sharing one SharedSocketReader then exchange three-chunk messages between every pair,
 * and the exchange is repeated among three after one is switched off. Receive handlers record into
 * shared vectors under a mutex, and the test thread waits on a condition variable with a
 * ten-second limit.
 */
#include <arpa/inet.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ManualLoop.h"
#include "platform/SharedSocketReader.h"
#include "transport/PackUdp.h"
#include "transport/Udp.h"

using namespace kel;
using namespace std::chrono_literals;

namespace {

// 82 chunks of at most 818 bytes (an 18-byte header plus 800) come to about 67 KB, well inside 1
// << 20 = 1,048,576 bytes, so the burst fits without drops.
std::unique_ptr<IDatagramEndpoint> RoomyEndpoint() {
    // A whole 65535-byte message arrives as one burst of 82 datagrams.
    auto udp = std::make_unique<TUDP>();
    udp->Socket().SetRecvBufSize(1 << 20);
    return udp;
}

} // namespace

TEST(PackUdpLoopback, MessagesAndPlainDatagramsCrossRealSockets) {
    ManualLoop loop;
    TPackUdp a(loop, RoomyEndpoint()), b(loop, RoomyEndpoint());
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::vector<uint8_t>> got;
    // The handler must see b itself, the loopback address in network byte order, and a's real
    // port.
    b.OnRecv = [&](TPackUdp& sender, uint32_t ip, uint16_t port, const uint8_t* buf, int32_t len) {
        EXPECT_EQ(&sender, &b);
        EXPECT_EQ(ip, htonl(INADDR_LOOPBACK));
        EXPECT_EQ(port, a.BoundPort());
        std::lock_guard g(m);
        got.emplace_back(buf, buf + len);
        cv.notify_all();
    };
    a.SetActive(true);
    b.SetActive(true);
    ASSERT_NE(a.BoundPort(), 0);
    ASSERT_NE(b.BoundPort(), 0);
    // No port was asked for, so Port() stays 0 while BoundPort() reports the port the system gave.
    EXPECT_EQ(a.Port(), 0);

    std::vector<uint8_t> big(65535);
    // Adding i >> 9 shifts the pattern every 512 bytes (i = 0 gives 0, i = 512 gives 1), so chunks
    // swapped by a multiple of 256 would not compare equal.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
    const std::vector<uint8_t> small(800, 0x42), plain = {'p', 'i', 'n', 'g'};
    const uint32_t lo = htonl(INADDR_LOOPBACK);
    a.SendReliable(lo, b.BoundPort(), big.data(), static_cast<int32_t>(big.size()));
    a.SendReliable(lo, b.BoundPort(), small.data(), static_cast<int32_t>(small.size()));
    a.SendData(lo, b.BoundPort(), plain.data(), static_cast<int32_t>(plain.size()), false);

    std::unique_lock g(m);
    // All three must arrive within ten seconds, and in the order they were sent.
    ASSERT_TRUE(cv.wait_for(g, 10s, [&] { return got.size() >= 3; }));
    EXPECT_EQ(got[0], big);
    EXPECT_EQ(got[1], small);
    EXPECT_EQ(got[2], plain);
}

// Endpoints read on one shared thread: messages of several chunks cross in
// every direction, the acknowledgements sent from that thread (queued per
// socket and sent at the end of its batch) empty every pending list, and
// closing one endpoint leaves the others working.
TEST(PackUdpLoopback, EndpointsOnASharedReaderExchangeMessagesAndAcknowledgements) {
    constexpr int kEndpoints = 4;
    ManualLoop loop;
    SharedSocketReader reader;
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::unique_ptr<TPackUdp>> eps;
    std::vector<int> got(kEndpoints, 0);
    // 2000 bytes split as 800 + 800 + 400.
    const std::vector<uint8_t> msg(2000, 0x5A); // three chunks
    for (int i = 0; i < kEndpoints; ++i) {
        auto udp = std::make_unique<TUDP>();
        udp->Socket().SetRecvBufSize(1 << 20); // nothing is resent in virtual time
        udp->Socket().SetSharedReader(&reader);
        eps.push_back(std::make_unique<TPackUdp>(loop, std::move(udp)));
        eps.back()->OnRecv = [&, i](TPackUdp&, uint32_t, uint16_t, const uint8_t* buf, int32_t len) {
            std::lock_guard g(m);
            // Only arrivals equal to msg count; the comparison adds 1 or 0.
            got[static_cast<size_t>(i)] += std::vector<uint8_t>(buf, buf + len) == msg;
            cv.notify_all();
        };
        eps.back()->SetActive(true);
    }
    // Each active endpoint is registered with the shared reader.
    EXPECT_EQ(reader.Count(), static_cast<size_t>(kEndpoints));
    const uint32_t lo = htonl(INADDR_LOOPBACK);
    // Every ordered pair among endpoints first to 3 sends once; from 0 that is 12 messages, three
    // per receiver.
    auto exchange = [&](int first) {
        for (int from = first; from < kEndpoints; ++from)
            for (int to = first; to < kEndpoints; ++to)
                if (from != to)
                    eps[static_cast<size_t>(from)]->SendReliable(lo, eps[static_cast<size_t>(to)]->BoundPort(),
                                                                 msg.data(), static_cast<int32_t>(msg.size()));
    };
    // Waits for every counter from first on to reach each, then yields until every pending list is
    // empty or the same deadline passes; pending counts are checked by the caller.
    auto all_done = [&](int first, int each) {
        std::unique_lock g(m);
        const bool arrived = cv.wait_for(g, 10s, [&] {
            for (int i = first; i < kEndpoints; ++i)
                if (got[static_cast<size_t>(i)] < each) return false;
            return true;
        });
        // Released before spinning so that receive handlers are not held up on the mutex.
        g.unlock();
        // The acknowledgements follow the arrivals.
        const auto until = std::chrono::steady_clock::now() + 10s;
        for (int i = first; i < kEndpoints; ++i)
            while (eps[static_cast<size_t>(i)]->PendingCount() > 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
        return arrived;
    };
    exchange(0);
    ASSERT_TRUE(all_done(0, kEndpoints - 1));
    for (auto& e : eps) EXPECT_EQ(e->PendingCount(), 0);

    // Switching endpoint 0 off removes it from the reader, leaving three.
    eps[0]->SetActive(false);
    EXPECT_EQ(reader.Count(), static_cast<size_t>(kEndpoints - 1));
    exchange(1);
    // Endpoints 1 to 3 already hold 3 messages each and get 2 more, giving 5 = 2 * (4 - 1) - 1.
    ASSERT_TRUE(all_done(1, 2 * (kEndpoints - 1) - 1));
    for (int i = 1; i < kEndpoints; ++i) EXPECT_EQ(eps[static_cast<size_t>(i)]->PendingCount(), 0);
    for (auto& e : eps) e->SetActive(false);
    EXPECT_EQ(reader.Count(), 0u);
}
