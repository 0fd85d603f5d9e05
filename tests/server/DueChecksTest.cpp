// The server's periodic checks that sleep while nothing is due: woken at
// odd ticks and put to sleep again, they do their work on the very ticks,
// and in the same order, as timers enabled when the checks were added and
// never stopped; in between no timer is armed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/DueChecks.h"
#include "platform/ManualLoop.h"
#include "platform/Timer.h"

namespace kel::server::test {
namespace {

// Work items of one check: each is done at the first run at or after its due tick.
struct Work {
    std::string Name;
    std::vector<Tick> Due;
    // Runs the check at `now`; logs what was done; whether work is left.
    bool Run(Tick now, std::vector<std::string>& log) {
        std::erase_if(Due, [&](Tick d) {
            if (TickDiff(now, d) < 0) return false;
            log.push_back(Name + "@" + std::to_string(now));
            return true;
        });
        return !Due.empty();
    }
};

TEST(DueChecks, WorkIsDoneOnTheTicksOfTimersThatNeverStoppedAndNoTimerIsArmedBetween) {
    // The checks: one every second, one every five seconds, both from tick 1000.
    struct Added {
        Tick At;
        int Check;
        Tick Due;
    } const added[] = {
        {1500, 0, 4200},    // first second grid tick at or after 4200: 5000
        {2000, 1, 12000},   // five-second grid: 16000
        {9000, 0, 15500},   // at 16000 too, after the five-second one (armed earlier)
        {20000, 0, 22000},  // woken on a grid tick: runs a period later
        {20000, 1, 20001},  // 21000
        {60000, 1, 60000},  // due when added: 61000, the next grid tick
    };

    ManualLoop loop(1000);
    DueChecks checks(loop);
    std::vector<Work> sleepy = {{"second", {}}, {"five", {}}};
    std::vector<std::string> sleepy_log;
    int runs = 0;
    const uint32_t periods[] = {1000, 5000};
    std::vector<int> ids;
    for (size_t k = 0; k < 2; ++k)
        ids.push_back(checks.Add(periods[k], [&, k] {
            ++runs;
            return sleepy[k].Run(loop.Now(), sleepy_log);
        }));

    // The same work on plain timers enabled at the start, on a loop of its own.
    ManualLoop ref_loop(1000, ManualLoop::InstallClock::No);
    std::vector<Work> steady = {{"second", {}}, {"five", {}}};
    std::vector<std::string> steady_log;
    int steady_runs = 0;
    std::vector<std::unique_ptr<TTimer>> timers;
    for (size_t k = 0; k < 2; ++k) {
        timers.push_back(std::make_unique<TTimer>(ref_loop, periods[k]));
        timers.back()->OnTimer = [&, k](TTimer&) {
            ++steady_runs;
            steady[k].Run(ref_loop.Now(), steady_log);
        };
        timers.back()->SetEnabled(true);
    }

    EXPECT_FALSE(loop.TimersArmed()) << "nothing is due yet";
    for (const Added& a : added) {
        loop.AdvanceBy(static_cast<uint32_t>(TickDiff(a.At, loop.Now())));
        ref_loop.AdvanceBy(static_cast<uint32_t>(TickDiff(a.At, ref_loop.Now())));
        sleepy[static_cast<size_t>(a.Check)].Due.push_back(a.Due);
        steady[static_cast<size_t>(a.Check)].Due.push_back(a.Due);
        checks.Wake(ids[static_cast<size_t>(a.Check)]);
        EXPECT_TRUE(loop.TimersArmed());
        EXPECT_TRUE(checks.Awake(ids[static_cast<size_t>(a.Check)]));
    }
    loop.AdvanceBy(10000);
    ref_loop.AdvanceBy(10000);

    const std::vector<std::string> expected = {"second@5000", "five@16000", "second@16000",
                                               "five@21000",  "second@22000", "five@61000"};
    EXPECT_EQ(steady_log, expected);
    EXPECT_EQ(sleepy_log, expected);
    EXPECT_FALSE(loop.TimersArmed()) << "all work done";
    EXPECT_FALSE(checks.Armed());
    EXPECT_FALSE(checks.Awake(ids[0]) || checks.Awake(ids[1]));
    // Timers that never stop run 69 + 13 times in 69 s; the checks only
    // while work waited: 4 + 7 + 2 every second, 3 + 1 + 1 every five.
    EXPECT_EQ(steady_runs, 69 + 13);
    EXPECT_EQ(runs, 13 + 5);
}

TEST(DueChecks, ACheckWokenByAnotherRunsOnItsOwnNextGridTick) {
    ManualLoop loop(1000);
    DueChecks checks(loop);
    std::vector<Tick> second_ran;
    int second = -1;
    int first_runs = 0;
    const int first = checks.Add(1000, [&] {
        checks.Wake(second);
        return ++first_runs < 2;
    });
    second = checks.Add(3000, [&] {
        second_ran.push_back(loop.Now());
        return false;
    });
    checks.Wake(first);
    loop.AdvanceBy(1000);  // tick 2000: the first runs and wakes the second
    EXPECT_EQ(loop.MsUntilNextTimer(), 1000);
    loop.AdvanceBy(10000);
    EXPECT_EQ(second_ran, std::vector<Tick>{4000});
    EXPECT_EQ(first_runs, 2);
    EXPECT_FALSE(loop.TimersArmed());
}

} // namespace
} // namespace kel::server::test
