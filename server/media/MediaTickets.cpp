/*
 * Hands out random nine-digit tickets to client addresses, records which user or guest numbers
 * each ticket stands for, and reads a ticket back out of scrambled registration text. Issue writes
 * the ticket into four maps and Release removes it from all of them. Entered binds a room number
 * to the latest ticket at its address. TicketOf, NumbersOf and LiveAt answer from those maps.
 */
#include "media/MediaTickets.h"

#include <string>

#include "core/Community.h"
#include "foundation/kelUtils.h"

namespace kel::server {

MediaTickets::MediaTickets() : rng_(std::random_device{}()) {}

int32_t MediaTickets::Issue(uint32_t ip_net, uint16_t port, int32_t user) {
    std::uniform_int_distribution<int32_t> d(kFirst, kLast);
    int32_t t = d(rng_);
    // Nine hundred million numbers: a clash is rare, and never repeats long.
    while (tickets_.count(t)) t = d(rng_);
    tickets_[t] = {ip_net, port};
    // The address keeps only its latest ticket; an earlier ticket issued to the same ip:port stays
    // live until it is released.
    by_addr_[Key(ip_net, port)] = t;
    ++per_ip_[ip_net];
    // A guest's 0 binds nothing here; Entered binds his room number later.
    if (user != 0) owner_[user] = t;
    return t;
}

void MediaTickets::Release(int32_t ticket) {
    auto it = tickets_.find(ticket);
    if (it == tickets_.end()) return;
    auto n = per_ip_.find(it->second.ip);
    // The count is erased at zero, so LiveAt only needs to test whether the address is present.
    if (n != per_ip_.end() && --n->second <= 0) per_ip_.erase(n);
    auto a = by_addr_.find(Key(it->second.ip, it->second.port));
    // The address entry goes only if it still names this ticket, so a newer ticket issued to the
    // same ip:port keeps its entry.
    if (a != by_addr_.end() && a->second == ticket) by_addr_.erase(a);
    tickets_.erase(it);
    // Several numbers can share one ticket, so every owner entry naming it is dropped.
    std::erase_if(owner_, [ticket](const auto& kv) { return kv.second == ticket; });
}

void MediaTickets::Entered(uint32_t ip_net, uint16_t port, int32_t number) {
    auto a = by_addr_.find(Key(ip_net, port));
    if (a != by_addr_.end())
        owner_[number] = a->second;
    else if (Community::IsGuestNumber(number))
        owner_.erase(number);  // a reused guest number keeps no earlier guest's ticket
}

int32_t MediaTickets::TicketOf(int32_t number) const {
    auto it = owner_.find(number);
    return it == owner_.end() ? 0 : it->second;
}

std::vector<int32_t> MediaTickets::NumbersOf(int32_t ticket) const {
    std::vector<int32_t> out;
    for (const auto& [number, t] : owner_)
        if (t == ticket) out.push_back(number);
    return out;
}

bool MediaTickets::LiveAt(uint32_t ip_net) const { return per_ip_.count(ip_net) != 0; }

std::optional<int32_t> MediaTickets::FromText(std::string_view scrambled) {
    auto plain = UnscrambleText(scrambled);
    // Exactly nine characters, so a plain text like "012345678" parses to 12345678, which falls
    // below kFirst and is refused further down.
    if (!plain || plain->size() != 9) return std::nullopt;
    int32_t v = 0;
    for (char c : *plain) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v < kFirst || v > kLast) return std::nullopt;
    return v;
}

} // namespace kel::server
