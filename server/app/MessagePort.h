#pragma once
// One listening port of the server: a reliable endpoint whose receive
// thread deciphers and checks each message and posts it to the loop, where
// the owning service handles it; answers are enciphered and sent reliably.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/MessageSink.h"
#include "core/ServerLog.h"
#include "platform/Loop.h"
#include "protocol/Encrypt.h"
#include "transport/PackUdp.h"

namespace kel::server {

class MessagePort : public IMessageSink {
public:
    // With `loopback_only` the port serves only 127.0.0.0/8 peers (the
    // endpoint itself listens on every address).
    // Give-ups are written to the drop log's server log.
    MessagePort(std::string name, ILoop& loop, TEncrypt& cipher, DropLog& drops, bool loopback_only);
    ~MessagePort() override;

    // Opens `port` (0 = any free port); call on the loop thread.
    bool Open(uint16_t port, std::string* error);
    void Close();
    uint16_t BoundPort() const { return udp_.BoundPort(); }

    void Send(uint32_t ip_net, uint16_t port, const std::vector<uint8_t>& plain) override;

    // Each checked message, on the loop thread.
    std::function<void(const Inbound&)> OnMessage;

    // Message chunks the reliable layer gave up (their last transmission
    // went unacknowledged): a peer that lost a message, or went away.
    uint64_t GivenUp() const { return udp_.GivenUp(); }

    // Messages received and not yet handled on the loop, at most: a flood
    // faster than the loop handles it is dropped here (and counted as a
    // drop) instead of queueing without bound. Each counts its bytes and
    // kQueuedOverhead. Set before Open.
    static constexpr size_t kMaxQueuedMessages = 50000;
    static constexpr size_t kMaxQueuedBytes = 32 << 20;
    static constexpr size_t kQueuedOverhead = 128;
    void SetQueueBound(size_t messages, size_t bytes) {
        max_queued_messages_ = messages;
        max_queued_bytes_ = bytes;
    }

private:
    void Received(uint32_t ip, uint16_t port, const uint8_t* buf, int32_t len);
    void GaveUp(uint32_t ip, uint16_t port);

    std::string name_;
    ILoop& loop_;
    TEncrypt& cipher_;
    DropLog& drops_;
    bool loopback_only_;
    ServerLog& log_;
    Tick give_up_logged_ = 0;
    uint64_t give_ups_logged_ = 0;
    TPackUdp udp_;
    // Tasks posted by the receive thread check this before they run, so a
    // closed port delivers nothing more.
    std::shared_ptr<bool> alive_;
    // What the receive thread has posted and the loop not yet run; shared
    // with the tasks, which may outlive the port.
    struct Queued {
        std::atomic<size_t> Messages{0};
        std::atomic<size_t> Bytes{0};
    };
    std::shared_ptr<Queued> queued_;
    size_t max_queued_messages_ = kMaxQueuedMessages;
    size_t max_queued_bytes_ = kMaxQueuedBytes;
};

} // namespace kel::server
