/*
 * Keeps the stay's gift log as two row lists: Merge adds a gift to the first row that matches it
 * or appends a new row, and each Add method supplies its own match rule.
 */
#include "features/gifts/GiftDetail.h"

#include <algorithm>

namespace kel {
namespace {

template <class Same>
void Merge(std::vector<TGiftDetailItem>& rows, const TGiftDetailItem& item, Same same) {
    // Every add goes through this search, so each key has at most one row in a list.
    auto it = std::find_if(rows.begin(), rows.end(), same);
    if (it == rows.end()) {
        rows.push_back(item);
        return;
    }
    it->Count += item.Count;
    it->Price += item.Price;
    it->Value += item.Value;
}

} // namespace

void TGiftDetail::AddReceived(const TGiftDetailItem& item) {
    Merge(received_, item, [&](const TGiftDetailItem& r) {
        return r.GiverID == item.GiverID && r.GiftID == item.GiftID;
    });
}

void TGiftDetail::AddSent(const TGiftDetailItem& item) {
    Merge(sent_, item, [&](const TGiftDetailItem& r) {
        return r.GiverID == item.GiverID && r.GiftID == item.GiftID && r.ReceiverID == item.ReceiverID;
    });
}

} // namespace kel
