// Windows bitmaps as the installation ships them (emoticon pickers, image
// strips): a decoded bitmap has exactly width x height RGBA pixels, and its
// corner colours and mask can be taken.
#include <cstdint>
#include <vector>

#include "FuzzInput.h"
#include "config/Bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto bmp = kel::DecodeBitmap(std::vector<uint8_t>(data, data + size));
    if (!bmp) return 0;
    KEL_FUZZ_CHECK(bmp->width > 0 && bmp->height > 0 && bmp->width <= 8192 && bmp->height <= 8192);
    KEL_FUZZ_CHECK(bmp->rgba.size() == static_cast<size_t>(bmp->width) * static_cast<size_t>(bmp->height) * 4);
    bmp->MaskColour(bmp->LowerLeftRGB());
    bmp->TopLeftRGB();
    return 0;
}
