/*
 * Drives ILoop's timers and posted tasks on a clock held in now_, which moves only when a test
 * calls AdvanceBy or ResetClock.
 */
#include "platform/ManualLoop.h"

namespace kel {

// installed_ records whether this loop took the tick source, so the destructor clears it only in
// that case.
ManualLoop::ManualLoop(Tick start, InstallClock install) : now_(start), installed_(install == InstallClock::Yes) {
    if (installed_) SetTickSource(this);
}

ManualLoop::~ManualLoop() {
    if (installed_) SetTickSource(nullptr);
}

void ManualLoop::RunUntilIdle() {
    // Bounded so that a task that keeps re-posting itself cannot hang a test.
    for (int i = 0; i < 10000 && RunPostedTasks() > 0; ++i) {
    }
}

bool ManualLoop::ResetClock(Tick tick) {
    if (HasTimers()) return false;
    now_.store(tick, std::memory_order_release);
    return true;
}

void ManualLoop::AdvanceBy(uint32_t ms) {
    const Tick target = Now() + ms;
    RunUntilIdle();
    Armed a{};
    // NextDue yields the earliest timer due by target, and Fire re-arms it one interval after its
    // due tick. A 100 ms timer under AdvanceBy(250) from 1000 fires at 1100 and 1200, and the
    // clock then rests at 1250.
    while (NextDue(target, a)) {
        now_.store(a.due, std::memory_order_release);
        Fire(a, a.due);
        RunUntilIdle();
    }
    now_.store(target, std::memory_order_release);
    RunUntilIdle();
}

} // namespace kel
