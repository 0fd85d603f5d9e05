#include "room/PackUdpEndpoint.h"

#include "transport/PackUdp.h"
#include "transport/Udp.h"

namespace kel {

namespace {

// Entering a busy room brings its user list (about 60 chunks for 500
// users) and the entries and chat of everybody in a burst; the socket's few
// kilobytes by default hold about 25 datagrams and lose the rest to the
// resend timer.
constexpr int32_t kSocketBufferBytes = 512 << 10;

std::unique_ptr<IDatagramEndpoint> RoomSocket(SharedSocketReader* reader) {
    auto udp = std::make_unique<TUDP>();
    udp->Socket().SetSharedReader(reader);
    udp->Socket().SetRecvBufSize(kSocketBufferBytes);
    udp->Socket().SetSendBufSize(kSocketBufferBytes);
    return udp;
}

} // namespace

TPackUdpEndpoint::TPackUdpEndpoint(ILoop& loop, SharedSocketReader* reader)
    : udp_(std::make_unique<TPackUdp>(loop, RoomSocket(reader))) {
    udp_->SetPort(0);
    udp_->OnRecv = [this](TPackUdp&, uint32_t ip, uint16_t port, const uint8_t* buf, int32_t len) {
        if (OnRecv) OnRecv(ip, port, buf, len);
    };
}

TPackUdpEndpoint::~TPackUdpEndpoint() {
    // The receive thread stops before the layer goes.
    try {
        udp_->SetActive(false);
    } catch (...) {
    }
}

void TPackUdpEndpoint::SetActive(bool on) { udp_->SetActive(on); }
bool TPackUdpEndpoint::Active() const { return udp_->Active(); }

void TPackUdpEndpoint::SendReliable(uint32_t ip_net, uint16_t port, const uint8_t* data, int32_t len) {
    udp_->SendReliable(ip_net, port, data, len);
}

int32_t TPackUdpEndpoint::PendingCount() const { return udp_->PendingCount(); }

} // namespace kel
