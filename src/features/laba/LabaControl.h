#pragma once
// TLabaControl: the room window's loudspeaker without the window. It sends
// the loudspeaker the composing window built (81018), takes the server's
// answer (81020: the new balance, or the recharge link when coins ran
// short), hands every loudspeaker of the community (8003) to the panel
// unless the user blocks them, and shows game wins (8010) on the same
// panel. Everything runs on the loop's thread.
#include <cstdint>
#include <string>
#include <vector>

#include "features/laba/LabaView.h"
#include "protocol/LabaMessages.h"
#include "room/RoomSession.h"

namespace kel {

inline constexpr const char* kLabaRechargeCaption = "您的币不足，请充值！";

class TLabaControl {
public:
    // Claims the loudspeaker codes of the session's dispatcher.
    TLabaControl(IRoomSession& room, ILabaView& view);
    TLabaControl(const TLabaControl&) = delete;
    TLabaControl& operator=(const TLabaControl&) = delete;

    static const std::vector<int32_t>& Codes();

    // The composing window's "确定": the text trimmed and cut to what a
    // loudspeaker carries, the settings block stamped with the own number,
    // sent with the own nick. Not tracked for a time-out: the answer only
    // reports the charge.
    void SendLaba(LabaSettings settings, const std::string& text);

private:
    void OnAnswer(const std::vector<uint8_t>& m);
    void OnLaba(const std::vector<uint8_t>& m);
    void OnGameWin(const std::vector<uint8_t>& m);

    IRoomSession& room_;
    ILabaView& view_;
};

} // namespace kel
