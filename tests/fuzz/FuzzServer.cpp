// The community server's request handling fed whole messages: the hall
// service and the three room services on virtual time, over a scratch
// database seeded with the demo community. The database is opened once;
// each run works inside a savepoint that is rolled back when it ends, so
// every run starts from the demo data (and the connection keeps its
// prepared statements). The services are made afresh for each run; an
// administrator and a guest have logged in and entered room 1001 before
// the input is read, so that the fuzzer reaches the handlers behind the
// session checks. Input: a script of steps.
//   step byte with the top bit set   (byte & 0x7f) seconds pass
//   any other step byte              a message: bits 0-1 the sender (the
//       administrator, the guest, a stranger, the administrator from a
//       second port), bits 2-3 the service (hall, room group 1..3), bit 4
//       "write the sender's session into the header" (user number, room,
//       ticket and connection pair at their offsets, so that a mutated
//       request still belongs to a session); then a 16-bit length and the
//       plaintext. It is enciphered and opened as a port does, and what
//       does not open is dropped there.
// Virtual time is capped at 40 minutes a run, past the half-hour chat ban
// and the five-minute session time-out: every room's mic, paid-mic and ban
// checks fire each second of it, and a run must stay short.
// Every message the server sends is a plaintext with the signature and a
// command code in range that the reliable layer can carry.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "core/Community.h"
#include "core/DemoCommunity.h"
#include "core/ServerConfig.h"
#include "core/ServerLog.h"
#include "core/Storage.h"
#include "foundation/Md5.h"
#include "hall/HallService.h"
#include "platform/ManualLoop.h"
#include "protocol/Envelope.h"
#include "protocol/HallMessages.h"
#include "protocol/LayoutSupport.h"
#include "protocol/RoomEntryMessages.h"
#include "protocol/RoomMessages.h"
#include "room/RoomService.h"
#include "transport/PackUdp.h"

using namespace kel;
using namespace kel::server;

namespace {

constexpr uint32_t kLoopback = 0x0100007f;
constexpr uint16_t kPorts[4] = {5000, 5001, 5002, 5003};

class CheckedSink : public IMessageSink {
public:
    void Send(uint32_t, uint16_t port, const std::vector<uint8_t>& plain) override {
        KEL_FUZZ_CHECK(plain.size() >= kEnvelopeHead);
        KEL_FUZZ_CHECK(plain[0] == 0x5C && plain[1] == 0x93 && plain[2] == 0x0C && plain[3] == 0x00);
        const int32_t code = MessageCode(plain.data(), plain.size());
        KEL_FUZZ_CHECK(code >= 0 && code < kCommandCodeLimit);
        // Enciphered it grows to whole blocks and the length word.
        KEL_FUZZ_CHECK((plain.size() + 7) / 8 * 8 + 4 <= static_cast<size_t>(TPackUdp::kMaxMessage));
        sent.push_back({port, plain});
    }
    struct Sent {
        uint16_t port;
        std::vector<uint8_t> plain;
    };
    std::vector<Sent> sent;
};

struct Session {
    int32_t user = 0;
    int32_t room = 0;
    int32_t ticket = 0;
    ConnectionPair connection;
};

template <class T>
std::optional<T> Answer(CheckedSink& out, uint16_t port) {
    std::optional<T> found;
    for (const auto& s : out.sent)
        if (s.port == port)
            if (auto m = Decode<T>(s.plain)) found = m;
    return found;
}

// The demo database, made and opened once for the whole process.
Storage& Database() {
    static const std::unique_ptr<Storage> db = [] {
        std::string error;
        ServerConfig cfg;
        auto s = Storage::Open(fuzz::ScratchDir() + "/demo.db", &error);
        if (!s) fuzz::Fail("cannot make the demo database");
        SeedDemoCommunity(*s, {}, cfg.WebBase());
        return s;
    }();
    return *db;
}

class Server {
public:
    explicit Server(Storage& storage) : db(storage) {
        cfg.SessionTimeoutMs = 300000;
        cfg.SessionCheckMs = 5000;
        log.SetQuiet(true);
        hall = std::make_unique<HallService>(loop, db, cfg, community, out, log, drops);
        for (int g = 0; g < 3; ++g)
            rooms[g] = std::make_unique<RoomService>(g + 1, loop, db, cfg, community, out, log, drops);
    }

