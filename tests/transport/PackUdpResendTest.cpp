// The resend timer and the receive thread share the pending list: an
// acknowledgement arriving while resends go out is taken at once, not
// after the whole burst of resends (which, with hundreds of peers, took
// long enough for everything to fall due again).
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <set>
#include <vector>

#include "platform/ManualLoop.h"
#include "transport/PackUdp.h"

namespace kel {
namespace {

// A peer that acknowledges each resent chunk from a thread of its own, as
// its receive thread would, while the resend is still being sent.
class AckingPeer : public IDatagramEndpoint {
public:
    void SetPort(uint16_t) override {}
    void SetActive(bool on) override { active_ = on; }
    bool Active() const override { return active_; }
    uint16_t BoundPort() const override { return 4000; }
    void Send(uint32_t ip, uint16_t port, const void* data, int32_t len) override {
        const auto* p = static_cast<const uint8_t*>(data);
        const int32_t id = p[6] | (p[7] << 8) | (p[8] << 16) | (p[9] << 24);
        if (!seen_.insert(id).second) {
            // A resend: acknowledge it from another thread and wait a while
            // for the acknowledgement to have been taken.
            std::vector<uint8_t> ack = {0xFF, 0xFF, 0xFF, 0xFF, 0xE9, 0x03, p[6], p[7], p[8], p[9]};
            acks_.push_back(std::async(std::launch::async, [this, ip, port, ack] { OnRecv(ip, port, ack.data(), 10); }));
            taken_in_time += acks_.back().wait_for(std::chrono::seconds(2)) == std::future_status::ready;
            ++resends;
        }
    }
    int resends = 0;
    int taken_in_time = 0;

private:
    bool active_ = false;
    std::set<int32_t> seen_;
    std::vector<std::future<void>> acks_;
};

TEST(PackUdpResend, AcknowledgementsAreTakenWhileResendsGoOut) {
    ManualLoop loop{1000};
    auto peer = std::make_unique<AckingPeer>();
    AckingPeer* p = peer.get();
    TPackUdp udp(loop, std::move(peer));
    udp.SetActive(true);
    // Three chunks whose first transmissions were lost.
    std::vector<uint8_t> msg(2000, 0x5A);
    udp.SendReliable(0x0100007F, 5000, msg.data(), static_cast<int32_t>(msg.size()));
    ASSERT_EQ(udp.PendingCount(), 3);
    loop.AdvanceBy(1000);
    EXPECT_EQ(p->resends, 3);
    EXPECT_EQ(p->taken_in_time, 3) << "an acknowledgement waited for the resends to end";
    EXPECT_EQ(udp.PendingCount(), 0);
    udp.SetActive(false);
}

} // namespace
} // namespace kel
