// Datagrams into the media transport: the readers of every media datagram
// (data packet, resend request, registration, answers, subscription) and
// the numbered channels' receive path with its gap table, echo check and
// resend answers, with packets of our own going out on some channels and
// the resend sweep running between datagrams. Input: a script of steps.
//   step 0-1   a datagram from peer n: a 16-bit length and the bytes
//   step 2     time passes: a 16-bit count of 10 ms, then a sweep
//   step 3     we send a packet: channel byte and a 16-bit payload length
//   step 4     the endpoint is closed and opened (counters start over)
// Every datagram the channels send is a resend request or a data packet
// that the readers take back.
#include <cstdint>
#include <span>
#include <vector>

#include "FuzzInput.h"
#include "media/MediaChannels.h"
#include "protocol/MediaPackets.h"

namespace {

void ReadEveryLayout(std::span<const uint8_t> b) {
    if (auto d = kel::ReadMediaData(b)) {
        KEL_FUZZ_CHECK(d->payload.size() + kel::kMediaDataHeaderBytes == b.size());
        kel::fuzz::TouchAll(d->payload.data(), d->payload.size());
        std::vector<uint8_t> out(b.size());
        KEL_FUZZ_CHECK(d->payload.size() > kel::kMediaMaxPayload || !kel::MediaChannelValid(d->channel) ||
                       kel::WriteMediaData(out, d->sequence, d->channel, d->payload) == b.size());
    }
    if (auto r = kel::ReadMediaResend(b)) KEL_FUZZ_CHECK(kel::ReadMediaResend(kel::WriteMediaResend(*r)) == r);
    if (auto r = kel::ReadMediaRegister(b)) {
        KEL_FUZZ_CHECK(r->ticket_text.size() <= kel::kMediaTicketTextMax);
        KEL_FUZZ_CHECK(kel::ReadMediaRegister(kel::WriteMediaRegister(*r)) == r);
    }
    if (auto a = kel::ReadMediaSendAnswer(b)) KEL_FUZZ_CHECK(kel::ReadMediaSendAnswer(kel::WriteMediaSendAnswer(*a)) == a);
    if (auto a = kel::ReadMediaViewAnswer(b)) {
        // A text without its terminator fills the field; the writer keeps one.
        KEL_FUZZ_CHECK(a->text.size() <= kel::kMediaAnswerTextBytes);
        if (a->text.size() < kel::kMediaAnswerTextBytes)
            KEL_FUZZ_CHECK(kel::ReadMediaViewAnswer(kel::WriteMediaViewAnswer(*a)) == a);
    }
    if (auto s = kel::ReadMediaSubscribe(b)) KEL_FUZZ_CHECK(kel::ReadMediaSubscribe(kel::WriteMediaSubscribe(*s)) == s);
    if (auto u = kel::ReadMediaUnsubscribe(b)) KEL_FUZZ_CHECK(kel::ReadMediaUnsubscribe(kel::WriteMediaUnsubscribe(*u)) == u);
}

void CheckSent(uint32_t, uint16_t, const uint8_t* data, int32_t len) {
    KEL_FUZZ_CHECK(len > 0);
    std::span<const uint8_t> b(data, static_cast<size_t>(len));
    KEL_FUZZ_CHECK(kel::ReadMediaResend(b) || kel::ReadMediaData(b));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One set of channels for the process: making one clears 32 gap tables
    // of 1000 entries, which would cost more than the run. Each run starts
    // from cleared counters and tables; only the rings of sent packets stay.
    static kel::TMediaChannels channels(CheckSent);
    channels.ResetCounters();
    channels.ResetEcho();
    const uint32_t peers[2] = {0x0100007f, 0x0200007f};
    kel::Tick now = 200000;
    std::vector<uint8_t> own(2100, 0x33);
    channels.SendPack(kel::kMediaChannelAudio, peers[0], 6000, own.data(), 400);

    kel::fuzz::FuzzInput in(data, size);
    while (!in.Empty()) {
        const uint8_t step = in.U8() % 5;
        if (step < 2) {
            auto b = in.Block();
            ReadEveryLayout(b);
            const auto verdict = channels.Receive(peers[step], static_cast<uint16_t>(6000 + step), b.data(),
                                                  static_cast<int32_t>(b.size()), now);
            if (verdict == kel::TMediaChannels::Verdict::Deliver) {
                auto d = kel::ReadMediaData(b);
                KEL_FUZZ_CHECK(d && kel::MediaChannelValid(d->channel));
            }
        } else if (step == 2) {
            now += 10u * in.U16();
            channels.Sweep(now);
        } else if (step == 3) {
            const uint8_t channel = in.U8();
            const uint16_t len = in.U16() % own.size();
            const bool sent = channels.SendPack(channel, peers[1], 6001, own.data(), len);
            KEL_FUZZ_CHECK(sent == (kel::MediaChannelValid(channel) && len <= kel::kMediaMaxPayload));
        } else {
            channels.ResetCounters();
            channels.ResetEcho();
        }
    }
    return 0;
}
