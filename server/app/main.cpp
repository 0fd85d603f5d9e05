// kelserver: the community server. Reads its INI configuration, creates and
// seeds the database on first start, and serves the hall, the rooms and
// the web pages until SIGINT or SIGTERM.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/OperatorConsole.h"
#include "app/ServerApp.h"
#include "platform/PollLoop.h"

namespace {

// Set only after Start succeeds and cleared after Stop, so a signal that arrives while it is null
// does nothing.
kel::PollLoop* g_loop = nullptr;

// Only asks the loop to stop; the shutdown itself runs on the main thread after Run returns.
void OnSignal(int) {
    if (g_loop) g_loop->RequestStop();
}

// The folder of the running executable with a trailing slash, read from /proc/self/exe. When that
// link cannot be read, it is "./", the working folder.
std::string AppDir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("./") : exe.parent_path().string() + "/";
}

void Usage() {
    std::printf(
        "Usage: kelserver [--config FILE] [--data DIR] [--database FILE]\n"
        "\n"
        "The community server: hall, registration and room servers over UDP and\n"
        "the hall web pages over HTTP.\n"
        "\n"
        "  --config FILE    INI file with a [Server] section, which must exist (default:\n"
        "                   kelserver.ini beside the program; without it, the defaults)\n"
        "  --data DIR       data folder (created when missing): the database and the\n"
        "                   log go there (Database= and LogFile= are taken from it,\n"
        "                   LogFile defaults to kelserver.log); default: beside the\n"
        "                   program, without a log file\n"
        "  --database FILE  SQLite database (overrides Database= of the config)\n"
        "  --help           this text\n"
        "\n"
        "[Server] keys and defaults: ListenAddress=127.0.0.1, PublicAddress=,\n"
        "PortHall=23456, PortRoom1=20011, PortRoom2=20022, PortRoom3=20033 (0 turns a\n"
        "server group off), PortHttp=8080 (0 = no web server), PortMedia=20044 (the media\n"
        "relay named in mic grants), Database=kelserver.db,\n"
        "SessionTimeoutMs=300000, SessionCheckMs=5000, WordFilter=, RegistrationsPerHour=20,\n"
        "ChatLinesPerSecond=20 (chat, fun phrases and dice of one stay, twice as many at\n"
        "once; 0 = no bound), RequestsPerSecond=50 (requests of one stay, the same way),\n"
        "EntriesPerMinute=30 (room entries from one address, the same way),\n"
        "GiftCatalogue=Gift.csv, LogFile=.\n"
        "A new database is seeded with the demo community (see README.md).\n");
}

} // namespace

int main(int argc, char** argv) {
    const std::string app_dir = AppDir();
    std::string config_file = app_dir + "kelserver.ini";
    bool config_named = false;
    std::string database;
    std::string data_dir;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else if (a == "--config" && i + 1 < argc) {
            config_file = argv[++i];
            config_named = true;
        } else if (a == "--data" && i + 1 < argc) {
            data_dir = argv[++i];
        } else if (a == "--database" && i + 1 < argc) {
            database = argv[++i];
        } else {
            std::fprintf(stderr, "kelserver: unknown argument %s (try --help)\n", a.c_str());
            return 2;
        }
    }

    // Without a config file of its own the server runs on its defaults; a
    // file named on the command line must be there, or a typo in its name
    // would start a server other than the one the operator set up.
    if (config_named && !std::ifstream(config_file)) {
        std::fprintf(stderr, "kelserver: cannot read config file %s\n", config_file.c_str());
        return 2;
    }
    if (!data_dir.empty()) {
        std::error_code ec;
        // Creating a folder that already exists is not an error, so the outcome is judged by
        // is_directory rather than by the returned flag.
        std::filesystem::create_directories(data_dir, ec);
        auto abs = std::filesystem::absolute(data_dir, ec);
        if (ec || !std::filesystem::is_directory(abs)) {
            std::fprintf(stderr, "kelserver: cannot use data folder %s\n", data_dir.c_str());
            return 2;
        }
        // Stored as an absolute path ending in a slash, the same form as app_dir.
        data_dir = abs.lexically_normal().string();
        if (data_dir.back() != '/') data_dir += '/';
    }
    kel::server::ServerConfig cfg = kel::server::LoadServerConfig(config_file, app_dir, data_dir);
    if (!database.empty()) cfg.Database = database;
    // A catalogue beside the program is used only when the configuration names none.
    if (cfg.GiftCatalogue.empty() && std::filesystem::exists(app_dir + "Gift.csv")) cfg.GiftCatalogue = app_dir + "Gift.csv";

    kel::server::ServerLog log;
    // A log file that cannot be opened is reported on stderr, and the server runs on without it.
    if (!cfg.LogFile.empty() && !log.OpenFile(cfg.LogFile))
        std::fprintf(stderr, "kelserver: cannot open log file %s\n", cfg.LogFile.c_str());
    // Configuration problems are logged, not fatal.
    for (const auto& problem : cfg.Problems) log.Line("config " + config_file + ": " + problem);

    kel::PollLoop loop;
    kel::server::ServerApp app(cfg, loop, log);
    std::string error;
    // Exit codes: 0 after help or a normal stop, 2 for a bad command line, config file or data
    // folder, and 1 when the server cannot start.
    if (!app.Start(&error)) {
        log.Line("cannot start: " + error);
        return 1;
    }
    g_loop = &loop;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // With SIGPIPE ignored, a write to a socket its peer has closed fails with EPIPE instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    // Operator commands typed on the console, one per line (announce ...).
    // Without a console (standard input closed or at its end) nothing is read.
    std::string console;
    // Input arrives in chunks of up to 512 bytes that need not end at a line end, so it is
    // gathered in console and each complete line is run in turn.
    loop.WatchReadable(STDIN_FILENO, [&] {
        char buf[512];
        ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        // End of input or a read error stops the watching for good.
        if (n <= 0) {
            loop.Unwatch(STDIN_FILENO);
            return;
        }
        console.append(buf, static_cast<size_t>(n));
        for (size_t nl; (nl = console.find('\n')) != std::string::npos;) {
            std::string answer = kel::server::RunOperatorCommand(app, console.substr(0, nl));
            console.erase(0, nl + 1);
            // An empty answer, as for a blank line, prints nothing. stdout is flushed after each
            // line so the answer appears even when the output is piped.
            if (!answer.empty()) std::printf("%s\n", answer.c_str());
            std::fflush(stdout);
        }
        if (console.size() > 4096) console.clear();  // no line end in sight
    });

    // Runs until a signal requests a stop; the app is then stopped on this thread before the log's
    // last lines.
    loop.Run();
    log.Line("shutting down");
    app.Stop();
    g_loop = nullptr;
    log.Line("stopped");
    return 0;
}
