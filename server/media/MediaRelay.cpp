/*
 * Runs one UDP endpoint for the media relay and sorts its datagrams by their first four bytes:
 * data and resend requests are served on the receive thread straight through core_, while the
 * fixed-length control messages are copied and posted to the loop, with a cap on how many wait
 * there. lock_ guards core_ between the two threads, and each send happens after it is released.
 * alive_ and the shared queue counter let posted tasks and the lapse check do nothing once Close
 * has run. An optional RelayFaults hook may hold forwarded datagrams, which faults_tick_ releases
 * on the loop.
 */
#include "media/MediaRelay.h"

#include <arpa/inet.h>

#include <cstring>

#include "foundation/WireReader.h"

namespace kel::server {

namespace {

// The control messages the relay takes, by code and exact length.
bool IsControl(int32_t code, int32_t len) {
    // A control message counts only at its exact size; a subscribe one byte longer is dropped as
    // unknown.
    switch (code) {
    case kMediaSendRegister:
    case kMediaViewRegister: return len == static_cast<int32_t>(kMediaRegisterBytes);
    case kMediaSubscribe: return len == static_cast<int32_t>(kMediaSubscribeBytes);
    case kMediaUnsubscribe: return len == static_cast<int32_t>(kMediaUnsubscribeBytes);
    default: return false;
    }
}

std::unique_ptr<IDatagramEndpoint> RelaySocket() {
    auto udp = std::make_unique<TUDP>();
    // Many viewers' packets leave in bursts: room for them in the socket,
    // as for the arrivals of every sender.
    udp->Socket().SetSendBufSize(1 << 20);
    // 1 MiB for sending and 1 MiB for receiving.
    udp->Socket().SetRecvBufSize(1 << 20);
    return udp;
}

} // namespace

// core_ starts with a zero data endpoint, which Open replaces with the public address and the
// bound port.
MediaRelay::MediaRelay(ILoop& loop, const MediaTickets& tickets, RelayCore::HoldsMic holds_mic, DropLog& drops,
                       RelayLimits limits, std::unique_ptr<IDatagramEndpoint> endpoint)
    : loop_(loop), drops_(drops), core_(tickets, std::move(holds_mic), 0, 0, limits),
      max_queued_controls_(limits.max_queued_controls), checks_(loop),
      faults_tick_(loop, kFaultsTickMs), udp_(endpoint ? std::move(endpoint) : RelaySocket()) {
    udp_->OnRecv = [this](uint32_t ip, uint16_t port, const uint8_t* buf, int32_t len) { Received(ip, port, buf, len); };
    faults_tick_.OnTimer = [this](TTimer&) { ReleaseHeld(); };
}

MediaRelay::~MediaRelay() { Close(); }

bool MediaRelay::Open(uint16_t port, uint32_t public_ip, bool loopback_only, std::string* error) {
    // Set before the socket goes active, so the first datagrams are already filtered.
    loopback_only_ = loopback_only;
    try {
        udp_->SetPort(port);
        udp_->SetActive(true);
    } catch (const std::exception& e) {
        if (error) *error = std::string("media relay: ") + e.what();
        return false;
    }
    {
        std::lock_guard g(lock_);
        // Under the lock, since the receive thread may already be using core_.
        core_.SetDataEndpoint(public_ip, udp_->BoundPort());
    }
    alive_->store(true);
    // The lapse check is added once and kept across a Close and a later Open; it does nothing
    // while alive_ is false and reports whether subscriptions remain, and Control wakes it when a
    // subscribe leaves some.
    if (expire_check_ < 0)
        expire_check_ = checks_.Add(kExpireCheckMs, [this] {
            if (!alive_->load()) return false;
            std::lock_guard g(lock_);
            core_.Expire(loop_.Now());
            return core_.Subscriptions() > 0;
        });
    // The tick runs only while a faults hook is installed.
    faults_tick_.SetEnabled(faults_.load() != nullptr);
    return true;
}

void MediaRelay::Close() {
    // Posted control tasks and the lapse check read this flag and then do nothing.
    alive_->store(false);
    faults_tick_.SetEnabled(false);
    if (udp_->Active()) udp_->SetActive(false);
}

void MediaRelay::SetFaults(RelayFaults* faults) {
    faults_.store(faults);
    // Held datagrams are released on the loop; without a hook nothing is held.
    faults_tick_.SetEnabled(faults != nullptr && udp_->Active());
}

void MediaRelay::MicEnded(int32_t user) {
    std::lock_guard g(lock_);
    core_.MicEnded(user);
}

void MediaRelay::SetWatchRule(RelayCore::MayWatch rule) {
    std::lock_guard g(lock_);
    core_.SetWatchRule(std::move(rule));
}

void MediaRelay::WatchersChanged(int32_t user) {
    std::lock_guard g(lock_);
    core_.RecheckWatchers(user);
}

RelayStats MediaRelay::Stats() const {
    std::lock_guard g(lock_);
    return core_.Stats();
}

size_t MediaRelay::Subscriptions() const {
    std::lock_guard g(lock_);
    return core_.Subscriptions();
}

bool MediaRelay::HasSender(int32_t user) const {
    std::lock_guard g(lock_);
    return core_.HasSender(user);
}

void MediaRelay::Received(uint32_t ip, uint16_t port, const uint8_t* buf, int32_t len) {
    if (loopback_only_ && (ntohl(ip) >> 24) != 127) {
        drops_.Dropped(ip, port, loop_.Now(), "media: not a loopback peer");
        return;
    }
    const RelayAddr from{ip, port};
    // A negative length becomes an empty span, which fails the four-byte read below as a short
    // datagram.
    const std::span<const uint8_t> bytes(buf, static_cast<size_t>(len > 0 ? len : 0));
    WireReader r(bytes);
    const uint32_t head = r.U32();
    if (!r.Ok()) {
        drops_.Dropped(ip, port, loop_.Now(), "media: short datagram");
        return;
    }
    if (head == kMediaDataMarker) {
        // The reused buffer is cleared, so only this packet's viewers are sent to.
        to_.clear();
        bool ok;
        {
            std::lock_guard g(lock_);
            ok = core_.Data(from, bytes, to_);
        }
        if (!ok) return drops_.Dropped(ip, port, loop_.Now(), "media: data from no sender or malformed");
        // The receive buffer stays valid for the whole call: every forward
        // is sent from it, with no lock held.
        for (const RelayAddr& to : to_) Forward(to, bytes);
        return;
    }
    if (head == kMediaResendMarker) {
        {
            std::lock_guard g(lock_);
            auto p = core_.Resend(from, bytes);
            // The answer is copied into resend_ while the lock is held; the send happens after it
            // is released.
            resend_.assign(p.begin(), p.end());
        }
        // An empty result sends nothing back.
        if (!resend_.empty()) udp_->Send(ip, port, resend_.data(), static_cast<int32_t>(resend_.size()));
        return;
    }
    if (!IsControl(static_cast<int32_t>(head), len)) {
        drops_.Dropped(ip, port, loop_.Now(), "media: unknown datagram");
        return;
    }
    // fetch_add returns the count before this datagram: with a cap of 3 and three waiting, this
    // one sees 3, undoes its increment and is dropped.
    if (queued_controls_->fetch_add(1) >= max_queued_controls_) {
        queued_controls_->fetch_sub(1);
        drops_.Dropped(ip, port, loop_.Now(), "media: the relay is behind, control datagram dropped");
        return;
    }
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    // The task holds the counter through its own shared pointer and decrements it first, even
    // after the relay is gone; the weak alive_ tells whether the relay still exists and is open.
    loop_.Post([this, alive, queued = queued_controls_, from, msg = std::vector<uint8_t>(bytes.begin(), bytes.end())] {
        queued->fetch_sub(1);
        auto a = alive.lock();
        if (a && a->load()) Control(from, msg);
    });
}

void MediaRelay::Control(RelayAddr from, const std::vector<uint8_t>& msg) {
    std::vector<uint8_t> answer;
    {
        std::lock_guard g(lock_);
        // The message is tried as a registration, then a subscription, then an unsubscription;
        // only a registration produces an answer.
        if (auto reg = ReadMediaRegister(msg)) {
            answer = core_.Register(from, *reg);
        } else if (auto sub = ReadMediaSubscribe(msg)) {
            core_.Subscribe(from, *sub, loop_.Now());
            // A subscription that leaves some in place wakes the lapse check.
            if (core_.Subscriptions() > 0) checks_.Wake(expire_check_);
        } else if (auto user = ReadMediaUnsubscribe(msg)) {
            core_.Unsubscribe(from, *user);
        }
    }
    // Sent after the lock is released, back to the registering address.
    if (!answer.empty()) udp_->Send(from.ip, from.port, answer.data(), static_cast<int32_t>(answer.size()));
}

void MediaRelay::Forward(RelayAddr to, std::span<const uint8_t> bytes) {
    // Without a hook each forward is sent at once.
    RelayFaults* faults = faults_.load();
    if (!faults) {
        udp_->Send(to.ip, to.port, bytes.data(), static_cast<int32_t>(bytes.size()));
        return;
    }
    out_.clear();
    // The hook decides what leaves now: out_ gets the datagrams to send immediately, and the hook
    // may keep others for Due to give back later.
    faults->Offer(to.ip, to.port, bytes, loop_.Now(), out_);
    for (const auto& d : out_) udp_->Send(d.ip, d.port, d.bytes.data(), static_cast<int32_t>(d.bytes.size()));
}

void MediaRelay::ReleaseHeld() {
    RelayFaults* faults = faults_.load();
    if (!faults) return;
    // A local vector, because out_ belongs to the receive thread and this runs on the loop's
    // timer.
    std::vector<RelayFaults::Datagram> due;
    faults->Due(loop_.Now(), due);
    for (const auto& d : due) udp_->Send(d.ip, d.port, d.bytes.data(), static_cast<int32_t>(d.bytes.size()));
}

} // namespace kel::server
