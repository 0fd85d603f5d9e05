// One thread reading many sockets: every datagram of every socket is
// handled there (those taken from the socket in batches too), and a socket
// removed is never read again once Remove has returned, even when a batch
// of it was under way.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/SharedSocketReader.h"
#include "platform/UdpSocket.h"

using namespace kel;
using namespace std::chrono_literals;

namespace {

const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// A socket read on the shared reader, counting what it reads.
struct Counted {
    UdpSocket sock;
    std::atomic<int> got{0};
    std::atomic<int> calls{0};
    SharedSocketReader::Id id = 0;

    void Add(SharedSocketReader& reader, std::function<void()> on_datagram = {}) {
        id = reader.Add(
            sock.Fd(),
            [this, on_datagram] {
                ++calls;
                char buf[2048];
                const auto r = sock.RecvFrom(buf, sizeof buf);
                if (r.status == UdpSocket::Received::Status::Data) {
                    ++got;
                    if (on_datagram) on_datagram();
                }
                return r.status != UdpSocket::Received::Status::WouldBlock;
            },
            [this] { return sock.HasBuffered(); });
    }
};

template <class F>
bool WaitUntil(F done) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

TEST(SharedSocketReader, ManySocketsAreReadOnOneThreadAndEveryDatagramArrives) {
    constexpr int kSockets = 40, kEach = 100;
    SharedSocketReader reader;
    std::mutex m;
    std::set<std::thread::id> threads;
    std::vector<std::unique_ptr<Counted>> sockets;
    for (int i = 0; i < kSockets; ++i) {
        auto c = std::make_unique<Counted>();
        ASSERT_EQ(c->sock.Open(0), 0);
        ASSERT_EQ(c->sock.SetRecvBufSize(1 << 20), 0);
        // Half of them read in batches: what is read ahead waits in memory,
        // where only `buffered` tells of it.
        if (i % 2) c->sock.SetRecvBatch(2048);
        c->Add(reader, [&] {
            std::lock_guard g(m);
            threads.insert(std::this_thread::get_id());
        });
        ASSERT_NE(c->id, 0u);
        sockets.push_back(std::move(c));
    }
    EXPECT_EQ(reader.Count(), static_cast<size_t>(kSockets));
    UdpSocket sender;
    ASSERT_EQ(sender.Open(0), 0);
    for (int k = 0; k < kEach; ++k)
        for (auto& c : sockets) ASSERT_EQ(sender.SendTo(kLoopback, c->sock.BoundPort(), &k, sizeof k), 0);
    ASSERT_TRUE(WaitUntil([&] {
        for (auto& c : sockets)
            if (c->got < kEach) return false;
        return true;
    }));
    for (auto& c : sockets) {
        EXPECT_EQ(c->got, kEach);
        reader.Remove(c->id);
    }
    EXPECT_EQ(reader.Count(), 0u);
    std::lock_guard g(m);
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

TEST(SharedSocketReader, RemoveWaitsForTheBatchUnderWayAndNothingIsReadAfterIt) {
    SharedSocketReader reader;
    Counted removed, other;
    ASSERT_EQ(removed.sock.Open(0), 0);
    ASSERT_EQ(other.sock.Open(0), 0);
    // The first datagram's handler holds the thread until it is released.
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, release = false;
    removed.Add(reader, [&] {
        std::unique_lock g(m);
        entered = true;
        cv.notify_all();
        cv.wait(g, [&] { return release; });
    });
    other.Add(reader);
    UdpSocket sender;
    ASSERT_EQ(sender.Open(0), 0);
    const int one = 1;
    ASSERT_EQ(sender.SendTo(kLoopback, removed.sock.BoundPort(), &one, sizeof one), 0);
    {
        std::unique_lock g(m);
        ASSERT_TRUE(cv.wait_for(g, 10s, [&] { return entered; }));
    }
    auto removing = std::async(std::launch::async, [&] { reader.Remove(removed.id); });
    EXPECT_EQ(removing.wait_for(200ms), std::future_status::timeout) << "Remove returned while its handler ran";
    {
        std::lock_guard g(m);
        release = true;
    }
    cv.notify_all();
    ASSERT_EQ(removing.wait_for(10s), std::future_status::ready);
    const int calls = removed.calls;

    // Datagrams for the removed socket, then one for a socket still read:
    // once that one is in, the thread has passed the others.
    for (int k = 0; k < 5; ++k) ASSERT_EQ(sender.SendTo(kLoopback, removed.sock.BoundPort(), &k, sizeof k), 0);
    ASSERT_EQ(sender.SendTo(kLoopback, other.sock.BoundPort(), &one, sizeof one), 0);
    ASSERT_TRUE(WaitUntil([&] { return other.got == 1; }));
    EXPECT_EQ(removed.calls, calls);
    EXPECT_EQ(removed.got, 1);
    removed.sock.Close(); // no handler of it can run any more
    reader.Remove(other.id);
}
