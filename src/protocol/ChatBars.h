#pragma once
// What may keep a chat line from going out, for the client that checks it
// before sending and the server that checks it again: the room's public and
// private chat bars, and the reasons of the refusals the server sends.
#include <cstdint>

#include "protocol/UserKinds.h"

namespace kel {

// A room's chat bar (public at record offset 257, private beside it):
// 0 open, 1 no guests, 2 or more no registered users either. Members and
// managers are never barred.
enum class ChatBarred { No, Guest, Registered };
constexpr ChatBarred ChatBarFor(int32_t type, int32_t level, int32_t bar) {
    if (!IsPlainUser(type, level)) return ChatBarred::No;
    if (type == kRegistered) return bar > 1 ? ChatBarred::Registered : ChatBarred::No;
    // A guest, or a record whose class is below every known one.
    return bar > 0 ? ChatBarred::Guest : ChatBarred::No;
}
constexpr bool MayChat(int32_t type, int32_t level, int32_t bar) {
    return ChatBarFor(type, level, bar) == ChatBarred::No;
}

// 19015: why the server refused a chat line.
struct ChatRefusal {
    enum : int32_t {
        kPublicBarred = 1,
        kPrivateBarred = 2,
        kPatrol = 3,          // patrol numbers watch rooms and may not chat
    };
};

// 20023: the answer to a fun phrase.
struct FunPhraseResult {
    enum : int32_t {
        kSent = 0,
        kToSelf = 1,
        kAddresseeGone = 2,
    };
};

} // namespace kel
