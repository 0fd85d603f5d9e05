/*
 * Holds the count box rules, the answer texts, the notice text and the exchange check as stateless
 * free functions. CountBoxText relies on CountBoxValue, and CheckExchange relies on NumberOrZero.
 */
#include "features/gifts/GiftTexts.h"

#include <charconv>

namespace kel {

std::string CountBoxText(std::string_view typed) {
    std::string digits;
    for (char c : typed)
        if (c >= '0' && c <= '9') digits += c;
    if (digits.empty()) return "1";
    // Leading zeros do not make a number large: compare the value.
    const size_t first = digits.find_first_not_of('0');
    // More than four significant digits or a value above 9998 becomes "9999". "0012" stays as
    // typed, "12345" gives "9999" and "a1b2" gives "12".
    if (first != std::string::npos && (digits.size() - first > 4 || CountBoxValue(digits) > 9998)) return "9999";
    return digits;
}

int32_t CountBoxValue(std::string_view text) {
    int32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        // The clamp is applied before the next digit is added, so v never goes past 99999 and
        // cannot overflow.
        if (v > gift_limits::kMaxCount) return gift_limits::kMaxCount;
        v = v * 10 + (c - '0');
    }
    return v > gift_limits::kMaxCount ? gift_limits::kMaxCount : v;
}

std::optional<std::string> GiftAnswerText(int32_t result, int32_t given) {
    if (result <= 0 || result == 5 || result == 7 || result == 19) return std::nullopt;
    switch (result) {
    case 1: return "房间禁止送礼";
    case 2: return "不能给自己送礼";
    case 3: return "收礼用户不存在";
    case 4: return "送礼速度太快了";
    case 6: return "你帐户的余额不足送指定数量的礼品，实际送出的礼品数为 " + std::to_string(given);
    case 20: return "不能给游客送礼";
    case 21: return "号码被查封,你不能送礼";
    case 22: return "对方号码被查封,不允许收礼";
    // A positive result with no text of its own gives an empty string, not nothing.
    default: return std::string();
    }
}

std::string GiftNoticeText(const std::string& giver_nick, int32_t giver_id, int64_t count,
                           const std::string& unit, const std::string& gift_name, const std::string& time) {
    // Only the unit is trimmed, and only of spaces.
    auto trim = [](const std::string& s) {
        const size_t b = s.find_first_not_of(' ');
        return b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(' ') - b + 1);
    };
    return giver_nick + "(" + std::to_string(giver_id) + ")赠送给您" + std::to_string(count) + trim(unit) +
           gift_name + " (" + time + ")";
}

int32_t NumberOrZero(std::string_view text) {
    const size_t b = text.find_first_not_of(" \t");
    if (b == std::string_view::npos) return 0;
    text = text.substr(b, text.find_last_not_of(" \t") - b + 1);
    // One leading '+' is dropped because from_chars accepts only '-'. An out-of-range value such
    // as "3000000000" fails with an error code and gives 0.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int32_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
    return v;
}

TExchangeCheck CheckExchange(std::string_view current_text, std::string_view value_text) {
    TExchangeCheck c;
    const int32_t current = NumberOrZero(current_text);
    c.Value = NumberOrZero(value_text);
    // The sign is checked first, then the value against the current score. An equal value passes,
    // and a value field that is not a number reads as 0.
    if (c.Value < 0) c.Refusal = "兑换的礼品价值不能小于0！";
    else if (current < c.Value) c.Refusal = "兑换的礼品价值不能超过现有礼品价值！";
    else c.Ok = true;
    return c;
}

std::optional<std::string> ExchangeRefusalText(int32_t result) {
    switch (result) {
    case 2: return "礼品价值小于0！";
    case 3: return "兑换礼品价值 小于 最低兑换数量！";
    case 4: return "兑换礼品价值 大于 当前礼品价值！";
    default: return std::nullopt;
    }
}

std::string ExchangeDoneBox(int64_t score, int64_t coins) {
    return "提示: 你成功将 " + std::to_string(score) + " 礼品兑换成 " + std::to_string(coins) + " 虚拟币";
}

} // namespace kel
