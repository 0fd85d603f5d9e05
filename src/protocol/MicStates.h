#pragma once
// The mic vocabulary of the room: the one-byte mic state that travels in
// every mic message, the codes of the mic answers and of the "left the
// mic" notice, and the rules both sides apply to a mic request.
#include <cstdint>

#include "config/Rights.h"
#include "protocol/UserKinds.h"

namespace kel {

// One byte on the wire. Unscoped, so that the byte fields of the records
// compare with it directly.
enum TInMicType : uint8_t {
    mt_NotInMic = 0,
    mt_PubMic = 1,
    mt_AllPriMic = 2,
    mt_FriPriMic = 3,
    mt_ChePriMic = 4,
    mt_ChaPriMic = 5,
    mt_SetterMic = 6,   // waiting in the mic queue
};

// The room's public mics.
inline constexpr int kPublicMicSlots = 3;

constexpr bool IsPrivateMic(int32_t state) { return state >= mt_AllPriMic && state <= mt_ChaPriMic; }
// A state a user can ask for or hold (not "not on a mic").
constexpr bool IsMicState(int32_t state) { return state >= mt_PubMic && state <= mt_SetterMic; }

// 30002: why a mic request was refused.
struct MicRefusal {
    enum : int32_t {
        kNoRight = 1,
        kAlreadyQueued = 2,
        kTooSoon = 3,
        kPrivateForbidden = 4,
        kSamePrivateMic = 5,
        kQueueFull = 6,       // no free public mic and no automatic queue
        kSameState = 7,
        kQueued = 8,          // no free public mic: put into the queue
    };
};

// 30032: the answer to holding a user onto the public mic.
struct HoldOnResult {
    enum : int32_t {
        kDone = 0,
        kNoRight = 1,
        kNoFreeMic = 3,
        kNoSuchUser = 4,
        kAlreadyOnPublicMic = 5,
        kOutranks = 6,        // the user ranks as high as the operator
        kTargetIsGuest = -2,
    };
};

// 30012: the answer to holding a user off his mic.
struct HoldOffResult {
    enum : int32_t {
        kDone = 0,
        kNotAllowed = 1,      // no right, or the user ranks as high
        kNotOnMic = 2,
    };
};

// 30034: the answer to adding mic time.
struct AddMicTimeResult {
    enum : uint8_t {
        kDone = 0,
        kNoSuchUser = 1,
        kNoRight = 2,
        kNotOnPublicMic = 3,
    };
};

// 30036: the answer to a new queue order.
struct MicOrderResult {
    enum : uint8_t {
        kDone = 0,
        kNoRight = 1,
    };
};

// 9014: why a user left his mic.
struct MicDownReason {
    enum : int16_t {
        kLeft = 0,                 // he left it himself (any code without a text of its own)
        kTimeUp = 1,
        kBadNetwork = 2,
        kHeldOff = 3,
        kOtherTookMic = 4,
        kPublicForQueue = 5,
        kPrivateForQueue = 6,
        kPrivateHeldToPublic = 7,
        kPrivateForPublic = 8,
        kPublicForPrivate = 9,
        kQueueForPrivate = 10,
        kQueueForPublic = 11,
        kQueueHeldToPublic = 12,
    };
};

// The 9014 reason when a user leaves state `from` to take state `to`
// himself; kLeft when there is none.
constexpr int16_t SwitchReason(int32_t from, int32_t to) {
    if (from == mt_PubMic)
        return to == mt_SetterMic ? MicDownReason::kPublicForQueue : MicDownReason::kPublicForPrivate;
    if (IsPrivateMic(from))
        return to == mt_SetterMic ? MicDownReason::kPrivateForQueue : MicDownReason::kPrivateForPublic;
    if (from == mt_SetterMic) return to == mt_PubMic ? MicDownReason::kQueueForPublic : MicDownReason::kQueueForPrivate;
    return MicDownReason::kLeft;
}

// Whether a user may ask for mic state `state`: the room may keep plain
// registered users off the public mic (its setting "no registered users
// on the mic" equal to 1), and the mic rights mask must allow the state.
enum class MicAsk { Allowed, RegisteredBarred, NoRight };
constexpr MicAsk MayTakeMic(int32_t mic_rights, int32_t state, int32_t type, int32_t level,
                            int32_t no_registered_on_mic) {
    if (state == mt_PubMic && no_registered_on_mic == 1 && IsPlainRegistered(type, level))
        return MicAsk::RegisteredBarred;
    if (!HasMicRight(mic_rights, state)) return MicAsk::NoRight;
    return MicAsk::Allowed;
}

// The paid private mic's condition: a count of 1 to this many gifts.
inline constexpr int32_t kMaxPaidMicCount = 3000;

// Whether a user may ask to watch a user in mic state `state`: only a
// private mic can be watched, and guests and plain registered users
// (type at most 2, no manager level) may not ask for a confirm-required one.
enum class WatchAsk { Allowed, PlainUserBarred, NotOnMic, OnPublicMic, Queued };
constexpr WatchAsk MayAskToWatch(int32_t state, int32_t type, int32_t level) {
    if (state == mt_ChePriMic && IsPlainUser(type, level)) return WatchAsk::PlainUserBarred;
    if (state == mt_PubMic) return WatchAsk::OnPublicMic;
    if (state == mt_SetterMic) return WatchAsk::Queued;
    if (!IsPrivateMic(state)) return WatchAsk::NotOnMic;
    return WatchAsk::Allowed;
}

} // namespace kel
