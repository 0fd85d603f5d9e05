#pragma once
// What the gift feature shows: the gift bar's balances and receivers, the
// lines it writes besides plain system lines, the loudspeaker panel's gift
// texts, the detail window and the exchange dialog. Every method has an
// empty default so that a window (or a test) takes what it shows.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "features/chat/ChatLine.h"
#include "protocol/GiftEvent.h"

namespace kel {

class IGiftView {
public:
    virtual ~IGiftView() = default;
    // The gift bar's two balance labels (the paced display writes them
    // while a batch runs, so they may lag the stored balances).
    virtual void ShowCoins(int64_t coins) {}
    virtual void ShowScore(int64_t score) {}
    // The own balances changed: the window keeps them in the own record.
    virtual void BalancesChanged(int64_t coins, int64_t score) {}
    // The gift bar's receiver box.
    virtual void AddGiftTarget(int32_t user_id, const std::string& nick) {}
    virtual void RemoveGiftTarget(int32_t user_id) {}
    // A system line of kind 4 on the private screen: `text` followed by a
    // recharge link captioned `link` (both plain text).
    virtual void RechargeLine(const std::string& text, const std::string& link) {}
    // One gift line of the paced display, on the public screen.
    virtual void GiftLine(const GiftLineValues& line) {}
    // A gift event line on the private screen (the gift is catalogued).
    virtual void GiftEventLine(const TGiftEvent& event) {}
    // A text of the loudspeaker panel with the room it happened in.
    virtual void BroadcastText(const std::string& text, int32_t room_id) {}
    // A message box captioned "提示".
    virtual void MessageBox(const std::string& text) {}
    // The gift detail window on its received or sent tab.
    virtual void ShowGiftDetail(bool sent) {}
    // The exchange dialog with the current score; brought to the front if
    // it is open already.
    virtual void ShowExchange(int64_t score) {}
};

// What the gifts need of the floating private mic windows; the private mic
// feature provides it. Without it there are no such windows.
class IPrivateMicWindows {
public:
    virtual ~IPrivateMicWindows() = default;
    // The users whose floating window is open, in opening order, each with
    // the window's mic state.
    virtual std::vector<std::pair<int32_t, uint8_t>> Windows() const = 0;
    // Stops watching a user: the stop request, the window stopped and freed.
    virtual void StopWatching(int32_t user_id) = 0;
    // Asks to watch a user's private mic, as the user menu's item does.
    virtual void RequestWatch(int32_t user_id) = 0;
};

} // namespace kel
