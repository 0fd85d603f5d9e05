/*
 * Shared text and value helpers for the chat client. They cover ASCII case-insensitive compare,
 * the local clock, removal of markup and CR LF breaks, and escaping. They convert between
 * "#RRGGBB" text and colour values with red in the low byte, and between IPv4 addresses and text.
 * They name mic states, replace emoticon codes with image markup, and scramble text reversibly as
 * hex. Apart from the per-thread generator in ScrambleText no function keeps state, and each
 * returns a new string instead of changing its input.
 */
#include "foundation/kelUtils.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <array>
#include <charconv>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <random>
#include <unordered_map>

#include "platform/AdapterAddress.h"
#include "platform/HostLookup.h"

namespace kel {

bool SameText(std::string_view a, std::string_view b) {
    // Only ASCII A to Z are folded, so bytes of other scripts must match exactly.
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::string LocalClockText() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    // localtime_r fills the caller's own tm, so concurrent calls share no buffer. "HH:MM:SS" needs
    // 9 of the 16 bytes.
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
    return buf;
}

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr char kHexDigits[] = "0123456789ABCDEF";

std::string CutAtFirstLineBreak(std::string s) {
    // Only a CR LF pair counts as a break; a lone CR or LF stays in the text.
    const size_t p = s.find(kCrLf);
    if (p != std::string::npos)
        s.resize(p);
    return s;
}

// Removing the span from the first '<' to the next '>' again and again
// leaves no '<' before the cut, so one pass does the same work.
std::string RemoveTagSpans(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<') {
            const size_t close = text.find('>', i + 1);
            // An unclosed '<' ends the scan, and the append keeps it and all that follows. So
            // "a<b>c" gives "ac", while "a<b" stays "a<b".
            if (close == std::string_view::npos)
                break;
            i = close + 1;
            continue;
        }
        out += text[i++];
    }
    out.append(text.substr(i));
    return out;
}

void AppendHexByte(std::string& out, uint8_t b) {
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 0x0F];
}

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool IsCodeChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

constexpr size_t kEmotionIdLength = 32;
constexpr size_t kEmotionCodeLength = kEmotionIdLength + 2;

// Whether an emoticon code starts at `pos`.
bool IsEmotionCodeAt(std::string_view text, size_t pos) {
    // A code is '{', then 32 ASCII letters or digits, then '}', 34 bytes in all. The length test
    // comes first, so no index passes the end.
    if (text.size() - pos < kEmotionCodeLength || text[pos] != '{' || text[pos + kEmotionCodeLength - 1] != '}')
        return false;
    for (size_t i = 1; i <= kEmotionIdLength; ++i)
        if (!IsCodeChar(text[pos + i]))
            return false;
    return true;
}

// The picture path goes into an attribute of our own markup.
std::string EscapeAttribute(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

bool PictureExists(const std::string& path) {
    std::error_code ec;
    // The error_code overload reports failure instead of throwing, so an unreadable path simply
    // counts as absent.
    return !path.empty() && std::filesystem::is_regular_file(std::filesystem::path(path), ec);
}

constexpr std::string_view kScrambleKey = "qonsib%^&(*!$";

} // namespace

std::string CleanNickname(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '<' && c != '>')
            out += c;
    return CutAtFirstLineBreak(std::move(out));
}

std::string StripTags(std::string_view text) { return RemoveLineBreaks(RemoveTagSpans(text)); }

std::string StripTagsFirstLine(std::string_view text) { return CutAtFirstLineBreak(RemoveTagSpans(text)); }

std::string EscapeHtml(std::string_view text) { return EscapeAttribute(text); }

