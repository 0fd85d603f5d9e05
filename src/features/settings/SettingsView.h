#pragma once
// ISettingsView: what the room settings and notices show in the room window.
#include <cstdint>
#include <string>

#include "protocol/RoomInfo.h"

namespace kel {

class ISettingsView {
public:
    virtual ~ISettingsView() = default;
    // Fill the room's settings window (made when none is open, refilled and
    // shown again when it is) from the record.
    virtual void ShowRoomSettings(const TRoomInfo& room, int32_t user_type, int32_t manager_level) = 0;
    // The room record changed: the parts of the window that read it (chat
    // bars and wait, banner, title) take the new values.
    virtual void RoomInfoApplied(const TRoomInfo& room) = 0;
    // Open the notice window, or bring the open one to the front.
    virtual void ShowNoticeWindow() = 0;
    // A notice was posted: its line on the private screen.
    virtual void NoticeLine(const std::string& text, int32_t poster_id, const std::string& poster_nick) = 0;
    // Markup of ours for the private screen (the welcome preview).
    virtual void PreviewHtml(const std::string& html) = 0;
};

} // namespace kel
