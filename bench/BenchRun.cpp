#include "BenchRun.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "BenchCodec.h"
#include "EchoPeer.h"
#include "LoopThread.h"
#include "platform/UdpSocket.h"

namespace kel::bench {

namespace {

using Clock = std::chrono::steady_clock;
const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

constexpr size_t kRawDatagram = 818;   // a full chunk: 18-byte header + 800 bytes
constexpr size_t kPingSize = 100;
constexpr int kWindow = 32;            // messages outstanding at most
constexpr int kBigWindow = 2;          // 65535-byte messages outstanding at most
constexpr int kRoundTrips = 5000;
constexpr auto kRateTime = std::chrono::milliseconds(1500);

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

struct Spread {
    double median = 0, p99 = 0;
    double p10 = 0, p90 = 0;
};

Spread SpreadOf(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    auto at = [&](size_t percent) { return v[std::min(v.size() - 1, v.size() * percent / 100)]; };
    return {at(50), at(99), at(10), at(90)};
}

// A bound socket for the raw figures, blocking, with the bench's buffers.
struct RawSocket {
    UdpSocket s;
    RawSocket() {
        s.Open(0);
        s.SetRecvBufSize(kBenchSocketBuffer);
        s.SetSendBufSize(kBenchSocketBuffer);
        fcntl(s.Fd(), F_SETFL, fcntl(s.Fd(), F_GETFL) & ~O_NONBLOCK);
        // A lost datagram must not hang the bench.
        timeval tv{1, 0};
        setsockopt(s.Fd(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
};

// Keeps at most `window` messages outstanding on a channel for `duration`:
// `send` is called while sent - delivered() < window. `sent` counts every
// message ever sent on the channel and delivered() every one that arrived,
// so messages still in flight from an earlier phase count against the
// window. Returns the messages delivered per second.
template <typename Send, typename Delivered>
double WindowedRate(uint64_t& sent, int window, Clock::duration duration, Send send, Delivered delivered) {
    const uint64_t start_count = delivered();
    const auto start = Clock::now();
    auto now = start;
    while (now - start < duration) {
        // Signed: a duplicate delivery may count one more than was sent.
        if (static_cast<int64_t>(sent - delivered()) < window) {
            send(sent);
            ++sent;
        } else {
            std::this_thread::yield();
        }
        now = Clock::now();
    }
    const uint64_t got = delivered() - start_count;
    return static_cast<double>(got) / std::chrono::duration<double>(now - start).count();
}

// A receiver thread counts datagrams; the sender keeps a window.
double RawRate() {
    RawSocket rx, tx;
    const uint16_t rx_port = rx.s.BoundPort();
    std::atomic<uint64_t> received{0};
    std::atomic<bool> stop{false};
    std::thread sink([&] {
        std::vector<uint8_t> buf(2048);
        while (!stop.load(std::memory_order_relaxed)) {
            auto r = rx.s.RecvFrom(buf.data(), buf.size());
            if (r.status == UdpSocket::Received::Status::Data && r.len == static_cast<int32_t>(kRawDatagram))
                received.fetch_add(1, std::memory_order_release);
        }
    });
    const auto datagram = BenchMessage(kRawDatagram, 0);
    auto send = [&](uint64_t) { tx.s.SendTo(kLoopback, rx_port, datagram.data(), datagram.size()); };
    auto delivered = [&] { return received.load(std::memory_order_acquire); };
    uint64_t sent = 0;
    WindowedRate(sent, kWindow, std::chrono::milliseconds(200), send, delivered); // warm-up
    const double rate = WindowedRate(sent, kWindow, kRateTime, send, delivered);
    stop = true;
    const uint8_t quit = 0;
    rx.s.SendTo(kLoopback, rx_port, &quit, 1);
    sink.join();
    return rate;
}

// A raw echo: a thread that sends every datagram back, and a blocking
// socket that pings it.
class RawEcho {
public:
    RawEcho() : port_(rx_.s.BoundPort()), ping_(BenchMessage(kPingSize, 1)), buf_(2048) {
        thread_ = std::thread([this] {
            std::vector<uint8_t> buf(2048);
            for (;;) {
                auto r = rx_.s.RecvFrom(buf.data(), buf.size());
                if (r.status != UdpSocket::Received::Status::Data) continue;
                if (r.len == 1) break;
                rx_.s.SendTo(r.ip_net, r.port, buf.data(), static_cast<size_t>(r.len));
            }
        });
    }
    ~RawEcho() {
        const uint8_t quit = 0;
        rx_.s.SendTo(kLoopback, port_, &quit, 1);
        thread_.join();
    }
    // One round trip in microseconds, or a negative value when the echo was lost.
    double RoundTrip() {
        const auto t0 = Clock::now();
        tx_.s.SendTo(kLoopback, port_, ping_.data(), ping_.size());
        auto r = tx_.s.RecvFrom(buf_.data(), buf_.size());
        const auto t1 = Clock::now();
        return r.status == UdpSocket::Received::Status::Data ? Micros(t1 - t0) : -1;
    }

private:
    RawSocket rx_, tx_;
    uint16_t port_;
    std::vector<uint8_t> ping_, buf_;
    std::thread thread_;
};

// A reliable echo: a TPackUdp client pinging an echo peer, each on a loop
// of its own. The time is taken on the client's receive thread as the echo
// is delivered, so the hand-over back to the caller is not counted.
class ReliableEcho {
public:
    explicit ReliableEcho(bool plain)
        : peer_codec_(plain), client_codec_(plain), peer_(peer_loop_.Loop(), peer_codec_, 0, /*log=*/false),
          client_(client_loop_.Loop(), BenchEndpoint()),
          ping_(client_codec_.Seal(BenchMessage(kPingSize, 2).data(), kPingSize)) {
        peer_.pack.SetActive(true);
        client_.SetActive(true);
        peer_loop_.Start();
        client_loop_.Start();
        peer_port_ = peer_.pack.BoundPort();
        client_.OnRecv = [this](TPackUdp&, uint32_t, uint16_t, const uint8_t* buf, int32_t len) {
            const auto now = Clock::now();
            if (!client_codec_.Open(buf, static_cast<size_t>(len))) return;
            std::lock_guard g(m_);
            if (!waiting_) return;
            waiting_ = false;
            arrived_ = now;
            cv_.notify_all();
        };
    }
    ~ReliableEcho() {
        {
            std::lock_guard g(m_);
            client_.OnRecv = nullptr;
        }
        peer_loop_.Stop();
        client_loop_.Stop();
        client_.SetActive(false);
        peer_.pack.SetActive(false);
    }
    // One round trip in microseconds, or a negative value when the echo
    // did not come within the time the layer needs for its resends.
    double RoundTrip() {
        std::unique_lock g(m_);
        waiting_ = true;
        const auto t0 = Clock::now();
        client_.SendReliable(kLoopback, peer_port_, ping_.data(), static_cast<int32_t>(ping_.size()));
        if (!cv_.wait_for(g, std::chrono::seconds(5), [&] { return !waiting_; })) {
            waiting_ = false;
            return -1;
        }
        return Micros(arrived_ - t0);
    }

private:
    MessageCodec peer_codec_, client_codec_;
    LoopThread peer_loop_, client_loop_;
    EchoPeer peer_;
    TPackUdp client_;
    std::vector<uint8_t> ping_;
    uint16_t peer_port_ = 0;
    std::mutex m_;
    std::condition_variable cv_;
    bool waiting_ = false;
    Clock::time_point arrived_;
};

// Raw and reliable round trips taken in pairs, one right after the other
// and in alternating order, so that both halves of a pair meet the same
// state of the processor (its idle state swings the raw figure between a
// few and tens of microseconds from one second to the next). The ratio is
// taken pair by pair; its median and spread are what holds still.
struct PairFigures {
    Spread raw, reliable, ratio;
    int pairs = 0, lost = 0;
};

PairFigures MeasurePairs(bool plain) {
    RawEcho raw;
    ReliableEcho reliable(plain);
    std::vector<double> raws, reliables, ratios;
    PairFigures f;
    for (int i = 0; i < kRoundTrips + 200; ++i) {
        double a, b;
        if (i % 2 == 0) {
            a = raw.RoundTrip();
            b = reliable.RoundTrip();
        } else {
            b = reliable.RoundTrip();
            a = raw.RoundTrip();
        }
        if (i < 200) continue;  // warm-up
        if (a <= 0 || b <= 0) {
            ++f.lost;
            continue;
        }
        raws.push_back(a);
        reliables.push_back(b);
        ratios.push_back(b / a);
    }
    f.pairs = static_cast<int>(ratios.size());
    f.raw = SpreadOf(raws);
    f.reliable = SpreadOf(reliables);
    f.ratio = SpreadOf(ratios);
    return f;
}

struct ReliableFigures {
    size_t single_len = 0, big_len = 0, big_chunks = 0;
    double rate = 0, big_rate = 0;
};

ReliableFigures MeasureReliable(bool plain) {
    ReliableFigures f;
    MessageCodec peer_codec(plain), client_codec(plain);
    LoopThread peer_loop, client_loop;
    EchoPeer peer(peer_loop.Loop(), peer_codec, 0, /*log=*/false);
    TPackUdp client(client_loop.Loop(), BenchEndpoint());
    peer.pack.SetActive(true);
    client.SetActive(true);
    peer_loop.Start();
    client_loop.Start();
    const uint16_t peer_port = peer.pack.BoundPort();

    // Rates: the peer only opens and counts; the client keeps a window.
    peer.counting = true;
    auto delivered = [&] { return peer.counted.load(std::memory_order_acquire); };
    f.single_len = client_codec.LargestPlain(TPackUdp::kMaxPayload);
    const auto single = client_codec.Seal(BenchMessage(f.single_len, 3).data(), f.single_len);
    auto send_single = [&](uint64_t) {
        client.SendReliable(kLoopback, peer_port, single.data(), static_cast<int32_t>(single.size()));
    };
    uint64_t sent = 0;
    WindowedRate(sent, kWindow, std::chrono::milliseconds(200), send_single, delivered);
    f.rate = WindowedRate(sent, kWindow, kRateTime, send_single, delivered);

    f.big_len = client_codec.LargestPlain(TPackUdp::kMaxMessage);
    const auto big = client_codec.Seal(BenchMessage(f.big_len, 4).data(), f.big_len);
    f.big_chunks = (big.size() + TPackUdp::kMaxPayload - 1) / TPackUdp::kMaxPayload;
    auto send_big = [&](uint64_t) {
        client.SendReliable(kLoopback, peer_port, big.data(), static_cast<int32_t>(big.size()));
    };
    WindowedRate(sent, kBigWindow, std::chrono::milliseconds(200), send_big, delivered);
    f.big_rate = WindowedRate(sent, kBigWindow, kRateTime, send_big, delivered);

    client.OnRecv = nullptr;
    peer_loop.Stop();
    client_loop.Stop();
    client.SetActive(false);
    peer.pack.SetActive(false);
    return f;
}

} // namespace

namespace {

struct Ratios {
    double rtt = 0, rate = 0;
};

Ratios RunOnce(bool plain) {
    const char* mode = plain ? "plain" : "envelope";
    std::printf("packudp-bench run: loopback, raw UDP and TPackUdp (%s) in one run\n", mode);
    std::fflush(stdout);

    const PairFigures rtt = MeasurePairs(plain);
    std::printf("round trips, %zu-byte messages, raw udp and packudp %s taken in %d interleaved pairs%s:\n", kPingSize,
                mode, rtt.pairs, rtt.lost ? " (pairs with a lost echo left out)" : "");
    std::printf("  raw udp: median = %.1f us, p10..p90 = %.1f..%.1f us, p99 = %.1f us\n", rtt.raw.median, rtt.raw.p10,
                rtt.raw.p90, rtt.raw.p99);
    std::printf("  packudp %s: median = %.1f us, p10..p90 = %.1f..%.1f us, p99 = %.1f us\n", mode,
                rtt.reliable.median, rtt.reliable.p10, rtt.reliable.p90, rtt.reliable.p99);
    std::printf("  ratio per pair: median = %.2f, p10..p90 = %.2f..%.2f\n", rtt.ratio.median, rtt.ratio.p10,
                rtt.ratio.p90);
    if (rtt.lost) std::printf("  %d pairs lost an echo\n", rtt.lost);
    std::fflush(stdout);

    const double raw_rate = RawRate();
    std::printf("raw udp: %zu-byte datagrams/s = %.0f (window %d)\n", kRawDatagram, raw_rate, kWindow);
    std::fflush(stdout);
    const ReliableFigures rel = MeasureReliable(plain);
    auto ratio = [](double x, double y) { return y > 0 ? x / y : 0.0; };
    std::printf("packudp %s: single-chunk reliable messages/s = %.0f (%zu-byte plaintext, window %d) ratio %.2f\n",
                mode, rel.rate, rel.single_len, kWindow, ratio(rel.rate, raw_rate));
    std::printf("packudp %s: %zu-byte-plaintext reliable messages/s = %.1f (window %d) ratio %.2f"
                " (%zu chunks per message against raw datagrams/s)\n",
                mode, rel.big_len, rel.big_rate, kBigWindow,
                ratio(rel.big_rate * static_cast<double>(rel.big_chunks), raw_rate), rel.big_chunks);
    const Ratios r{rtt.ratio.median, ratio(rel.rate, raw_rate)};
    std::printf("ratio rtt=%.2f rate=%.2f\n", r.rtt, r.rate);
    std::fflush(stdout);
    return r;
}

} // namespace

int RunBench(bool plain, int repeat) {
    std::vector<double> rtt, rate;
    for (int i = 0; i < repeat; ++i) {
        const Ratios r = RunOnce(plain);
        rtt.push_back(r.rtt);
        rate.push_back(r.rate);
    }
    if (repeat > 1) {
        auto range = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return std::array<double, 3>{v.front(), v[v.size() / 2], v.back()};
        };
        const auto t = range(rtt), r = range(rate);
        std::printf("ratio over %d runs (min/median/max): rtt=%.2f/%.2f/%.2f rate=%.2f/%.2f/%.2f\n", repeat, t[0], t[1],
                    t[2], r[0], r[1], r[2]);
    }
    return 0;
}

} // namespace kel::bench
