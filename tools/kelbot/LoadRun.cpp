// kelbot-load: load and soak runs of kelbot against the community server on
// loopback. It starts build/app/kelserver as a child process on free ports
// with a fresh data folder, runs the bots in this process and prints what
// it measured; every run is bounded in users and time and stops by itself.
//
//   kelbot-load chat [--users 500] [--rate 50] [--seconds 60] [--senders 5]
//       one room; `senders` members chat `rate` lines a second between them,
//       every other user must receive every line; prints the fan-out
//       latency (send to arrival at the room session, percentiles) and the
//       server's processor use and memory.
//   kelbot-load soak [--minutes 10] [--residents 40] [--visitors 20]
//       users entering, chatting, taking mics and leaving for a while; the
//       residents, in the room from start to end, must receive every line;
//       the server's memory is sampled every ten seconds.
//   kelbot-load quick
//       the chat run at 30 users and 10 lines a second for 5 seconds.
//
// Exit code 0 when every line arrived (and, for chat, the server stayed
// within half a core).
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Bot.h"
#include "ServerProcess.h"
#include "config/Gift.h"
#include "config/TypeCFG.h"
#include "platform/AppFolder.h"
#include "platform/PollLoop.h"
#include "platform/SharedSocketReader.h"
#include "platform/UdpSocket.h"
#include "protocol/Encrypt.h"
#include "room/RoomEndpoint.h"
#include "transport/PackUdp.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kRoom = 1001; // open to guests
// Members of the demo community (password "pass" + number).
const int32_t kMembers[] = {10001, 10002, 10003, 10004, 10005, 10006, 10007};

int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// Runs the loop until `done` or `ms` have passed; true when done.
template <class F>
bool RunUntil(kel::PollLoop& loop, uint32_t ms, F done) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    bool ok = false;
    kel::TTimer check(loop, 20);
    check.OnTimer = [&](kel::TTimer&) {
        ok = done();
        if (ok || Clock::now() >= until) loop.Stop();
    };
    check.SetEnabled(true);
    if (!(ok = done())) loop.Run();
    check.SetEnabled(false);
    return ok;
}

// Threads that read the bots' sockets: one per core. A receive thread per
// socket made a thousand threads for 500 bots, which on two cores spent a
// good part of their time switching between each other.
constexpr int kReaders = 2;

struct Shared {
    kel::TkelTypeCFG levels{kel::ApplicationFolder() + "UserLevel.ini"};
    kel::TGift gifts{kel::ApplicationFolder() + "Gift.dat"};
    std::array<kel::SharedSocketReader, kReaders> readers;
};

// One user of the run and what it heard of the run's lines.
struct User {
    std::unique_ptr<kel::TKelBot> bot;
    std::set<int64_t> lines;      // line numbers heard
    int64_t duplicates = 0;
    bool resident = false;
    kel::Tick leave_at = 0;       // visitors
    int serial = 0;               // the order of arrival
    std::string events;           // what the bot went through, with times
    int64_t refusals = 0;         // lines the server refused to pass on
};

class Run {
public:
    Run(kel::PollLoop& loop, kel::TServerProcess& server, Shared& shared) : loop_(loop), server_(server), shared_(shared) {}

