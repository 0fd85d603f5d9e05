#pragma once
// How often one sender may do something: `rate` times a second on average
// and twice as many at once (a token bucket). Starts full.
#include <algorithm>
#include <cstdint>

#include "platform/Tick.h"

namespace kel::server {

struct Allowance {
    double Left = -1;  // below 0: never used yet
    Tick At = 0;       // when Left was last brought up to date

    // Uses one if one is left at `now`; a rate of 0 or less is no bound.
    bool Take(int32_t rate, Tick now) {
        if (rate <= 0) return true;
        const double most = 2.0 * rate;
        Left = Left < 0 ? most : std::min(most, Left + TickElapsed(now, At) * (rate / 1000.0));
        At = now;
        if (Left < 1.0) return false;
        Left -= 1.0;
        return true;
    }
};

} // namespace kel::server
