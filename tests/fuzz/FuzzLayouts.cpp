// Every message layout's reader on the same bytes: each reader refuses what
// is not its own (another code, too short, counts and lengths beyond the
// message) and reads nothing outside the bytes it was given. What a reader
// accepts must survive a round trip: written out and read again, it gives
// the same message bytes.
#include <cstdint>
#include <vector>

#include "FuzzInput.h"
#include "LayoutList.h"
#include "protocol/LayoutSupport.h"

using kel::Decode;
using kel::Encode;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kel::fuzz::ForEachLayout([&]<class T>() {
        auto msg = Decode<T>(data, size);
        if (!msg) return;
        const std::vector<uint8_t> once = Encode(*msg);
        auto again = Decode<T>(once);
        KEL_FUZZ_CHECK(again.has_value());
        KEL_FUZZ_CHECK(Encode(*again) == once);
    });
    return 0;
}
