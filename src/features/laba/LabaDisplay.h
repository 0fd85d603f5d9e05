#pragma once
// TLabaDisplay: the loudspeaker panel without its widget. It turns a
// loudspeaker (8003) or a gift or game text into one line of the panel's
// document: the prefix that names the sender (the official one, the
// currency's own account, or nick and number), a link to the room the
// loudspeaker came from, and the background picture of the latest
// loudspeaker, which the whole panel shows. A click on a room link asks to
// enter that room, unless it is the panel's own.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "features/chat/ChatLine.h"
#include "features/chat/ChatScreen.h"
#include "protocol/LabaMessages.h"

namespace kel {

// Senders whose lines carry no nick: the official announcements and the
// account that speaks for the currency.
inline constexpr int32_t kOfficialSender = 0;
inline constexpr int32_t kCurrencySender = 1001;

// The prefix of a loudspeaker line.
std::string LabaPrefix(int32_t user_id, std::string_view nick, std::string_view currency);
// The prefix of a gift or game line.
std::string BroadcastPrefix(std::string_view currency);
// The room a link target enters: "RoomID:" and a positive decimal number,
// nothing else.
std::optional<int32_t> RoomOfLink(std::string_view target);

// One loudspeaker line as the panel draws it.
struct LabaLine {
    std::string Prefix;
    std::string Caption;
    std::string LinkKey;     // a room link or empty
    std::string Background;  // picture path or empty
};

class TLabaDisplay {
public:
    explicit TLabaDisplay(IScreenDocument& doc);

    // The panel's room, its picture folder (trailing '/'), the currency's
    // name and the panel's own background (empty: none).
    void SetupPanel(int32_t room_id, const std::string& resource_path, const std::string& currency,
                    const std::string& back_image = {});
    // The document's background picture (empty: none).
    std::function<void(const std::string& path)> OnBackground;
    // A room link to another room was clicked; setting `cancel` keeps it
    // from going further.
    std::function<void(int32_t room_id, bool& cancel)> ClickInRoom;

    // A received loudspeaker, at once.
    void AddLaba(const LabaBroadcast& m);
    // One loudspeaker line; `clear` empties the panel first (the preview).
    void ShowLabaLine(int32_t color, int32_t user_id, bool clear, const std::string& link_target,
                      const std::string& link_caption, const std::string& text, const std::string& nick,
                      int back_index, int kind, int32_t room_id);
    // A gift or game text; a room other than 0 gets its link.
    void ShowBroadcastText(const std::string& text, int32_t room_id);
    // A link of the panel was clicked; true when it was a room link.
    bool LinkClicked(std::string_view href);

    // What a loudspeaker line shows, without drawing it.
    LabaLine Describe(int32_t user_id, const std::string& link_target, const std::string& link_caption,
                      const std::string& nick, int back_index, int32_t room_id) const;

    TLineBuilder& Lines() { return lines_; }
    int32_t RoomID() const { return room_id_; }
    const std::string& Background() const { return background_; }

private:
    void SetBackground(const std::string& path);

    TLineBuilder lines_;
    TChatScreen screen_;
    IScreenDocument& doc_;
    int32_t room_id_ = 0;
    std::string currency_;
    std::string background_;
};

} // namespace kel
