#pragma once
// The room window's endpoint on the reliable datagram layer: a TPackUdp of
// its own on an ephemeral port, read by a receive thread of its own or, in
// a process with many rooms (a load run's bots), on a shared reader.
#include <memory>

#include "room/RoomEndpoint.h"

namespace kel {

class ILoop;
class SharedSocketReader;
class TPackUdp;

class TPackUdpEndpoint : public IRoomEndpoint {
public:
    explicit TPackUdpEndpoint(ILoop& loop, SharedSocketReader* reader = nullptr);
    ~TPackUdpEndpoint() override;

    void SetActive(bool on) override;
    bool Active() const override;
    void SendReliable(uint32_t ip_net, uint16_t port, const uint8_t* data, int32_t len) override;
    int32_t PendingCount() const override;

    TPackUdp& Udp() { return *udp_; }

private:
    std::unique_ptr<TPackUdp> udp_;
};

} // namespace kel
