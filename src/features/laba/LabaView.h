#pragma once
// What the loudspeaker feature shows: the panel's loudspeaker lines and its
// gift and game texts, the recharge link when coins ran short, and the own
// coins after a loudspeaker was paid for. Every method has an empty default
// so that a window (or a test) takes what it shows.
#include <cstdint>
#include <string>

#include "protocol/LabaMessages.h"

namespace kel {

class ILabaView {
public:
    virtual ~ILabaView() = default;
    // The user has chosen not to see loudspeakers ("屏蔽喇叭").
    virtual bool LabaBlocked() const { return false; }
    // A loudspeaker for the panel.
    virtual void ShowLaba(const LabaBroadcast& laba) {}
    // A gift or game text for the panel, with the room it happened in (0: none).
    virtual void ShowBroadcastText(const std::string& text, int32_t room_id) {}
    // A recharge link on the private screen, captioned `caption`.
    virtual void ShowRecharge(const std::string& caption) {}
    // The own coins after a loudspeaker was paid for.
    virtual void LabaCharged(int32_t coins) {}
};

} // namespace kel
