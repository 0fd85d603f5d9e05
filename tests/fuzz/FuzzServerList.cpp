// The 610-byte record the server-list provider fills: a count and six
// enciphered host texts behind length bytes. The count and the lengths are
// trusted only within their bounds; every host that deciphers is handed to
// the resolver, and at most six addresses come back.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzInput.h"
#include "config/ServerList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kel::TServerListRecord record{};
    std::memcpy(record.data(), data, std::min(size, record.size()));
    auto addresses = kel::ParseServerList(record, [](const std::string& host) {
        KEL_FUZZ_CHECK(host.size() <= kel::kServerEntryTextMax);
        return host.empty() ? 0u : static_cast<uint32_t>(host.size());
    });
    KEL_FUZZ_CHECK(addresses.size() <= static_cast<size_t>(kel::kMaxServers));
    return 0;
}
