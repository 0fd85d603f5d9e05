#pragma once
// The rights bits of the two masks every user record carries, named once
// for the client (which offers or hides an action) and the server (which
// checks again and hands the masks out). Action rights mask: bit n set =
// right n. Mic rights mask: bit k-1 set = may ask for mic state k (1..6).
#include <cstdint>

namespace kel {

namespace right {
inline constexpr int kSeveralRooms = 0;   // tested by the room hall
inline constexpr int kRoomSettings = 1;
inline constexpr int kRoomNotices = 2;
inline constexpr int kTempManagers = 3;   // also opens the user management window
inline constexpr int kManagers = 4;
inline constexpr int kHidden = 5;         // tested by the room hall
inline constexpr int kExchangeGifts = 7;
inline constexpr int kBlackList = 8;      // kick with black-listing, black-list pages
inline constexpr int kSeeHidden = 9;
inline constexpr int kKick = 10;
inline constexpr int kHoldMic = 11;
inline constexpr int kForbidChat = 12;
inline constexpr int kSeeAddress = 15;
inline constexpr int kMicTime = 16;       // add mic time, reorder the queue
} // namespace right

// The mask with bit `n` (0..31) set.
constexpr int32_t Bit(int n) { return static_cast<int32_t>(uint32_t{1} << n); }

// True when bit `bit` (0..31) of `rights` is set; false for any other bit.
constexpr bool HasRight(int32_t rights, int32_t bit) {
    return bit >= 0 && bit < 32 && (static_cast<uint32_t>(rights) >> bit & 1u) != 0;
}
// True when `mic_rights` allows mic state `state` (1..6); no other state
// can be allowed.
constexpr bool HasMicRight(int32_t mic_rights, int32_t state) {
    return state >= 1 && state <= 6 && HasRight(mic_rights, state - 1);
}

// The action rights each manager level brings into a room.
inline constexpr int32_t kTempManagerRights = Bit(right::kKick) | Bit(right::kHoldMic) | Bit(right::kForbidChat);
inline constexpr int32_t kManagerRights = kTempManagerRights | Bit(right::kRoomNotices) | Bit(right::kTempManagers) |
                                          Bit(right::kBlackList) | Bit(right::kSeeHidden) | Bit(right::kSeeAddress) |
                                          Bit(right::kMicTime);
inline constexpr int32_t kOwnerRights = kManagerRights | Bit(right::kRoomSettings) | Bit(right::kManagers);

// Mic rights masks: every state, every state but the paid private mic, the
// queue alone.
inline constexpr int32_t kAllMicRights = 0x3f;
inline constexpr int32_t kUnpaidMicRights = 0x2f;
inline constexpr int32_t kQueueOnlyMicRights = 0x20;

} // namespace kel
