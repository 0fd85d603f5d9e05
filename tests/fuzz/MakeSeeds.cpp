// Writes the starting corpora of the fuzz targets, one folder per target
// below the folder given on the command line: each file is one input in the
// framing its target reads. Built and run by scripts/fuzz.sh; the layout
// tests add the hand-written bytes of every layout (KEL_SEED_DIR).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "LayoutList.h"
#include "config/Gift.h"
#include "config/ServerList.h"
#include "config/SkinBundle.h"
#include "config/TextCipher.h"
#include "media/AudioFormat.h"
#include "media/OpusCodec.h"
#include "platform/ManualLoop.h"
#include "protocol/AudioLayout.h"
#include "protocol/Envelope.h"
#include "protocol/LayoutSupport.h"
#include "protocol/MediaPackets.h"
#include "protocol/VideoLayout.h"
#include "In.h"
#include "transport/PackUdp.h"

namespace fs = std::filesystem;
using kel::fuzz::SeedWriter;
using Bytes = std::vector<uint8_t>;

namespace {

// Root of every seed; main sets it from the last argument before any Seed call, and each target
// gets one subfolder below it.
fs::path g_root;

// Creates the target's folder on every call and truncates any file of the same name, so a later
// seed with a repeated name replaces the earlier one.
void Seed(const std::string& target, const std::string& name, const Bytes& bytes) {
    fs::create_directories(g_root / target);
    std::ofstream f(g_root / target / name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
void Seed(const std::string& target, const std::string& name, const std::string& text) {
    Seed(target, name, Bytes(text.begin(), text.end()));
}

// Every layout with its fields at their defaults (counts 0, empty texts).
std::vector<std::pair<std::string, Bytes>> DefaultLayouts() {
    std::vector<std::pair<std::string, Bytes>> out;
    kel::fuzz::ForEachLayout([&]<class T>() {
        Bytes b = kel::Encode(T{});
        // The name is read back from the encoded bytes rather than taken from T, so two layouts
        // sharing a code would give one file name and the later write would win.
        out.emplace_back("default_" + std::to_string(kel::MessageCode(b.data(), b.size())), b);
    });
    kel::UserListMessage plain;
    plain.Code = kel::UserListMessage::kCodePlain;
    plain.Users.resize(2);
    out.emplace_back("user_list_plain", kel::Encode(plain));
    return out;
}

// An endpoint that keeps what the layer sends.
class Capture : public kel::IDatagramEndpoint {
public:
    void SetPort(uint16_t) override {}
    void SetActive(bool on) override { active_ = on; }
    bool Active() const override { return active_; }
    // The port request is ignored and the bound port is always 4001, so the sender sees one fixed
    // local port whatever it asks for.
    uint16_t BoundPort() const override { return 4001; }
    void Send(uint32_t, uint16_t, const void* data, int32_t len) override {
        const auto* p = static_cast<const uint8_t*>(data);
        sent.emplace_back(p, p + len);
    }
    std::vector<Bytes> sent;

private:
    bool active_ = false;
};

// The chunks a real sender makes for messages of these lengths.
std::vector<Bytes> Chunks(std::initializer_list<int32_t> lengths) {
    // The loop is never advanced, so only what SendReliable sends at once is captured, with no
    // resends or timed traffic.
    kel::ManualLoop loop;
    auto cap = std::make_unique<Capture>();
    Capture* c = cap.get();
    kel::TPackUdp udp(loop, std::move(cap));
    udp.SetActive(true);
    for (int32_t len : lengths) {
        Bytes msg(static_cast<size_t>(len));
        // Bytes follow i*7 cut to a byte, so byte 37 holds 259 mod 256 = 3.
        for (size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<uint8_t>(i * 7);
        udp.SendReliable(0x0100007f, 4000, msg.data(), len);
    }
    // The sent list is copied into the result before udp, which owns the Capture behind c, is
    // destroyed at the end of the scope.
    return c->sent;
}

void PackUdpSeeds() {
    const auto chunks = Chunks({20, 800, 801, 1700, 2500});
    SeedWriter in_order, reversed, twice_with_time, two_peers;
    // Each seed is a script of step bytes and length-framed blocks; in_order feeds every chunk
    // under step 0, reversed feeds them last to first under step 1.
    for (const auto& c : chunks) in_order.U8(0).Block(c);
    for (auto it = chunks.rbegin(); it != chunks.rend(); ++it) reversed.U8(1).Block(*it);
    for (const auto& c : chunks) twice_with_time.U8(0).Block(c).U8(4).U8(9).U8(0).Block(c);
    // Even-indexed chunks go under step 0 and odd ones under step 2: chunks 0, 2 and 4 against
    // chunks 1 and 3.
    for (size_t i = 0; i < chunks.size(); ++i) two_peers.U8(i % 2 == 0 ? 0 : 2).Block(chunks[i]);
    Seed("packudp", "in_order", in_order.Data());
    Seed("packudp", "reversed", reversed.Data());
    Seed("packudp", "twice_with_time", twice_with_time.Data());
    Seed("packudp", "two_peers", two_peers.Data());

    // Acknowledgements of our own first chunks, a plain datagram, time
    // for the resends and the purge, and a restart.
    SeedWriter acks;
    for (uint32_t id = 1; id <= 3; ++id) {
        // Only the seventh byte changes, taking ids 1 to 3; the other bytes are the same in each
        // ack.
        Bytes ack = {0xFF, 0xFF, 0xFF, 0xFF, 0xE9, 0x03, static_cast<uint8_t>(id), 0, 0, 0};
        acks.U8(0).Block(ack);
    }
    acks.U8(1).Block(Bytes{1, 2, 3, 4, 5});
    acks.U8(5).U8(125).U8(4).U8(7).U8(7).U8(6).U8(3).Block(chunks.back());
    Seed("packudp", "acks_and_time", acks.Data());
}

void LayoutAndEnvelopeSeeds() {
    // One default-built cipher seals every envelope seed, and each envelope seed keeps the file
    // name of its layout seed.
    kel::TEncrypt cipher;
    for (const auto& [name, bytes] : DefaultLayouts()) {
        Seed("layouts", name, bytes);
        Seed("envelope", name, kel::SealMessage(cipher, bytes.data(), bytes.size()));
    }
    Seed("envelope", "empty_plaintext", kel::SealMessage(cipher, nullptr, 0));
    Bytes short_plain = {0x5C, 0x93, 0x0C, 0x00};
    Seed("envelope", "short_plaintext", kel::SealMessage(cipher, short_plain.data(), short_plain.size()));
}

void MediaSeeds() {
    Bytes payload(300);
    // Bytes count up and wrap: 0 to 255, then 0 to 43 for the last 44.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i);
    // A stream with a gap, the gap filled late, sweeps in between.
    SeedWriter stream;
    // Sequences arrive 1, 2, 5, 3, 9, 4, each followed by step 2 with 60, so 3 and 4 land after
    // higher numbers already arrived.
    for (uint32_t s : {1u, 2u, 5u, 3u, 9u, 4u}) {
        stream.U8(0).Block(kel::MediaDataPacket(s, kel::kMediaChannelVideo, payload));
        stream.U8(2).U16(60);
    }
    Seed("media", "gap_and_repair", stream.Data());

    SeedWriter resend;
    resend.U8(3).U8(kel::kMediaChannelAudio).U16(120);
    resend.U8(3).U8(kel::kMediaChannelAudio).U16(120);
    resend.U8(0).Block(kel::WriteMediaResend({1, kel::kMediaChannelAudio}));
    resend.U8(0).Block(kel::WriteMediaResend({0, kel::kMediaChannelAudio}));
    resend.U8(1).Block(kel::MediaDataPacket(1, kel::kMediaChannelAudio, payload));  // our own, echoed
    resend.U8(0).Block(kel::MediaDataPacket(4000, kel::kMediaChannelAudio, payload));  // a jump: resync
    // 0xFFFFFFFA is six short of the 32-bit wrap, so counting on from it crosses zero after six
    // more.
    resend.U8(4).U8(1).Block(kel::MediaDataPacket(0xFFFFFFFAu, kel::kMediaChannelVideo, payload));
    Seed("media", "resend_echo_resync", resend.Data());

    SeedWriter control;
    control.U8(0).Block(kel::WriteMediaRegister({kel::kMediaSendRegister, kel::MediaTicketText(123456), 10005, 0}));
    control.U8(0).Block(kel::WriteMediaRegister({kel::kMediaViewRegister, kel::MediaTicketText(-1), 10006, 0}));
    control.U8(1).Block(kel::WriteMediaSendAnswer({0, 10005}));
    control.U8(1).Block(kel::WriteMediaViewAnswer({0x0100007f, 7000, "data endpoint"}));
    control.U8(0).Block(kel::WriteMediaSubscribe({10006, 0xFFFFFF}));
    control.U8(0).Block(kel::WriteMediaUnsubscribe(10006));
    Seed("media", "control", control.Data());
}

void AudioSeeds() {
    auto format = kel::ApplyFormatText(kel::kStreamFormatText);
    kel::TOpusEncoder enc;
    SeedWriter voice;
    // If the format text does not parse or the encoder does not open, the voice seed is still
    // written, but empty.
    if (format && enc.Open(*format)) {
        std::vector<int16_t> pcm(format->frames_per_block);
        for (uint32_t block = 0; block < 12; ++block) {
            for (size_t i = 0; i < pcm.size(); ++i)
                pcm[i] = static_cast<int16_t>(8000 * std::sin(0.2 * static_cast<double>(i + block * pcm.size())));
            auto packet = enc.Encode(pcm);
            // Block 5 is encoded before it is skipped, so the encoder moves on as for a real loss
            // and block 6 keeps its stamp 1000 + 600 = 1600.
            if (block == 5) continue;  // one lost
            voice.U8(0).Block(kel::WriteAudioChunk(block, 1000 + 100 * block, packet));
            voice.U8(1).U8(10);
        }
        for (int i = 0; i < 6; ++i) voice.U8(1).U8(31);
    }
    Seed("audio", "voice_with_a_gap", voice.Data());

    SeedWriter formats;
    std::string text(kel::kStreamFormatText);
    formats.U8(2).Block(Bytes(text.begin(), text.end()));
    if (format) formats.U8(2).Block(kel::WriteWaveFormatEx(format->wave));
    // A stamp 256 short of the 32-bit limit, with 400 bytes of 0x11.
    formats.U8(0).Block(kel::WriteAudioChunk(1, 0xFFFFFF00u, Bytes(400, 0x11)));
    formats.U8(3).U8(0).Block(kel::WriteAudioChunk(2, 20, Bytes()));
    Seed("audio", "formats_and_odd_chunks", formats.Data());
}

// A short coded stream of the test pattern's colours at 176x144: frame
// headers as the sender writes them, then the packages with their stamps.
std::vector<Bytes> VideoFrames(int count) {
    const int32_t w = 176, h = 144;
    const int32_t enc = CreateH264Encoder(0, 10, w, h, 15, 4);
    std::vector<Bytes> frames;
    Bytes picture(static_cast<size_t>(w) * h * 3), coded(kel::kVideoMaxDataBytes);
    for (int n = 0; n < count && enc; ++n) {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                uint8_t* p = &picture[(static_cast<size_t>(y) * w + x) * 3];
                // Eight bands of 22 pixels: x*8/w runs 0 to 7 and is multiplied by 32, so x = 22
                // gives 32 and x = 175 gives 224.
                p[0] = static_cast<uint8_t>(x * 8 / w * 32);
                p[1] = static_cast<uint8_t>(y + n * 4);
                // 240 inside a 40-pixel band that moves 4 pixels right per frame and wraps at the
                // width, 60 elsewhere; in frame 0 the band covers x 0 to 39.
                p[2] = static_cast<uint8_t>((x + n * 4) % w < 40 ? 240 : 60);
            }
        int32_t size = static_cast<int32_t>(coded.size());
        uint8_t key = 0;
        // size goes in as the buffer's capacity and comes back as the coded length; a failing
        // encode ends the stream but keeps the frames already made.
        if (EncodeH264Data(enc, picture.data(), static_cast<int32_t>(picture.size()), coded.data(), &size, &key) != 0)
            break;
        kel::TVideoFrameHeader hd;
        hd.number = static_cast<uint32_t>(n);
        hd.mode = kel::vm176;
        hd.width = w;
        hd.height = h;
        hd.flags = static_cast<uint8_t>(kel::kVideoFlagH264 | (key ? kel::kVideoFlagKey : 0));
        hd.data_size = size;
        Bytes frame(kel::kVideoHeaderBytes);
        kel::WriteVideoHeader(frame, hd);
        // A header followed by exactly data_size coded bytes, the shape the video fuzz target
        // checks every reassembled frame against.
        frame.insert(frame.end(), coded.begin(), coded.begin() + size);
        frames.push_back(std::move(frame));
    }
    DeleteH264Encoder(enc);
    return frames;
}

void VideoSeeds() {
    const auto frames = VideoFrames(18);
    SeedWriter stream, preview, decode;
    uint32_t stamp = 5000;
    for (size_t n = 0; n < frames.size(); ++n) {
        bool more = true;
        // Packages are written until the writer clears more or returns nothing; each one takes the
        // next stamp, counting on across frames from 5000.
        for (int32_t i = 0; more; ++i) {
            Bytes p(kel::kVideoMaxPackageBytes);
            p.resize(kel::WriteVideoPackage(p, frames[n], i, more));
            if (p.empty()) break;
            kel::PatchVideoStamp(p, stamp++);
            // The dropped package still used up its stamp, so the stream shows a gap in stamps as
            // well as a missing piece.
            if (n != 4 || i != 0) stream.U8(0).Block(p);  // frame 4 loses a package
        }
        // In the video target, step 1 with 40 lets 3 * (1 + 40) = 123 ms pass after each frame.
        stream.U8(1).U8(40);
        preview.U8(2).Block(frames[n]);
        if (n < 3) decode.U8(0).Block(frames[n]);
    }
    // Each of these is 3 * 64 = 192 ms; with all 18 frames 2214 ms are already spent, so the
    // target's 5 s cap ends the time partway through the fifteenth.
    for (int i = 0; i < 24; ++i) stream.U8(1).U8(63);
    Seed("video_packages", "stream_with_a_loss", stream.Data());
    Seed("video_packages", "own_preview", preview.Data());
    decode.U8(2).U8(88).U8(72);
    if (!frames.empty()) decode.U8(0).Block(frames[0]);
    Seed("video_frames", "three_frames_and_a_zoom", decode.Data());
}

void CatalogueSeeds() {
    Bytes gifts;
    for (int i = 1; i <= 3; ++i) {
        // Records 1 to 3 differ in every field; the third field alternates between two texts by
        // odd and even i, and the number is 10*i.
        auto rec = kel::EncodeGiftRecord({i, "玫瑰" + std::to_string(i), i % 2 ? "普通" : "豪华", 10 * i,
                                          "g" + std::to_string(i) + ".gif", "a" + std::to_string(i) + ".gif"});
        gifts.insert(gifts.end(), rec.begin(), rec.end());
    }
    Seed("gift", "three", gifts);
    // Dropping the last 20 bytes cuts the third record short.
    gifts.resize(gifts.size() - 20);
    Seed("gift", "partial_last", gifts);

    Seed("face", "one_group",
         std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FACESETTING>\n"
                     " <CUSTOMFACEGROUP name=\"默认\">\n"
                     "  <FACE id=\"/wx\" tip=\"微笑\"><FILEORG>a.gif</FILEORG><FILEFIXED>f.bmp</FILEFIXED></FACE>\n"
                     "  <FACE id=\"/ku\" tip=\"哭\"><FILEORG>b.gif</FILEORG><FILEFIXED>none.bmp</FILEFIXED></FACE>\n"
                     " </CUSTOMFACEGROUP>\n <CUSTOMFACEGROUP name=\"2\"><FACE id=\"/x\"><FILEFIXED>f.bmp</FILEFIXED></FACE></CUSTOMFACEGROUP>\n"
                     "</FACESETTING>\n"));

    // Bitmaps of 8, 24 and 32 bits, bottom-up and top-down.
    for (int bpp : {8, 24, 32}) {
        for (int top_down = 0; top_down < 2; ++top_down) {
            const int w = 3, h = 2;
            // Rows pad to 4 bytes: three 24-bit pixels take 9 bytes padded to 12, 8-bit ones take
            // 3 padded to 4, and 32-bit ones take exactly 12.
            const size_t row = (static_cast<size_t>(w * bpp / 8) + 3) / 4 * 4;
            // Only 8-bit images carry a palette of 256 entries of 4 bytes, so their pixels start
            // at 54 + 1024, the others at 54.
            const size_t palette = bpp == 8 ? 256 * 4 : 0;
            const size_t off = 54 + palette;
            Bytes b(off + row * h, 0);
            auto put32 = [&](size_t at, uint32_t v) {
                for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
            };
            b[0] = 'B';
            b[1] = 'M';
            put32(2, static_cast<uint32_t>(b.size()));
            put32(10, static_cast<uint32_t>(off));
            put32(14, 40);
            put32(18, w);
            // A negative height marks the rows as stored top down.
            put32(22, top_down ? static_cast<uint32_t>(-h) : h);
            b[26] = 1;
            b[28] = static_cast<uint8_t>(bpp);
            put32(34, static_cast<uint32_t>(row * h));
            for (size_t i = 54; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 13);
            Seed("bitmap", "bpp" + std::to_string(bpp) + (top_down ? "_top_down" : ""), b);
        }
    }

    kel::TSkinData skin;
    skin.style_sheet = "QWidget { background: url(skin:img/back.png); }";
    skin.images.push_back({"img/back.png", Bytes{0x89, 'P', 'N', 'G', 1, 2, 3}});
    skin.images.push_back({"btn.png", Bytes(40, 7)});
    Bytes file = kel::PackSkin(skin);
    // A leading 0 marks a packed file, and the leading 1 of the payload seed marks bare entries.
    file.insert(file.begin(), 0);
    Seed("skin", "packed_file", file);
    // The same entries as a bare payload, which the target packs itself.
    kel::fuzz::SeedWriter payload;
    // The count 3 must match the entries that follow, each a 16-bit name length, the name, a
    // 32-bit data length and the data.
    payload.U8(1).U32(3);
    auto entry = [&](const std::string& name, const Bytes& data) {
        payload.U16(static_cast<uint16_t>(name.size())).Bytes(Bytes(name.begin(), name.end()));
        payload.U32(static_cast<uint32_t>(data.size())).Bytes(data);
    };
    entry(kel::kSkinStyleEntry, Bytes(skin.style_sheet.begin(), skin.style_sheet.end()));
    entry("img/back.png", skin.images[0].data);
    entry("btn.png", skin.images[1].data);
    Seed("skin", "payload", payload.Data());

    kel::TServerListRecord record{};
    const char* hosts[] = {"127.0.0.1", "hall.example", "10.0.0.2"};
    record[0] = 3;
    for (size_t i = 0; i < 3; ++i) {
        std::string hex = kel::EncryptString(hosts[i], kel::kServerListKey);
        // Slot i starts at 4 + 101*i with its length byte, so each encrypted text has 100 bytes
        // before the next slot.
        record[4 + 101 * i] = static_cast<uint8_t>(hex.size());
        std::copy(hex.begin(), hex.end(), record.begin() + static_cast<long>(5 + 101 * i));
    }
    Seed("serverlist", "three_hosts", Bytes(record.begin(), record.end()));
}

// Every layout seed as a request to the server target: to the hall and to
// room group 1, from the administrator's session with its header filled in
// (step byte: sender 0, service, bit 4), and a last seed in which the
// sessions time out.
void ServerSeeds() {
    std::error_code ec;
    // Reads the layouts folder as it stands, hand-written layout seeds included; through ec, a
    // missing folder yields no server seeds rather than an exception.
    for (const auto& entry : fs::directory_iterator(g_root / "layouts", ec)) {
        std::ifstream f(entry.path(), std::ios::binary);
        const Bytes msg((std::istreambuf_iterator<char>(f)), {});
        const std::string name = entry.path().filename().string();
        // Step byte 0x10 sends to the hall, and 0x10 | 1 << 2 = 0x14 to room group 1.
        Seed("server", "hall_" + name, SeedWriter().U8(0x10).Block(msg).Data());
        Seed("server", "room_" + name, SeedWriter().U8(0x10 | 1 << 2).Block(msg).Data());
    }
    Seed("server", "time_out", SeedWriter().U8(0x80 | 127).U8(0x80 | 127).U8(0x80 | 127).Data());
}

} // namespace

int main(int argc, char** argv) {
    // With --server: the server target's seeds from the layout seeds,
    // once the layout tests have added theirs.
    const bool server = argc == 3 && std::string(argv[1]) == "--server";
    if (argc != 2 && !server) {
        std::fprintf(stderr, "usage: %s [--server] SEED_FOLDER\n", argv[0]);
        return 2;
    }
    // Both forms put the folder last, so argv[argc - 1] serves either one.
    g_root = argv[argc - 1];
    if (server) {
        ServerSeeds();
        return 0;
    }
    PackUdpSeeds();
    LayoutAndEnvelopeSeeds();
    MediaSeeds();
    AudioSeeds();
    VideoSeeds();
    CatalogueSeeds();
    return 0;
}
