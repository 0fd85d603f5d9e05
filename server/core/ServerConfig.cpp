#include "core/ServerConfig.h"

#include <arpa/inet.h>

#include <charconv>
#include <string_view>
#include <vector>

#include "platform/IniFile.h"

namespace kel::server {

namespace {

// A whole number of [Server], `def` when the key is absent. A value that is
// not a whole number from lo to hi gives `def` as well, and is named in
// `problems`: a typo must not quietly turn into the default.
int32_t Number(const TIniFile& ini, const char* key, int32_t def, int32_t lo, int32_t hi,
               std::vector<std::string>& problems) {
    if (!ini.ValueExists("Server", key)) return def;
    const std::string text = ini.ReadString("Server", key, "");  // trimmed and unquoted
    const std::string_view v = text;
    int32_t n = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (v.empty() || ec != std::errc() || end != v.data() + v.size() || n < lo || n > hi) {
        problems.push_back(std::string(key) + "=" + text + " is not a whole number from " + std::to_string(lo) +
                           " to " + std::to_string(hi) + "; " + std::to_string(def) + " is used");
        return def;
    }
    return n;
}

uint16_t Port(const TIniFile& ini, const char* key, uint16_t def, std::vector<std::string>& problems) {
    return static_cast<uint16_t>(Number(ini, key, def, 0, 65535, problems));
}

std::string Resolve(const std::string& path, const std::string& app_dir) {
    if (path.empty() || path[0] == '/') return path;
    return app_dir + path;
}

} // namespace

namespace {

// The host clients are told: the public address, else the listening one,
// else loopback.
std::string ClientHost(const ServerConfig& c) {
    if (!c.PublicAddress.empty()) return c.PublicAddress;
    return (c.ListenAddress.empty() || c.ListenAddress == "0.0.0.0") ? "127.0.0.1" : c.ListenAddress;
}

} // namespace

std::string ServerConfig::WebBase() const { return "http://" + ClientHost(*this) + ":" + std::to_string(PortHttp); }

uint32_t ServerConfig::MediaIp() const {
    in_addr a{};
    if (inet_pton(AF_INET, ClientHost(*this).c_str(), &a) != 1) return 0;
    return a.s_addr;
}

ServerConfig LoadServerConfig(const std::string& file, const std::string& app_dir, const std::string& data_dir) {
    ServerConfig c;
    const std::string& data = data_dir.empty() ? app_dir : data_dir;
    TIniFile ini(file);
    c.ListenAddress = ini.ReadString("Server", "ListenAddress", c.ListenAddress);
    c.PublicAddress = ini.ReadString("Server", "PublicAddress", c.PublicAddress);
    auto& problems = c.Problems;
    c.PortHall = Port(ini, "PortHall", c.PortHall, problems);
    c.PortRoom[0] = Port(ini, "PortRoom1", c.PortRoom[0], problems);
    c.PortRoom[1] = Port(ini, "PortRoom2", c.PortRoom[1], problems);
    c.PortRoom[2] = Port(ini, "PortRoom3", c.PortRoom[2], problems);
    c.PortHttp = Port(ini, "PortHttp", c.PortHttp, problems);
    c.PortMedia = Port(ini, "PortMedia", c.PortMedia, problems);
    c.Database = Resolve(ini.ReadString("Server", "Database", c.Database), data);
    constexpr int32_t kMost = 2147483647;
    c.SessionTimeoutMs = static_cast<uint32_t>(
        Number(ini, "SessionTimeoutMs", static_cast<int32_t>(c.SessionTimeoutMs), 1, kMost, problems));
    c.SessionCheckMs =
        static_cast<uint32_t>(Number(ini, "SessionCheckMs", static_cast<int32_t>(c.SessionCheckMs), 1, kMost, problems));
    c.WordFilter = ini.ReadString("Server", "WordFilter", c.WordFilter);
    c.RegistrationsPerHour = Number(ini, "RegistrationsPerHour", c.RegistrationsPerHour, 0, kMost, problems);
    c.ChatLinesPerSecond = Number(ini, "ChatLinesPerSecond", c.ChatLinesPerSecond, 0, kMost, problems);
    c.RequestsPerSecond = Number(ini, "RequestsPerSecond", c.RequestsPerSecond, 0, kMost, problems);
    c.EntriesPerMinute = Number(ini, "EntriesPerMinute", c.EntriesPerMinute, 0, kMost, problems);
    std::string gifts = ini.ReadString("Server", "GiftCatalogue", "");
    c.GiftCatalogue = gifts.empty() ? "" : Resolve(gifts, app_dir);
    // A chosen data folder also keeps the log, unless the file names another.
    const std::string log = ini.ReadString("Server", "LogFile", data_dir.empty() ? "" : "kelserver.log");
    c.LogFile = Resolve(log, data);
    return c;
}

} // namespace kel::server