std::string RemoveLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // On a CR LF match, the extra ++i together with the loop's step skips both bytes. A lone
        // CR or LF is copied.
        if (text.compare(i, kCrLf.size(), kCrLf) == 0) {
            ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

std::string ColorToHtml(uint32_t color) {
    std::string out = "#";
    // The low byte comes first: 0x0000FF gives "#FF0000", and 0xFF0000 gives "#0000FF".
    AppendHexByte(out, static_cast<uint8_t>(color));
    AppendHexByte(out, static_cast<uint8_t>(color >> 8));
    AppendHexByte(out, static_cast<uint8_t>(color >> 16));
    return out;
}

uint32_t HtmlToColor(std::string_view text) {
    uint32_t v = 0;
    if (!text.empty() && text[0] == '#') {
        // A hexadecimal integer of at most 32 bits; another '#' or any
        // other character makes it no number at all.
        const std::string_view digits = text.substr(1);
        // More than 8 digits would overflow 32 bits, so they read as no number. A bare '#' also
        // gives 0.
        if (digits.empty() || digits.size() > 8)
            return 0;
        for (char c : digits) {
            const int h = HexValue(c);
            if (h < 0)
                return 0;
            v = v << 4 | static_cast<uint32_t>(h);
        }
    } else {
        int32_t d = 0;
        const char* end = text.data() + text.size();
        // Decimal text is read as a signed 32-bit value, so "-1" becomes 0xFFFFFFFF before the
        // byte swap. Empty text or any trailing character gives 0.
        const auto [ptr, ec] = std::from_chars(text.data(), end, d);
        if (text.empty() || ec != std::errc() || ptr != end)
            return 0;
        v = static_cast<uint32_t>(d);
    }
    // The text reads red first; the colour value holds red in its low byte.
    return (v & 0xFFu) << 16 | (v & 0xFF00u) | (v >> 16 & 0xFFu);
}

std::string AddressToText(uint32_t ip_net) {
    in_addr a{};
    a.s_addr = ip_net;
    char buf[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a, buf, sizeof buf);
    return buf;
}

std::optional<uint32_t> ParseDottedAddress(std::string_view text) {
    uint32_t host = 0;
    size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= text.size() || text[i] != '.') return std::nullopt;
            ++i;
        }
        size_t digits = 0;
        uint32_t v = 0;
        // Reading stops after four digits, so a long run is cut short and then refused by digits >
        // 3. Leading zeros are allowed: "010" reads as 10.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
            v = v * 10 + static_cast<uint32_t>(text[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || digits > 3 || v > 255) return std::nullopt;
        host = host << 8 | v;
    }
    if (i != text.size()) return std::nullopt;
    return htonl(host);
}

