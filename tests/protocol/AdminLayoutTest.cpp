// The administration's requests, answers and broadcasts against bytes
// written out by hand from their layout tables, and the lists whose counts
// must fit the message.
#include <gtest/gtest.h>

#include "../support/LayoutCases.h"
#include "protocol/AdminMessages.h"
#include "protocol/LayoutSupport.h"

namespace kel {
namespace {

using test::Bytes;
using test::Hand;
using test::Make;
using Case = test::LayoutCase;

// The cases set the message fields from the source text but expect these constants in the hand
// bytes, so each case also checks that encoding converts the text to this byte form and that
// decoding converts it back.
const char kNiHaoGbk[] = "\xc4\xe3\xba\xc3";  // "你好"
const char kGuanGbk[] = "\xb9\xdc";            // "管"

// Five values, in the order HandHead writes them at offsets 8 to 24.
RoomRequestHeader SampleHead() { return {10005, 1001, 55, 777, 9}; }

// The header every request shares is written here: the code through head(), four 32-bit fields at
// 8, 12, 16 and 20, and a 16-bit one at 24. Every request body therefore starts at offset 26, and
// a bare header is 26 bytes, as the three list queries show.
Hand HandHead(size_t len, int32_t code) {
    Hand h(len);
    h.head(code).i32(8, 10005).i32(12, 1001).i32(16, 55).i32(20, 777).i16(24, 9);
    return h;
}

// A record with the fields the manager notices name; the rest zero.
TUserInfoUserMng Subject() {
    TUserInfoUserMng u;
    u.UserID = 10002;
    u.NickName = "管";
    u.ManagerLevel = 3;
    u.MicOrder = 4;
    u.RightLevel = 0x1c00;
    u.MicRight = 0x3f;
    return u;
}

// The same record by hand, at `at`.
Hand& HandSubject(Hand& h, size_t at) {
    // Offsets are relative to `at`. The name field runs from +4 to +54, the levels and rights
    // follow, and the bytes left unwritten (+56 to +83 and past +93) must come out zero. The
    // record takes 96 bytes, so placed at 47 it ends at 143, and at 49 it ends at 145.
    return h.i32(at, 10002).str(at + 4, kGuanGbk).i16(at + 54, 3).i16(at + 83, 4).i32(at + 85, 0x1c00).i32(at + 89, 0x3f);
}

std::vector<Case> RequestCases() {
    std::vector<Case> c;
    {
        KickRequest m;
        m.Head = SampleHead();
        m.Kind = kKickAndBlackAddress;
        m.TargetID = 10002;
        // The kind is one byte at 26 and the target four bytes at 27, with no padding: 26 + 1 + 4
        // = 31, the whole message.
        c.push_back(Make("19003 kick", m, HandHead(31, 19003).u8(26, 3).i32(27, 10002)));
    }
    {
        ForbidChatRequest m;
        m.Head = SampleHead();
        m.Forbidden = 1;
        m.TargetID = 10002;
        c.push_back(Make("19111 forbid chat", m, HandHead(31, 19111).u8(26, 1).i32(27, 10002)));
    }
    {
        ForbidPriMicRequest m;
        m.Head = SampleHead();
        m.TargetID = 10002;
        // The message is 61 bytes, but only the target at 26 to 30 is set; the remaining 31 bytes
        // must encode as zeros.
        c.push_back(Make("80031 forbid private mic", m, HandHead(61, 80031).i32(26, 10002)));
    }
    {
        AppointManagerRequest m;
        m.Head = SampleHead();
        m.TargetID = 10002;
        c.push_back(Make("19018 appoint manager", m, HandHead(30, 19018).i32(26, 10002)));
        AppointTempManagerRequest t;
        t.Head = SampleHead();
        t.TargetID = 10003;
        c.push_back(Make("19017 appoint temporary manager", t, HandHead(30, 19017).i32(26, 10003)));
    }
    {
        ManagerChangeRequest m;
        m.Head = SampleHead();
        m.Action = kListRemove;
        m.UserID = 10002;
        // The action is 16 bits at 26 and the user 32 bits at 28, 32 bytes in all. kListRemove is
        // written as 2 here, and kListAdd as 1 in the case below.
        c.push_back(Make("80012 change manager", m, HandHead(32, 80012).i16(26, 2).i32(28, 10002)));
        UserBlackListChangeRequest b;
        b.Head = SampleHead();
        b.Action = kListAdd;
        b.UserID = 10003;
        c.push_back(Make("80006 change user black list", b, HandHead(32, 80006).i16(26, 1).i32(28, 10003)));
    }
    {
        DismissTempManagerRequest m;
        m.Head = SampleHead();
        m.UserID = 10002;
        // This has the same 32-byte length as a change request, but the user is at 26 and bytes 30
        // and 31 stay zero.
        c.push_back(Make("80027 dismiss temporary manager", m, HandHead(32, 80027).i32(26, 10002)));
    }
    {
        UserBlackListQuery a;
        a.Head = SampleHead();
        c.push_back(Make("80004 user black list query", a, HandHead(26, 80004)));
        AddressBlackListQuery b;
        b.Head = SampleHead();
        c.push_back(Make("80007 address black list query", b, HandHead(26, 80007)));
        TempManagerListQuery t;
        t.Head = SampleHead();
        c.push_back(Make("80025 temporary manager list query", t, HandHead(26, 80025)));
    }
    {
        AddressBlackListChangeRequest m;
        m.Head = SampleHead();
        m.Action = kListAdd;
        m.Address = "192.168.100.200";
        // The address field runs from 28 to the end at 44, 16 bytes, with room for a 15-character
        // dotted address.
        c.push_back(Make("80009 change address black list", m,
                         HandHead(44, 80009).i16(26, 1).str(28, "192.168.100.200")));
    }
    return c;
}

std::vector<Case> AnswerCases() {
    std::vector<Case> c;
    {
        KickAnswer m;
        m.Result = kKickImmune;
        m.Status = kKickStatusElsewhere;
        m.TargetID = 10002;
        Hand h(25);
        // Answers carry no request header. The result is 32 bits at 16, the status one byte at 20,
        // and the target 32 bits at 21, ending at 25.
        c.push_back(Make("19004 kick answer", m, h.head(19004).i32(16, 6).u8(20, 10).i32(21, 10002)));
        ForbidChatAnswer f;
        f.Result = kForbidNoRight;
        f.Status = 1;
        f.TargetID = 10003;
        Hand g(25);
        c.push_back(Make("19112 forbid chat answer", f, g.head(19112).i32(16, 2).u8(20, 1).i32(21, 10003)));
    }
    {
        UserRemovedNotice m;
        m.OperatorID = kRemovedBySystem;
        m.OperatorNick = "你好";
        m.Kind = kKickAndBlackUser;
        m.SubjectID = 10002;
        m.SubjectNick = "管";
        Hand h(83);
        // kRemovedBySystem goes out as -4 in the operator field. The two 31-byte nickname fields
        // (16 to 47 and 52 to 83) sit around the kind byte at 47 and the subject ID at 48.
        c.push_back(Make("9005 user removed", m,
                         h.head(9005).i32(8, -4).str(16, kNiHaoGbk).u8(47, 2).i32(48, 10002).str(52, kGuanGbk)));
        ChatForbiddenNotice f;
        f.OperatorID = 10005;
        f.OperatorNick = "你好";
        f.Kind = 1;
        f.SubjectID = 10002;
        f.SubjectNick = "管";
        Hand g(83);
        c.push_back(Make("8007 chat forbidden", f,
                         g.head(8007).i32(8, 10005).str(16, kNiHaoGbk).u8(47, 1).i32(48, 10002).str(52, kGuanGbk)));
    }
    {
        ManagerAppointedNotice m;
        m.OperatorID = 10000;
        m.OperatorNick = "你好";
        m.User = Subject();
        Hand h(143);
        h.head(9019).i32(8, 10000).str(16, kNiHaoGbk);
        c.push_back(Make("9019 manager appointed", m, HandSubject(h, 47)));
        TempManagerAppointedNotice t;
        t.OperatorID = 10000;
        t.User = Subject();
        Hand g(143);
        // The temporary-manager notices carry no operator nickname, so bytes 16 to 47 stay zero
        // while the record still starts at 47.
        g.head(9018).i32(8, 10000);
        c.push_back(Make("9018 temporary manager appointed", t, HandSubject(g, 47)));
        TempManagerDismissedNotice d;
        d.OperatorID = 10000;
        d.User = Subject();
        Hand k(143);
        k.head(8028).i32(8, 10000);
        c.push_back(Make("8028 temporary manager dismissed", d, HandSubject(k, 47)));
    }
    {
        ManagerChangedNotice m;
        m.OperatorID = 10000;
        m.OperatorNick = "你好";
        m.Action = kListRemove;
        m.User = Subject();
        Hand h(145);
        // The 16-bit action at 47 pushes the record two bytes on, to 49, which makes the message
        // 145 bytes.
        h.head(8014).i32(8, 10000).str(16, kNiHaoGbk).i16(47, 2);
        c.push_back(Make("8014 manager changed", m, HandSubject(h, 49)));
    }
    {
        ManagerChangeRefused m;
        m.Result = ManagerChangeRefused::kAlreadyManager;
        Hand h(22);
        // Only the 32-bit result at 18 is set in this 22-byte answer.
        c.push_back(Make("80040 manager change refused", m, h.head(80040).i32(18, 4)));
    }
    {
        UserBlackListAnswer m;
        m.Result = UserBlackListAnswer::kIsGuest;
        m.UserID = 10002;
        Hand h(32);
        c.push_back(Make("80013 user black list answer", m, h.head(80013).i16(26, 2).i32(28, 10002)));
    }
    {
        UserBlackList m;
        m.Users = {{10002, "你好"}, {10003, "管"}};
        Hand h(24 + 70);
        // After the count at 20, each entry is 35 bytes, an ID and then a 31-byte name. The second
        // entry starts at 24 + 35 = 59, with its name at 63.
        h.head(80005).i32(20, 2).i32(24, 10002).str(28, kNiHaoGbk).i32(59, 10003).str(63, kGuanGbk);
        c.push_back(Make("80005 user black list", m, h));
        TempManagerList t;
        t.Users = {{10004, "管"}};
        Hand g(24 + 35);
        g.head(80026).i32(20, 1).i32(24, 10004).str(28, kGuanGbk);
        c.push_back(Make("80026 temporary manager list", t, g));
    }
    {
        AddressBlackList m;
        m.Addresses = {"10.0.0.1", "255.255.255.255"};
        Hand h(24 + 32);
        // Address entries are 16 bytes each after the count at 20, so two entries take 24 + 32
        // bytes.
        h.head(80008).i32(20, 2).str(24, "10.0.0.1").str(40, "255.255.255.255");
        c.push_back(Make("80008 address black list", m, h));
    }
    return c;
}

TEST(AdminLayouts, RequestsMatchTheTables) { test::CheckCases(RequestCases()); }
TEST(AdminLayouts, AnswersAndBroadcastsMatchTheTables) { test::CheckCases(AnswerCases()); }

// A count that is negative or larger than the entries present is refused;
// a count that fits reads exactly its entries.
TEST(AdminLayouts, ListCountsMustFitTheMessage) {
    struct Row {
        int32_t count;
        size_t entries_present;
        bool ok;
    };
    // Each row gives the count claimed, the entries actually present and whether decoding
    // succeeds. A count of 3 over 2 entries asks for 24 + 3 × 35 = 129 bytes of a 94-byte user
    // list, so it is refused. Counts of -1 and 0x7fffffff are refused as well.
    const Row rows[] = {{0, 0, true}, {2, 2, true}, {3, 2, false}, {-1, 2, false}, {0x7fffffff, 2, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.count);
        Hand users(24 + 35 * r.entries_present);
        users.head(80005).i32(20, r.count);
        // The same count is tried on both list kinds, where user entries are 35 bytes and address
        // entries 16.
        EXPECT_EQ(Decode<UserBlackList>(users.bytes()).has_value(), r.ok);
        Hand ips(24 + 16 * r.entries_present);
        ips.head(80008).i32(20, r.count);
        EXPECT_EQ(Decode<AddressBlackList>(ips.bytes()).has_value(), r.ok);
    }
}

// A list longer than one message can carry is cut when written, so the
// message always fits the reliable layer's limit.
TEST(AdminLayouts, OverlongListsAreCutWhenWritten) {
    UserBlackList users;
    // 5000 user entries would take 24 + 5000 × 35 = 175024 bytes, well past 65535, so the written
    // list must be cut to kMaxEntries and still decode.
    users.Users.resize(5000, {1, "x"});
    const Bytes u = Encode(users);
    EXPECT_LE(u.size(), 65535u);
    ASSERT_TRUE(Decode<UserBlackList>(u).has_value());
    EXPECT_EQ(Decode<UserBlackList>(u)->Users.size(), UserBlackList::kMaxEntries);
    AddressBlackList ips;
    // 5000 addresses at 16 bytes each would take 80024 bytes, also past the limit.
    ips.Addresses.resize(5000, "1.2.3.4");
    const Bytes a = Encode(ips);
    EXPECT_LE(a.size(), 65535u);
    EXPECT_EQ(Decode<AddressBlackList>(a)->Addresses.size(), AddressBlackList::kMaxEntries);
}

} // namespace
} // namespace kel
