#pragma once
// How often one sender may do something: `rate` times a second on average
// and twice as many at once, or a bucket of a given size (a token bucket).
// Starts full.
#include <algorithm>
#include <cstdint>

#include "platform/Tick.h"

namespace kel::server {

struct Allowance {
    double Left = -1;  // below 0: never used yet
    Tick At = 0;       // when Left was last brought up to date

    // Uses one if one is left at `now`; a rate of 0 or less is no bound.
    bool Take(int32_t rate, Tick now) { return rate <= 0 || Take(rate, 2.0 * rate, now); }

    // The same with the bucket's size given: `per_second` on average and
    // at most `most` at once.
    bool Take(double per_second, double most, Tick now) {
        Left = Left < 0 ? most : std::min(most, Left + TickElapsed(now, At) * (per_second / 1000.0));
        At = now;
        if (Left < 1.0) return false;
        Left -= 1.0;
        return true;
    }
};

} // namespace kel::server
