// kelbot: headless users of the community, driven by options and a script.
// One process runs any number of bots on one loop; each logs in through
// the hall, enters its room and runs the script (see BotScript.h).
#include <arpa/inet.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Bot.h"
#include "BotScript.h"
#include "config/Gift.h"
#include "config/TypeCFG.h"
#include "platform/AppFolder.h"
#include "platform/PollLoop.h"
#include "protocol/Encrypt.h"
#include "room/RoomEndpoint.h"

namespace {

// The signal handler can only reach the loop through this pointer, and it stays null until the
// loop exists.
kel::PollLoop* g_loop = nullptr;
void OnSignal(int) {
    // The handler asks for a stop and does nothing else.
    if (g_loop) g_loop->RequestStop();
}

void Usage() {
    std::printf(
        "Usage: kelbot [options]\n"
        "\n"
        "Headless users of the community: each bot logs in through the hall, enters\n"
        "a room and runs a script (or the commands the options make up).\n"
        "\n"
        "  --server ADDR        the hall server's IPv4 address (127.0.0.1)\n"
        "  --hall-port P        hall port (23456)\n"
        "  --room-ports A,B,C   room ports of the server groups (20011,20022,20033)\n"
        "  --user N --password P  log in as member N; without them: as a guest\n"
        "  --room ID            the room to enter (without a script)\n"
        "  --say TEXT           say TEXT once inside (may repeat; without a script)\n"
        "  --script FILE        the script every bot runs (see below)\n"
        "  --voice DEVICE       the voice a granted mic carries: tone[:HZ[:PEAK]],\n"
        "                       wav:FILE (played in a loop) or silence; none by default\n"
        "  --count N            run N bots in this process (guests unless --user)\n"
        "  --stagger MS         start the bots MS apart (100)\n"
        "  --duration S         end after S seconds (without a script: stay this long;\n"
        "                       0 = until the script ends or Ctrl-C)\n"
        "  --quiet              print only errors and the summary\n"
        "\n"
        "Script commands, one a line (# starts a comment):\n"
        "  login | enter ROOM [PASSWORD] | say TEXT | to USER TEXT | whisper USER TEXT\n"
        "  dice | mic [STATE] | unmic | gift USER GIFT COUNT | wait MS | expect TEXT [MS]\n"
        "  greet TEXT ({nick}: who entered) | repeat N ... end (0: for ever) | leave | quit\n"
        "{n} in a text is the repetition's number, {me} the bot's own number.\n");
}

// A whole decimal number from lo to hi, nothing before or after it.
bool WholeNumber(const std::string& s, long lo, long hi, long& out) {
    // strtol would accept leading spaces and '+', so the first character must be a digit or '-'.
    if (s.empty() || !(std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '-')) return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(s.c_str(), &end, 10);
    // errno catches overflow, and the end check refuses trailing text, so "80x" or
    // "99999999999999999999" fail rather than yield a number.
    if (errno != 0 || end != s.c_str() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool ParsePorts(const std::string& s, std::array<uint16_t, 3>& out) {
    std::istringstream in(s);
    std::string part;
    for (size_t i = 0; i < 3; ++i) {
        long v = 0;
        // Each of the three comma-separated parts must be a port from 1 to 65535.
        if (!std::getline(in, part, ',') || !WholeNumber(part, 1, 65535, v)) return false;
        out[i] = static_cast<uint16_t>(v);
    }
    std::string rest;
    // Any text after the third part fails, so "1,2,3,4" is refused.
    return !std::getline(in, rest);
}

} // namespace

int main(int argc, char** argv) {
    kel::TBotOptions opt;
    std::string script_file, voice;
    std::vector<std::string> says;
    int32_t room = 0;
    int count = 1;
    int stagger_ms = 100;
    int duration_s = 0;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // A missing value ends the program with status 2, the same status as every usage error.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "kelbot: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        // A mistyped number is refused, not read as 0 or as its first digits.
        auto number = [&](long lo, long hi) -> int {
            const std::string v = value();
            long n = 0;
            if (!WholeNumber(v, lo, hi, n)) {
                std::fprintf(stderr, "kelbot: %s wants a whole number from %ld to %ld, not \"%s\"\n", a.c_str(), lo,
                             hi, v.c_str());
                std::exit(2);
            }
            return static_cast<int>(n);
        };
        if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else if (a == "--server") {
            const std::string v = value();
            in_addr addr{};
            if (inet_pton(AF_INET, v.c_str(), &addr) != 1) {
                std::fprintf(stderr, "kelbot: not an IPv4 address: %s\n", v.c_str());
                return 2;
            }
            // inet_pton yields network byte order, and s_addr is stored as it comes.
            opt.ServerIp = addr.s_addr;
        } else if (a == "--hall-port") {
            opt.HallPort = static_cast<uint16_t>(number(1, 65535));
        } else if (a == "--room-ports") {
            if (!ParsePorts(value(), opt.RoomPorts)) {
                std::fprintf(stderr, "kelbot: --room-ports wants three ports, A,B,C\n");
                return 2;
            }
        } else if (a == "--user") {
            opt.UserID = number(1, 2147483647);
        } else if (a == "--password") {
            opt.Password = value();
        } else if (a == "--room") {
            room = number(1, 2147483647);
        } else if (a == "--say") {
            says.push_back(value());
        } else if (a == "--script") {
            script_file = value();
        } else if (a == "--voice") {
            opt.Voice = value();
        } else if (a == "--count") {
            count = number(1, 100000);
        } else if (a == "--stagger") {
            stagger_ms = number(0, 3600000);
        } else if (a == "--duration") {
            duration_s = number(0, 2000000);
        } else if (a == "--quiet") {
            quiet = true;
        } else {
            std::fprintf(stderr, "kelbot: unknown argument %s (try --help)\n", a.c_str());
            return 2;
        }
    }

    std::string script_text;
    if (!script_file.empty()) {
        std::ifstream f(script_file);
        if (!f) {
            std::fprintf(stderr, "kelbot: cannot read %s\n", script_file.c_str());
            return 2;
        }
        std::stringstream ss;
        ss << f.rdbuf();
        script_text = ss.str();
    } else {
        if (room <= 0) {
            std::fprintf(stderr, "kelbot: give --room or --script (try --help)\n");
            return 2;
        }
        // Without a script, the options are turned into one. For example, --room 5 --say hi
        // --duration 30 gives "login / enter 5 / say hi / wait 30000 / quit".
        script_text = "login\nenter " + std::to_string(room) + "\n";
        for (const auto& s : says) script_text += "say " + s + "\n";
        // The cap of 2000000 on --duration keeps duration_s * 1000 within int.
        if (duration_s > 0) script_text += "wait " + std::to_string(duration_s * 1000) + "\n";
        else if (says.empty()) script_text += "repeat 0\nwait 60000\nend\n";
        script_text += "quit\n";
    }
    std::string error;
    auto script = kel::ParseBotScript(script_text, error);
    if (!script) {
        // Errors in a script built from the options are labelled "options" instead of a file name.
        std::fprintf(stderr, "kelbot: %s: %s\n", script_file.empty() ? "options" : script_file.c_str(), error.c_str());
        return 2;
    }

    // This is paired with FreeGlobalEncrypt at the end, after every bot is gone.
    kel::CreateGlobalEncrypt();
    const std::string app = kel::ApplicationFolder();
    // The bots keep pointers to levels and gifts, so these stack objects must outlive bots, which
    // is cleared before main returns.
    kel::TkelTypeCFG levels(app + "UserLevel.ini");
    kel::TGift gifts(app + "Gift.dat");
    opt.Levels = &levels;
    opt.Gifts = &gifts;

    kel::PollLoop loop;
    g_loop = &loop;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    // SIGINT and SIGTERM only request a loop stop, so the summary and the logouts below still run.
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // Ignoring SIGPIPE turns a write to a closed connection into an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    struct Running {
        std::unique_ptr<kel::TKelBot> bot;
        std::unique_ptr<kel::TBotScriptRunner> runner;
    };
    std::vector<Running> bots(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        Running& r = bots[static_cast<size_t>(i)];
        r.bot = std::make_unique<kel::TKelBot>(loop, opt);
        r.runner = std::make_unique<kel::TBotScriptRunner>(loop, *r.bot, *script);
        kel::TKelBot* bot = r.bot.get();
        kel::TBotScriptRunner* runner = r.runner.get();
        // A tag is added only when several bots share the output.
        const std::string tag = count > 1 ? "[" + std::to_string(i + 1) + "] " : "";
        bot->OnEvent = [tag, quiet](const std::string& e) {
            // In quiet mode, events that begin with "failed" are still printed.
            if (!quiet || e.rfind("failed", 0) == 0) std::printf("%s%s\n", tag.c_str(), e.c_str());
        };
        bot->OnHeard = [tag, quiet, runner](const kel::TBotHeard& h) {
            // The runner hears every message, even in quiet mode, because expect and greet depend
            // on it.
            runner->Heard(h);
            if (quiet) return;
            // kKinds is indexed by h.What, so its order has to follow the values What takes.
            static const char* const kKinds[] = {"chat", "private", "dice", "system", "entered",
                                                 "left", "mic", "mic ended", "gift"};
            std::printf("%s%s %s(%d): %s\n", tag.c_str(), kKinds[h.What], h.FromNick.c_str(), h.From, h.Text.c_str());
        };
    }
    // Started one after the other, so a crowd does not log in all at once.
    std::vector<std::unique_ptr<kel::TTimer>> starters;
    for (int i = 0; i < count; ++i) {
        // Bot i starts after 1 + i*stagger ms, so with the default 100 the third bot starts at 201
        // ms. Each timer disables itself, so it fires only once.
        auto t = std::make_unique<kel::TTimer>(loop, static_cast<uint32_t>(1 + i * stagger_ms));
        kel::TBotScriptRunner* runner = bots[static_cast<size_t>(i)].runner.get();
        t->OnTimer = [runner](kel::TTimer& self) {
            self.SetEnabled(false);
            runner->Start();
        };
        t->SetEnabled(true);
        starters.push_back(std::move(t));
    }
    // Every 200 ms the loop is stopped if all scripts are done or if the duration plus 5 s has
    // passed. For --duration 30 that limit is 35000 ms.
    kel::TTimer watch(loop, 200);
    const kel::Tick started = loop.Now();
    watch.OnTimer = [&](kel::TTimer&) {
        bool all_done = true;
        for (const auto& r : bots) all_done = all_done && r.runner->Done();
        // As uint32_t, the largest limit is 2000000*1000 + 5000, which still fits.
        const bool timed_out = duration_s > 0 && kel::TickElapsed(loop.Now(), started) >
                                                      static_cast<uint32_t>(duration_s) * 1000u + 5000u;
        if (all_done || timed_out) loop.Stop();
    };
    watch.SetEnabled(true);
    loop.Run();

    // Failures are collected before the runners are released below, since Failed and Error are
    // read from them.
    int failed = 0;
    for (size_t i = 0; i < bots.size(); ++i) {
        const auto& r = bots[i];
        if (r.runner->Failed()) {
            ++failed;
            std::fprintf(stderr, "kelbot: bot %zu: %s\n", i + 1, r.runner->Error().c_str());
        }
    }
    watch.SetEnabled(false);
    // The starters are cleared first so no pending timer starts a runner that is about to be
    // reset.
    starters.clear();
    for (auto& r : bots) {
        // Each runner is released before its bot's Quit, so no script step runs after it. The bot
        // objects stay alive until the lingering endpoints finish.
        r.runner.reset();
        r.bot->Quit();
    }
    // The leave and logout requests get their short chance.
    kel::FinishLingeringEndpoints(1000);
    bots.clear();
    kel::FreeGlobalEncrypt();
    std::printf("kelbot: %d bot(s), %d failed\n", count, failed);
    // The exit status is 1 if any bot failed, 2 for option errors, and 0 otherwise.
    return failed ? 1 : 0;
}
