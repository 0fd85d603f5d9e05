/*
 * Next stamps with the current tick through NextAt, whose lock lets several threads share one
 * sequence.
 */
#include "media/GetTick.h"

namespace kel {

uint32_t TGetTick::Next() { return NextAt(GetTickCount()); }

uint32_t TGetTick::NextAt(Tick now)
{
    std::lock_guard g(lock_);
    if (has_last_ && TickDiff(now, last_) <= 0) now = last_ + 1;
    last_ = now;
    has_last_ = true;
    return now;
}

} // namespace kel
