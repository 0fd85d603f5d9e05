#pragma once
// TGiftControl: the room window's gifts without the window. Giving a gift
// (with the local rate limit and the request time-out), the answers to it,
// the room-wide broadcast of a given gift with its paced display, the
// personal notice, the own balances and the gift log of the stay; the
// exchange of score into coins; the gift texts of other rooms (8009, 8004)
// and the balance message. It claims those codes of the session's
// dispatcher; everything runs on the loop's thread.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "features/gifts/GiftDetail.h"
#include "features/gifts/GiftPacing.h"
#include "features/gifts/GiftView.h"
#include "platform/Tick.h"
#include "room/RoomSession.h"

namespace kel {

class TGiftControl : public IRoomFeature {
public:
    // Claims the gift codes of the session's dispatcher.
    TGiftControl(IRoomSession& room, IGiftView& view);
    TGiftControl(const TGiftControl&) = delete;
    TGiftControl& operator=(const TGiftControl&) = delete;

    // The codes this feature owns.
    static const std::vector<int32_t>& Codes();

    // ---- balances: the own record's values at entry; stored and shown.
    void SetBalances(int64_t coins, int64_t score);
    int64_t Coins() const { return coins_; }
    int64_t Score() const { return score_; }

    // ---- giving
    // The gift bar's click: sent unless the last gift went out less than
    // 200 ms ago (the first counts from the room's creation).
    void GiveGift(int32_t receiver, int32_t gift_id, int32_t count);
    // 20020, registered with the request tracker under the receiver.
    void SendGift(int32_t receiver, int32_t gift_id, int32_t count);
    // A user of the room becomes the gift bar's receiver (the user menu's
    // and the A/V windows' "选中赠送用户").
    void SelectReceiver(int32_t user_id);

    // ---- the gift log and its window
    void ShowGiftDetail(bool sent) { view_.ShowGiftDetail(sent); }
    TGiftDetail& Detail() { return detail_; }

    // ---- exchange
    // "兑换礼品": right 7 is needed; the dialog shows the score.
    void OpenExchange();
    // The dialog's "确定" with its two fields: a refusal is shown in a
    // message box and keeps the dialog; otherwise the request goes out.
    // True when the dialog closes.
    bool ConfirmExchange(std::string_view current, std::string_view value);
    // 20030, registered under the own number.
    void SendExchange(int32_t value);

    // ---- paced display: one step of the waiting batches (the session
    // calls it once per pacing period). The session's pacing is paused once
    // no batch waits and resumed when one comes.
    void PaceStep();
    const TGiftPacer& Batches() const { return batches_; }

    // Receivers whose confirm-required private mic a gift has opened.
    const std::set<int32_t>& AutoOpened() const { return auto_opened_; }
    // The floating private mic windows; none without it.
    IPrivateMicWindows* PrivateMics = nullptr;
    // Local time as the notice shows it; replaceable for tests.
    std::function<std::string()> LocalTime;

    // ---- IRoomFeature
    // A user who leaves takes his batches and leaves the receiver box.
    void UserLeft(int32_t user_id, bool full) override;
    // "选中赠送用户".
    bool MenuAction(int32_t user_id, SubMenuEnum item) override;

private:
    void OnGiftAnswer(const std::vector<uint8_t>& m);
    void OnGiftGiven(const std::vector<uint8_t>& m);
    void OnExchangeAnswer(const std::vector<uint8_t>& m);
    void OnGiftEvent(const std::vector<uint8_t>& m);
    void OnGiftBroadcast(const std::vector<uint8_t>& m);
    void OnBalanceChanged(const std::vector<uint8_t>& m);
    void ShortOfCoins(int32_t receiver);
    void OpensConfirmMic(int32_t receiver);
    void Private(int style, const std::string& text);
    void StoreBalances();

    IRoomSession& room_;
    IGiftView& view_;
    Tick last_gift_;
    int64_t coins_ = 0;
    int64_t score_ = 0;
    TGiftPacer batches_;
    TGiftDetail detail_;
    std::set<int32_t> auto_opened_;
};

} // namespace kel
