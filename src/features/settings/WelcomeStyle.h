#pragma once
// The welcome texts' style as the room record keeps it: CSS declarations in
// the form "font:" shape size "pt" font ";color:" colour, e.g.
// "font:bold 12pt宋体;color:#FF0000". The settings window parses it into
// its four font boxes and builds it back from them.
#include <cstdint>
#include <string>

namespace kel {

// What the four font boxes hold.
struct TWelcomeFont {
    std::string FontName = "宋体";
    int Shape = 0;              // 0 常规 (normal), 1 粗体 (bold), 2 斜体 (italic)
    int Size = 9;               // points
    uint32_t Color = 0xFF0000;  // red in the low byte: 0xFF0000 is blue

    bool operator==(const TWelcomeFont&) const = default;
};

// The size box's items and the shape box's items.
inline constexpr int kWelcomeSizes[] = {8, 9, 10, 11, 12, 14, 16, 18};
inline constexpr const char* kWelcomeShapes[] = {"常规", "粗体", "斜体"};

// Reads a stored style; what it cannot find takes the boxes' defaults
// (宋体, normal, 9 points, blue), and a style without "color:" gives the
// defaults whatever else it holds.
TWelcomeFont ParseWelcomeStyle(const std::string& style);

// The stored form: "font:" + shape word + size + "pt" + font + ";color:" +
// colour, trimmed and cut to 100 characters. `preview` puts a blank after
// "pt", as the preview button does. The font name loses anything that could
// end the style attribute it is shown in.
std::string BuildWelcomeStyle(const TWelcomeFont& font, bool preview = false);

// The size box's item for a size; 1 ("9") for any size not listed.
int WelcomeSizeIndex(int size);

// The style of "字体复位": 宋体, normal, 9 points, blue.
std::string ResetWelcomeStyle();

// The preview of a welcome text in a style, for the private screen: the
// style is reduced to what stays inside its attribute and the text is
// escaped.
std::string WelcomePreviewHtml(const std::string& style, const std::string& text);

} // namespace kel
