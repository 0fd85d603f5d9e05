/*
 * Runs one pacing period with a cursor that visits the batches in turn and wraps to the front.
 * Erasing the batch under the cursor moves the cursor to the next batch, so the cursor never
 * points at a removed batch.
 */
#include "features/gifts/GiftPacing.h"

namespace kel {

std::optional<GiftPaceStep> TGiftPacer::Step(int32_t step_size, int32_t my_user_id) {
    // Batches that cannot show anything leave without a line.
    for (auto it = batches_.begin(); it != batches_.end();) {
        if (it->Remaining < 0) {
            if (it == cursor_) cursor_ = std::next(it);
            it = batches_.erase(it);
        } else {
            ++it;
        }
    }
    if (batches_.empty()) return std::nullopt;
    if (cursor_ == batches_.end()) cursor_ = batches_.begin();

    TGiftBatch& b = *cursor_;
    // With Remaining 25 and step 10, the lines show 10, 10 and then 5, and the third line finishes
    // the batch. A batch with Remaining 0 gives one line with count 0 and ends.
    int32_t shown = (step_size <= 0 || b.Remaining < step_size) ? b.Remaining : step_size;
    b.TotalShown += shown;
    b.Remaining -= shown;

    GiftPaceStep s;
    s.Line.GiverID = b.GiverID;
    s.Line.GiverNick = b.GiverNick;
    s.Line.ReceiverID = b.ReceiverID;
    s.Line.ReceiverNick = b.ReceiverNick;
    s.Line.GiverLevel = b.GiverLevel;
    s.Line.ReceiverLevel = b.ReceiverLevel;
    s.Line.GiftID = b.GiftID;
    s.Line.ShowCount = shown;
    s.Line.TotalShown = b.TotalShown;
    s.Line.Unit = b.Unit;

    const int64_t rest = b.Remaining;
    if (b.ReceiverID == my_user_id) {
        s.Balance = b.CreditedInCoins ? GiftPaceStep::Coins : GiftPaceStep::Score;
        // The balance leaves out the items still waiting. A receiver with 1000 after the gift, 20
        // items left and value 5 sees 900. A giver with 500 after, 20 left and price 10 sees 700.
        s.BalanceValue = (b.CreditedInCoins ? b.ReceiverCoinsAfter : b.ReceiverScoreAfter) - rest * b.ValuePerGift;
    } else if (b.GiverID == my_user_id) {
        s.Balance = GiftPaceStep::Coins;
        s.BalanceValue = rest * b.PricePerGift + b.GiverCoinsAfter;
    }

    if (b.Remaining == 0) {
        s.Finished = true;
        cursor_ = batches_.erase(cursor_);  // the next batch moves under the cursor
    } else {
        ++cursor_;
    }
    return s;
}

void TGiftPacer::RemoveUser(int32_t user_id) {
    for (auto it = batches_.begin(); it != batches_.end();) {
        if (it->GiverID == user_id || it->ReceiverID == user_id) {
            if (it == cursor_) cursor_ = std::next(it);
            it = batches_.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace kel
