// The loudspeaker request, answer and broadcast against bytes written out
// by hand from their layout tables, and the broadcast's three lengths held
// against each other and against the message.
#include <gtest/gtest.h>

#include <climits>

#include "../support/LayoutCases.h"
#include "protocol/LabaMessages.h"
#include "protocol/LayoutSupport.h"

namespace kel {
namespace {

using test::Bytes;
using test::Hand;
using test::Make;
using Case = test::LayoutCase;

// The cases set the text fields from the source text but expect these bytes in the hand layouts,
// so encoding must convert the text to this form.
const char kNiHaoGbk[] = "\xc4\xe3\xba\xc3";  // "你好"
const char kSongGbk[] = "\xcb\xce\xcc\xe5";   // "宋体"

LabaSettings SampleSettings() {
    LabaSettings s;
    s.UserID = 10005;
    s.RoomID = 1001;
    s.Kind = kBigLaba;
    s.BackIndex = 2;
    s.Repeat = 1;
    s.FontName = "宋体";
    s.FontSize = 12;
    s.FontColor = 0x0000FF;
    s.FontStyles = 5;
    return s;
}

// The settings block by hand at `at`.
Hand& HandSettings(Hand& h, size_t at, int32_t a = 0, int32_t b = 0) {
    // Offsets are relative to `at`. The IDs are at +0 and +4, and kind and background are single
    // bytes at +8 and +9 (kBigLaba as 1). Repeat is at +10 and the font name from +18. Size and
    // colour are at +34 and +38, and the styles byte is at +42. The broadcast's caption and target
    // lengths are at +43 and +47, and the block ends at +51; the request leaves both lengths zero.
    return h.i32(at, 10005).i32(at + 4, 1001).u8(at + 8, 1).u8(at + 9, 2).i32(at + 10, 1).str(at + 18, kSongGbk)
        .i32(at + 34, 12).i32(at + 38, 0x0000FF).u8(at + 42, 5).i32(at + 43, a).i32(at + 47, b);
}

std::vector<Case> Cases() {
    std::vector<Case> c;
    {
        SendLabaRequest m;
        m.Head = {10005, 1001, 55, 777, 9};
        m.NickName = "你好";
        m.Settings = SampleSettings();
        m.Text = "你好";
        Hand h(122);
        h.head(81018).i32(8, 10005).i32(12, 1001).i32(16, 55).i32(20, 777).i16(24, 9).str(32, kNiHaoGbk);
        // Settings run from 63 to 114. The text length at 114 is 4, and the text follows as raw
        // bytes from 118 to 122.
        HandSettings(h, 63).i32(114, 4).raw(118, kNiHaoGbk);
        c.push_back(Make("81018 loudspeaker", m, h));
    }
    {
        LabaAnswer m;
        m.UserID = 10005;
        m.Result = LabaAnswer::kNoCoins;
        m.Coins = 42;
        c.push_back(Make("81020 no coins", m, Hand(24).head(81020).i32(8, 10005).i32(16, 7).i32(20, 42)));
    }
    {
        LabaBroadcast m;
        m.UserID = 10005;
        m.NickName = "你好";
        m.Settings = SampleSettings();
        m.Text = "hi";
        m.LinkCaption = "你好";
        m.LinkTarget = "RoomID:7";
        Hand h(102 + 14);
        h.head(8003).i32(8, 10005).str(16, kNiHaoGbk);
        // After the total of 14 at 98, text, caption and target follow back to back, 2 + 4 + 8
        // bytes. The caption and target lengths 4 and 8 sit in the settings block.
        HandSettings(h, 47, 4, 8).i32(98, 14).raw(102, "hi").raw(104, kNiHaoGbk).raw(108, "RoomID:7");
        c.push_back(Make("8003 loudspeaker with a link", m, h));
        m.LinkCaption.clear();
        m.LinkTarget.clear();
        m.Text.clear();
        Hand bare(102);
        bare.head(8003).i32(8, 10005).str(16, kNiHaoGbk);
        HandSettings(bare, 47);
        // With all three parts empty, the message stops at 102, right after the zero total.
        c.push_back(Make("8003 empty loudspeaker", m, bare));
    }
    return c;
}

TEST(LabaLayouts, MatchTheTables) { test::CheckCases(Cases()); }

// 8003 with T, A and B as a sender or a broken server might write them:
// only lengths that agree with each other and with the message are read.
TEST(LabaLayouts, BroadcastLengthsAgreeWithEachOtherAndTheMessage) {
    struct Row {
        const char* name;
        int32_t total, a, b;
        size_t body;  // bytes present after offset 102
        bool read;
    };
    // T is the total at 98, and A and B are the caption and target lengths in the settings. T = 12
    // with A = 3 and B = 4 leaves 5 bytes of text. Bytes beyond T are ignored, and A + B may equal
    // T, which leaves no text. These rows are refused: T past the bytes present, any negative
    // length, A + B above T or overflowing 32 bits, a 65-byte caption or target, and a 501-byte
    // total.
    const Row rows[] = {
        {"text, caption and target", 12, 3, 4, 12, true},
        {"more bytes than T", 5, 0, 0, 40, true},
        {"all of T is link", 6, 3, 3, 6, true},
        {"T past the message", 13, 3, 4, 12, false},
        {"negative T", -1, 0, 0, 12, false},
        {"negative caption", 12, -3, 4, 12, false},
        {"negative target", 12, 3, -4, 12, false},
        {"A + B past T", 12, 8, 8, 40, false},
        {"A + B wraps around", 12, INT32_MAX, INT32_MAX, 40, false},
        {"huge T", INT32_MAX, 0, 0, 40, false},
        {"caption longer than a link", 100, 65, 0, 100, false},
        {"target longer than a link", 100, 0, 65, 100, false},
        {"text longer than a loudspeaker", 501, 0, 0, 501, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Hand h(102 + r.body);
        h.head(8003).i32(8, 10005);
        HandSettings(h, 47, r.a, r.b).i32(98, r.total);
        for (size_t i = 0; i < r.body; ++i) h.u8(102 + i, static_cast<uint8_t>('a' + i % 26));
        auto m = Decode<LabaBroadcast>(h.bytes());
        ASSERT_EQ(m.has_value(), r.read);
        if (!m) continue;
        // The three parts must add up to T exactly and split at A and B.
        EXPECT_EQ(m->Text.size() + m->LinkCaption.size() + m->LinkTarget.size(), static_cast<size_t>(r.total));
        EXPECT_EQ(m->LinkCaption.size(), static_cast<size_t>(r.a));
        EXPECT_EQ(m->LinkTarget.size(), static_cast<size_t>(r.b));
    }
}

// 81018's length L within the message and within a loudspeaker.
TEST(LabaLayouts, RequestTextStaysInsideTheMessage) {
    const struct {
        int32_t len;
        size_t present;
        bool read;
    } rows[] = {{0, 0, true}, {500, 500, true}, {10, 9, false}, {-1, 10, false}, {501, 501, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.len);
        Hand h(118 + r.present);
        h.head(81018).i32(8, 10005).i32(12, 1001);
        HandSettings(h, 63).i32(114, r.len);
        for (size_t i = 0; i < r.present; ++i) h.u8(118 + i, 'x');
        auto m = Decode<SendLabaRequest>(h.bytes());
        ASSERT_EQ(m.has_value(), r.read);
        if (m) {
            EXPECT_EQ(m->Text.size(), static_cast<size_t>(r.len));
        }
    }
    // What is written is cut to a loudspeaker without splitting a character.
    SendLabaRequest m;
    // 499 single-byte characters plus one two-byte character make 501 bytes, one over the limit.
    // Cutting at 500 would split that character, so the whole character goes and 499 bytes come
    // back.
    m.Text = std::string(499, 'x') + "你";
    auto back = Decode<SendLabaRequest>(Encode(m));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Text, std::string(499, 'x'));
}

} // namespace
} // namespace kel
