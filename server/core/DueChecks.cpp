#include "core/DueChecks.h"

#include <algorithm>

namespace kel::server {

DueChecks::DueChecks(ILoop& loop) : loop_(loop), timer_(loop, 0) {
    timer_.OnTimer = [this](TTimer&) { Fire(); };
}

int DueChecks::Add(uint32_t period_ms, Check check) {
    const Tick now = loop_.Now();
    checks_.push_back({std::max<uint32_t>(period_ms, 1), now, now, false, std::move(check)});
    return static_cast<int>(checks_.size()) - 1;
}

bool DueChecks::Awake(int id) const { return checks_.at(static_cast<size_t>(id)).Awake; }

// The first tick of the check's grid after `now`.
Tick DueChecks::NextGridTick(const Entry& e, Tick now) const {
    return now + (e.Period - TickElapsed(now, e.Origin) % e.Period);
}

void DueChecks::Wake(int id) {
    Entry& e = checks_.at(static_cast<size_t>(id));
    if (e.Awake) return;
    e.Awake = true;
    e.Next = NextGridTick(e, loop_.Now());
    // A check woken by another one's work is scheduled when that run ends.
    if (!firing_) Schedule();
}

void DueChecks::Fire() {
    const Tick now = loop_.Now();
    std::vector<size_t> due;
    for (size_t i = 0; i < checks_.size(); ++i)
        if (checks_[i].Awake && TickDiff(now, checks_[i].Next) >= 0) due.push_back(i);
    // Timers that never stopped fire, among those due at one tick, in the
    // order they were last armed: the longer period first (armed a period
    // ago), then in the order they were enabled.
    std::stable_sort(due.begin(), due.end(), [this](size_t a, size_t b) {
        return TickDiff(checks_[a].Next - checks_[a].Period, checks_[b].Next - checks_[b].Period) < 0;
    });
    firing_ = true;
    for (size_t i : due) {
        checks_[i].Next = NextGridTick(checks_[i], now);
        // The handler may wake checks (and add none): index, not reference.
        const bool more = checks_[i].Run();
        checks_[i].Awake = more;
    }
    firing_ = false;
    Schedule();
}

// Arms the timer for the first due tick among the checks awake, or disarms it.
void DueChecks::Schedule() {
    const Tick now = loop_.Now();
    bool any = false;
    int32_t wait = 0;
    for (const Entry& e : checks_) {
        if (!e.Awake) continue;
        const int32_t d = std::max<int32_t>(1, TickDiff(e.Next, now));
        if (!any || d < wait) wait = d;
        any = true;
    }
    timer_.SetEnabled(false);
    if (!any) return;
    timer_.SetInterval(static_cast<uint32_t>(wait));
    timer_.SetEnabled(true);
}

} // namespace kel::server
