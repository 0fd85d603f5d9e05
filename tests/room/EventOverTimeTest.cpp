/*
 * Checks that TEventOverTime keeps each outstanding request, keyed by command code and a number,
 * until 10000 ms have passed on the ManualLoop clock, then reports it once through OnTimeout and
 * drops it. A timeout report names the failed action. EndWait removes an answered request, and a
 * repeated AddWait keeps the first timestamp. Each test advances virtual time before calling
 * CheckTimeouts, which is where expiry and reporting happen.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "room/EventOverTime.h"
#include "platform/ManualLoop.h"
#include "protocol/Commands.h"

using namespace kel;

namespace {

// Collects every timeout text in order so tests can compare the exact sequence. The handler
// captures this, so a copied or moved Tracker would still report into the original's vector.
struct Tracker {
    TEventOverTime t;
    std::vector<std::string> reports;
    Tracker() {
        t.OnTimeout = [this](const std::string& msg) { reports.push_back(msg); };
    }
};

} // namespace

// The second start puts the 10000 ms deadline past the 32-bit wrap. With start 4294962295, the
// deadline tick is 4999, so elapsed time must be measured modulo 2^32 for the request to survive
// 9999 ms there.
TEST(EventOverTime, KeptAt9999MsReportedOnceAt10000) {
    // Once away from the wrap, once straddling it.
    for (Tick start : {Tick{1000}, Tick{0xFFFFFFFFu - 5000u}}) {
        ManualLoop loop(start);
        Tracker tr;
        tr.t.AddWait(cmd::kAskMic, 7);
        loop.AdvanceBy(9999);
        tr.t.CheckTimeouts();
        // FindWait gives the request's index, 0 here, and -1 once it is gone.
        EXPECT_EQ(tr.t.FindWait(cmd::kAskMic, 7), 0) << start;
        EXPECT_TRUE(tr.reports.empty()) << start;

        loop.AdvanceBy(1);
        tr.t.CheckTimeouts();
        // The second check finds nothing left, so a single report proves expiry removes the entry.
        tr.t.CheckTimeouts();
        EXPECT_EQ(tr.t.FindWait(cmd::kAskMic, 7), -1) << start;
        EXPECT_EQ(tr.reports, std::vector<std::string>{"网络超时!请求上麦无应答!请稍候再试!"}) << start;
    }
}

// Re-adding kKickUser key 1 at 6000 ms returns its old index 0 and leaves Count at 2. Both
// requests then expire together at 10000 ms, which would not happen if the timestamp had been
// reset, since key 1 would be only 4000 ms old.
TEST(EventOverTime, ARepeatedRequestKeepsItsFirstTimeStamp) {
    ManualLoop loop(50000);
    Tracker tr;
    EXPECT_EQ(tr.t.AddWait(cmd::kKickUser, 1), 0);
    EXPECT_EQ(tr.t.AddWait(cmd::kKickUser, 2), 1);
    loop.AdvanceBy(6000);
    EXPECT_EQ(tr.t.AddWait(cmd::kKickUser, 1), 0);
    EXPECT_EQ(tr.t.Count(), 2u);
    loop.AdvanceBy(4000); // 10000 ms after the first request
    tr.t.CheckTimeouts();
    EXPECT_EQ(tr.reports.size(), 2u);
    EXPECT_EQ(tr.t.Count(), 0u);
}

// Ending key 20 shifts key 30 from index 2 to 1. Ending an unknown key or an already expired one
// changes nothing.
TEST(EventOverTime, AnsweredRequestsAreNotReportedAndLateAnswersAreIgnored) {
    ManualLoop loop;
    Tracker tr;
    tr.t.AddWait(cmd::kUserProfileQuery, 10);
    tr.t.AddWait(cmd::kSendGift, 20);
    tr.t.AddWait(cmd::kSendGift, 30);
    tr.t.EndWait(cmd::kSendGift, 20);
    EXPECT_EQ(tr.t.FindWait(cmd::kSendGift, 20), -1);
    EXPECT_EQ(tr.t.FindWait(cmd::kSendGift, 30), 1);
    tr.t.EndWait(cmd::kSendGift, 99); // no such request
    loop.AdvanceBy(10000);
    tr.t.CheckTimeouts();
    EXPECT_EQ(tr.reports.size(), 2u);
    tr.t.EndWait(cmd::kUserProfileQuery, 10); // the answer arrives too late
    EXPECT_EQ(tr.t.Count(), 0u);
}

// Each registered code gets its own detail with the key in parentheses. Codes without a detail
// fall back to the generic text.
TEST(EventOverTime, ReportNamesTheFailedAction) {
    struct Case {
        int32_t code;
        const char* text;
    };
    const Case cases[] = {
        {cmd::kUserProfileQuery, "网络超时!查看用户(123456)信息失败!请稍候再试!"},
        {cmd::kKickUser, "网络超时!踢用户(123456)出房间时失败!请稍候再试!"},
        {cmd::kUserAddressQuery, "网络超时!查看用户(123456)IP失败！请稍候再试!"},
        {cmd::kSendGift, "网络超时!给用户(123456)送礼失败!请稍候再试!"},
        {cmd::kExchangeGift, "网络超时!兑换礼品不成功!请稍候再试!"},
        {cmd::kWatchPriMic, "网络超时!打开用户(123456)私麦失败!请稍候再试!"},
        {cmd::kAskMic, "网络超时!请求上麦无应答!请稍候再试!"},
        // Registered requests without a detail of their own.
        {cmd::kForbidChat, "网络超时!请稍候再试!"},
        {cmd::kFunPhrase, "网络超时!请稍候再试!"},
    };
    ManualLoop loop;
    for (const Case& c : cases) {
        Tracker tr;
        tr.t.AddWait(c.code, 123456);
        loop.AdvanceBy(10000);
        tr.t.CheckTimeouts();
        EXPECT_EQ(tr.reports, std::vector<std::string>{c.text}) << c.code;
    }
    // TimeoutText can be called without a tracker, and a negative key is printed with its sign.
    EXPECT_EQ(TEventOverTime::TimeoutText(cmd::kKickUser, -5), "网络超时!踢用户(-5)出房间时失败!请稍候再试!");
}

// Without a handler, expired requests are still dropped. When a handler clears the tracker during
// the walk, only one of the five expired requests is reported.
TEST(EventOverTime, TimesOutSilentlyWithoutHandlerAndSurvivesAHandlerThatClears) {
    ManualLoop loop;
    TEventOverTime silent;
    silent.AddWait(cmd::kAskMic, 1);
    loop.AdvanceBy(10000);
    silent.CheckTimeouts();
    EXPECT_EQ(silent.Count(), 0u);

    // A report whose handler clears the tracker ends the walk cleanly.
    TEventOverTime t;
    int reports = 0;
    t.OnTimeout = [&](const std::string&) {
        ++reports;
        t.ClearWaits();
    };
    for (int32_t key = 0; key < 5; ++key)
        t.AddWait(cmd::kSendGift, key);
    loop.AdvanceBy(10000);
    t.CheckTimeouts();
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(t.Count(), 0u);
}