    User& Add(int32_t member, std::vector<int64_t>* latencies) {
        kel::TBotOptions o;
        o.HallPort = server_.Hall;
        o.RoomPorts = server_.Rooms;
        o.UserID = member;
        o.Password = member ? "pass" + std::to_string(member) : "";
        o.Levels = &shared_.levels;
        o.Gifts = &shared_.gifts;
        o.ChatScreens = false; // the run counts lines; nobody reads them
        o.Reader = &shared_.readers[static_cast<size_t>(serials_) % shared_.readers.size()];
        auto u = std::make_unique<User>();
        u->serial = ++serials_;
        u->bot = std::make_unique<kel::TKelBot>(loop_, o);
        User* self = u.get();
        u->bot->OnHeard = [self, latencies](const kel::TBotHeard& h) {
            if (h.What == kel::TBotHeard::System && h.Text.rfind("chat refused", 0) == 0) ++self->refusals;
            if (h.What != kel::TBotHeard::Chat) return;
            long long seq = 0, sent_us = 0;
            if (std::sscanf(h.Text.c_str(), "L %lld %lld", &seq, &sent_us) != 2) return;
            if (!self->lines.insert(seq).second) {
                ++self->duplicates;
                return;
            }
            if (latencies) latencies->push_back(NowUs() - sent_us);
        };
        // A failure is told with what the bot went through before it.
        u->bot->OnEvent = [self, start = Clock::now()](const std::string& e) {
            const double at = std::chrono::duration<double>(Clock::now() - start).count();
            self->events += (self->events.empty() ? "" : "; ") + std::to_string(at).substr(0, 5) + " s " + e;
            if (e.rfind("failed", 0) == 0) std::fprintf(stderr, "bot %d: %s\n", self->serial, self->events.c_str());
        };
        u->bot->Login();
        u->bot->EnterRoom(kRoom);
        users_.push_back(std::move(u));
        return *users_.back();
    }

    std::vector<std::unique_ptr<User>>& Users() { return users_; }

    int InRoom() const {
        int n = 0;
        for (const auto& u : users_) n += u->bot->GetState() == kel::TKelBot::State::InRoom;
        return n;
    }

    // Says line `seq` as `u`.
    bool Say(User& u, int64_t seq) { return u.bot->Say("L " + std::to_string(seq) + " " + std::to_string(NowUs())); }

    void QuitAll() {
        for (auto& u : users_) u->bot->Quit();
        kel::FinishLingeringEndpoints(1000);
        users_.clear();
    }

private:
    kel::PollLoop& loop_;
    kel::TServerProcess& server_;
    Shared& shared_;
    std::vector<std::unique_ptr<User>> users_;
    int serials_ = 0;
};

