#pragma once
// A relay stand-in on loopback for the sender's tests: it accepts every
// sender registration and keeps the audio chunks that reach it, with the
// port each came from.
#include <arpa/inet.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ManualLoop.h"
#include "protocol/AudioLayout.h"
#include "protocol/MediaPackets.h"
#include "transport/Udp.h"

namespace kel::test {

inline const uint32_t kLoopbackNet = htonl(INADDR_LOOPBACK);

class RelayStandIn {
public:
    struct Chunk {
        uint16_t from;
        uint32_t number;
        std::vector<uint8_t> bytes;
    };
    RelayStandIn() {
        udp_.OnRecv = [this](uint32_t ip, uint16_t port, const uint8_t* b, int32_t n) {
            std::span<const uint8_t> bytes(b, static_cast<size_t>(n));
            if (auto reg = ReadMediaRegister(bytes); reg && reg->code == kMediaSendRegister) {
                {
                    std::lock_guard g(m_);
                    ++registrations_;
                }
                auto a = WriteMediaSendAnswer({0, reg->user});
                udp_.Send(ip, port, a.data(), static_cast<int32_t>(a.size()));
            } else if (auto d = ReadMediaData(bytes); d && d->channel == kMediaChannelAudio) {
                auto c = ReadAudioChunk(d->payload);
                std::lock_guard g(m_);
                if (c) chunks_.push_back({port, c->number, {d->payload.begin(), d->payload.end()}});
            }
        };
        udp_.SetActive(true);
    }
    ~RelayStandIn() { udp_.SetActive(false); }
    uint16_t Port() const { return udp_.BoundPort(); }
    std::vector<Chunk> Chunks() {
        std::lock_guard g(m_);
        return chunks_;
    }
    int Registrations() {
        std::lock_guard g(m_);
        return registrations_;
    }

private:
    TUDP udp_;
    std::mutex m_;
    std::vector<Chunk> chunks_;
    int registrations_ = 0;
};

// Runs the loop's posted tasks until `done` holds, bounded in real time
// since datagrams travel over real sockets.
template <class F>
bool Until(ManualLoop& loop, F done) {
    for (int i = 0; i < 3000; ++i) {
        loop.RunUntilIdle();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace kel::test
