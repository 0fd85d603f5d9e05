#pragma once
// The gift feature's rules and texts that need no room: the count box, the
// answers to a gift request and to an exchange, the personal notice of a
// received gift and the checks of the exchange dialog.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kel {

namespace gift_limits {
// The count box's largest value; a server never gives more in one gift, and
// a broadcast's larger count is paced as this many.
inline constexpr int32_t kMaxCount = 9999;
// Gifts no closer together than this (ms).
inline constexpr uint32_t kGiftIntervalMs = 200;
} // namespace gift_limits

// ---- the count box: digits only; after every change an empty text becomes
// "1" and a value above 9998 becomes "9999"; "0" stays "0".
std::string CountBoxText(std::string_view typed);
// The number the box holds (0 for an empty or odd text).
int32_t CountBoxValue(std::string_view text);
// The values offered in the box's list.
inline constexpr const char* kCountChoices[] = {"11", "38", "99", "438", "520", "999", "1314", "3344", "5920", "9999"};

// ---- 20021: the system line of a result above 0, nothing for results 5,
// 7 and 19 (handled on their own) and for 0 or below. `given` is the number
// of gifts actually given (result 6).
std::optional<std::string> GiftAnswerText(int32_t result, int32_t given);
// Results 5 and 19: not enough coins.
inline bool IsShortOfCoins(int32_t result) { return result == 5 || result == 19; }
inline constexpr int32_t kOpensConfirmMic = 7;
inline constexpr const char* kRechargeCaption = "您的币不足，请充值！";
inline constexpr const char* kPaidMicClosing = "你帐户的余额不够，将自动关闭收费私麦视频,";
inline constexpr const char* kPaidMicRecharge = "请充值!";
inline constexpr const char* kConfirmMicOpens = "送礼金额已经超过自动打开对方确认私麦所需的金额";
inline constexpr const char* kTooFast = "你送礼的速度太快了,请休息一会";
inline constexpr const char* kNoExchangeRight = "您没有兑换礼品的权限！";

// The personal notice of a received gift: "%s(%d)赠送给您%d%s%s (%s)".
std::string GiftNoticeText(const std::string& giver_nick, int32_t giver_id, int64_t count,
                           const std::string& unit, const std::string& gift_name, const std::string& time);

// ---- exchange of score into coins
// The dialog's check: the two fields as numbers (0 when not a number).
struct TExchangeCheck {
    bool Ok = false;
    int32_t Value = 0;           // what goes out
    std::string Refusal;         // the message box text when not Ok
};
TExchangeCheck CheckExchange(std::string_view current_text, std::string_view value_text);
// A text as the dialog reads it: an optional sign and decimal digits that
// fit 32 bits, blanks around them allowed; anything else is 0.
int32_t NumberOrZero(std::string_view text);

// 20031: the line for results 2, 3 and 4 (nothing for the others; 0 is a
// success with texts of its own).
std::optional<std::string> ExchangeRefusalText(int32_t result);
inline constexpr const char* kExchangeDone = "系统提示: 兑换成功!";
// "提示: 你成功将 %d 礼品兑换成 %d 虚拟币".
std::string ExchangeDoneBox(int64_t score, int64_t coins);

} // namespace kel
