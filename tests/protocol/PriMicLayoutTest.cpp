// The private mic requests, answers and notices against bytes written out
// by hand from their layout tables.
#include <gtest/gtest.h>

#include "../support/LayoutCases.h"
#include "protocol/LayoutSupport.h"
#include "protocol/PriMicMessages.h"

namespace kel {
namespace {

using test::Bytes;
using test::Hand;
using test::Make;
using Case = test::LayoutCase;

// GBK bytes of the sample text, which the hand-built messages expect wherever a field holds "你好".
const char kNiHaoGbk[] = "\xc4\xe3\xba\xc3";  // "你好"

RoomRequestHeader SampleHead() { return {10005, 1001, 55, 777, 9}; }

// The full 26-byte request header: UserID, RoomID and 55 at 8, 12 and 16, then the pair at 20 and
// 24.
Hand HandHead(size_t len, int32_t code) {
    Hand h(len);
    h.head(code).i32(8, 10005).i32(12, 1001).i32(16, 55).i32(20, 777).i16(24, 9);
    return h;
}

// The short header: no echo pair.
Hand HandShort(size_t len, int32_t code) {
    // Without the pair, fields after the header can start at 20, as NickName does in the 20092
    // owner's answer.
    Hand h(len);
    h.head(code).i32(8, 10005).i32(12, 1001).i32(16, 55);
    return h;
}

// The pair is zero because the short layouts do not carry it.
RoomRequestHeader ShortHead() { return {10005, 1001, 55, 0, 0}; }

std::vector<Case> Cases() {
    std::vector<Case> c;
    {
        WatchRequest m;
        m.Head = SampleHead();
        m.NickName = "你好";
        m.OwnerID = 10006;
        // NickName at 26 is a string[30], so OwnerID follows at 57. The 20091 notice below shares
        // this code and 64-byte size, puts RequesterID in the same place and adds MustConfirm at
        // 63.
        c.push_back(Make("20091 ask to watch", m, HandHead(64, 20091).str(26, kNiHaoGbk).i32(57, 10006)));
    }
    {
        WatchNotice m;
        m.NickName = "你好";
        m.RequesterID = 10005;
        m.MustConfirm = 1;
        c.push_back(Make("20091 somebody asks", m, Hand(64).head(20091).str(26, kNiHaoGbk).i32(57, 10005).u8(63, 1)));
    }
    {
        WatchAnswerRequest m;
        m.Head = ShortHead();
        m.NickName = "b";
        m.RequesterID = 10007;
        m.Accepted = 1;
        c.push_back(Make("20092 owner answers", m, HandShort(56, 20092).str(20, "b").i32(51, 10007).u8(55, 1)));
    }
    {
        WatchAnswer m;
        m.ViewerID = 10007;
        m.OwnerNick = "你好";
        m.OwnerID = 10005;
        m.Accepted = 0;
        // Accepted is 0, so nothing is written at 55, where the owner's answer above carries a 1.
        c.push_back(Make("20092 answer to the viewer", m,
                         Hand(56).head(20092).i32(8, 10007).str(20, kNiHaoGbk).i32(51, 10005)));
    }
    {
        WatchFailed m;
        m.OwnerID = 10006;
        m.Reason = 2;
        c.push_back(Make("20090 watch failed", m, Hand(59).head(20090).i32(51, 10006).i32(55, 2)));
    }
    {
        WatchStart m;
        m.ViewerID = 10007;
        m.OwnerNick = "a";
        m.OwnerID = 10005;
        m.State = 4;
        m.MediaIp = 0x0100007f;
        m.MediaPort = 7003;
        c.push_back(Make("20097 watching starts", m,
                         Hand(62).head(20097).i32(8, 10007).str(20, "a").i32(51, 10005).u8(55, 4)
                             .u32(56, 0x0100007f).i16(60, 7003)));
    }
    {
        StopWatchRequest m;
        m.Head = ShortHead();
        m.OwnerID = 10006;
        // The stop request and the viewer-stopped notice below share code 21098, 61 bytes and the
        // id at 57.
        c.push_back(Make("21098 stop watching", m, HandShort(61, 21098).i32(57, 10006)));
    }
    {
        ViewerStopped m;
        m.ViewerID = 10007;
        c.push_back(Make("21098 a viewer stopped", m, Hand(61).head(21098).i32(57, 10007)));
    }
    {
        ForbidViewerRequest m;
        m.Head = ShortHead();
        m.NickName = "你好";
        m.ViewerID = 10007;
        c.push_back(Make("21099 forbid a viewer", m, HandShort(61, 21099).str(26, kNiHaoGbk).i32(57, 10007)));
    }
    {
        ViewerForbidden m;
        m.ViewerID = 10007;
        m.OwnerNick = "a";
        m.OwnerID = 10005;
        c.push_back(Make("21099 forbidden", m, Hand(61).head(21099).i32(8, 10007).str(26, "a").i32(57, 10005)));
    }
    {
        NewViewer m;
        m.Unforbiddable = 1;
        m.ViewerID = 10007;
        m.NickName = "你好";
        c.push_back(Make("21100 a new viewer", m, Hand(55).head(21100).i32(16, 1).i32(20, 10007).str(24, kNiHaoGbk)));
    }
    {
        PaidMicPrice m;
        m.OwnerID = 10005;
        m.GiftID = 70000;     // past 16 bits: the price keeps all of its 32
        m.Count = 100000;
        c.push_back(Make("21101 the price", m, Hand(28).head(21101).i32(16, 10005).i32(20, 70000).i32(24, 100000)));
    }
    {
        PayPaidMicRequest m;
        m.Head = SampleHead();
        m.OwnerID = 10006;
        m.GiftID = 70000;
        m.Count = 100000;
        // The short header is used here, so the pair from SampleHead moves past the price fields
        // to 32 and 36, making the request 43 bytes.
        c.push_back(Make("21105 pay", m,
                         HandShort(43, 21105).i32(20, 10006).i32(24, 70000).i32(28, 100000).i32(32, 777).i16(36, 9)));
    }
    {
        PayPaidMicAnswer m;
        m.Coins = 12345;
        m.Result = 19;
        // Coins and Result sit at the tail of the 43-byte answer, at 38 and 42.
        c.push_back(Make("21106 payment answer", m, Hand(43).head(21106).i32(38, 12345).u8(42, 19)));
    }
    {
        PaidMicStopped m;
        m.ViewerID = 10007;
        m.ViewerNick = "v";
        m.OwnerID = 10005;
        m.OwnerNick = "你好";
        c.push_back(Make("19013 paid mic stopped", m,
                         Hand(92).head(19013).i32(8, 10007).str(12, "v").i32(57, 10005).str(61, kNiHaoGbk)));
    }
    {
        VideoClosed m;
        m.UserID = 10005;
        m.NickName = "你好";
        c.push_back(Make("8098 video closed", m, Hand(47).head(8098).i32(8, 10005).str(16, kNiHaoGbk)));
    }
    return c;
}

TEST(PriMicLayouts, MatchTheTables) { test::CheckCases(Cases()); }

// A length byte larger than its field never lets a nick take the field
// after it.
TEST(PriMicLayouts, NicksStayInsideTheirFields) {
    // The length bytes 255 and 200 both exceed their fields. Decoding must still succeed and read
    // OwnerID and ViewerID at their own offsets, untouched by the nicks.
    Bytes forged = Hand(92).head(19013).i32(8, 10007).u8(12, 255).i32(57, 10005).u8(61, 200).bytes();
    auto m = Decode<PaidMicStopped>(forged);
    ASSERT_TRUE(m);
    EXPECT_LE(m->ViewerNick.size(), 30u * 2);
    EXPECT_EQ(m->OwnerID, 10005);
    EXPECT_EQ(m->ViewerID, 10007);
}

} // namespace
} // namespace kel
