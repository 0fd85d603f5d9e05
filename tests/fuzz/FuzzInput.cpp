#include "FuzzInput.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundation/kelDebug.h"

namespace kel::fuzz {

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

const std::string& ScratchDir() {
    // Never freed: the exit handler below still needs it after the
    // statics are gone.
    static const std::string& dir = *new std::string([] {
        // In memory when the machine has it: the server target's database
        // would otherwise wait for the disk at every commit.
        std::error_code ec;
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                          : std::filesystem::temp_directory_path();
        std::string tmpl = (base / "kel-fuzz-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) Fail("no scratch folder");
        GlobalDebug().Enabled = false;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(ScratchDir(), ec);
        });
        return tmpl;
    }());
    return dir;
}

void WriteFile(const std::string& path, std::span<const uint8_t> bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f) Fail("cannot write a scratch file");
}

} // namespace kel::fuzz
