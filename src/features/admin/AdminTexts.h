#pragma once
// The texts of the administration: what the answers and broadcasts show,
// with the screen and style of each line, and the typed lines of the user
// management window.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "room/RoomSession.h"

namespace kel {

// One system line: its screen, style and text.
struct TAdminLine {
    TScreen Screen = TScreen::Private;
    int Style = 1;
    std::string Text;
    bool operator==(const TAdminLine&) const = default;
};

// A party of a notice: his number and cleaned nick.
struct TParty {
    int32_t ID = 0;
    std::string Nick;
};

// The text without blanks (spaces, tabs) at either end.
std::string TrimBlanks(std::string_view text);

// nick + "(" number ")".
std::string Label(const TParty& p);

// 8007: forbidden (action 0) or allowed again (1) by `op` (0: the system).
std::optional<TAdminLine> ChatForbiddenLine(uint8_t action, const TParty& op, const TParty& subject, int32_t me);

// 9005 for the own user: the message box text ("" for an operator of -2,
// who shows no box).
std::string OwnRemovalText(const TParty& op);
// 9005 for somebody else; nothing for an operator of -2.
std::optional<TAdminLine> RemovalLine(uint8_t kind, const TParty& op, const TParty& subject, int32_t me);

// 19004 by result code; nothing for the codes that show nothing.
std::optional<std::string> KickAnswerText(int32_t result);
// 19112 by result code; `allowed` when the request allowed chat again.
std::optional<std::string> ForbidAnswerText(int32_t result, bool allowed);
// 80040 by result code.
std::optional<std::string> ManagerRefusalText(int32_t result);

// 9019 (`temporary` false) and 9018 (true).
TAdminLine AppointedLine(bool temporary, const TParty& op, const TParty& subject, int32_t me);
// 8028.
TAdminLine TempDismissedLine(const TParty& op, const TParty& subject, int32_t me);
// 8014: action 1 added, 2 removed; nothing for other actions.
std::optional<TAdminLine> ManagerChangedLine(int16_t action, const TParty& op, const TParty& subject, int32_t me);
// 80013 by result code for `user`.
std::optional<std::string> BlackListAnswerText(int16_t result, int32_t user);

} // namespace kel
