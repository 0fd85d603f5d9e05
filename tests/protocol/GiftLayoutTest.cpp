// The gift requests, answers and broadcasts against bytes written out by
// hand from their layout tables.
#include <gtest/gtest.h>

#include "../support/LayoutCases.h"
#include "protocol/GiftMessages.h"
#include "protocol/LayoutSupport.h"

namespace kel {
namespace {

using test::Bytes;
using test::Hand;
using test::Make;
using Case = test::LayoutCase;

// The cases set the text fields from the source text but expect these bytes in the hand layouts,
// so encoding must convert each text to this form and decoding must convert it back.
const char kNiHaoGbk[] = "\xc4\xe3\xba\xc3";  // "你好"
const char kRoseGbk[] = "\xc3\xb5\xb9\xe5";   // "玫瑰"
const char kDuoGbk[] = "\xb6\xe4";            // "朵"

RoomRequestHeader SampleHead() { return {10005, 1001, 55, 777, 9}; }

// Requests start with the 26-byte header written here, and their own fields begin at offset 26.
Hand HandHead(size_t len, int32_t code) {
    Hand h(len);
    h.head(code).i32(8, 10005).i32(12, 1001).i32(16, 55).i32(20, 777).i16(24, 9);
    return h;
}

std::vector<Case> Cases() {
    std::vector<Case> c;
    {
        SendGiftRequest m;
        m.Head = SampleHead();
        m.ReceiverID = 10006;
        m.GiftID = 101;
        m.Count = 520;
        // Receiver, gift and count sit at 26, 30 and 34. Byte 38 stays zero, and with no
        // dedication everything up to 80 is zero too.
        c.push_back(Make("20020 give a gift", m, HandHead(80, 20020).i32(26, 10006).i32(30, 101).i32(34, 520)));
        m.Dedication = "你好";
        c.push_back(Make("20020 with a dedication", m,
                         HandHead(80, 20020).i32(26, 10006).i32(30, 101).i32(34, 520).str(39, kNiHaoGbk)));
    }
    {
        SendGiftAnswer m;
        m.Result = 6;
        m.ReceiverID = 10006;
        m.Given = 3;
        // The result is at 16 and the receiver at 20, and the given count is 16 bits at the very
        // end, 59 to 61.
        c.push_back(Make("20021 partly given", m, Hand(61).head(20021).i32(16, 6).i32(20, 10006).i16(59, 3)));
    }
    {
        GiftGiven m;
        m.GiverID = 10005;
        m.ReceiverID = 10006;
        m.GiverNick = "你好";
        m.ReceiverNick = "b";
        m.GiverLevel = "VIP";
        m.ReceiverLevel = "你好";
        m.GiftID = 101;
        m.TotalBefore = 40;
        m.Count = 25;
        m.PricePerGift = 100;
        m.ValuePerGift = 80;
        m.GiverCoinsAfter = 7500;
        m.GiverScoreAfter = 12;
        m.ReceiverCoinsAfter = 300;
        m.ReceiverScoreAfter = 2000;
        m.CreditedInCoins = 1;
        m.Unit = "朵";
        m.GiftName = "玫瑰";
        m.Kind = 7;
        // Field widths follow from the offsets: nicknames are 31 bytes, levels 11, the unit 5 and
        // the gift name 11. The 32-bit kind closes the message at 157 to 161.
        c.push_back(Make("9083 gift given", m,
                         Hand(161).head(9083).i32(8, 10005).i32(16, 10006).str(20, kNiHaoGbk).str(51, "b")
                             .str(82, "VIP").str(93, kNiHaoGbk).i32(104, 101).i32(108, 40).i32(112, 25)
                             .i32(116, 100).i32(120, 80).i32(124, 7500).i32(128, 12).i32(132, 300)
                             .i32(136, 2000).u8(140, 1).str(141, kDuoGbk).str(146, kRoseGbk).i32(157, 7)));
    }
    {
        ExchangeGiftRequest m;
        m.Head = SampleHead();
        m.Score = 5000;
        c.push_back(Make("20030 exchange", m, HandHead(30, 20030).i32(26, 5000)));
    }
    {
        ExchangeGiftAnswer m;
        m.UserID = 10005;
        m.Result = 0;
        m.CoinsCredited = 450;
        m.ScoreDebited = 5000;
        // Result is 0, so the hand bytes write nothing for it and only the unwritten zeros stand
        // for it.
        c.push_back(Make("20031 exchanged", m, Hand(28).head(20031).i32(8, 10005).i32(20, 450).i32(24, 5000)));
    }
    {
        GiftEventNotice m;
        m.Event.GiverID = 10005;
        m.Event.GiverNick = "a";
        m.Event.ReceiverID = 10006;
        m.Event.ReceiverNick = "你好";
        m.Event.GiftID = 101;
        m.Event.Count = 999;
        m.Event.GiftName = "玫瑰";
        m.Event.Time = 46000.5;
        m.Event.Kind = 2;
        m.Event.Message = "你好";
        // The time is a 64-bit float at 112 and the kind 16 bits at 120. The message text runs
        // from 122 to the end at 168.
        c.push_back(Make("8009 gift event", m,
                         Hand(168).head(8009).i32(16, 10005).str(20, "a").i32(52, 10006).str(56, kNiHaoGbk)
                             .i32(88, 101).i32(92, 999).str(96, kRoseGbk).f64(112, 46000.5).i16(120, 2)
                             .str(122, kNiHaoGbk)));
    }
    return c;
}

TEST(GiftLayouts, MatchTheTables) { test::CheckCases(Cases()); }

// Texts longer than their fields are cut on a character boundary; a length
// byte larger than its field cannot make the reader take the next field.
TEST(GiftLayouts, TextsStayInsideTheirFields) {
    GiftGiven m;
    m.GiverNick = std::string(40, 'n');
    m.Unit = "朵朵朵";  // 6 GBK bytes for a 4-byte field
    m.GiftName = "玫瑰玫瑰玫瑰";
    m.Kind = 3;
    auto bytes = Encode(m);
    // Each text field is a length byte followed by its room, and encoding keeps the message at
    // kLength. A 40-character nickname keeps 30 characters. The 6-byte unit keeps 4 bytes, two
    // characters. The 12-byte gift name keeps 10 bytes, five characters. The kind after them still
    // reads back as 3.
    ASSERT_EQ(bytes.size(), GiftGiven::kLength);
    auto back = Decode<GiftGiven>(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GiverNick, std::string(30, 'n'));
    EXPECT_EQ(back->Unit, "朵朵");
    EXPECT_EQ(back->GiftName, "玫瑰玫瑰玫");
    EXPECT_EQ(back->Kind, 3);

    // The length bytes 200 and 255 claim far more than the 4-byte unit and 10-byte name rooms. The
    // decoded unit must stay within its room, and the kind at 157 must still read 7.
    Bytes forged = Hand(161).head(9083).u8(141, 200).u8(146, 255).i32(157, 7).bytes();
    back = Decode<GiftGiven>(forged);
    ASSERT_TRUE(back);
    EXPECT_LE(back->Unit.size(), 4u);
    EXPECT_EQ(back->Kind, 7);
}

} // namespace
} // namespace kel
