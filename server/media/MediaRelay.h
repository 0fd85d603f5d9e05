#pragma once
// The media relay of the community server: one UDP socket on PortMedia
// that takes the senders' numbered packets and hands each, byte for byte,
// to the viewers subscribed to its stream and channel, and answers their
// resend requests from its own ring of recent packets.
//
// Threads. Data packets and resend requests are handled on the socket's
// receive thread, which forwards them at once: a packet is then copied
// once (into the ring), never queued for the loop, and the forwards of a
// whole batch of arrivals leave in one system call (the endpoint's queued
// sends). Registrations, subscriptions and unsubscriptions need the media
// tickets and the mic state, which live on the loop, so the receive thread
// copies them and posts them there, as the message ports do. One lock
// guards the tables between the two; the receive thread sends only after
// it has let go of it. The loop also lapses old subscriptions (looked for
// only while there are any) and runs the mic hook.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "core/DueChecks.h"
#include "core/ServerLog.h"
#include "media/MediaTickets.h"
#include "media/RelayCore.h"
#include "media/RelayFaults.h"
#include "platform/Loop.h"
#include "platform/Timer.h"
#include "transport/Udp.h"

namespace kel::server {

class MediaRelay {
public:
    // How often lapsed subscriptions are looked for, and held test-hook
    // datagrams released.
    static constexpr uint32_t kExpireCheckMs = 5000;
    static constexpr uint32_t kFaultsTickMs = 10;

    // `holds_mic` is asked on the loop thread whether a user holds a mic.
    // Without an `endpoint` the relay makes its own UDP socket.
    MediaRelay(ILoop& loop, const MediaTickets& tickets, RelayCore::HoldsMic holds_mic, DropLog& drops,
               RelayLimits limits = {}, std::unique_ptr<IDatagramEndpoint> endpoint = {});
    ~MediaRelay();
    MediaRelay(const MediaRelay&) = delete;
    MediaRelay& operator=(const MediaRelay&) = delete;

    // Opens the socket on `port` (0: any free one) on every address; with
    // `loopback_only` it serves only 127.0.0.0/8 peers. Viewers are told
    // `public_ip` (network order) and the port bound as the data endpoint.
    // Loop thread.
    bool Open(uint16_t port, uint32_t public_ip, bool loopback_only, std::string* error);
    void Close();
    uint16_t BoundPort() const { return udp_->BoundPort(); }

    // The mic hook (loop thread): a mic of `user` ended; when he holds
    // none any more, his stream ends.
    void MicEnded(int32_t user);
    // The watch rule of private mics (loop thread, asked under the lock),
    // and its hook when a user's watchers became fewer.
    void SetWatchRule(RelayCore::MayWatch rule);
    void WatchersChanged(int32_t user);

    // The test hook for what is forwarded (null: none). It must outlive its
    // installation. Loop thread.
    void SetFaults(RelayFaults* faults);

    RelayStats Stats() const;
    size_t Subscriptions() const;
    bool HasSender(int32_t user) const;

private:
    void Received(uint32_t ip, uint16_t port, const uint8_t* buf, int32_t len);  // receive thread
    void Control(RelayAddr from, const std::vector<uint8_t>& msg);              // loop thread
    void Forward(RelayAddr to, std::span<const uint8_t> bytes);                  // receive thread
    void ReleaseHeld();

    ILoop& loop_;
    DropLog& drops_;
    bool loopback_only_ = false;
    mutable std::mutex lock_;
    RelayCore core_;
    std::atomic<RelayFaults*> faults_{nullptr};
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(false);
    // Control datagrams posted to the loop and not yet run; shared with the
    // tasks, which may outlive the relay.
    const size_t max_queued_controls_;
    std::shared_ptr<std::atomic<size_t>> queued_controls_ = std::make_shared<std::atomic<size_t>>(0);
    // The lapse check, on the grid of its period from the first Open.
    DueChecks checks_;
    int expire_check_ = -1;
    TTimer faults_tick_;
    // Receive thread only: reused for every datagram.
    std::vector<RelayAddr> to_;
    std::vector<uint8_t> resend_;
    std::vector<RelayFaults::Datagram> out_;
    // Last, so that its receive thread ends before the rest goes.
    std::unique_ptr<IDatagramEndpoint> udp_;
};

} // namespace kel::server
