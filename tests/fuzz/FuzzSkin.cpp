// Skin bundles (.skn): the header, the zlib payload and its entries. The
// first input byte chooses whether the rest is a whole file as found on
// disk or the payload alone, which is then packed behind a correct header
// so that the fuzzer reaches the entry reader without having to make zlib
// streams. A bundle that is accepted names only files inside its folder,
// packs and unpacks to itself, and its images extract below the folder.
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "config/SkinBundle.h"

namespace {

std::vector<uint8_t> Wrap(const uint8_t* raw, size_t len) {
    std::vector<uint8_t> file = {'K', 'S', 'K', 'N', 1, 0, 0, 0};
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(len >> (8 * i)));
    uLongf packed_len = compressBound(static_cast<uLong>(len));
    std::vector<uint8_t> packed(packed_len);
    if (compress2(packed.data(), &packed_len, raw, static_cast<uLong>(len), Z_BEST_SPEED) != Z_OK) return {};
    file.insert(file.end(), packed.begin(), packed.begin() + static_cast<long>(packed_len));
    return file;
}

bool Equal(const kel::TSkinData& a, const kel::TSkinData& b) {
    if (a.style_sheet != b.style_sheet || a.images.size() != b.images.size()) return false;
    for (size_t i = 0; i < a.images.size(); ++i)
        if (a.images[i].name != b.images[i].name || a.images[i].data != b.images[i].data) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> file = data[0] % 2 == 0 ? std::vector<uint8_t>(data + 1, data + size) : Wrap(data + 1, size - 1);
    auto skin = kel::UnpackSkin(file);
    if (!skin) return 0;

    for (const auto& img : skin->images) {
        const std::filesystem::path p(img.name);
        KEL_FUZZ_CHECK(!img.name.empty() && p.is_relative());
        for (const auto& part : p) KEL_FUZZ_CHECK(part != "..");
    }
    skin->StyleSheetFor("/skin/images");
    auto again = kel::UnpackSkin(kel::PackSkin(*skin));
    KEL_FUZZ_CHECK(again && Equal(*again, *skin));

    // Extracted into a folder of its own: nothing lands outside it.
    const std::filesystem::path root = kel::fuzz::ScratchDir() + "/skin";
    const std::filesystem::path folder = root / "images";
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    std::filesystem::create_directories(folder);
    skin->ExtractImages(folder.string());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const auto rel = std::filesystem::relative(entry.path(), folder);
        KEL_FUZZ_CHECK(!rel.empty() && *rel.begin() != "..");
    }
    return 0;
}
