// relay-bench: the community server's media relay forwarding streams to
// many subscribers on loopback, against raw UDP sends of the same
// datagrams to the same sockets in the same run.
//
//   relay-bench [--streams S] [--subscribers N] [--seconds T] [--repeat R]
//
// Each stream is a mic holder's: per second 10 audio chunks (400 bytes) and
// 40 video packages (1037 bytes), 50 packets. The bench pushes T seconds'
// worth of every stream through the relay as fast as it forwards them
// (a window keeps every socket from overflowing: nothing is lost), reads
// every forward on one reader thread, and takes the relay's CPU time as
// the process's minus the sender's and the reader's (the relay's receive
// thread and the server loop remain). The raw baseline sends the same
// datagrams to the same sockets from one thread, with one sendto each and
// with the batched path the relay itself uses (sendmmsg), and counts only
// the CPU of those sends.
// Printed: CPU per forwarded datagram, the relay's share of one core at
// the streams' real rate, and the ratios to the baselines.
#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/epoll.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LoopThread.h"
#include "core/ServerLog.h"
#include "media/MediaRelay.h"
#include "platform/UdpSocket.h"
#include "protocol/MediaPackets.h"

using namespace kel;
using namespace kel::server;

namespace {

const uint32_t kLoopback = htonl(INADDR_LOOPBACK);
constexpr int kPacketsPerSecond = 50;  // 10 audio + 40 video
constexpr int kWindow = 8;             // packets of one stream in flight at most

double ThreadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
double ProcessCpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The subscribers' sockets, drained by one thread that counts datagrams.
class Readers {
public:
    explicit Readers(int n) : socks_(static_cast<size_t>(n)) {
        ep_ = epoll_create1(0);
        for (auto& s : socks_) {
            s = std::make_unique<UdpSocket>();
            s->Open(0);
            s->SetRecvBufSize(1 << 20);
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.ptr = s.get();
            epoll_ctl(ep_, EPOLL_CTL_ADD, s->Fd(), &ev);
        }
        thread_ = std::thread([this] { Run(); });
    }
    ~Readers() {
        stop_ = true;
        thread_.join();
        close(ep_);
    }
    UdpSocket& At(size_t i) { return *socks_[i]; }
    uint64_t Got() const { return got_.load(std::memory_order_acquire); }
    double Cpu() const { return cpu_.load(); }

private:
    void Run() {
        std::vector<uint8_t> buf(2048);
        epoll_event evs[64];
        while (!stop_) {
            const int n = epoll_wait(ep_, evs, 64, 20);
            for (int i = 0; i < n; ++i) {
                auto* s = static_cast<UdpSocket*>(evs[i].data.ptr);
                for (;;) {
                    auto r = s->RecvFrom(buf.data(), buf.size());
                    if (r.status != UdpSocket::Received::Status::Data) break;
                    got_.fetch_add(1, std::memory_order_release);
                }
            }
            cpu_.store(ThreadCpu());
        }
    }
    std::vector<std::unique_ptr<UdpSocket>> socks_;
    int ep_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> got_{0};
    std::atomic<double> cpu_{0};
    std::thread thread_;
};

struct Packets {
    std::vector<std::vector<uint8_t>> list;  // one second of a stream, in order
};

Packets OneSecond(uint32_t& seq_audio, uint32_t& seq_video) {
    Packets p;
    for (int i = 0; i < kPacketsPerSecond; ++i) {
        if (i % 5 == 0)
            p.list.push_back(MediaDataPacket(seq_audio++, kMediaChannelAudio, std::vector<uint8_t>(400, 0x11)));
        else
            p.list.push_back(MediaDataPacket(seq_video++, kMediaChannelVideo, std::vector<uint8_t>(1037, 0x22)));
    }
    return p;
}

// Waits until the readers have `want` datagrams (the window's bound).
bool WaitFor(const Readers& r, uint64_t want) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (r.Got() < want) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::yield();
    }
    return true;
}

struct Figures {
    double relay_cpu = 0;   // seconds
    double raw_cpu = 0;     // one sendto each
    double batch_cpu = 0;   // sendmmsg
    uint64_t datagrams = 0; // forwards in each run
};

