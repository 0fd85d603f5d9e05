// Picture/Face/Face.xml: groups of emoticons, each with its picker bitmap.
// The folder holds one good bitmap ("f.bmp") that the text may name; an
// emoticon whose bitmap is missing or broken is left out, so pictures and
// entries stay in step.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "config/Emotion.h"

namespace {

// A 2 x 2 bitmap of 24 bits per pixel, bottom-up.
std::vector<uint8_t> SmallBitmap() {
    std::vector<uint8_t> b(54 + 16, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<uint32_t>(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, 2);
    put32(22, 2);
    b[26] = 1;
    b[28] = 24;
    put32(34, 16);
    for (size_t i = 54; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 37);
    return b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder = [] {
        std::string f = kel::fuzz::ScratchDir() + "/Face/";
        std::filesystem::create_directories(f);
        kel::fuzz::WriteFile(f + "f.bmp", SmallBitmap());
        return f;
    }();
    kel::fuzz::WriteFile(folder + "Face.xml", std::span<const uint8_t>(data, size));
    kel::TEmotion faces(folder);
    size_t count = 0;
    for (const auto& g : faces.Groups()) {
        KEL_FUZZ_CHECK(g.first_index == static_cast<int32_t>(count));
        for (const auto& f : g.faces) {
            KEL_FUZZ_CHECK(f.id.size() <= 4 * kel::kEmotionIdMax && f.tip.size() <= 4 * kel::kEmotionTipMax);
            faces.FindEmotion(f.id);
        }
        count += g.faces.size();
    }
    KEL_FUZZ_CHECK(faces.Images().size() == count);
    return 0;
}
