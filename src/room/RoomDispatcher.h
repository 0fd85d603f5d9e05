#pragma once
// The room window's dispatcher. The codes it knows are the command table's
// codes that a room server sends to a room window; each has at most one
// owner, the session or one feature, which says so at start-up. A code that
// nobody owns yet is logged once and dropped.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kel {

class TRoomDispatcher {
public:
    using Block = std::vector<uint8_t>;
    using Handler = std::function<void(const Block& msg)>;

    // The codes of the room conversation that arrive at a room window, in
    // the command table's order.
    static const std::vector<int32_t>& RoomCodes();
    static bool IsRoomCode(int32_t code);

    // Makes `owner` the one handler of `code`. A code that is not a room
    // code, an empty handler or a code that already has an owner is a
    // mistake in the program: it throws std::logic_error naming both owners,
    // so that it shows when the room window is built, not as a message that
    // silently goes to the wrong place.
    void Own(int32_t code, std::string_view owner, Handler handler);

    // Hands a message to the owner of its code. False when the code has no
    // owner (logged the first time) or the message has no code; a handler
    // that throws is logged and the message counts as handled.
    bool Dispatch(const Block& msg);

    // The owner of a code, empty when it has none.
    std::string OwnerOf(int32_t code) const;
    bool IsOwned(int32_t code) const { return owners_.contains(code); }

private:
    struct TEntry {
        std::string Owner;
        Handler Fn;
    };
    std::unordered_map<int32_t, TEntry> owners_;
    std::unordered_set<int32_t> logged_;
};

} // namespace kel
