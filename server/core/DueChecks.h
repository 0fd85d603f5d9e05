#pragma once
// The periodic checks of a server part (time limits, charges, ban expiry,
// silent sessions) on one timer that is armed only while a check has
// something to look at. Each check keeps the grid of its period from the
// moment it was added, the ticks a timer enabled then would fire on, so a
// check that sleeps and is woken again runs at the same ticks as one that
// never stopped. Checks due at one tick run in the order such timers would
// fire: the longer period first, then in the order they were added.
// Runs on the loop's thread.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/Loop.h"
#include "platform/Timer.h"

namespace kel::server {

class DueChecks {
public:
    // Does the check's work; returns whether anything is still to be looked
    // at later. The check sleeps when it returns false.
    using Check = std::function<bool()>;

    explicit DueChecks(ILoop& loop);
    DueChecks(const DueChecks&) = delete;
    DueChecks& operator=(const DueChecks&) = delete;

    // A new check, asleep, on the grid of `period_ms` from now.
    int Add(uint32_t period_ms, Check check);
    // Something became due for check `id`: it runs at its next grid tick
    // after now, and every period after, until it returns false.
    void Wake(int id);
    bool Awake(int id) const;
    // Whether the shared timer is armed (some check is awake).
    bool Armed() const { return timer_.Enabled(); }

private:
    struct Entry {
        uint32_t Period;
        Tick Origin;
        Tick Next;
        bool Awake;
        Check Run;
    };
    Tick NextGridTick(const Entry& e, Tick now) const;
    void Fire();
    void Schedule();

    ILoop& loop_;
    std::vector<Entry> checks_;
    TTimer timer_;
    bool firing_ = false;
};

} // namespace kel::server