int64_t Percentile(std::vector<int64_t>& v, double p) {
    if (v.empty()) return 0;
    const size_t k = std::min(v.size() - 1, static_cast<size_t>(p / 100.0 * double(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

// Processor time of this process (every bot and its threads), in seconds.
double OwnCpuSeconds() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Datagrams the system dropped at full UDP receive buffers, machine-wide
// (the Udp line of /proc/net/snmp, RcvbufErrors).
long long UdpRcvbufErrors() {
    std::ifstream f("/proc/net/snmp");
    std::string names, values, line;
    while (std::getline(f, line)) {
        if (line.rfind("Udp:", 0) != 0) continue;
        if (names.empty()) names = line;
        else values = line;
    }
    std::istringstream n(names), v(values);
    std::string name, value;
    while (n >> name && v >> value)
        if (name == "RcvbufErrors") return std::atoll(value.c_str());
    return -1;
}

// Stops the server and adds up what its ports report at their close: the
// message chunks their reliable layer gave up. Stopping it before the bots
// leave keeps the departures' last messages out of the count.
long long StopServerAndCountGiveUps(kel::TServerProcess& server) {
    server.Stop();
    std::istringstream log(server.Log());
    std::string line;
    long long n = 0;
    const std::string tail = " message chunks given up in all";
    while (std::getline(log, line)) {
        const size_t t = line.find(tail);
        if (t == std::string::npos) continue;
        const size_t colon = line.rfind(": ", t);
        if (colon != std::string::npos) n += std::atoll(line.c_str() + colon + 2);
    }
    return n;
}

// What the load run itself and the transport lost along the way.
struct LossProbe {
    double cpu0 = OwnCpuSeconds();
    long long rcvbuf0 = UdpRcvbufErrors();
    uint64_t given_up0 = kel::TPackUdp::GivenUpInProcess();

    void Print(double seconds) const {
        std::printf("  load process: %.2f s of processor in %.1f s = %.2f of a core\n", OwnCpuSeconds() - cpu0, seconds,
                    (OwnCpuSeconds() - cpu0) / seconds);
        std::printf("  bots' reliable layers gave up %llu chunks; UDP receive buffer overflows (whole machine): %lld\n",
                    static_cast<unsigned long long>(kel::TPackUdp::GivenUpInProcess() - given_up0),
                    UdpRcvbufErrors() - rcvbuf0);
    }
};

// How many members of a chat run speak: as asked, but at least one and no
// more than the users or the demo members (seven).
int Speakers(int users, int senders) { return std::clamp(senders, 1, std::min(users, 7)); }

int ChatRun(kel::PollLoop& loop, kel::TServerProcess& server, Shared& shared, int users, int rate, int seconds,
            int senders) {
    senders = Speakers(users, senders);
    std::printf("chat run: %d users in room %d, %d of them members chatting %d lines a second for %d s\n", users,
                kRoom, senders, rate, seconds);
    std::vector<int64_t> latencies;
    latencies.reserve(static_cast<size_t>(users) * static_cast<size_t>(rate) * static_cast<size_t>(seconds));
    Run run(loop, server, shared);
    // Logins spread over a few seconds, as a crowd arrives.
    const auto t0 = Clock::now();
    std::vector<User*> talkers;
    for (int i = 0; i < users; ++i) {
        User& u = run.Add(i < senders ? kMembers[i] : 0, &latencies);
        if (i < senders) talkers.push_back(&u);
        RunUntil(loop, 8, [] { return false; });
    }
    if (!RunUntil(loop, 60000, [&] { return run.InRoom() == users; })) {
        std::printf("FAILED: only %d of %d users entered\n", run.InRoom(), users);
        return 1;
    }
    // Every user knows the whole room before the lines start.
    RunUntil(loop, 30000, [&] {
        for (auto& u : run.Users())
            if (u->bot->UsersInRoom() < users) return false;
        return true;
    });
    const double entry_s = std::chrono::duration<double>(Clock::now() - t0).count();
    int least = users;
    for (auto& u : run.Users()) least = std::min(least, u->bot->UsersInRoom());
    if (least < users) std::printf("  a user knows only %d of the %d in the room\n", least, users);
    std::printf("  %d users entered in %.1f s; server memory %ld kB\n", users, entry_s, server.RssKb());

    const double cpu0 = server.CpuSeconds();
    const auto c0 = Clock::now();
    const LossProbe probe;
    int64_t sent = 0, refused = 0;
    const int64_t total = int64_t{rate} * seconds;
    RunUntil(loop, static_cast<uint32_t>(seconds) * 1000u + 2000u, [&] {
        const double elapsed = std::chrono::duration<double>(Clock::now() - c0).count();
        while (sent < total && double(sent) < elapsed * rate) {
            if (!run.Say(*talkers[static_cast<size_t>(sent) % talkers.size()], sent)) ++refused;
            ++sent;
        }
        return sent >= total;
    });
    const double busy_s = std::chrono::duration<double>(Clock::now() - c0).count();
    const double cpu = server.CpuSeconds() - cpu0;
    // Lines in flight get their time to arrive.
    auto expected_of = [&](const User& u) {
        // A member hears every line but his own.
        const bool talker = std::find(talkers.begin(), talkers.end(), &u) != talkers.end();
        int64_t n = sent;
        if (talker) {
            const size_t k = static_cast<size_t>(std::find(talkers.begin(), talkers.end(), &u) - talkers.begin());
            for (int64_t s = 0; s < sent; ++s) n -= static_cast<size_t>(s) % talkers.size() == k;
        }
        return n;
    };
    RunUntil(loop, 15000, [&] {
        for (auto& u : run.Users())
            if (static_cast<int64_t>(u->lines.size()) < expected_of(*u)) return false;
        return true;
    });
    int64_t expected = 0, got = 0, dups = 0;
    int short_users = 0;
    for (auto& u : run.Users()) {
        const int64_t e = expected_of(*u);
        expected += e;
        got += static_cast<int64_t>(u->lines.size());
        dups += u->duplicates;
        short_users += static_cast<int64_t>(u->lines.size()) < e;
    }
    const double cores = cpu / busy_s;
    if (refused) std::printf("  %lld lines could not be said (talker not in the room)\n", static_cast<long long>(refused));
    std::printf("  lines sent %lld in %.1f s; deliveries %lld of %lld (%d users short), %lld duplicates\n",
                static_cast<long long>(sent), busy_s, static_cast<long long>(got), static_cast<long long>(expected),
                short_users, static_cast<long long>(dups));
    std::printf("  fan-out latency (ms): p50 %.1f  p90 %.1f  p99 %.1f  max %.1f\n",
                double(Percentile(latencies, 50)) / 1000, double(Percentile(latencies, 90)) / 1000,
                double(Percentile(latencies, 99)) / 1000, double(Percentile(latencies, 100)) / 1000);
    std::printf("  server processor: %.2f s in %.1f s = %.2f of a core; memory %ld kB\n", cpu, busy_s, cores,
                server.RssKb());
    probe.Print(std::chrono::duration<double>(Clock::now() - c0).count());
    const bool alive = server.Alive();
    if (!alive) std::printf("  the server ended during the run\n");
    std::printf("  the server's reliable layer gave up %lld chunks\n", StopServerAndCountGiveUps(server));
    run.QuitAll();
    const bool ok = got == expected && dups == 0 && cores <= 0.5 && alive;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}

int SoakRun(kel::PollLoop& loop, kel::TServerProcess& server, Shared& shared, int minutes, int residents, int visitors) {
    std::printf("soak run: %d minutes, %d residents, up to %d visitors coming and going, members taking mics\n",
                minutes, residents, visitors);
    std::mt19937 rng(12345);
    Run run(loop, server, shared);
    for (int i = 0; i < residents; ++i) {
        run.Add(0, nullptr).resident = true;
        RunUntil(loop, 10, [] { return false; });
    }
    if (!RunUntil(loop, 60000, [&] { return run.InRoom() == residents; })) {
        std::printf("FAILED: only %d of %d residents entered\n", run.InRoom(), residents);
        return 1;
    }
    const auto start = Clock::now();
    const auto end = start + std::chrono::minutes(minutes);
    const LossProbe probe;
    auto since_start = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    int64_t seq = 0, refused = 0;
    int64_t entries = 0, mic_asks = 0, mic_grants = 0;
    std::vector<std::pair<double, long>> rss;
    auto next_sample = start;
    // Members come and go with mics; guests come, chat and go.
    std::vector<int32_t> idle_members(std::begin(kMembers), std::end(kMembers));
    std::map<User*, int32_t> member_of;
    std::set<User*> asked_mic;
    std::vector<const User*> speaker; // by line number (a departed visitor's stays as a mere mark)
    // Who said each line and when, and when each visitor left: what a
    // missed line is reported with.
    struct Said {
        int serial;
        int32_t member;
        bool resident;
        double at_s;
    };
    std::vector<Said> said;
    std::map<int, double> departed_at;
    while (Clock::now() < end && server.Alive()) {
        RunUntil(loop, 200, [] { return false; });
        const auto now = Clock::now();
        if (now >= next_sample) {
            rss.emplace_back(std::chrono::duration<double>(now - start).count(), server.RssKb());
            next_sample += std::chrono::seconds(10);
        }
        auto& users = run.Users();
        // Arrivals.
        int present_visitors = static_cast<int>(users.size()) - residents;
        if (present_visitors < visitors && std::uniform_int_distribution<int>(0, 3)(rng) == 0) {
            int32_t member = 0;
            if (!idle_members.empty() && std::uniform_int_distribution<int>(0, 2)(rng) == 0) {
                member = idle_members.back();
                idle_members.pop_back();
            }
            User& u = run.Add(member, nullptr);
            u.leave_at = loop.Now() + std::uniform_int_distribution<uint32_t>(10000, 40000)(rng);
            if (member) member_of[&u] = member;
            ++entries;
        }
        // Chat: about ten lines a second from whoever is inside.
        for (int k = 0; k < 2; ++k) {
            User& u = *users[std::uniform_int_distribution<size_t>(0, users.size() - 1)(rng)];
            // A user speaks once the room's list has come, that is once the
            // room server has him inside: a bot says its first line the
            // moment the hall lets it in, and a line that overtook the
            // entry request (its first datagram lost, say) would be dropped
            // as that of nobody in the room. A person cannot type so fast.
            if (u.bot->GetState() != kel::TKelBot::State::InRoom || u.bot->UsersInRoom() == 0) continue;
            if (run.Say(u, seq)) {
                speaker.push_back(&u);
                const auto m = member_of.find(&u);
                said.push_back({u.serial, m == member_of.end() ? 0 : m->second, u.resident, since_start()});
                ++seq;
            } else {
                ++refused;
            }
        }
        // Members on a visit ask for a mic once and leave it before they go.
        for (auto& [u, m] : member_of) {
            if (u->bot->GetState() != kel::TKelBot::State::InRoom) continue;
            if (!asked_mic.count(u)) {
                asked_mic.insert(u);
                u->bot->TakeMic(1);
                ++mic_asks;
            }
        }
        // Departures.
        for (size_t i = 0; i < users.size();) {
            User& u = *users[i];
            const bool due = !u.resident && kel::TickDiff(loop.Now(), u.leave_at) >= 0;
            const bool failed = u.bot->GetState() == kel::TKelBot::State::Failed;
            if (!due && !failed) {
                ++i;
                continue;
            }
            if (u.bot->MicSlot() >= 0) ++mic_grants;
            if (u.bot->MicSlot() >= 0) u.bot->LeaveMic();
            if (failed) std::printf("  a visitor failed: %s\n", u.bot->LastError().c_str());
            departed_at[u.serial] = since_start();
            u.bot->Quit();
            if (auto m = member_of.find(&u); m != member_of.end()) {
                idle_members.push_back(m->second);
                member_of.erase(m);
            }
            asked_mic.erase(&u);
            users.erase(users.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    // Residents must have every line but their own.
    auto count_missing = [&](std::map<int64_t, int>* by_line) {
        int64_t n = 0;
        for (auto& u : run.Users()) {
            if (!u->resident) continue;
            for (int64_t k = 0; k < seq; ++k)
                if (speaker[static_cast<size_t>(k)] != u.get() && !u->lines.count(k)) {
                    ++n;
                    if (by_line) ++(*by_line)[k];
                }
        }
        return n;
    };
    // The lines of the last moments arrive.
    RunUntil(loop, 15000, [&] { return count_missing(nullptr) == 0; });
    std::map<int64_t, int> missed_by;
    const int64_t missing = count_missing(&missed_by);
    int64_t dups = 0;
    for (auto& u : run.Users()) dups += u->resident ? u->duplicates : 0;
    int shown = 0;
    for (const auto& [k, n] : missed_by) {
        if (++shown > 10) break;
        const Said& w = said[static_cast<size_t>(k)];
        const auto left = departed_at.find(w.serial);
        std::printf("  line %lld, said at %.1f s by %s %d%s%s, missed by %d residents\n", static_cast<long long>(k),
                    w.at_s, w.resident ? "resident" : w.member ? "member visitor" : "guest visitor", w.serial,
                    left == departed_at.end() ? "" : ", who left at ",
                    left == departed_at.end() ? "" : (std::to_string(left->second) + " s").c_str(), n);
    }
    int64_t server_refusals = 0;
    for (auto& u : run.Users()) server_refusals += u->refusals;
    std::printf("  %lld entries of visitors, %lld lines said (%lld not, the speaker having left; %lld chat refusals "
                "heard by those present at the end), %lld mic requests, "
                "%lld mics held at departure\n",
                static_cast<long long>(entries), static_cast<long long>(seq), static_cast<long long>(refused),
                static_cast<long long>(server_refusals),
                static_cast<long long>(mic_asks), static_cast<long long>(mic_grants));
    std::printf("  server memory (kB) every 10 s:");
    for (size_t i = 0; i < rss.size(); ++i) std::printf("%s%ld", i % 12 == 0 ? "\n   " : " ", rss[i].second);
    std::printf("\n");
    long first_half = 0, second_half = 0;
    const size_t half = rss.size() / 2;
    for (size_t i = 0; i < rss.size(); ++i) {
        long& peak = i < half ? first_half : second_half;
        peak = std::max(peak, rss[i].second);
    }
    std::printf("  peak memory: first half %ld kB, second half %ld kB (%.1f%%)\n", first_half, second_half,
                first_half ? 100.0 * double(second_half - first_half) / double(first_half) : 0.0);
    probe.Print(since_start());
    const bool alive = server.Alive();
    if (!alive) std::printf("  the server ended during the run\n");
    std::printf("  the server's reliable layer gave up %lld chunks\n", StopServerAndCountGiveUps(server));
    run.QuitAll();
    std::printf("  residents missed %lld line deliveries, %lld duplicates\n", static_cast<long long>(missing),
                static_cast<long long>(dups));
    // Bounded memory: the second half of the run peaks at most 10% above the first.
    const bool bounded = second_half <= first_half + first_half / 10;
    const bool ok = missing == 0 && dups == 0 && bounded && alive;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}

void Usage() {
    std::printf(
        "Usage: kelbot-load chat [--users N] [--rate LINES_PER_S] [--seconds S] [--senders K]\n"
        "       kelbot-load soak [--minutes M] [--residents N] [--visitors N]\n"
        "       kelbot-load quick\n"
        "Starts kelserver (beside this program) on free loopback ports with a fresh data\n"
        "folder under /tmp, runs the bots and prints what it measured.\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        Usage();
        return argc < 2 ? 2 : 0;
    }
    const std::string mode = argv[1];
    std::map<std::string, int> opt = {{"--users", 500}, {"--rate", 50}, {"--seconds", 60}, {"--senders", 5},
                                      {"--minutes", 10}, {"--residents", 40}, {"--visitors", 20}};
    for (int i = 2; i + 1 < argc; i += 2) {
        if (!opt.count(argv[i])) {
            std::fprintf(stderr, "kelbot-load: unknown option %s\n", argv[i]);
            return 2;
        }
        opt[argv[i]] = std::max(1, std::atoi(argv[i + 1]));
    }
    if (mode != "chat" && mode != "soak" && mode != "quick") {
        Usage();
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    kel::CreateGlobalEncrypt();
    Shared shared;
    kel::PollLoop loop;
    kel::TServerProcess server;
    std::string error;
    char tmpl[] = "/tmp/kelbot-load-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    // The run measures the fan-out: a chat rate per sender above the server's
    // per-stay bound raises the bound to it rather than losing lines to it.
    // Every user of the run enters from this machine's one address, so the
    // server's bound on entries per address is off for it.
    std::string extra = "EntriesPerMinute=0\n";
    if (mode == "chat") {
        const int senders = Speakers(opt["--users"], opt["--senders"]);
        const int per_sender = (opt["--rate"] + senders - 1) / senders;
        constexpr int kServerDefaultBound = 20;  // kelserver's ChatLinesPerSecond
        if (per_sender > kServerDefaultBound)
            extra += "ChatLinesPerSecond=" + std::to_string(per_sender) + "\n";
    }
    if (!dir || !server.Start(dir, extra, error)) {
        std::fprintf(stderr, "kelbot-load: %s\n", dir ? error.c_str() : "no temporary folder");
        return 1;
    }
    std::printf("server pid data folder %s, hall port %u\n", dir, server.Hall);
    int rc = 0;
    if (mode == "chat") rc = ChatRun(loop, server, shared, opt["--users"], opt["--rate"], opt["--seconds"], opt["--senders"]);
    else if (mode == "quick") rc = ChatRun(loop, server, shared, 30, 10, 5, 3);
    else rc = SoakRun(loop, server, shared, opt["--minutes"], opt["--residents"], opt["--visitors"]);
    server.Stop();
    kel::FreeGlobalEncrypt();
    std::error_code ec;
    if (rc == 0) std::filesystem::remove_all(dir, ec);
    return rc;
}