Figures RunOnce(int streams, int subscribers, int seconds) {
    Figures f;
    const int per_stream = subscribers / streams;
    const int total_subs = per_stream * streams;
    Readers readers(total_subs);

    // ---- the relay
    ServerLog log;
    log.SetQuiet(true);
    DropLog drops(log);
    MediaTickets tickets;
    std::vector<int32_t> ticket(static_cast<size_t>(streams));
    for (int s = 0; s < streams; ++s) ticket[size_t(s)] = tickets.Issue(kLoopback, uint16_t(1000 + s), 20000 + s);
    bench::LoopThread loop;
    MediaRelay relay(loop.Loop(), tickets, [](int32_t user) { return user >= 20000; }, drops,
                     RelayLimits{100000, 100000});
    std::string error;
    if (!relay.Open(0, kLoopback, true, &error)) {
        std::fprintf(stderr, "relay-bench: %s\n", error.c_str());
        std::exit(1);
    }
    loop.Start();
    const uint16_t port = relay.BoundPort();

    std::vector<std::unique_ptr<UdpSocket>> senders;
    for (int s = 0; s < streams; ++s) {
        auto u = std::make_unique<UdpSocket>();
        u->Open(0);
        u->SetSendBufSize(1 << 20);
        fcntl(u->Fd(), F_SETFL, fcntl(u->Fd(), F_GETFL) & ~O_NONBLOCK);
        auto reg = WriteMediaRegister({kMediaSendRegister, MediaTicketText(ticket[size_t(s)]), 0, 0});
        u->SendTo(kLoopback, port, reg.data(), reg.size());
        senders.push_back(std::move(u));
    }
    // Subscriptions are idempotent: those a full socket lost are sent again.
    for (int tries = 0; relay.Subscriptions() < size_t(total_subs) || !relay.HasSender(20000 + streams - 1); ++tries) {
        if (tries > 100) {
            std::fprintf(stderr, "relay-bench: the relay took %zu of %d subscriptions\n", relay.Subscriptions(),
                         total_subs);
            std::exit(1);
        }
        for (int i = 0; i < total_subs; ++i) {
            auto sub = WriteMediaSubscribe({20000 + i / per_stream, 0x3});
            readers.At(size_t(i)).SendTo(kLoopback, port, sub.data(), sub.size());
            if (i % 50 == 49) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    uint32_t sa = 0, sv = 0;
    const Packets second = OneSecond(sa, sv);
    const uint64_t per_packet = uint64_t(per_stream);
    auto push = [&](auto send_one) {
        uint64_t base = readers.Got(), sent = 0;
        for (int t = 0; t < seconds; ++t) {
            for (size_t k = 0; k < second.list.size(); ++k) {
                for (int s = 0; s < streams; ++s) {
                    send_one(s, second.list[k]);
                    sent += per_packet;
                }
                if (k % kWindow == kWindow - 1 && !WaitFor(readers, base + sent - per_packet * streams * 2)) {
                    std::fprintf(stderr, "relay-bench: datagrams were lost\n");
                    std::exit(1);
                }
            }
        }
        if (!WaitFor(readers, base + sent)) {
            std::fprintf(stderr, "relay-bench: datagrams were lost\n");
            std::exit(1);
        }
        return sent;
    };

    // Relay: the senders' and the reader's CPU are not the relay's.
    {
        const double p0 = ProcessCpu(), r0 = readers.Cpu(), s0 = ThreadCpu();
        f.datagrams = push([&](int s, const std::vector<uint8_t>& d) {
            senders[size_t(s)]->SendTo(kLoopback, port, d.data(), d.size());
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the reader's figure catches up
        f.relay_cpu = (ProcessCpu() - p0) - (readers.Cpu() - r0) - (ThreadCpu() - s0);
    }
    loop.Stop();
    relay.Close();

    // Raw: this thread sends every forward itself.
    UdpSocket raw;
    raw.Open(0);
    raw.SetSendBufSize(1 << 20);
    std::vector<uint16_t> ports(static_cast<size_t>(total_subs));
    for (int i = 0; i < total_subs; ++i) ports[size_t(i)] = readers.At(size_t(i)).BoundPort();
    auto fan_out = [&](int s, const std::vector<uint8_t>& d, bool batched) {
        for (int i = s * per_stream; i < (s + 1) * per_stream; ++i) {
            if (batched)
                raw.QueueSend(kLoopback, ports[size_t(i)], d.data(), d.size());
            else
                raw.SendTo(kLoopback, ports[size_t(i)], d.data(), d.size());
        }
        if (batched) raw.FlushSends();
    };
    // Only the sends count: the waits of the window are not the baseline's.
    auto timed = [&](bool batched) {
        double cpu = 0;
        push([&](int s, const std::vector<uint8_t>& d) {
            const double t0 = ThreadCpu();
            fan_out(s, d, batched);
            cpu += ThreadCpu() - t0;
        });
        return cpu;
    };
    f.raw_cpu = timed(false);
    f.batch_cpu = timed(true);
    return f;
}

int Usage() {
    std::fprintf(stderr, "usage: relay-bench [--streams S] [--subscribers N] [--seconds T] [--repeat R]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int streams = 1, subscribers = 500, seconds = 20, repeat = 3;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) return Usage();
        const int v = std::atoi(argv[++i]);
        if (v <= 0) return Usage();
        if (a == "--streams") streams = v;
        else if (a == "--subscribers") subscribers = v;
        else if (a == "--seconds") seconds = v;
        else if (a == "--repeat") repeat = v;
        else return Usage();
    }
    if (subscribers < streams) return Usage();
    std::printf("relay-bench: %d stream(s) of %d packets/s to %d subscribers each, %d s of each stream per run\n",
                streams, kPacketsPerSecond, subscribers / streams, seconds);
    std::vector<double> shares, ratios_raw, ratios_batch;
    for (int r = 0; r < repeat; ++r) {
        const Figures f = RunOnce(streams, subscribers, seconds);
        const double per_relay = f.relay_cpu / double(f.datagrams) * 1e6;
        const double per_raw = f.raw_cpu / double(f.datagrams) * 1e6;
        const double per_batch = f.batch_cpu / double(f.datagrams) * 1e6;
        // Real rate: `seconds` of the streams took this much CPU.
        const double share = f.relay_cpu / double(seconds);
        std::printf("run %d: %llu forwards; CPU per datagram: relay %.2f us, raw sendto %.2f us, raw sendmmsg %.2f us\n",
                    r + 1, static_cast<unsigned long long>(f.datagrams), per_relay, per_raw, per_batch);
        std::printf("       relay at the streams' real rate: %.3f of one core; relay/raw sendto %.2f, relay/raw sendmmsg %.2f\n",
                    share, f.relay_cpu / f.raw_cpu, f.relay_cpu / f.batch_cpu);
        shares.push_back(share);
        ratios_raw.push_back(f.relay_cpu / f.raw_cpu);
        ratios_batch.push_back(f.relay_cpu / f.batch_cpu);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("median of %d runs: relay %.3f of one core; relay/raw sendto %.2f; relay/raw sendmmsg %.2f\n", repeat,
                median(shares), median(ratios_raw), median(ratios_batch));
    return 0;
}
