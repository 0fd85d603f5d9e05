/*
 * Collects the port's client-request codes from the command table into a sorted list and maps each
 * registered code to one owner and handler. Register checks a code against that list and refuses a
 * second owner. Dispatch reads the code from the message bytes and runs the handler. Unowned
 * compares the list with the registrations to report requests nobody serves.
 */
#include "core/CodeDispatcher.h"

#include <algorithm>

#include "protocol/LayoutSupport.h"

namespace kel::server {

CodeDispatcher::CodeDispatcher(std::string port, std::initializer_list<Conversation> conversations)
    : port_(std::move(port)) {
    // Only Out-direction entries of the listed conversations count as requests this port may own.
    for (const CommandInfo& c : CommandTable())
        if (c.dir == Direction::Out && std::find(conversations.begin(), conversations.end(), c.conv) != conversations.end())
            requests_.push_back(c.code);
    // A code may appear in more than one table entry, so the list is sorted and deduplicated;
    // IsRequest's binary_search needs it sorted.
    std::sort(requests_.begin(), requests_.end());
    requests_.erase(std::unique(requests_.begin(), requests_.end()), requests_.end());
}

bool CodeDispatcher::IsRequest(int32_t code) const { return std::binary_search(requests_.begin(), requests_.end(), code); }

void CodeDispatcher::Register(int32_t code, const std::string& owner, Handler handler) {
    if (!IsRequest(code))
        throw DispatchError(port_ + ": " + owner + " registers " + std::to_string(code) +
                            ", which is no client request of this port");
    // try_emplace leaves the first owner in place when the code is already registered.
    auto [it, added] = entries_.try_emplace(code, Entry{owner, std::move(handler)});
    if (!added)
        throw DispatchError(port_ + ": " + std::to_string(code) + " is owned by " + it->second.owner +
                            " and cannot be registered again by " + owner);
}

bool CodeDispatcher::Dispatch(const Inbound& in) const {
    // The code is taken from the plain message bytes; a code with no entry returns false for the
    // caller to handle.
    auto it = entries_.find(MessageCode(in.Plain.data(), in.Plain.size()));
    if (it == entries_.end()) return false;
    it->second.handler(in);
    return true;
}

std::string CodeDispatcher::OwnerOf(int32_t code) const {
    auto it = entries_.find(code);
    return it == entries_.end() ? std::string() : it->second.owner;
}

std::vector<int32_t> CodeDispatcher::Codes() const {
    std::vector<int32_t> out;
    for (const auto& [code, e] : entries_) out.push_back(code);
    return out;
}

std::vector<int32_t> CodeDispatcher::Unowned() const {
    std::vector<int32_t> out;
    // The result is in code order because requests_ is sorted.
    for (int32_t code : requests_)
        if (!entries_.count(code)) out.push_back(code);
    return out;
}

} // namespace kel::server
