// Every shared message layout against bytes written out by hand from the
// layout tables: the writer must produce exactly those bytes, the reader must
// take back every field (re-encoding what it read gives the same bytes), and
// the reader must refuse the message one byte short of what it needs and
// under another command code.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "../support/LayoutCases.h"
#include "protocol/HallMessages.h"
#include "protocol/LayoutSupport.h"
#include "protocol/MicMessages.h"
#include "protocol/RegistrationMessages.h"
#include "protocol/RoomEntryMessages.h"
#include "protocol/RoomMessages.h"
#include "protocol/RoomSettingsMessages.h"

namespace kel {
namespace {

using test::Bytes;
using test::CheckCases;
using test::Hand;
using test::Make;
using Case = test::LayoutCase;

// GBK bytes of the sample text. Messages are filled with the UTF-8 text while the hand-written
// bytes use these four bytes, so each case also checks that writers turn text into GBK and readers
// turn it back.
const char kTestGbk[] = "\xb2\xe2\xca\xd4";  // "测试"

// Gives each field set here a value other than its default, so a field written at a wrong offset
// or width shows up. The -1 in MicTimeLimit and MicOrder checks a negative value in a 4-byte and a
// 2-byte slot. SortRank 200 checks a one-byte value above 127.
TUserInfoUserMng SampleUser(int32_t id) {
    TUserInfoUserMng u;
    u.UserID = id;
    u.NickName = "测试";
    u.HeadIndex = 7;
    u.MicState = 6;
    u.MicTimeUsed = 1234;
    u.MicTimeLimit = -1;
    u.UserType = 3;
    u.ManagerLevel = 2;
    u.TitleText = "vip";
    u.LevelName = "gold";
    u.NickColor = 0x0000ff;
    u.SortRank = 200;
    u.MicOrder = -1;
    u.RightLevel = 0x1fff;
    u.MicRight = 0x3f;
    u.IdleMicImage = 1;
    u.Hidden = 1;
    u.ChatForbidden = 1;
    return u;
}

// The sample user at `base`, from the 96-byte record table.
void HandUser(Hand& h, size_t base, int32_t id) {
    // A string field is one length byte followed by its text, so the nickname at base+4 fills 31
    // bytes (string[30]) and HeadIndex starts at base+35. TitleText and LevelName each take 11
    // bytes, at base+56 and base+67.
    h.i32(base + 0, id).str(base + 4, kTestGbk).i16(base + 35, 7).u8(base + 37, 6);
    h.i32(base + 38, 1234).i32(base + 42, -1).i16(base + 52, 3).i16(base + 54, 2);
    h.str(base + 56, "vip").str(base + 67, "gold").i32(base + 78, 0xff).u8(base + 82, 200);
    h.i16(base + 83, -1).i32(base + 85, 0x1fff).i32(base + 89, 0x3f);
    // The three one-byte flags end the record at base+96, so a second user starts exactly 96 bytes
    // after the first (24 and 120 in the 20123 case).
    h.u8(base + 93, 1).u8(base + 94, 1).u8(base + 95, 1);
}

// Every value differs from its default, and the lists are filled to the slots the record has.
// There are three vice owners (b+61 to b+72), four captions and four targets, and three welcome
// texts, so no slot is left out of the check.
TRoomInfo SampleRoom() {
    TRoomInfo r;
    r.RoomID = 1001;
    r.RoomName = "测试";
    r.RoomKind = 1;
    r.OwnerID = 10000;
    r.ViceOwners = {10001, 10002, 10003};
    r.NeedPassword = 1;
    r.Password = "pw";
    r.ServerGroup = 2;
    r.ShortText = "ab";
    r.Description = "desc";
    r.MicCount = 3;
    r.MaxUsers = 500;
    r.MinUserClass = 4;
    r.MinBalance = 50;
    r.GiftPacingMs = 300;
    r.GiftPacingStep = 5;
    r.PublicChatBar = 1;
    r.PrivateChatBar = 2;
    r.NoRegisteredOnMic = 1;
    r.AutoQueueOff = 1;
    r.AutoQueueMic = 2;
    r.AutoQueueMinutes = 15;
    r.LinkCaptions = {"c1", "c2", "c3", "c4"};
    r.LinkTargets = {"t1", "t2", "t3", "t4"};
    r.WelcomeTexts = {"w1", "w2", "w3"};
    r.RegisteredChatWaitS = 30;
    r.WelcomeStyle = "color:red";
    r.GiftSwitch = 1;
    return r;
}

// The sample room at `b`, from the 1456-byte record table.
void HandRoom(Hand& h, size_t b) {
    // RoomName at b+4 runs to b+54, a string[50], so RoomKind lands at b+55.
    h.i32(b + 0, 1001).str(b + 4, kTestGbk).i16(b + 55, 1).i32(b + 57, 10000);
    h.i32(b + 61, 10001).i32(b + 65, 10002).i32(b + 69, 10003).u8(b + 73, 1);
    h.str(b + 74, "pw").i16(b + 95, 2).str(b + 97, "ab").str(b + 102, "desc");
    h.i16(b + 203, 3).i16(b + 205, 500).i16(b + 207, 4).i16(b + 211, 50);
    h.i32(b + 241, 300).i32(b + 245, 5).i16(b + 257, 1).i16(b + 259, 2).i16(b + 261, 1);
    h.u8(b + 266, 1).u8(b + 267, 2).i32(b + 268, 15);
    // Captions step by 13 bytes (string[12]), targets by 101 (string[100]) and welcome texts by
    // 201 (string[200]). For example, the last welcome text at b+1130 ends at b+1331, where
    // RegisteredChatWaitS begins.
    h.str(b + 272, "c1").str(b + 285, "c2").str(b + 298, "c3").str(b + 311, "c4");
    h.str(b + 324, "t1").str(b + 425, "t2").str(b + 526, "t3").str(b + 627, "t4");
    h.str(b + 728, "w1").str(b + 929, "w2").str(b + 1130, "w3");
    // GiftSwitch at b+1445 is the last field written in a 1456-byte record. A message that embeds
    // the room therefore adds 1456 to where it starts, e.g. 20 + 1456 = 1476 for the 80002 answer.
    h.i32(b + 1331, 30).str(b + 1344, "color:red").u8(b + 1445, 1);
}

TGiftEvent SampleGift(int16_t kind) {
    TGiftEvent g;
    g.GiverID = 11;
    g.GiverNick = "giver";
    g.ReceiverID = 22;
    g.ReceiverNick = "测试";
    g.GiftID = 5;
    g.Count = 99;
    g.GiftName = "rose";
    g.Time = 46000.5;
    g.Kind = kind;
    g.Message = "hi";
    return g;
}

// A gift record is 152 bytes, the step the 20111 case uses between records. Time is an 8-byte
// double at b+96, and Kind, a 2-byte value at b+104, is the one field that differs between the
// gifts of a case.
void HandGift(Hand& h, size_t b, int16_t kind) {
    h.i32(b + 0, 11).str(b + 4, "giver").i32(b + 36, 22).str(b + 40, kTestGbk);
    h.i32(b + 72, 5).i32(b + 76, 99).str(b + 80, "rose").f64(b + 96, 46000.5);
    h.i16(b + 104, kind).str(b + 106, "hi");
}

std::vector<Case> HallCases() {
    std::vector<Case> c;
    {
        HallProbeRequest m;
        m.UserID = 10005;
        // The probe is 75 bytes though only UserID at 12 carries a value, so the writer must leave
        // every other byte as the hand-built buffer has it.
        c.push_back(Make("10008 probe", m, Hand(75).head(10008).i32(12, 10005)));
    }
    {
        HallProbeAnswer m;
        m.SenderIp = 0x0100007f;
        m.SenderPort = 23456;
        // SenderIp goes out as an unsigned 4-byte value at 22 and SenderPort as a 2-byte value at
        // 26, ending the 28-byte answer.
        c.push_back(Make("10009 probe answer", m, Hand(28).head(10009).u32(22, 0x0100007f).i16(26, 23456)));
    }
    {
        LoginRequest m;
        m.UserID = 10005;
        m.LoginKey = 4242;
        m.PasswordDigest = "e14fcd72fc01736928c70c08a0328de5";
        m.HallURLID = 3;
        // The 32-character digest fills a string[32] at 38, one length byte plus 32. That puts
        // HallURLID at 71 and ends the request at 75.
        c.push_back(Make("11000 login", m,
                         Hand(75).head(11000).i32(12, 10005).i32(22, 4242)
                             .str(38, "e14fcd72fc01736928c70c08a0328de5").i32(71, 3)));
    }
    {
        LoginAnswer m;
        m.UserID = 10005;
        m.ErrorText = "";
        // Connection is an (int32, int16) pair, written here at 63 and 67. The -5 checks a
        // negative 2-byte value.
        m.Connection = {777, -5};
        m.MediaTicket = 31337;
        m.HallPageUrl = "http://127.0.0.1:8080/hall";
        m.RoomImagePrefix = "http://127.0.0.1:8080/img/";
        m.NickName = "测试";
        m.Score = 12;
        m.Coins = 3400;
        m.UserType = 4;
        m.ManagerLevel = 1;
        m.RightsWord = 0x21;
        m.WordFilter = "测试|bad";
        // The word filter is the variable tail. Its 2-byte length at 345 is 8, the GBK size of the
        // text rather than its UTF-8 size of 10. The raw bytes follow at 351 with no length byte
        // of their own.
        c.push_back(Make("11001 login answer", m,
                         Hand(358).head(11001).i32(8, 10005).i32(63, 777).i16(67, -5)
                             .i32(77, 31337).str(81, "http://127.0.0.1:8080/hall")
                             .str(182, "http://127.0.0.1:8080/img/").str(283, kTestGbk)
                             .i32(318, 12).i32(322, 3400).i16(326, 4).i16(328, 1)
                             .i32(341, 0x21).i16(345, 8).raw(351, "\xb2\xe2\xca\xd4|bad")));
    }
    {
        LoginAnswer m;
        m.ErrorText = "bad password";
        // With only ErrorText set, there is no filter text and no UserID. The refusal carries its
        // text at 12 and stops at 351, where filter bytes would begin.
        c.push_back(Make("11001 refusal", m, Hand(351).head(11001).str(12, "bad password")));
    }
    {
        HallKeepAlive m;
        m.UserID = 10005;
        m.Connection = {777, 9};
        c.push_back(Make("10021 hall keep-alive", m, Hand(32).head(10021).i32(8, 10005).i32(20, 777).i16(24, 9)));
    }
    {
        KeepAliveAnswer m;
        m.Connection = {-778, 10};
        c.push_back(Make("10022 keep-alive answer", m, Hand(32).head(10022).i32(20, -778).i16(24, 10), 26));
    }
    {
        LogoutRequest m;
        m.UserID = 10005;
        m.Connection = {777, 9};
        m.LoginKey = 4242;
        // Unlike the keep-alive, whose UserID is at 8 and pair at 20, the logout puts UserID at 12
        // and the pair at 16 and 20, ahead of LoginKey at 22.
        c.push_back(Make("11002 logout", m,
                         Hand(32).head(11002).i32(12, 10005).i32(16, 777).i16(20, 9).i32(22, 4242)));
    }
    {
        LoggedInElsewhere m;
        m.UserID = 10005;
        c.push_back(Make("11003 elsewhere", m, Hand(12).head(11003).i32(8, 10005)));
    }
    {
        SelfInfoChange m;
        m.UserID = 10005;
        m.Connection = {777, 9};
        m.NewNickName = "测试";
        m.CurrentDigest = "0123456789abcdef0123456789abcdef";
        m.NewDigest = "";
        // NewDigest is empty, yet its 33-byte field at 92 still counts toward the 125 bytes, so an
        // empty string never shortens the fixed layout.
        c.push_back(Make("19021 self info", m,
                         Hand(125).head(19021).i32(8, 10005).i32(16, 777).i16(20, 9)
                             .str(28, kTestGbk).str(59, "0123456789abcdef0123456789abcdef").str(92, "")));
    }
    {
        SelfInfoAnswer m;
        m.Status = 1;
        // Status is the only field, at 16 of a 20-byte answer.
        c.push_back(Make("19022 self info answer", m, Hand(20).head(19022).i32(16, 1)));
    }
    {
        RoomQuery m;
        m.UserID = 10005;
        m.Connection = {777, 9};
        m.RoomID = 1001;
        c.push_back(Make("20007 room query", m,
                         Hand(34).head(20007).i32(12, 10005).i32(16, 777).i16(20, 9).i32(30, 1001)));
    }
    {
        RoomQueryAnswer m;
        m.Status = 0;
        m.RoomID = 1001;
        m.ServerGroup = 3;
        // Status is 0, so no byte for it is written by hand. RoomID and ServerGroup take 16 and
        // 20.
        c.push_back(Make("20008 room query answer", m, Hand(24).head(20008).i32(16, 1001).i32(20, 3)));
    }
    return c;
}

std::vector<Case> EntryAndRegistrationCases() {
    std::vector<Case> c;
    {
        RegisterRequest m;
        auto& r = m.Record;
        r.NickName = "测试";
        r.PasswordDigest = "0123456789abcdef0123456789abcdef";
        r.HeadIndex = -1;
        r.Sex = 1;
        r.Age = 27;
        r.Country = "cn";
        r.Province = "gd";
        r.Phone = "123";
        r.Mobile = "456";
        r.Email = "a@b.c";
        r.QQ = "789";
        r.Note = "note";
        // HeadIndex -1 checks a negative 2-byte value. Country and Province sit 51 bytes apart
        // (string[50]), and Phone through Note sit 31 apart (string[30]). Note at 320 is the last
        // field of the 573 bytes.
        c.push_back(Make("10001 registration", m,
                         Hand(573).head(10001).str(24, kTestGbk)
                             .str(55, "0123456789abcdef0123456789abcdef").i16(88, -1).i16(90, 1)
                             .i16(92, 27).str(94, "cn").str(145, "gd").str(196, "123")
                             .str(227, "456").str(258, "a@b.c").str(289, "789").str(320, "note")));
    }
    {
        RegisterAnswer m;
        m.UserID = 10042;
        m.Status = 0;
        // The answer is as long as the request, 573 bytes, with UserID at 20 and a 2-byte Status
        // in the last two bytes, 571 and 572.
        c.push_back(Make("10002 registration answer", m, Hand(573).head(10002).i32(20, 10042).i16(571, 0)));
    }
    {
        RoomEntryRequest m;
        m.UserID = 10005;
        m.NickName = "测试";
        m.RoomID = 1001;
        m.PasswordDigest = "0123456789abcdef0123456789abcdef";
        m.RoomPassword = "secret";
        m.HasCamera = 1;
        m.LinkOption = 2;
        // NickName at 12 is a string[30], so RoomID follows at 43. The two one-byte options close
        // the 119-byte request at 117 and 118.
        c.push_back(Make("20010 room entry", m,
                         Hand(119).head(20010).i32(8, 10005).str(12, kTestGbk).i32(43, 1001)
                             .str(63, "0123456789abcdef0123456789abcdef").str(96, "secret")
                             .u8(117, 1).u8(118, 2)));
    }
    {
        RoomEntryAnswer m;
        m.UserID = 10005;
        m.UpgradeRoomID = 1001;
        m.RoomTicket = 0x5eed;
        m.ErrorText = "房间密码错误";
        m.UserType = 3;
        m.ManagerLevel = 1;
        m.MicRight = 0x3f;
        m.RightLevel = 0x1ffff;
        m.Room = SampleRoom();
        m.Extra = 77;
        Hand h(1535);
        h.head(20011).i32(8, 10005).i32(12, 1001).i32(16, 0x5eed)
            .str(20, "\xb7\xbf\xbc\xe4\xc3\xdc\xc2\xeb\xb4\xed\xce\xf3")
            .i16(63, 3).i16(65, 1).i32(67, 0x3f).i32(71, 0x1ffff).i32(1531, 77);
        // The room record starts at 75 and takes 1456 bytes, ending at 1531, where Extra closes
        // the 1535-byte answer.
        HandRoom(h, 75);
        c.push_back(Make("20011 room entry answer", m, h));
    }
    return c;
}

std::vector<Case> RoomCases() {
    std::vector<Case> c;
    // The header is given in field order: UserID, RoomID and RoomTicket, then the (int32, int16)
    // pair. This matches the hand-written offsets 8, 12, 16, 20 and 24, and the -2 checks a
    // negative pair value.
    RoomRequestHeader head{10005, 1001, 0x5eed, 555, -2};
    {
        EnterRoomRequest m;
        m.UserID = 10005;
        m.RoomID = 1001;
        m.RoomTicket = 0x5eed;
        // MachineId is a string at 26, after the three 4-byte identifiers and a gap the message
        // leaves untouched.
        m.MachineId = "0A1B2C3D4E5F";
        c.push_back(Make("20013 enter", m,
                         Hand(72).head(20013).i32(8, 10005).i32(12, 1001).i32(16, 0x5eed)
                             .str(26, "0A1B2C3D4E5F")));
    }
    {
        RoomKeepAlive m;
        m.Head = head;
        // The keep-alive and the leave carry the same header at the same offsets. They differ only
        // in code and in length (32 against 26), so the keep-alive has six trailing bytes the
        // header does not fill.
        c.push_back(Make("10021 room keep-alive", m,
                         Hand(32).head(10021).i32(8, 10005).i32(12, 1001).i32(16, 0x5eed)
                             .i32(20, 555).i16(24, -2)));
    }
    {
        LeaveRoomRequest m;
        m.Head = head;
        c.push_back(Make("20015 leave", m,
                         Hand(26).head(20015).i32(8, 10005).i32(12, 1001).i32(16, 0x5eed)
                             .i32(20, 555).i16(24, -2)));
    }
    {
        EnterRoomAnswer m;
        m.Echo = {555, -2};
        m.LatestGift = SampleGift(1);
        m.LuxuryGifts = {SampleGift(7), SampleGift(2)};
        // The count 2 at 26 covers only the luxury gifts and leaves out LatestGift, which sits at
        // 34. Counted records start at 34 + 152 = 186, so the answer is 186 + 2 * 152 = 490 bytes.
        Hand h(186 + 2 * 152);
        h.head(20111).i32(20, 555).i16(24, -2).i32(26, 2);
        HandGift(h, 34, 1);
        HandGift(h, 186, 7);
        HandGift(h, 338, 2);
        c.push_back(Make("20111 enter answer", m, h));
    }
    {
        UserListMessage m;
        m.Code = UserListMessage::kCodePlain;
        m.Users = {SampleUser(10005), SampleUser(10006)};
        // The count at 20 is followed by 96-byte records from 24, giving 24 + 2 * 96 = 216 bytes.
        Hand h(24 + 2 * 96);
        h.head(20123).i32(20, 2);
        HandUser(h, 24, 10005);
        HandUser(h, 120, 10006);
        c.push_back(Make("20123 user list", m, h));
    }
    {
        UserListMessage m;
        // Code is left at its default here, and the expected bytes carry 20121, not the 20123 that
        // kCodePlain gives above.
        m.Users = {SampleUser(7)};
        Hand h(24 + 96);
        h.head(20121).i32(20, 1);
        HandUser(h, 24, 7);
        c.push_back(Make("20121 user list with notices", m, h));
    }
    {
        UserMicStates m;
        TMicEntry e;
        e.UserID = 10005;
        e.Slot = 1;
        e.State = 1;
        e.MediaIp = 0x0100007f;
        e.MediaPort = 30000;
        e.MicTimeUsed = 1000;
        e.MicTimeLimit = 600000;
        m.Entries = {e};
        // A mic entry is 21 bytes starting at 24: UserID, then a 2-byte Slot and a 1-byte State.
        // Next come a 4-byte MediaIp, a 2-byte MediaPort and two 4-byte times, ending at 45.
        c.push_back(Make("20122 mic states", m,
                         Hand(45).head(20122).i32(20, 1).i32(24, 10005).i16(28, 1).u8(30, 1)
                             .u32(31, 0x0100007f).i16(35, 30000).i32(37, 1000).i32(41, 600000)));
    }
    {
        UserEnteredNotice m;
        m.UserID = 10006;
        m.User = SampleUser(10006);
        // In the 8041 notice, UserID precedes the record (8, then the record at 20 to 116). The
        // 20016 form below puts the record first at 20 and UserID after it at 116, for 120 bytes.
        Hand h(116);
        h.head(8041).i32(8, 10006);
        HandUser(h, 20, 10006);
        c.push_back(Make("8041 entered", m, h));
    }
    {
        UserEnteredPlain m;
        m.UserID = 10006;
        m.User = SampleUser(10006);
        Hand h(120);
        h.head(20016).i32(116, 10006);
        HandUser(h, 20, 10006);
        c.push_back(Make("20016 entered plain", m, h));
    }
    {
        UserLeftNotice m;
        m.UserID = 10006;
        m.NickName = "测试";
        // NickName at 20 is a string[30], so the notice ends at 51. The plain form below shifts
        // UserID to 16 and the nickname to 22, ending at 53.
        c.push_back(Make("8016 left", m, Hand(51).head(8016).i32(8, 10006).str(20, kTestGbk)));
    }
    {
        UserLeftPlain m;
        m.UserID = 10006;
        m.NickName = "测试";
        c.push_back(Make("20017 left plain", m, Hand(53).head(20017).i32(16, 10006).str(22, kTestGbk)));
    }
    {
        MicStateList m;
        TMicEntry e;
        e.UserID = 9;
        e.Slot = -1;
        e.State = 6;
        m.Entries = {e, e};
        // Here the count is at 16, not 20 as in 20122, and entries step by 21 bytes (20 and 41).
        // The second entry is a copy, so both show the -1 slot, and 20 + 2 * 21 = 62.
        c.push_back(Make("8000 mic list", m,
                         Hand(62).head(8000).i32(16, 2).i32(20, 9).i16(24, -1).u8(26, 6)
                             .i32(41, 9).i16(45, -1).u8(47, 6)));
    }
    {
        MicQueueList m;
        m.UserIDs = {10005, 10006};
        // Each queue slot is 8 bytes, but only its first 4 carry a UserID. So 10006 lands at 28,
        // and the list is 20 + 2 * 8 = 36 bytes.
        c.push_back(Make("8011 mic queue", m, Hand(36).head(8011).i32(16, 2).i32(20, 10005).i32(28, 10006)));
    }
    {
        MicQueueList m;
        // An empty queue has count 0 and no slots, leaving just the 20 bytes before the first
        // slot.
        c.push_back(Make("8011 empty mic queue", m, Hand(20).head(8011)));
    }
    return c;
}

std::vector<Case> RoomSettingsCases() {
    std::vector<Case> c;
    const RoomRequestHeader head{10000, 1001, 55, 777, 9};
    // Writes the 26-byte request header shared by the settings requests. The 80001 query is
    // nothing more than this header.
    auto hand_head = [](size_t len, int32_t code) {
        Hand h(len);
        h.head(code).i32(8, 10000).i32(12, 1001).i32(16, 55).i32(20, 777).i16(24, 9);
        return h;
    };
    {
        RoomSettingsQuery m;
        m.Head = head;
        c.push_back(Make("80001 settings query", m, hand_head(26, 80001)));
    }
    {
        RoomSettingsAnswer m;
        m.Room = SampleRoom();
        // 20 + 1456 = 1476. The save request below puts the room after the full 26-byte header (26
        // + 1456 = 1482), and the 8013 broadcast puts it at 16 (16 + 1456 = 1472).
        Hand h(1476);
        h.head(80002);
        HandRoom(h, 20);
        c.push_back(Make("80002 settings", m, h));
    }
    {
        RoomSettingsSave m;
        m.Head = head;
        m.Room = SampleRoom();
        Hand h = hand_head(1482, 80003);
        HandRoom(h, 26);
        c.push_back(Make("80003 save settings", m, h));
    }
    {
        RoomInfoChanged m;
        m.Room = SampleRoom();
        Hand h(1472);
        h.head(8013);
        HandRoom(h, 16);
        c.push_back(Make("8013 settings changed", m, h));
    }
    {
        RoomNoticeRequest m;
        m.Head = head;
        m.NickName = "测试";
        m.Text = "abc";
        // After the header come NickName at 30 (string[30]), a 4-byte text length at 61 and the
        // raw text at 65, for 65 + 3 = 68 bytes. The same m is then reused with Text cleared: an
        // empty text keeps its length field and ends at 65.
        c.push_back(Make("10187 notice", m, hand_head(68, 10187).str(30, kTestGbk).i32(61, 3).raw(65, "abc")));
        m.Text.clear();
        c.push_back(Make("10187 empty notice", m, hand_head(65, 10187).str(30, kTestGbk)));
    }
    {
        RoomNoticeBroadcast m;
        m.PosterID = 10005;
        m.PosterNick = "测试";
        m.Text = "测试";
        // The length at 51 counts GBK bytes, 4 for the two characters. PosterNick takes a
        // string[30] at 20.
        c.push_back(Make("8888 notice", m,
                         Hand(59).head(8888).i32(8, 10005).str(20, kTestGbk).i32(51, 4).raw(55, kTestGbk)));
    }
    return c;
}

TEST(HallLayouts, MatchTheTables) { CheckCases(HallCases()); }
TEST(EntryAndRegistrationLayouts, MatchTheTables) { CheckCases(EntryAndRegistrationCases()); }
TEST(RoomLayouts, MatchTheTables) { CheckCases(RoomCases()); }
TEST(RoomSettingsLayouts, MatchTheTables) { CheckCases(RoomSettingsCases()); }

// A notice's length is checked against what arrived and against the bound
// before anything is read; a writer cuts an overlong text to the bound.
TEST(RoomSettingsLayouts, NoticeLengthsAreBounded) {
    RoomNoticeBroadcast m;
    m.PosterID = 1;
    m.Text = "x";
    // By the 8888 layout, Text "x" puts its length at 51 and its one byte at 55, so good is 56
    // bytes.
    const Bytes good = Encode(m);
    struct Row {
        const char* what;
        int32_t length;
        size_t extra;  // bytes appended after the one text byte
    } rows[] = {
        {"negative", -1, 0},
        {"beyond the message", 2, 0},
        {"huge", 0x7fffffff, 0},
        {"above the bound though present", static_cast<int32_t>(kMaxNoticeText) + 1, kMaxNoticeText},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Bytes b = good;
        // Padding makes room for the last row. Its length, kMaxNoticeText + 1, equals the bytes
        // present from 55 (1 + kMaxNoticeText), so only the bound can refuse it.
        b.resize(b.size() + r.extra, 'y');
        // Overwrites the 4-byte length at 51, lowest byte first. Going through uint32_t makes -1
        // come out as 0xff in all four bytes.
        for (int i = 0; i < 4; ++i) b[51 + i] = static_cast<uint8_t>(static_cast<uint32_t>(r.length) >> (8 * i));
        EXPECT_FALSE(Decode<RoomNoticeBroadcast>(b).has_value());
    }
    // The text is all 'z', so a cut at any byte still leaves valid text. The round trip must
    // succeed and keep exactly kMaxNoticeText bytes.
    RoomNoticeRequest req;
    req.Text = std::string(kMaxNoticeText + 500, 'z');
    auto back = Decode<RoomNoticeRequest>(Encode(req));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->Text.size(), kMaxNoticeText);
}

TEST(LayoutReaders, RefuseCountsBeyondTheMessage) {
    struct Bad {
        const char* name;
        Bytes bytes;
        std::function<bool(const Bytes&)> accepts;
    };
    // Each lambda reports whether a reader accepts the bytes, so one table can hold refusals for
    // five message types.
    auto users = [](const Bytes& b) { return Decode<UserListMessage>(b).has_value(); };
    auto mics = [](const Bytes& b) { return Decode<MicStateList>(b).has_value(); };
    auto queue = [](const Bytes& b) { return Decode<MicQueueList>(b).has_value(); };
    auto gifts = [](const Bytes& b) { return Decode<EnterRoomAnswer>(b).has_value(); };
    auto login = [](const Bytes& b) { return Decode<LoginAnswer>(b).has_value(); };
    // Every row claims more than the buffer holds. Count 2 needs 24 + 2 * 96 = 216 bytes but gets
    // 120. The 20111 row needs 186 + 152 = 338 and gets 337. A filter length of 10 at 345 needs
    // 361 of the 360.
    const std::vector<Bad> cases = {
        {"20121 count 2 with one record", Hand(24 + 96).head(20121).i32(20, 2), users},
        {"20121 negative count", Hand(24).head(20121).i32(20, -1), users},
        {"20121 huge count", Hand(24).head(20121).i32(20, 0x7fffffff), users},
        {"8000 count 1 without entry", Hand(20 + 20).head(8000).i32(16, 1), mics},
        {"8011 count 3 with two pairs", Hand(36).head(8011).i32(16, 3), queue},
        {"20111 count 1 without record", Hand(186 + 151).head(20111).i32(26, 1), gifts},
        {"11001 filter length beyond the message", Hand(360).head(11001).i16(345, 10), login},
        {"11001 negative filter length", Hand(360).head(11001).i16(345, -1), login},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.accepts(c.bytes));
    }
}

TEST(LayoutReaders, TextsComeBackAsUtf8AndAreCutToTheirFields) {
    // A 40-character nickname fits string[30] only as its first 30 bytes,
    // and a double-byte character is never cut in half.
    RoomEntryRequest m;
    // The 29 ASCII bytes plus a character taking two GBK bytes make 31, one more than string[30]
    // holds.
    m.NickName = std::string(29, 'a') + "测";
    auto bytes = Encode(m);
    ASSERT_EQ(bytes.size(), 119u);
    // bytes[12] is the nickname's length byte. The writer stops before the whole character instead
    // of keeping its first byte.
    EXPECT_EQ(bytes[12], 29);  // the GBK character would need bytes 30 and 31
    auto back = Decode<RoomEntryRequest>(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->NickName, std::string(29, 'a'));

    // Built by hand from GBK only: NickName at 283 and a 4-byte filter at 351. The reader must
    // hand both back as UTF-8.
    auto answer = Decode<LoginAnswer>(Hand(355).head(11001).str(283, kTestGbk).i16(345, 4).raw(351, kTestGbk));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->NickName, "测试");
    EXPECT_EQ(answer->WordFilter, "测试");
}

} // namespace
} // namespace kel