std::optional<int32_t> ParsePositiveNumber(std::string_view text) {
    // At most 10 digits keep the int64 below 10^10, so the sum cannot overflow before the range
    // test. Signs, blanks and "0" are refused.
    if (text.empty() || text.size() > 10) return std::nullopt;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    if (v < 1 || v > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(v);
}

uint32_t ResolveHost(std::string_view host) { return HostLookup(host); }

bool MicStateName(int32_t state, std::string& name) {
    static constexpr std::array<std::string_view, 7> kNames = {
        "不在麦", "公麦", "私麦(任何人可连接)", "私麦(仅好友可连接)", "私麦(需确认可连接)", "私麦(收费私麦)", "排麦(进入麦序)",
    };
    // A state out of range returns false and leaves `name` untouched.
    if (state < 0 || state >= static_cast<int32_t>(kNames.size()))
        return false;
    name = kNames[static_cast<size_t>(state)];
    return true;
}

std::string ReplaceEmotionCodes(std::string_view text, const IEmotionLookup& emotions) {
    // Each distinct code is looked up once; then one pass rewrites the text.
    std::unordered_map<std::string_view, std::optional<std::string>> tags;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!IsEmotionCodeAt(text, i))
            continue;
        const std::string_view code = text.substr(i, kEmotionCodeLength);
        if (tags.count(code))
            continue;
        std::optional<std::string> tag;
        // The picture is looked up by the 32 characters between the braces and used only if it
        // exists as a regular file.
        if (auto path = emotions.FullPicturePath(code.substr(1, kEmotionIdLength)); path && PictureExists(*path))
            tag = "<IMG src=\"" + EscapeAttribute(*path) + "\">";
        tags.emplace(code, std::move(tag));
    }
    // Text with no well-formed code comes back as a plain copy, with no second pass.
    if (tags.empty())
        return std::string(text);

    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (IsEmotionCodeAt(text, i)) {
            const auto it = tags.find(text.substr(i, kEmotionCodeLength));
            if (it != tags.end() && it->second) {
                out += *it->second;
                // A replaced code is skipped whole. A code kept as text is copied byte by byte
                // like any other text.
                i += kEmotionCodeLength;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

std::string GetAdapterAddress() {
    const auto mac = FirstAdapterAddress();
    std::string out;
    // Each byte becomes two upper-case hex digits with no separator. Without an adapter the result
    // is an empty string.
    if (mac)
        for (uint8_t b : *mac)
            AppendHexByte(out, b);
    return out;
}

std::string ScrambleText(std::string_view text) {
    // One generator per thread, seeded once from the clock and the random
    // device: seeding a fresh one on every call (a read of the device and a
    // 624-word state) cost far more than the scrambling. No generator is
    // shared between threads.
    thread_local std::mt19937 gen = [] {
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        return std::mt19937(static_cast<uint32_t>(now) ^ static_cast<uint32_t>(static_cast<uint64_t>(now) >> 32) ^
                            std::random_device{}());
    }();
    // The start byte is drawn uniformly from 0 to 255 and becomes the first hex pair.
    std::uniform_int_distribution<int> start(0, 255);
    return ScrambleText(text, static_cast<uint8_t>(start(gen)));
}

std::string ScrambleText(std::string_view text, uint8_t start) {
    std::string out;
    out.reserve(2 + 2 * text.size());
    AppendHexByte(out, start);
    uint32_t prev = start;
    size_t k = 0;
    for (char c : text) {
        // Each byte is added to the previous output byte modulo 255, e.g. 200 with 100 gives 45.
        // The result is then xored with the key bytes in turn, wrapping to the first after the
        // last, and chains into the next byte. n bytes give 2 + 2n hex digits.
        uint32_t v = (static_cast<uint8_t>(c) + prev) % 255;
        k = k < kScrambleKey.size() ? k + 1 : 1;
        v ^= static_cast<uint8_t>(kScrambleKey[k - 1]);
        AppendHexByte(out, static_cast<uint8_t>(v));
        prev = v;
    }
    return out;
}

std::optional<std::string> UnscrambleText(std::string_view scrambled) {
    // Odd lengths and text shorter than one pair are refused. A single pair, the start value
    // alone, gives an empty string.
    if (scrambled.size() < 2 || scrambled.size() % 2 != 0)
        return std::nullopt;
    // One pass over the hex pairs; the first is the start value.
    std::string out;
    out.reserve(scrambled.size() / 2 - 1);
    uint32_t prev = 0;
    size_t k = 0;
    for (size_t i = 0; i < scrambled.size(); i += 2) {
        const int hi = HexValue(scrambled[i]), lo = HexValue(scrambled[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        const auto value = static_cast<uint32_t>(hi << 4 | lo);
        if (i > 0) {
            k = k < kScrambleKey.size() ? k + 1 : 1;
            const uint32_t sum = value ^ static_cast<uint8_t>(kScrambleKey[k - 1]);
            // Undoes the sum modulo 255. Adding 255 before subtracting prev keeps the value
            // non-negative, so 45 with prev 100 gives 200 back.
            out += static_cast<char>((sum + 255 - prev % 255) % 255);
        }
        // prev is the raw pair, matching how ScrambleText chains its output bytes, not the
        // recovered character.
        prev = value;
    }
    return out;
}

} // namespace kel
