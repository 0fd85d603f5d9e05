// The community server's media relay fed whole datagrams, as its socket
// hands them over: data packets, resend requests, registrations,
// subscriptions and anything else, from a few peers on loopback, on
// virtual time, with mics starting and ending. Input: a script of steps.
//   step 0-3   a datagram from peer n (0..3): a 16-bit length and the bytes
//   step 4     a registration from peer n: a byte (n, sender or viewer), a
//              byte choosing one of the live tickets, a 32-bit user
//   step 5     time passes: a 16-bit count of 100 ms
//   step 6     the mic of user n (byte) ends
// Every datagram the relay sends is one of its own layouts: a data packet
// (forwarded or resent), or an answer to a registration.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "FuzzInput.h"
#include "core/ServerLog.h"
#include "media/MediaRelay.h"
#include "media/MediaTickets.h"
#include "platform/ManualLoop.h"
#include "protocol/MediaPackets.h"
#include "transport/DatagramEndpoint.h"

namespace {

constexpr uint32_t kLoopback = 0x0100007F;
constexpr uint16_t kPeerPort = 41000;

// The relay's socket, in memory: what it sends is checked and counted.
class FuzzSocket : public kel::IDatagramEndpoint {
public:
    void SetPort(uint16_t) override {}
    void SetActive(bool on) override { active_ = on; }
    bool Active() const override { return active_; }
    uint16_t BoundPort() const override { return 20044; }
    void Send(uint32_t ip, uint16_t port, const void* data, int32_t len) override {
        KEL_FUZZ_CHECK(active_ && len > 0);
        KEL_FUZZ_CHECK(ip == kLoopback && port >= kPeerPort && port < kPeerPort + 4);
        std::span<const uint8_t> b(static_cast<const uint8_t*>(data), static_cast<size_t>(len));
        KEL_FUZZ_CHECK(kel::ReadMediaData(b) || kel::ReadMediaSendAnswer(b) || kel::ReadMediaViewAnswer(b));
        ++sent;
    }
    void Deliver(uint16_t port, std::span<const uint8_t> b) {
        if (OnRecv) OnRecv(kLoopback, port, b.data(), static_cast<int32_t>(b.size()));
    }
    size_t sent = 0;

private:
    bool active_ = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kel::fuzz::FuzzInput in(data, size);
    kel::ManualLoop loop{1000, kel::ManualLoop::InstallClock::No};
    // The log of this run alone: lines kept from earlier runs would be
    // memory the run never frees, which sends libFuzzer's leak check after
    // every input that finds something new.
    kel::server::ServerLog log;
    log.SetQuiet(true);
    kel::server::DropLog drops{log};
    kel::server::MediaTickets tickets;
    // Two users with mics, one without; each peer holds a ticket.
    std::vector<bool> holds = {false, true, true, false};
    std::vector<int32_t> live;
    for (uint16_t p = 0; p < 4; ++p) live.push_back(tickets.Issue(kLoopback, static_cast<uint16_t>(kPeerPort + p), p));
    auto socket = std::make_unique<FuzzSocket>();
    FuzzSocket* s = socket.get();
    kel::server::MediaRelay relay(
        loop, tickets, [&holds](int32_t user) { return user >= 0 && user < 4 && holds[static_cast<size_t>(user)]; },
        drops, {}, std::move(socket));
    std::string error;
    KEL_FUZZ_CHECK(relay.Open(0, kLoopback, true, &error));

    for (int steps = 0; steps < 200 && !in.Empty(); ++steps) {
        const uint8_t step = in.U8() % 7;
        if (step < 4) {
            s->Deliver(static_cast<uint16_t>(kPeerPort + step), in.Block());
        } else if (step == 4) {
            const uint8_t how = in.U8();
            kel::MediaRegister reg;
            reg.code = how & 0x10 ? kel::kMediaViewRegister : kel::kMediaSendRegister;
            reg.ticket_text = kel::MediaTicketText(live[in.U8() % live.size()]);
            reg.user = static_cast<int32_t>(in.U32());
            s->Deliver(static_cast<uint16_t>(kPeerPort + (how & 3)), kel::WriteMediaRegister(reg));
        } else if (step == 5) {
            loop.AdvanceBy(100u * (in.U16() % 1200));
        } else {
            const uint8_t user = in.U8() % 4;
            holds[user] = false;
            relay.MicEnded(user);
        }
        loop.AdvanceBy(1); // the control messages posted to the loop run
    }
    const auto stats = relay.Stats();
    KEL_FUZZ_CHECK(stats.forwarded + stats.resent <= s->sent);
    relay.Close();
    return 0;
}
