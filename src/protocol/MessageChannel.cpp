/*
 * Connects a window's cipher and queue to its reliable endpoint. SendMessage seals the message and
 * sends it reliably. ReceiveMessage opens the message, lets the filter adjust or drop it, and
 * pushes the plaintext onto the queue. RouteInbound installs ReceiveMessage, followed by the
 * arrived callback, as the endpoint's OnRecv. Exceptions from sealing, sending, opening, filtering
 * or pushing are all swallowed, so the sender and the receive thread never see an error.
 */
#include "protocol/MessageChannel.h"

#include "protocol/Envelope.h"
#include "transport/PackUdp.h"

namespace kel {

void SendMessage(TPackUdp& udp, TEncrypt& cipher, uint32_t ip_net, uint16_t port, const void* msg, int32_t len) {
    // A negative length, or a null pointer with bytes behind it, is dropped silently; zero bytes
    // with a null pointer go through.
    if (len < 0 || (len > 0 && !msg))
        return;
    try {
        const std::vector<uint8_t> sealed = SealMessage(cipher, static_cast<const uint8_t*>(msg), static_cast<size_t>(len));
        udp.SendReliable(ip_net, port, sealed.data(), static_cast<int32_t>(sealed.size()));
    } catch (...) {
        // Sending never fails towards the window.
    }
}

void ReceiveMessage(TEncrypt& cipher, InboundQueue& queue, uint32_t ip_net, uint16_t port, const uint8_t* buf,
                    int32_t len, const InboundFilter& filter) {
    if (len < 0 || (len > 0 && !buf))
        return;
    try {
        std::optional<std::vector<uint8_t>> plain = OpenMessage(cipher, buf, static_cast<size_t>(len));
        // A message that fails OpenMessage's check is dropped before the filter sees it.
        if (!plain)
            return;
        if (filter && !filter(*plain, ip_net, port))
            return;
        queue.Push(std::move(*plain));
    } catch (...) {
        // A filter that throws drops its message; the receive thread goes on.
    }
}

void RouteInbound(TPackUdp& udp, TEncrypt& cipher, InboundQueue& queue, InboundFilter filter,
                  std::function<void()> arrived) {
    // The cipher and queue are captured by reference, the filter and callback by move; arrived
    // runs even when the message was dropped.
    udp.OnRecv = [&cipher, &queue, filter = std::move(filter), arrived = std::move(arrived)](
                     TPackUdp&, uint32_t ip_net, uint16_t port, const uint8_t* buf, int32_t len) {
        ReceiveMessage(cipher, queue, ip_net, port, buf, len, filter);
        if (arrived) arrived();
    };
}

} // namespace kel
