// Gift.dat: whole 83-byte records, a partial one at the end dropped. Every
// record read gives back its fields; written out again and read, it is the
// same record (texts are cut to their fields on a character boundary).
#include <cstdint>
#include <span>

#include "FuzzInput.h"
#include "config/Gift.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = kel::fuzz::ScratchDir() + "/Gift.dat";
    kel::fuzz::WriteFile(file, std::span<const uint8_t>(data, size));
    kel::TGift gifts(file);
    KEL_FUZZ_CHECK(static_cast<size_t>(gifts.GiftCount()) == size / kel::kGiftRecordSize);
    KEL_FUZZ_CHECK(gifts.DroppedBytes() == size % kel::kGiftRecordSize);
    for (int i = 0; i < gifts.GiftCount(); ++i) {
        const kel::TGiftInfo* g = gifts.GiftAt(i);
        KEL_FUZZ_CHECK(g && gifts.FindGift(g->id));
        auto bytes = kel::EncodeGiftRecord(*g);
        KEL_FUZZ_CHECK(bytes.size() == kel::kGiftRecordSize);
        auto back = kel::DecodeGiftRecord(std::span<const uint8_t, kel::kGiftRecordSize>(bytes.data(), kel::kGiftRecordSize));
        KEL_FUZZ_CHECK(back.id == g->id && back.price == g->price && back.name == g->name &&
                       back.category == g->category && back.picture == g->picture && back.animation == g->animation);
    }
    for (int i = 0; i < gifts.CategoryCount(); ++i) gifts.CategoryAt(i);
    return 0;
}
