#pragma once
// The kinds of system lines the room writes into its chat screens. The
// kind picks the line's style class ("SystemMsg" followed by the digit).
#include <cstdint>

namespace kel {

enum TSystemLineKind : int32_t {
    sl_Plain = 0,     // greetings and mic narration
    sl_Warning = 1,   // refusals for want of a right
    sl_Notice = 2,    // waits, refusals by the room, server notices
    sl_Tip = 3,       // refusals of the toolbar and the input bar
    sl_Pay = 4,       // carries a pay link
};

} // namespace kel
