#pragma once
// The media tickets the hall hands out at login, and whose they are. A
// sender registers with the relay by its ticket alone (user number 0), so
// the relay must tell from the ticket which user's stream it is: the hall
// records each ticket with the address of the client it went to, and a room
// stay granted to a request from that address binds the stay's number
// (an account or a guest number) to the ticket. Loop thread only.
//
// A ticket travels scrambled and cut to 20 characters: two characters of
// the scrambler's start value and two per digit, so only nine digits
// survive. Tickets are therefore nine-digit numbers, and a ticket text that
// does not name one is no ticket.
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string_view>
#include <vector>

namespace kel::server {

class MediaTickets {
public:
    static constexpr int32_t kFirst = 100000000;
    static constexpr int32_t kLast = 999999999;

    MediaTickets();

    // A fresh ticket for the client at ip:port (`user` 0 for a guest, whose
    // room number is bound when he enters a room).
    int32_t Issue(uint32_t ip_net, uint16_t port, int32_t user);
    // The hall session the ticket went to has ended.
    void Release(int32_t ticket);
    // A room stay `number` was granted to a request from ip:port: if a
    // ticket went to that address, the number is now that ticket's.
    void Entered(uint32_t ip_net, uint16_t port, int32_t number);

    bool Live(int32_t ticket) const { return tickets_.count(ticket) != 0; }
    // The live ticket of a user or guest number, 0 when none.
    int32_t TicketOf(int32_t number) const;
    // The user and guest numbers whose ticket it is.
    std::vector<int32_t> NumbersOf(int32_t ticket) const;
    // Whether a live ticket went to a client at this address (any port).
    bool LiveAt(uint32_t ip_net) const;

    // The ticket in a registration's text: the scrambled decimal digits of
    // a ticket in the issued range, else nullopt.
    static std::optional<int32_t> FromText(std::string_view scrambled);

private:
    struct Holder {
        uint32_t ip = 0;
        uint16_t port = 0;
    };
    static uint64_t Key(uint32_t ip, uint16_t port) { return uint64_t{ip} << 16 | port; }
    std::mt19937 rng_;
    std::map<int32_t, Holder> tickets_;
    std::map<uint64_t, int32_t> by_addr_;  // the latest ticket issued to ip:port
    std::map<int32_t, int32_t> owner_;     // user or guest number -> ticket
    std::map<uint32_t, int> per_ip_;       // live tickets per address
};

} // namespace kel::server