    // Seals and opens the plaintext as a port does, then hands it on.
    void Deliver(int service, uint16_t port, const uint8_t* plain, size_t len) {
        auto sealed = SealMessage(cipher, plain, len);
        auto opened = OpenMessage(cipher, sealed.data(), sealed.size());
        if (!opened) return;
        const Inbound in{kLoopback, port, *opened};
        if (service == 0)
            hall->OnMessage(in);
        else
            rooms[service - 1]->OnMessage(in);
        loop.RunUntilIdle();
    }
    template <class T>
    void Deliver(int service, uint16_t port, const T& msg) {
        auto b = Encode(msg);
        Deliver(service, port, b.data(), b.size());
    }

    Session LogIn(uint16_t port, int32_t user, const std::string& password, int32_t room) {
        Session s;
        LoginRequest login;
        login.UserID = user;
        login.PasswordDigest = user ? Md5Hex(password) : "";
        Deliver(0, port, login);
        if (auto a = Answer<LoginAnswer>(out, port)) {
            s.user = a->UserID;
            s.connection = a->Connection;
        }
        RoomEntryRequest entry;
        entry.UserID = s.user;
        entry.RoomID = room;
        entry.PasswordDigest = login.PasswordDigest;
        Deliver(1, port, entry);
        if (auto a = Answer<RoomEntryAnswer>(out, port)) {
            s.user = a->UserID;
            s.ticket = a->RoomTicket;
        }
        s.room = room;
        EnterRoomRequest enter;
        enter.UserID = s.user;
        enter.RoomID = room;
        enter.RoomTicket = s.ticket;
        Deliver(1, port, enter);
        out.sent.clear();
        return s;
    }

    ManualLoop loop;
    ServerConfig cfg;
    ServerLog log;
    DropLog drops{log};
    Community community;
    CheckedSink out;
    TEncrypt cipher;
    Storage& db;
    std::unique_ptr<HallService> hall;
    std::unique_ptr<RoomService> rooms[3];
};

void Put32(std::vector<uint8_t>& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// The session's values at the offsets its requests carry them: the room
// request header for the rooms, the user and connection pair for the hall.
void Patch(std::vector<uint8_t>& b, int service, const Session& s) {
    if (b.size() < 26) return;
    Put32(b, 8, s.user);
    if (service == 0) {
        Put32(b, 20, s.connection.A);
        b[24] = static_cast<uint8_t>(s.connection.B);
        b[25] = static_cast<uint8_t>(static_cast<uint16_t>(s.connection.B) >> 8);
        return;
    }
    Put32(b, 12, s.room);
    Put32(b, 16, s.ticket);
}

// Thrown at the end of a run to roll its savepoint back.
struct RollBack {};

void Run(Storage& db, const uint8_t* data, size_t size) {
    Server server(db);
    Session sessions[4];
    sessions[0] = server.LogIn(kPorts[0], 10000, "admin10000", 1001);
    sessions[1] = server.LogIn(kPorts[1], 0, "", 1001);
    sessions[3] = sessions[0];

    uint32_t time_left = 40 * 60 * 1000;
    fuzz::FuzzInput in(data, size);
    while (!in.Empty()) {
        const uint8_t step = in.U8();
        if (step & 0x80) {
            const uint32_t ms = std::min(1000u * (step & 0x7f), time_left);
            time_left -= ms;
            server.loop.AdvanceBy(ms);
            continue;
        }
        const int sender = step & 3;
        const int service = (step >> 2) & 3;
        auto bytes = in.Block();
        std::vector<uint8_t> plain(bytes.begin(), bytes.end());
        if (step & 0x10) Patch(plain, service, sessions[sender]);
        server.Deliver(service, kPorts[sender], plain.data(), plain.size());
        server.out.sent.clear();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Storage& db = Database();
    try {
        // The services go (and with them anything they hold of the
        // database) before the savepoint is rolled back.
        db.InTransaction([&] {
            Run(db, data, size);
            throw RollBack{};
        });
    } catch (const RollBack&) {
    }
    return 0;
}
