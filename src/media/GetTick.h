#pragma once
// Stamps for the chunks and packages of one sender: the millisecond tick,
// or one more than the last stamp when the tick has not moved past it, so
// that stamps are strictly increasing even within one millisecond. "Past"
// is measured as a tick difference, so the stamps go on following the
// clock when the 32-bit tick wraps.
#include <cstdint>
#include <mutex>

#include "platform/Tick.h"

namespace kel {

class TGetTick {
public:
    uint32_t Next();
    uint32_t NextAt(Tick now);

private:
    std::mutex lock_;
    bool has_last_ = false;
    uint32_t last_ = 0;
};

} // namespace kel
