/*
 * Converts the welcome style between its stored text and the four font fields. Parsing peels the
 * string from the back: first the colour after "color:", then the font name after "pt", then the
 * shape word after ':', which leaves the size. Building joins the fields in the same order and
 * caps the result at 100 characters. Colour text goes through shared helpers that keep red in the
 * value's low byte.
 */
#include "features/settings/WelcomeStyle.h"

#include <cctype>

#include "foundation/kelUtils.h"
#include "room/RoomTexts.h"

namespace kel {

namespace {

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// A decimal integer with leading blanks and nothing after it.
bool ReadInt(const std::string& text, int& out) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    // A leading sign is accepted. A sign or blanks with no digits after them do not count as a
    // number.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    long long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
        // Values above 1000000 are refused, so the int cast cannot overflow.
        if (v > 1000000) return false;
    }
    out = static_cast<int>(negative ? -v : v);
    return true;
}

// Cuts to at most `n` characters without splitting one.
std::string CutChars(const std::string& s, size_t n) {
    size_t chars = 0, i = 0;
    while (i < s.size() && chars < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The step comes from the UTF-8 lead byte: below 0x80 one byte, below 0xE0 two, below 0xF0
        // three, else four. The min in the substr keeps a sequence cut short at the end inside the
        // string.
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        ++chars;
    }
    return s.substr(0, std::min(i, s.size()));
}

} // namespace

TWelcomeFont ParseWelcomeStyle(const std::string& style) {
    TWelcomeFont f;
    std::string t = Trim(style);
    size_t p = t.find("color:");
    if (p == std::string::npos) {
        t.clear();
    } else {
        f.Color = HtmlToColor(t.substr(p + 6, 7));
        // p - 1 also drops the character before "color:", the ';' of a stored style. Example:
        // "font:bold 12pt宋体;color:#FF0000" gives colour 0x0000FF and leaves "font:bold 12pt宋体".
        // That then yields font 宋体, shape 1 and " 12", which reads as 12.
        t = p > 0 ? t.substr(0, p - 1) : std::string();
    }
    p = t.find("pt");
    if (p != std::string::npos) {
        f.FontName = Trim(t.substr(p + 2));
        t = t.substr(0, p);
    }
    p = t.find(':');
    if (p != std::string::npos && p + 1 < t.size()) {
        // The number starts at the blank after the shape word.
        switch (t[p + 1]) {
        case 'n': f.Shape = 0; t = p + 7 < t.size() ? t.substr(p + 7) : std::string(); break;
        case 'b': f.Shape = 1; t = p + 5 < t.size() ? t.substr(p + 5) : std::string(); break;
        case 'i': f.Shape = 2; t = p + 7 < t.size() ? t.substr(p + 7) : std::string(); break;
        default: break;
        }
    }
    // A missing or unreadable size falls back to 9.
    if (!ReadInt(t, f.Size)) f.Size = 9;
    return f;
}

std::string BuildWelcomeStyle(const TWelcomeFont& font, bool preview) {
    static const char* const kWords[] = {"normal ", "bold ", "italic "};
    std::string s = "font:";
    if (font.Shape >= 0 && font.Shape <= 2) s += kWords[font.Shape];
    s += std::to_string(font.Size) + (preview ? "pt " : "pt");
    // A font name is the one part a user types freely; ';' would start a
    // declaration of its own.
    std::string name;
    for (char c : SafeStyleText(font.FontName))
        if (c != ';' && c != ':') name += c;
    s += name + ";color:" + ColorToHtml(font.Color);
    return CutChars(Trim(s), 100);
}

int WelcomeSizeIndex(int size) {
    switch (size) {
    case 8: return 0;
    case 10: return 2;
    case 11: return 3;
    case 12: return 4;
    case 14: return 5;
    case 16: return 6;
    case 18: return 7;
    default: return 1;
    }
}

std::string ResetWelcomeStyle() { return "font:normal 9pt宋体;color:" + ColorToHtml(0xFF0000); }

std::string WelcomePreviewHtml(const std::string& style, const std::string& text) {
    const std::string head = "<FONT STYLE=\"" + SafeStyleText(Trim(style)) + "\">";
    if (Trim(text).empty()) return head + "房主未设置欢迎词!</FONT><BR>";
    return head + "房主欢迎您:" + EscapeHtml(text) + "</FONT><BR>";
}

} // namespace kel
