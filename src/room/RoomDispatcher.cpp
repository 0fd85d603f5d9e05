/*
 * Maps each inbound room code to one named owner and its handler. The valid codes are collected
 * once from the command table. Own checks claims against them and refuses a second owner. Dispatch
 * reads the code with MessageCode, calls the owner's handler and logs std::exception failures, so
 * one failing handler does not stop the pass.
 */
#include "room/RoomDispatcher.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "foundation/kelDebug.h"
#include "protocol/Commands.h"
#include "protocol/Envelope.h"

namespace kel {

const std::vector<int32_t>& TRoomDispatcher::RoomCodes() {
    // Built on the first call only; a code that appears in several rows is kept once, at its first
    // position.
    static const std::vector<int32_t> codes = [] {
        std::vector<int32_t> c;
        for (const auto& row : kCommandTable)
            if (row.dir == Direction::In && row.conv == Conversation::Room &&
                std::find(c.begin(), c.end(), row.code) == c.end())
                c.push_back(row.code);
        return c;
    }();
    return codes;
}

bool TRoomDispatcher::IsRoomCode(int32_t code) {
    const auto& c = RoomCodes();
    return std::find(c.begin(), c.end(), code) != c.end();
}

void TRoomDispatcher::Own(int32_t code, std::string_view owner, Handler handler) {
    if (!IsRoomCode(code))
        throw std::logic_error(std::string(owner) + " claims " + std::to_string(code) +
                               ", which the room server never sends to a room window");
    if (!handler) throw std::logic_error(std::string(owner) + " claims " + std::to_string(code) + " without a handler");
    // try_emplace leaves an existing entry untouched, so the first owner keeps the code.
    auto [it, added] = owners_.try_emplace(code, TEntry{std::string(owner), std::move(handler)});
    if (!added)
        throw std::logic_error("room code " + std::to_string(code) + " is owned by " + it->second.Owner +
                               " and claimed again by " + std::string(owner));
}

bool TRoomDispatcher::Dispatch(const Block& msg) {
    const int32_t code = MessageCode(msg);
    auto it = owners_.find(code);
    if (it == owners_.end()) {
        // insert reports true only the first time, so each unowned code is logged once however
        // often it arrives.
        if (logged_.insert(code).second) Log("room code " + std::to_string(code) + " has no handler yet; dropped");
        return false;
    }
    try {
        // Exceptions not derived from std::exception are not caught here and leave Dispatch.
        it->second.Fn(msg);
    } catch (const std::exception& e) {
        Log("room handler " + std::to_string(code) + " (" + it->second.Owner + "): " + e.what());
    }
    return true;
}

std::string TRoomDispatcher::OwnerOf(int32_t code) const {
    auto it = owners_.find(code);
    return it == owners_.end() ? std::string() : it->second.Owner;
}

} // namespace kel
