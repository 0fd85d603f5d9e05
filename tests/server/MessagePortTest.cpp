// A server port whose loop falls behind: what its receive thread has
// posted and the loop not yet handled is bounded, the rest is dropped and
// counted, and the port takes messages again once the loop catches up.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "LoopbackClient.h"
#include "app/MessagePort.h"
#include "protocol/HallMessages.h"

namespace kel::server::test {
namespace {

TEST(MessagePortTest, MessagesWaitingForABusyLoopAreBounded) {
    PollLoop loop;  // not running while the messages arrive: a loop that is behind
    TEncrypt cipher;
    ServerLog log;
    log.SetQuiet(true);
    DropLog drops(log);
    MessagePort port("hall", loop, cipher, drops, true);
    port.SetQueueBound(50, 1 << 20);
    int handled = 0;
    port.OnMessage = [&](const Inbound&) { ++handled; };
    std::string error;
    ASSERT_TRUE(port.Open(0, &error)) << error;

    // Runs what has been posted so far, then returns.
    auto catch_up = [&] {
        loop.Post([&] { loop.Stop(); });
        loop.Run();
    };
    auto wait_for_drops = [&](uint64_t n) {
        for (int i = 0; i < 500 && drops.Count() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return drops.Count();
    };

    LoopbackClient client;
    HallKeepAlive k;
    for (int i = 0; i < 200; ++i) {
        k.UserID = i;
        client.Send(port.BoundPort(), k);
    }
    EXPECT_EQ(wait_for_drops(150), 150u);
    catch_up();
    EXPECT_EQ(handled, 50);

    // The loop has caught up: the port takes 50 again.
    for (int i = 0; i < 60; ++i) client.Send(port.BoundPort(), k);
    EXPECT_EQ(wait_for_drops(160), 160u);
    catch_up();
    EXPECT_EQ(handled, 100);
    port.Close();
}

} // namespace
} // namespace kel::server::test
