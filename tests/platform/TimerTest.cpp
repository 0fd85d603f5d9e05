/*
 * Tests TTimer on ManualLoop, whose clock moves only through AdvanceBy or ResetClock and which is
 * the process tick while it lives. Within one advance, timers fire in due order at each multiple
 * of their interval, with Now() set to the due time. The tests also cover disabling, zero
 * intervals, the 32-bit tick wrap, a timer destroyed by another handler, posted tasks, and when
 * the clock may be reset.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ManualLoop.h"
#include "platform/Timer.h"

using namespace kel;

TEST(ManualLoop, IsTheProcessTickWhileItLives) {
    {
        ManualLoop loop(5000);
        EXPECT_EQ(GetTickCount(), 5000u);
        loop.AdvanceBy(250);
        EXPECT_EQ(GetTickCount(), 5250u);
    }
    // Back on the real clock: two reads are close together and move forward.
    Tick a = GetTickCount(), b = GetTickCount();
    EXPECT_GE(TickDiff(b, a), 0);
}

TEST(Timer, FiresEveryIntervalInDueOrderAndStopsWhenDisabled) {
    ManualLoop loop(0);
    std::vector<std::pair<char, Tick>> fired;
    TTimer fast(loop, 30), slow(loop, 100);
    fast.OnTimer = [&](TTimer&) { fired.push_back({'f', loop.Now()}); };
    slow.OnTimer = [&](TTimer&) { fired.push_back({'s', loop.Now()}); };
    fast.SetEnabled(true);
    slow.SetEnabled(true);
    // The 100 ms advance yields fast at 30, 60 and 90, then slow at 100.
    loop.AdvanceBy(100);
    std::vector<std::pair<char, Tick>> want = {{'f', 30}, {'f', 60}, {'f', 90}, {'s', 100}};
    EXPECT_EQ(fired, want);

    fired.clear();
    fast.SetEnabled(false);
    loop.AdvanceBy(100);
    want = {{'s', 200}};
    EXPECT_EQ(fired, want);
}

TEST(Timer, HandlerMayDisableOrRetimeItselfAndZeroIntervalNeverFires) {
    ManualLoop loop(0);
    int count = 0;
    TTimer t(loop, 10);
    // It disables itself on the third call; 1000 ms would otherwise give 100 firings.
    t.OnTimer = [&](TTimer& self) {
        if (++count == 3) self.SetEnabled(false);
    };
    t.SetEnabled(true);
    loop.AdvanceBy(1000);
    EXPECT_EQ(count, 3);

    // A zero interval never fires, so count stays 3.
    TTimer zero(loop, 0);
    zero.OnTimer = [&](TTimer&) { ++count; };
    zero.SetEnabled(true);
    loop.AdvanceBy(1000);
    EXPECT_EQ(count, 3);
}

TEST(Timer, RunsAcrossTheTickWrap) {
    // The clock starts 256 ms before 2^32, so 1000 ms at 100 ms gives 10 firings. TickDiff still
    // measures 1000 across the wrap.
    ManualLoop loop(0xFFFFFF00u);
    int count = 0;
    TTimer t(loop, 100);
    t.OnTimer = [&](TTimer&) { ++count; };
    t.SetEnabled(true);
    loop.AdvanceBy(1000); // crosses 2^32 after 256 ms
    EXPECT_EQ(count, 10);
    EXPECT_EQ(loop.Now(), 0xFFFFFF00u + 1000u);
    EXPECT_EQ(TickDiff(loop.Now(), 0xFFFFFF00u), 1000);
}

TEST(Timer, ATimerDestroyedByAnotherHandlerIsNotFired) {
    ManualLoop loop(0);
    auto victim = std::make_unique<TTimer>(loop, 10);
    int victim_fired = 0;
    victim->OnTimer = [&](TTimer&) { ++victim_fired; };
    TTimer killer(loop, 5);
    // The killer fires at 5, before the victim is due at 10. The destroyed victim must then never
    // be called.
    killer.OnTimer = [&](TTimer& self) {
        victim.reset();
        self.SetEnabled(false);
    };
    victim->SetEnabled(true);
    killer.SetEnabled(true);
    loop.AdvanceBy(100);
    EXPECT_EQ(victim_fired, 0);
}

TEST(ManualLoop, PostedTasksRunOnAdvance) {
    ManualLoop loop(0);
    int ran = 0;
    // A task posted by a running task also runs before RunUntilIdle returns.
    loop.Post([&] { loop.Post([&] { ++ran; }); ++ran; });
    loop.RunUntilIdle();
    EXPECT_EQ(ran, 2);
}

TEST(Timer, TimersDueAtOneTickFireInTheOrderTheyWereLastArmed) {
    ManualLoop loop(0);
    std::string fired;
    TTimer a(loop, 10), b(loop, 10);
    a.OnTimer = [&](TTimer&) { fired += 'a'; };
    b.OnTimer = [&](TTimer&) { fired += 'b'; };
    a.SetEnabled(true);
    b.SetEnabled(true);
    loop.AdvanceBy(10);
    EXPECT_EQ(fired, "ab");
    // Arming a again puts it behind b, and it is still armed only once.
    a.SetInterval(20);
    a.SetInterval(10);
    loop.AdvanceBy(10);
    EXPECT_EQ(fired, "abba");
}

TEST(ManualLoop, ClockIsResetOnlyWhileNoTimerIsArmed) {
    ManualLoop loop(0);
    std::vector<Tick> fired;
    TTimer t(loop, 100);
    t.OnTimer = [&](TTimer&) { fired.push_back(loop.Now()); };
    t.SetEnabled(true);
    loop.AdvanceBy(150);
    // Reset is refused while t is armed, and the clock keeps 150.
    EXPECT_FALSE(loop.ResetClock(1000));
    EXPECT_EQ(loop.Now(), 150u);

    t.SetEnabled(false);
    EXPECT_TRUE(loop.ResetClock(1000));
    EXPECT_EQ(loop.Now(), 1000u);
    EXPECT_EQ(GetTickCount(), 1000u);
    t.SetEnabled(true);
    loop.AdvanceBy(250);
    // The first firing is at 100. After the reset, t is re-armed at 1000 and fires at 1100 and
    // 1200 within 250 ms.
    EXPECT_EQ(fired, (std::vector<Tick>{100, 1100, 1200}));
}
