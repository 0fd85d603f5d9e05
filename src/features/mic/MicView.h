#pragma once
// What the mic feature shows: the three public mic windows of the room
// window and the floating private mic windows. Every method has an empty
// default so that a window (or a test) takes what it shows.
#include <cstdint>
#include <string>

#include "protocol/UserRecord.h"

namespace kel {

// What a public mic window is started with.
struct TPublicMicView {
    int Slot = 0;                 // 0..2
    TUserInfoUserMng User;
    uint32_t MediaIp = 0;         // relay of the user's stream, network order
    uint16_t MediaPort = 0;
    int32_t MediaTicket = 0;
    bool Own = false;             // the own user: the window shows the local preview
    // The window's user menu (all off for the own window).
    bool MayKick = false, MayForbidChat = false, MayAddTime = false, MayTakeOff = false;
    // This client's remembered choices for the slot.
    bool AudioOn = true, VideoOn = true;
};

class IMicView {
public:
    virtual ~IMicView() = default;
    // A user in the directory took public mic `slot` (0..2); a window
    // showing somebody else was stopped first.
    virtual void StartPublicMicView(const TPublicMicView& view) {}
    // Public mic `slot` is empty again (the own preview is detached).
    virtual void StopPublicMicView(int slot) {}
    // The remaining mic time of the user on `slot`, in ms (never negative).
    virtual void PublicMicTime(int slot, int32_t remaining_ms) {}
    // The floating private mic window of a user closes, if there is one.
    virtual void ClosePrivateMicView(int32_t user_id) {}
    // A user in the directory took private mic state `state` (2..5).
    virtual void PrivateMicChanged(int32_t user_id, const std::string& nick, uint8_t state) {}
};

} // namespace kel
