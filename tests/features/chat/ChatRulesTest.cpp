// The sending rules in virtual time: chat bars by user type and manager
// level, the registered users' wait (counted from entering too), and the
// fun-phrase and dice limits.
#include <gtest/gtest.h>

#include "platform/ManualLoop.h"
#include "features/chat/ChatRules.h"

namespace kel {
namespace {

// Refusal texts. Each check returns one of them in an optional, which is empty when the message
// may go out.
const std::string kNoRegPublic = "本房间不允许注册用户公聊！您所发送的信息未发出！";
const std::string kNoGuestPublic = "本房间不允许游客公聊！您所发送的信息未发出！";
const std::string kNoRegPrivate = "本房间不允许注册用户私聊！您所发送的信息未发出！";
const std::string kNoGuestPrivate = "本房间不允许游客私聊！您所发送的信息未发出！";
const std::string kWait = "注册用户的公聊间隔时间还没有到！您所发送的信息未发出！";

// Going by the row names, type 1 is a guest, 2 a registered user and 3 a member. Bar 1 shuts out
// guests, and bar 2 shuts out guests and registered users. A nonzero manager level lifts every
// rule.
TEST(ChatRules, SendRulesTable) {
    struct Row {
        const char* name;
        int32_t type, manager, public_bar, private_bar, wait_s;
        bool whisper;
        uint32_t after_enter_ms;
        std::string refusal;  // empty: goes out
    } rows[] = {
        {"guest, open room", 1, 0, 0, 0, 0, false, 0, ""},
        {"guest, public bar 1", 1, 0, 1, 0, 0, false, 0, kNoGuestPublic},
        {"guest whispers past public bar 1", 1, 0, 1, 0, 0, true, 0, ""},
        {"guest, private bar 1", 1, 0, 0, 1, 0, true, 0, kNoGuestPrivate},
        {"registered, public bar 1", 2, 0, 1, 0, 0, false, 0, ""},
        {"registered, public bar 2", 2, 0, 2, 0, 0, false, 0, kNoRegPublic},
        {"guest, public bar 2", 1, 0, 2, 0, 0, false, 0, kNoGuestPublic},
        {"registered, private bar 2", 2, 0, 0, 2, 0, true, 0, kNoRegPrivate},
        {"registered waits after entering", 2, 0, 0, 0, 20, false, 19999, kWait},
        {"registered waited long enough", 2, 0, 0, 0, 20, false, 20000, ""},
        {"wait applies to whispers", 2, 0, 0, 0, 20, true, 5000, kWait},
        {"bar comes before the wait", 2, 0, 2, 0, 20, false, 0, kNoRegPublic},
        {"guests have no wait", 1, 0, 0, 0, 20, false, 0, ""},
        {"member is never refused", 3, 0, 9, 9, 20, false, 0, ""},
        {"manager is never refused", 1, 1, 9, 9, 20, true, 0, ""},
        {"registered manager skips the wait", 2, 2, 2, 2, 20, false, 0, ""},
    };
    // Each row gets a fresh virtual clock, so exactly after_enter_ms passes since InitRoom. With a
    // 20 s wait, 19999 ms is refused and 20000 ms passes, which shows that entering the room
    // starts the wait.
    for (const auto& r : rows) {
        ManualLoop loop;
        TChatRules rules;
        rules.InitRoom({r.type, r.manager}, {r.public_bar, r.private_bar, r.wait_s});
        loop.AdvanceBy(r.after_enter_ms);
        auto got = rules.CheckChat(r.whisper);
        EXPECT_EQ(got.value_or(""), r.refusal) << r.name;
    }
}

TEST(ChatRules, RegisteredWaitRestartsWithEachMessage) {
    ManualLoop loop;
    TChatRules rules;
    // Worked times: the message at 20000 ms goes out and restarts the wait. At 30000 ms only 10 s
    // have passed, so it is refused. At 40000 ms, 20 s have passed since the last accepted
    // message, so the refusal did not restart the clock and the whisper goes out.
    rules.InitRoom({2, 0}, {0, 0, 20});
    loop.AdvanceBy(20000);
    EXPECT_FALSE(rules.CheckChat(false));
    loop.AdvanceBy(10000);
    EXPECT_EQ(rules.CheckChat(false).value_or(""), kWait);  // refused: clock not restarted
    loop.AdvanceBy(10000);
    EXPECT_FALSE(rules.CheckChat(true));
}

TEST(ChatRules, FunPhraseAndDiceLimits) {
    ManualLoop loop;
    TChatRules rules;
    rules.InitRoom({3, 0}, {});
    // Entering starts the two-second phrase clock, so the first try is refused with 2 s left. At
    // 1500 ms, the 500 ms left round up to 1.
    EXPECT_EQ(rules.CheckFunPhrase().value_or(""), "发送系统语言时间间隔为2秒，现在还有2秒。");
    loop.AdvanceBy(1500);
    EXPECT_EQ(rules.CheckFunPhrase().value_or(""), "发送系统语言时间间隔为2秒，现在还有1秒。");
    loop.AdvanceBy(500);
    EXPECT_FALSE(rules.CheckFunPhrase());
    // The phrase accepted at 2000 ms restarted the clock, so a second one straight after is
    // refused.
    EXPECT_TRUE(rules.CheckFunPhrase());  // clock restarted

    rules.InitRoom({3, 0}, {});
    const char* waits[] = {"5", "4", "3", "2", "1"};
    // Checks at 0, 1000, 2000, 3000 and 4000 ms report 5 down to 1 seconds left, with the rest
    // rounded up. The last advance is only 999 ms, so the clock stands at 4999. The extra 1 ms
    // below lands exactly on five seconds, where the roll is allowed.
    for (int s = 0; s < 5; ++s) {
        EXPECT_EQ(rules.CheckDice().value_or(""), std::string("骰子时间间隔为5秒，现在还有") + waits[s] + "秒。");
        loop.AdvanceBy(s == 4 ? 999 : 1000);
    }
    loop.AdvanceBy(1);
    EXPECT_FALSE(rules.CheckDice());
}

TEST(ChatRules, RoutingAndAutoReply) {
    struct Row {
        const char* name;
        int32_t from, to;
        bool whisper, blocked;
        ChatRoute broadcast, private_;
    } rows[] = {
        {"public to all", 7, 0, false, false, ChatRoute::Public, ChatRoute::Drop},
        {"to me", 7, 5, false, false, ChatRoute::Private, ChatRoute::Private},
        {"whisper to me", 7, 5, true, false, ChatRoute::Private, ChatRoute::Private},
        {"whisper between others", 7, 8, true, false, ChatRoute::Drop, ChatRoute::Drop},
        {"public between others", 7, 8, false, false, ChatRoute::Public, ChatRoute::Drop},
        {"my own", 5, 0, false, false, ChatRoute::Drop, ChatRoute::Drop},
        {"blocked sender", 7, 5, false, true, ChatRoute::Drop, ChatRoute::Drop},
    };
    for (const auto& r : rows) {
        // The receiving user is 5. A broadcast to everybody or between two others is public, and
        // one addressed to 5 is private. A whisper between others is dropped, as is the user's own
        // message or a blocked sender's. The private route accepts only messages for 5.
        EXPECT_EQ(RouteBroadcast(r.from, r.to, r.whisper, 5, r.blocked), r.broadcast) << r.name;
        EXPECT_EQ(RoutePrivate(r.from, r.to, 5, r.blocked), r.private_) << r.name;
    }
    // An auto-reply needs a nonempty text and a sender other than 5; the last flag turns sending
    // into a notice.
    EXPECT_EQ(DecideAutoReply("", 7, 5, false), AutoReplyAction::None);
    EXPECT_EQ(DecideAutoReply("away", 7, 5, false), AutoReplyAction::Send);
    EXPECT_EQ(DecideAutoReply("away", 7, 5, true), AutoReplyAction::Notice);
    EXPECT_EQ(DecideAutoReply("away", 5, 5, false), AutoReplyAction::None);
}

TEST(ChatRules, TextsAndLinks) {
    EXPECT_EQ(ChatRefusalText(3), "巡管号码禁止聊天！");
    // An unknown refusal code gives an empty text.
    EXPECT_EQ(ChatRefusalText(9), "");
    // Code 0 gives no answer at all, while 7 gives an answer whose text is empty.
    EXPECT_FALSE(FunPhraseAnswerText(0));
    EXPECT_EQ(FunPhraseAnswerText(7).value_or("-"), "");
    EXPECT_EQ(DiceText("bob", 10005), "★系统提示★:bob(10005) 掷出骰子");
    // A 60-character nickname is cut to 37 characters in the dice text.
    EXPECT_EQ(DiceText(std::string(60, 'n'), 1), "★系统提示★:" + std::string(37, 'n') + "(1) 掷出骰子");
    // The last argument picks the port: 2 gives 20022 and 1 gives 20011.
    EXPECT_EQ(RoomLinkUrl("web:8080", 1001, 2), "http://web:8080/kelvo_web_/index.htm?RoomID=1001&vpport=20022");
    EXPECT_EQ(RoomLinkUrl("w", 5, 1).substr(RoomLinkUrl("w", 5, 1).size() - 5), "20011");
}

} // namespace
} // namespace kel
