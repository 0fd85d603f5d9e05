#pragma once
// The media relay's tables and rules, apart from its socket and threads:
// who sends which stream, who watches it on which channels, the last
// packets of every stream, and the answers to registrations, data and
// resend requests. MediaRelay feeds it under its lock; tests feed it
// directly, on virtual time.
//
// A stream belongs to a user who holds a mic (the relay asks the mics).
// Its sender registers with user number 0 and is known by its media
// ticket; from then on its address is the stream's, until it registers
// again from elsewhere or the mic ends. Data from any other address is
// dropped. A viewer's subscription comes from its data socket (another
// port than its registration), names the watched user and a channel mask,
// is refreshed every 30 seconds and lapses after kSubscriptionMs without.
#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "media/MediaTickets.h"
#include "media/StreamRing.h"
#include "platform/Tick.h"
#include "protocol/MediaPackets.h"

namespace kel::server {

struct RelayAddr {
    uint32_t ip = 0;  // network byte order
    uint16_t port = 0;
    uint64_t Key() const { return uint64_t{ip} << 16 | port; }
    bool operator==(const RelayAddr&) const = default;
};

struct RelayLimits {
    // Subscriptions held at once, in all and from one address.
    size_t max_subscriptions = 8192;
    size_t max_per_ip = 1024;
    // Control datagrams (registrations, subscriptions) received and not yet
    // handled on the loop; past it they are dropped, so a flood faster than
    // the loop cannot queue without bound.
    size_t max_queued_controls = 10000;
};

struct RelayStats {
    uint64_t packets = 0;      // data packets taken from senders
    uint64_t forwarded = 0;    // datagrams sent to subscribers
    uint64_t resent = 0;       // resend requests answered
    uint64_t refused_data = 0; // data packets from no registered sender, or malformed
    uint64_t unanswered_resends = 0;
    uint64_t refused_registrations = 0;
    uint64_t refused_subscriptions = 0;
};

class RelayCore {
public:
    // Without a refresh for this long a subscription lapses.
    static constexpr uint32_t kSubscriptionMs = 90000;

    // Whether a user holds a public or private mic in some room now.
    using HoldsMic = std::function<bool(int32_t user)>;
    // Whether a client at `ip` (network order) may watch a user's stream:
    // a private mic is watched only by those its owner let in.
    using MayWatch = std::function<bool(int32_t user, uint32_t ip)>;

    // `data_ip`/`data_port`: the data endpoint a viewer is told to use
    // (the relay's own socket).
    RelayCore(const MediaTickets& tickets, HoldsMic holds_mic, uint32_t data_ip, uint16_t data_port,
              RelayLimits limits = {});

    // Unset, any client with a live ticket may watch any stream.
    void SetWatchRule(MayWatch rule) { may_watch_ = std::move(rule); }

    void SetDataEndpoint(uint32_t ip, uint16_t port) {
        data_ip_ = ip;
        data_port_ = port;
    }

    // ---- Data path (the socket's receive thread, under the relay's lock)

    // A data packet from `from`: its recipients appended to `to` (the
    // sender never among them) and, when there are any, the packet kept in
    // its stream's ring. False when it is dropped.
    bool Data(RelayAddr from, std::span<const uint8_t> bytes, std::vector<RelayAddr>& to);
    // A resend request: the packet to send back to `from`, when the relay
    // holds it and has forwarded it to `from`; otherwise empty.
    std::span<const uint8_t> Resend(RelayAddr from, std::span<const uint8_t> bytes);

    // ---- Control (the loop thread, under the relay's lock)

    // Sender (3000) and viewer (1501) registrations: the answer to send back.
    std::vector<uint8_t> Register(RelayAddr from, const MediaRegister& reg);
    // Subscribe (1001) and unsubscribe (1002); false when refused or unknown.
    bool Subscribe(RelayAddr from, const MediaSubscribe& sub, Tick now);
    bool Unsubscribe(RelayAddr from, int32_t user);
    // The mic hook: a mic of `user` ended. Unless he still holds one (in
    // another room, or a new one already), his stream ends: its sender and
    // its packets are dropped.
    void MicEnded(int32_t user);
    // The watchers of `user` changed: subscriptions to his stream from
    // addresses the watch rule no longer allows end; how many did.
    size_t RecheckWatchers(int32_t user);
    // Lapses the subscriptions not refreshed within kSubscriptionMs.
    size_t Expire(Tick now);

    // ---- Inspection
    const RelayStats& Stats() const { return stats_; }
    size_t Subscriptions() const { return sub_user_.size(); }
    bool HasSender(int32_t user) const;

private:
    // What has been forwarded to one subscriber on one channel since the
    // channel was on for him: sequence numbers first..last.
    struct Sent {
        bool any = false;
        uint32_t first = 0, last = 0;
    };
    struct Sub {
        RelayAddr addr;
        uint32_t mask = 0;
        Tick refreshed = 0;
        std::array<Sent, kMediaChannelCount + 1> sent{};
    };
    struct Stream {
        std::optional<RelayAddr> sender;
        std::array<std::unique_ptr<StreamRing>, kMediaChannelCount + 1> rings;
        std::vector<Sub> subs;
    };

    std::vector<uint8_t> RegisterSender(RelayAddr from, const MediaRegister& reg);
    std::vector<uint8_t> RegisterViewer(const MediaRegister& reg);
    // Drops the sender and the packets of a stream, and what its
    // subscribers were sent (a new sender numbers from the start again).
    void ResetStream(Stream& s);
    void RemoveSub(uint64_t key);
    Sub* FindSub(RelayAddr addr, Stream** stream);
    void DropIfIdle(int32_t user);

    const MediaTickets& tickets_;
    HoldsMic holds_mic_;
    MayWatch may_watch_;
    uint32_t data_ip_;
    uint16_t data_port_;
    RelayLimits limits_;
    std::unordered_map<int32_t, Stream> streams_;     // by user number
    std::unordered_map<uint64_t, int32_t> senders_;   // sender address -> user
    std::unordered_map<uint64_t, int32_t> sub_user_;  // subscriber address -> watched user
    std::unordered_map<uint32_t, size_t> subs_per_ip_;
    RelayStats stats_;
};

} // namespace kel::server
