#pragma once
// Takes a fuzzer's input apart into the pieces a target feeds its reader:
// small numbers that choose what happens next, and length-prefixed byte
// strings. Reading past the end gives zeros and empty strings, so every
// input is a valid script.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kel::fuzz {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : p_(data), n_(size) {}

    bool Empty() const { return pos_ >= n_; }
    size_t Remaining() const { return n_ - pos_; }

    uint8_t U8() { return pos_ < n_ ? p_[pos_++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
    uint32_t U32() { return U16() | (static_cast<uint32_t>(U16()) << 16); }

    // Up to `len` bytes (fewer when the input ends).
    std::span<const uint8_t> Bytes(size_t len) {
        const size_t take = len < Remaining() ? len : Remaining();
        std::span<const uint8_t> s(p_ + pos_, take);
        pos_ += take;
        return s;
    }
    // A byte string behind a 16-bit length.
    std::span<const uint8_t> Block() { return Bytes(U16()); }
    std::span<const uint8_t> Rest() { return Bytes(Remaining()); }

private:
    const uint8_t* p_;
    size_t n_;
    size_t pos_ = 0;
};

// Appends to a seed in the framing FuzzInput reads.
class SeedWriter {
public:
    SeedWriter& U8(uint8_t v) { b_.push_back(v); return *this; }
    SeedWriter& U16(uint16_t v) { return U8(static_cast<uint8_t>(v)).U8(static_cast<uint8_t>(v >> 8)); }
    SeedWriter& U32(uint32_t v) { return U16(static_cast<uint16_t>(v)).U16(static_cast<uint16_t>(v >> 16)); }
    SeedWriter& Bytes(std::span<const uint8_t> s) { b_.insert(b_.end(), s.begin(), s.end()); return *this; }
    SeedWriter& Block(std::span<const uint8_t> s) { return U16(static_cast<uint16_t>(s.size())).Bytes(s); }
    const std::vector<uint8_t>& Data() const { return b_; }

private:
    std::vector<uint8_t> b_;
};

// Touches every byte of a buffer a reader handed out, so that the address
// sanitizer sees a piece that lies outside its allocation.
inline uint8_t TouchAll(const uint8_t* p, size_t n) {
    uint8_t x = 0;
    for (size_t i = 0; i < n; ++i) x ^= p[i];
    return x;
}

// The targets whose readers take files write the input into a scratch
// folder of the process (removed at exit). Logging is switched off there:
// the day log would grow by a line for each run.
const std::string& ScratchDir();
void WriteFile(const std::string& path, std::span<const uint8_t> bytes);
inline void WriteFile(const std::string& path, const std::string& text) {
    WriteFile(path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Stops the run with a message when a property does not hold; libFuzzer
// records the input as a crash.
[[noreturn]] void Fail(const char* what);
#define KEL_FUZZ_CHECK(cond) ((cond) ? (void)0 : ::kel::fuzz::Fail(#cond))

} // namespace kel::fuzz
