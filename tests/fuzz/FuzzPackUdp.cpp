// Datagrams into the reliable layer's receive path from four peers (two of
// them with colliding peer keys), mixed with the resend timer running on
// virtual time and with messages of our own going out, so that
// acknowledgements find pending chunks. Input: a script of steps.
//   step 0-3   a datagram from peer n: a 16-bit length and the bytes
//   step 4     time passes: a byte count of 100 ms
//   step 5     we send a message of up to 4 KB (a byte count of 16 bytes) to peer 0
//   step 6     the layer is switched off and on again
//   step 7     ten minutes pass (incomplete messages are purged)
// Virtual time is capped at a quarter of an hour a run: every 500 ms of it
// fires the resend timer, and a run must stay short. For the same reason a
// run sends at most 256 messages of its own (up to 1536 chunks, enough to
// fill the pending table's 1000 buckets and chain in them) and switches the
// layer off at most 16 times; steps past those caps are read and skipped.
// Grown corpora repeated them by the thousand, and runs slowed to a few
// hundred a second without reaching anything new.
// Every delivered message lies inside memory the layer owns, is at most
// 65535 bytes, and every acknowledgement sent is exactly 10 bytes.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "FuzzInput.h"
#include "platform/ManualLoop.h"
#include "transport/PackUdp.h"

namespace {

class SinkEndpoint : public kel::IDatagramEndpoint {
public:
    void SetPort(uint16_t) override {}
    void SetActive(bool on) override { active_ = on; }
    bool Active() const override { return active_; }
    uint16_t BoundPort() const override { return active_ ? 4000 : 0; }
    void Send(uint32_t, uint16_t, const void* data, int32_t len) override {
        const auto* p = static_cast<const uint8_t*>(data);
        KEL_FUZZ_CHECK(len >= 0);
        if (len >= 6 && p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF && p[3] == 0xFF && p[4] == 0xE9 && p[5] == 0x03)
            KEL_FUZZ_CHECK(len == kel::TPackUdp::kAckSize);
    }

private:
    bool active_ = false;
};

struct Peer {
    uint32_t ip;
    uint16_t port;
};
constexpr uint32_t kIp1 = 0x0100007f, kIp2 = 0x0200007f;
// Peer 2 has the same peer key as peer 0, so their partial messages share a chain.
const uint32_t kCollidingIp =
    kIp1 ^ kel::TPackUdp::PeerKey(0, 5000) ^ kel::TPackUdp::PeerKey(0, 5002);
const Peer kPeers[4] = {{kIp1, 5000}, {kIp1, 5001}, {kCollidingIp, 5002}, {kIp2, 5001}};

// One layer on one loop for the whole process: making them for every run
// cost more than most runs. Each run ends by putting them back to the same
// state: the layer switched off forgets every chunk, partial message and
// remembered chunk and numbers from the start again, and the clock is set
// back. (At the end, not at the start of the next run: what the clearing
// covers belongs to the run that left the state behind.)
struct Layer {
    Layer() {
        auto endpoint = std::make_unique<SinkEndpoint>();
        ep = endpoint.get();
        udp = std::make_unique<kel::TPackUdp>(loop, std::move(endpoint));
        udp->OnRecv = [](kel::TPackUdp&, uint32_t, uint16_t, const uint8_t* buf, int32_t len) {
            KEL_FUZZ_CHECK(len >= 0 && len <= kel::TPackUdp::kMaxMessage);
            kel::fuzz::TouchAll(buf, static_cast<size_t>(len));
        };
    }
    void Finish() {
        udp->SetActive(false);
        loop.RunUntilIdle();
        KEL_FUZZ_CHECK(loop.ResetClock(1000));
    }
    kel::ManualLoop loop;
    SinkEndpoint* ep = nullptr;
    std::unique_ptr<kel::TPackUdp> udp;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Layer layer;
    layer.udp->SetActive(true);
    kel::ManualLoop& loop = layer.loop;
    kel::TPackUdp& udp = *layer.udp;
    SinkEndpoint* ep = layer.ep;
    std::vector<uint8_t> own(3000, 0x5a);
    udp.SendReliable(kPeers[0].ip, kPeers[0].port, own.data(), 1700);

    uint32_t time_left = 900000;
    int sends_left = 256;
    int switches_left = 16;
    auto pass = [&](uint32_t ms) {
        ms = std::min(ms, time_left);
        time_left -= ms;
        loop.AdvanceBy(ms);
    };
    kel::fuzz::FuzzInput in(data, size);
    while (!in.Empty()) {
        const uint8_t step = in.U8() % 8;
        if (step < 4) {
            auto bytes = in.Block();
            if (ep->OnRecv) ep->OnRecv(kPeers[step].ip, kPeers[step].port, bytes.data(), static_cast<int32_t>(bytes.size()));
        } else if (step == 4) {
            pass(100u * in.U8());
        } else if (step == 5) {
            own.resize(16u * in.U8());
            if (sends_left-- > 0)
                udp.SendReliable(kPeers[0].ip, kPeers[0].port, own.data(), static_cast<int32_t>(own.size()));
        } else if (step == 6) {
            if (switches_left-- > 0) {
                udp.SetActive(false);
                udp.SetActive(true);
            }
        } else {
            pass(kel::TPackUdp::kPartialLifetimeMs + 30000);
        }
    }
    layer.Finish();
    return 0;
}
