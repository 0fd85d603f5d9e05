// The welcome style: stored texts parsed into the four font boxes, the
// boxes built back into the stored form, and the preview's markup.
#include <gtest/gtest.h>

#include "features/settings/WelcomeStyle.h"

namespace kel {
namespace {

TEST(WelcomeStyle, ParsesStoredTexts) {
    struct Row {
        const char* style;
        const char* font;
        int shape;
        int size;
        uint32_t color;
    } rows[] = {
        {"font:bold 12pt宋体;color:#FF0000", "宋体", 1, 12, 0x0000FF},
        {"font:italic 14pt黑体;color:#00FF00", "黑体", 2, 14, 0x00FF00},
        {"font:normal 8pt楷体;color:#0000FF", "楷体", 0, 8, 0xFF0000},
        {"  font:bold 18pt隶书;color:#123456  ", "隶书", 1, 18, 0x563412},
        // The preview's form, with a blank after "pt".
        {"font:italic 16pt 仿宋;color:#000000", "仿宋", 2, 16, 0},
        // No "color:": the defaults, whatever else there is.
        {"font:bold 12pt黑体", "宋体", 0, 9, 0xFF0000},
        {"", "宋体", 0, 9, 0xFF0000},
        // No "pt": 宋体; the size is what follows the shape word.
        {"font:bold 11;color:#FF0000", "宋体", 1, 11, 0x0000FF},
        // An unknown shape word leaves the text as it is: no number.
        {"font:xx 12pt黑体;color:#FF0000", "黑体", 0, 9, 0x0000FF},
        // Something else than a number.
        {"font:bold abcpt黑体;color:#FF0000", "黑体", 1, 9, 0x0000FF},
        // "color:" right at the start, and a colour that is no colour.
        {"color:#00FF00", "宋体", 0, 9, 0x00FF00},
        {"font:bold 12pt宋体;color:red", "宋体", 1, 12, 0},
        // A shape word cut short does not read past the text.
        {"font:b", "宋体", 0, 9, 0xFF0000},
        {"font:bpt;color:#FF0000", "", 1, 9, 0x0000FF},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.style);
        const TWelcomeFont f = ParseWelcomeStyle(r.style);
        EXPECT_EQ(f.FontName, r.font);
        EXPECT_EQ(f.Shape, r.shape);
        EXPECT_EQ(f.Size, r.size);
        EXPECT_EQ(f.Color, r.color);
    }
}

TEST(WelcomeStyle, BuildsTheStoredFormAndReadsItBack) {
    const TWelcomeFont bold{"宋体", 1, 12, 0x0000FF};
    EXPECT_EQ(BuildWelcomeStyle(bold), "font:bold 12pt宋体;color:#FF0000");
    EXPECT_EQ(BuildWelcomeStyle(bold, true), "font:bold 12pt 宋体;color:#FF0000");
    EXPECT_EQ(ResetWelcomeStyle(), "font:normal 9pt宋体;color:#0000FF");
    for (int shape = 0; shape < 3; ++shape)
        for (int size : kWelcomeSizes) {
            const TWelcomeFont f{"黑体", shape, size, 0x00FF00};
            EXPECT_EQ(ParseWelcomeStyle(BuildWelcomeStyle(f)), f) << shape << " " << size;
            EXPECT_EQ(ParseWelcomeStyle(BuildWelcomeStyle(f, true)), f) << shape << " " << size;
        }
    // A shape outside the box writes no word.
    EXPECT_EQ(BuildWelcomeStyle({"宋体", -1, 9, 0}), "font:9pt宋体;color:#000000");
}

TEST(WelcomeStyle, AFontNameCannotLeaveTheStyleOrAddDeclarations) {
    const std::string s = BuildWelcomeStyle({"x\"><script>alert(1)</script>;background:url(y)", 0, 9, 0});
    EXPECT_EQ(s.find('"'), std::string::npos);
    EXPECT_EQ(s.find('<'), std::string::npos);
    EXPECT_EQ(s.find("background:"), std::string::npos);
    EXPECT_EQ(s.find(';'), s.rfind(';'));  // only the one before "color:"
    // Cut to 100 characters without splitting one.
    const std::string chinese = BuildWelcomeStyle({[] {
        std::string n;
        for (int i = 0; i < 120; ++i) n += "宋";
        return n;
    }(), 0, 9, 0});
    EXPECT_EQ(chinese.substr(0, 15), "font:normal 9pt");
    EXPECT_EQ((chinese.size() - 15) % 3, 0u);
    EXPECT_EQ((chinese.size() - 15) / 3, 85u);
}

TEST(WelcomeStyle, PreviewEscapesTheTextAndKeepsTheStyleInItsAttribute) {
    EXPECT_EQ(WelcomePreviewHtml(" font:bold 12pt 宋体;color:#FF0000 ", "欢迎 光临 "),
              "<FONT STYLE=\"font:bold 12pt 宋体;color:#FF0000\">房主欢迎您:欢迎 光临 </FONT><BR>");
    EXPECT_EQ(WelcomePreviewHtml("font:normal 9pt宋体;color:#0000FF", "   "),
              "<FONT STYLE=\"font:normal 9pt宋体;color:#0000FF\">房主未设置欢迎词!</FONT><BR>");
    const std::string evil = WelcomePreviewHtml("color:red\" onmouseover=\"x", "<img src=x onerror=y>");
    EXPECT_EQ(evil, "<FONT STYLE=\"color:red onmouseover=x\">房主欢迎您:&lt;img src=x onerror=y&gt;</FONT><BR>");
}

} // namespace
} // namespace kel
