#include "app/MessagePort.h"

#include <arpa/inet.h>

#include "protocol/Envelope.h"
#include "protocol/MessageChannel.h"
#include "transport/Udp.h"

namespace kel::server {

namespace {

// A chat line in a room of 500 leaves as 500 datagrams at once, and their
// 500 acknowledgements come back within a millisecond or two; on loopback
// each datagram also costs the kernel about a kilobyte of bookkeeping. The
// socket's few kilobytes by default hold a burst of about 25; these hold
// several such bursts in either direction.
constexpr int32_t kSocketBufferBytes = 4 << 20;

// Give-ups are logged at most this often, with the count since the last line.
constexpr uint32_t kGiveUpLogMs = 10000;

std::unique_ptr<IDatagramEndpoint> PortEndpoint() {
    auto udp = std::make_unique<TUDP>();
    udp->Socket().SetRecvBufSize(kSocketBufferBytes);
    udp->Socket().SetSendBufSize(kSocketBufferBytes);
    return udp;
}

} // namespace

MessagePort::MessagePort(std::string name, ILoop& loop, TEncrypt& cipher, DropLog& drops, bool loopback_only)
    : name_(std::move(name)), loop_(loop), cipher_(cipher), drops_(drops), loopback_only_(loopback_only),
      log_(drops.Log()), udp_(loop, PortEndpoint()), alive_(std::make_shared<bool>(true)),
      queued_(std::make_shared<Queued>()) {
    udp_.OnRecv = [this](TPackUdp&, uint32_t ip, uint16_t port, const uint8_t* buf, int32_t len) {
        Received(ip, port, buf, len);
    };
    udp_.OnGiveUp = [this](uint32_t ip, uint16_t port) { GaveUp(ip, port); };
}

MessagePort::~MessagePort() { Close(); }

bool MessagePort::Open(uint16_t port, std::string* error) {
    try {
        udp_.SetPort(port);
        udp_.SetActive(true);
        return true;
    } catch (const std::exception& e) {
        if (error) *error = name_ + ": " + e.what();
        return false;
    }
}

void MessagePort::Close() {
    *alive_ = false;
    if (udp_.Active()) udp_.SetActive(false);
    if (const uint64_t n = udp_.GivenUp())
        log_.Line(name_ + ": " + std::to_string(n) + " message chunks given up in all");
}

// Loop thread (the resend timer). A peer that went away without a word
// leaves its chunks to be given up; one that is still there has lost a
// message. Either way the operator learns of it, a line at most every ten
// seconds.
void MessagePort::GaveUp(uint32_t ip, uint16_t port) {
    const Tick now = loop_.Now();
    const uint64_t n = udp_.GivenUp();
    if (give_ups_logged_ != 0 && TickElapsed(now, give_up_logged_) < kGiveUpLogMs) return;
    log_.Line(name_ + ": " + std::to_string(n - give_ups_logged_) + " message chunks given up (last to " +
              Endpoint(ip, port) + ")");
    give_up_logged_ = now;
    give_ups_logged_ = n;
}

void MessagePort::Send(uint32_t ip_net, uint16_t port, const std::vector<uint8_t>& plain) {
    SendMessage(udp_, cipher_, ip_net, port, plain.data(), static_cast<int32_t>(plain.size()));
}

// Receive thread: nothing here touches the services.
void MessagePort::Received(uint32_t ip, uint16_t port, const uint8_t* buf, int32_t len) {
    if (loopback_only_ && (ntohl(ip) >> 24) != 127) {
        drops_.Dropped(ip, port, loop_.Now(), name_ + ": not a loopback peer");
        return;
    }
    auto plain = OpenMessage(cipher_, buf, len > 0 ? static_cast<size_t>(len) : 0);
    if (!plain) {
        drops_.Dropped(ip, port, loop_.Now(), name_ + ": not a valid message");
        return;
    }
    // Only this thread adds to the counts, so the check cannot be overtaken.
    const size_t cost = plain->size() + kQueuedOverhead;
    if (queued_->Messages.load() >= max_queued_messages_ || queued_->Bytes.load() + cost > max_queued_bytes_) {
        drops_.Dropped(ip, port, loop_.Now(), name_ + ": the server is behind, message dropped");
        return;
    }
    queued_->Messages += 1;
    queued_->Bytes += cost;
    std::weak_ptr<bool> alive = alive_;
    loop_.Post([this, alive, queued = queued_, cost, ip, port, msg = std::move(*plain)] {
        queued->Messages -= 1;
        queued->Bytes -= cost;
        auto a = alive.lock();
        if (!a || !*a || !OnMessage) return;
        OnMessage(Inbound{ip, port, msg});
    });
}

} // namespace kel::server
