// Received reliable messages into the envelope: deciphering and the checks
// of signature and code (OpenMessage), and the window's receive handler that
// queues what passes. Whatever opens has the signature and a code in range,
// and seals and opens again to the same plaintext.
#include <cstdint>
#include <vector>

#include "FuzzInput.h"
#include "protocol/Envelope.h"
#include "protocol/InboundQueue.h"
#include "protocol/LayoutSupport.h"
#include "protocol/MessageChannel.h"

namespace {
kel::TEncrypt& Cipher() {
    static kel::TEncrypt cipher;
    return cipher;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& cipher = Cipher();
    auto plain = kel::OpenMessage(cipher, data, size);
    if (plain) {
        KEL_FUZZ_CHECK(plain->size() >= kel::kEnvelopeHead);
        const int32_t code = kel::MessageCode(*plain);
        KEL_FUZZ_CHECK(code >= 0 && code < kel::kCommandCodeLimit);
        auto sealed = kel::SealMessage(cipher, plain->data(), plain->size());
        auto reopened = kel::OpenMessage(cipher, sealed.data(), sealed.size());
        KEL_FUZZ_CHECK(reopened && *reopened == *plain);
    }

    // The same bytes through the window's receive handler, with a filter
    // that writes into the plaintext as the hall's does.
    kel::InboundQueue queue;
    kel::ReceiveMessage(cipher, queue, 0x0100007f, 23456, data, static_cast<int32_t>(size),
                        [](std::vector<uint8_t>& p, uint32_t ip, uint16_t port) {
                            if (p.size() >= 28) {
                                p[22] = static_cast<uint8_t>(ip);
                                p[26] = static_cast<uint8_t>(port);
                            }
                            return true;
                        });
    KEL_FUZZ_CHECK(queue.Size() == (plain ? 1u : 0u));
    return 0;
}
