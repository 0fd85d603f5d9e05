/*
 * Parses one console line into a command word and its arguments and carries it out over the room
 * services of server groups 1 to 3 and the storage. It returns the text to print: one line, or
 * several for giftlog. Bad arguments give the command's usage, an empty line gives nothing, and an
 * unknown word gives the help text.
 */
#include "app/OperatorConsole.h"

#include <charconv>

#include "app/ServerApp.h"

namespace kel::server {
namespace {

// Skips spaces and tabs, returns the next word and leaves s just after it, with the blanks that
// follow still in place: for "  12 hi" it returns "12" and leaves " hi". When only blanks are left
// it empties s and returns an empty word.
std::string_view NextWord(std::string_view& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) {
        s = {};
        return {};
    }
    s.remove_prefix(b);
    size_t e = s.find_first_of(" \t");
    std::string_view w = s.substr(0, e);
    s.remove_prefix(e == std::string_view::npos ? s.size() : e);
    return w;
}

constexpr const char* kHelp =
    "commands: announce ROOM TEXT, restart ROOM [REASON] (ROOM 0 = every room), laba TEXT (an official "
    "loudspeaker in every room), coins USER DELTA, "
    "giftlog [USER] (no USER: everybody's), help";

// A whole decimal number of the command line.
bool Number(std::string_view text, int32_t& v) {
    // Rejects an empty text, trailing characters such as "12x", and values outside the int32
    // range, for which from_chars reports an error.
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return !text.empty() && ec == std::errc() && p == text.data() + text.size();
}

} // namespace

std::string RunOperatorCommand(ServerApp& app, const std::string& line) {
    std::string_view rest = line;
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.remove_suffix(1);
    std::string_view cmd = NextWord(rest);
    if (cmd.empty()) return {};
    if (cmd == "help") return kHelp;
    if (cmd == "announce") {
        std::string_view room_text = NextWord(rest);
        int32_t room = 0;
        // An empty or non-numeric ROOM fails here. The text keeps its inner and trailing blanks as
        // typed.
        auto [p, ec] = std::from_chars(room_text.data(), room_text.data() + room_text.size(), room);
        size_t b = rest.find_first_not_of(" \t");
        if (ec != std::errc() || p != room_text.data() + room_text.size() || room < 0 || b == std::string_view::npos)
            return "usage: announce ROOM TEXT";
        std::string text(rest.substr(b));
        int reached = 0;
        for (int g = 1; g <= 3; ++g)
            if (RoomService* r = app.Rooms(g)) reached += r->Chat().Announce(room, text);
        return "announced to " + std::to_string(reached) + " stays";
    }
    if (cmd == "laba") {
        size_t b = rest.find_first_not_of(" \t");
        if (b == std::string_view::npos) return "usage: laba TEXT";
        // Any group's loudspeakers reach every group's rooms.
        for (int g = 1; g <= 3; ++g)
            if (RoomService* r = app.Rooms(g))
                return "loudspeaker to " + std::to_string(r->Laba().Official(std::string(rest.substr(b)))) +
                       " stays";
        // Reached only when no group has a room service. Otherwise the first existing group sends,
        // and its count is the answer.
        return "no room server";
    }
    if (cmd == "restart") {
        std::string_view room_text = NextWord(rest);
        int32_t room = 0;
        auto [p, ec] = std::from_chars(room_text.data(), room_text.data() + room_text.size(), room);
        if (room_text.empty() || ec != std::errc() || p != room_text.data() + room_text.size() || room < 0)
            return "usage: restart ROOM [REASON]";
        size_t b = rest.find_first_not_of(" \t");
        // Without a REASON, the notice goes out with an empty reason.
        std::string reason = b == std::string_view::npos ? std::string() : std::string(rest.substr(b));
        int reached = 0;
        for (int g = 1; g <= 3; ++g)
            if (RoomService* r = app.Rooms(g)) reached += r->AnnounceRestart(room, reason);
        return "restart notice to " + std::to_string(reached) + " stays";
    }
    if (cmd == "coins") {
        int32_t user = 0, delta = 0;
        if (!Number(NextWord(rest), user) || !Number(NextWord(rest), delta)) return "usage: coins USER DELTA";
        // An empty result means the user is unknown or the new balance is out of range; then no
        // room is told.
        auto coins = app.Db().AddCoins(user, delta);
        if (!coins) return "no such user, or the balance would leave its range";
        int told = 0;
        for (int g = 1; g <= 3; ++g)
            if (RoomService* r = app.Rooms(g)) told += r->BalanceChanged(user, *coins);
        return "user " + std::to_string(user) + " has " + std::to_string(*coins) + " coins (" + std::to_string(told) +
               " stays told)";
    }
    if (cmd == "giftlog") {
        int32_t user = 0;
        const std::string_view who = NextWord(rest);
        // With no USER the id stays 0, which the help text calls everybody's gifts. At most 50
        // rows are asked for.
        if (!who.empty() && !Number(who, user)) return "usage: giftlog [USER]";
        std::string lines;
        for (const auto& g : app.Db().GiftLog(user, 50))
            lines += g.At + " room " + std::to_string(g.RoomID) + ": " + std::to_string(g.Giver) + " -> " +
                     std::to_string(g.Receiver) + " gift " + std::to_string(g.GiftID) + " x" + std::to_string(g.Count) +
                     " at " + std::to_string(g.Price) + "\n";
        // The last newline is cut off so that the caller's own line end is not doubled.
        return lines.empty() ? "no gifts" : lines.substr(0, lines.size() - 1);
    }
    return std::string("unknown command; ") + kHelp;
}

} // namespace kel::server
