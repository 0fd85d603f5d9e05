#pragma once
// The gift log of one stay in a room: the gifts received and the gifts
// sent, each row accumulating the gifts of one kind between the same two
// users. Counts and sums are 64-bit, so a long stay cannot wrap them.
#include <cstdint>
#include <string>
#include <vector>

namespace kel {

struct TGiftDetailItem {
    int32_t GiverID = 0;
    std::string GiverNick;
    int32_t ReceiverID = 0;
    std::string ReceiverNick;
    int32_t GiftID = 0;
    std::string GiftName;
    int64_t Count = 0;  // accumulated
    int64_t Price = 0;  // price per gift, accumulated
    int64_t Value = 0;  // value per gift, accumulated
};

class TGiftDetail {
public:
    // A received gift merges into the row of the same giver and gift.
    void AddReceived(const TGiftDetailItem& item);
    // A sent gift merges into the row of the same giver, gift and receiver.
    void AddSent(const TGiftDetailItem& item);

    const std::vector<TGiftDetailItem>& Received() const { return received_; }
    const std::vector<TGiftDetailItem>& Sent() const { return sent_; }
    void ClearReceived() { received_.clear(); }
    void ClearSent() { sent_.clear(); }

private:
    std::vector<TGiftDetailItem> received_;
    std::vector<TGiftDetailItem> sent_;
};

} // namespace kel
