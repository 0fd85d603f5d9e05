#pragma once
// TPackUdp: a message channel with delivery confirmation over one datagram
// endpoint. A message of up to 65535 bytes is cut into chunks of at most 800
// bytes, each sent in its own datagram behind an 18-byte header; the
// receiver acknowledges every chunk, suppresses duplicates (a chunk id is remembered for 10 s) and reassembles
// the message; unacknowledged chunks are sent again from a 500 ms timer, at
// most 4 transmissions in all. The timer runs only while a chunk waits for
// its acknowledgement or a message is being reassembled: an idle layer does
// not wake the program. A chunk whose last transmission is not
// acknowledged within one more interval is given up: counted (GivenUp) and
// told through OnGiveUp. There is no ordering between messages. Datagrams without this
// layer's header pass through unchanged in both directions.
//
// Wire (little-endian), every datagram of the layer starts with FF FF FF FF:
//   data chunk  int32 -1, int16 1000, int32 chunk id, uint16 message number,
//               uint16 total length, uint16 offset, uint16 payload length,
//               payload (the datagram is exactly 18 + payload length bytes)
//   ack         int32 -1, int16 1001, int32 chunk id (exactly 10 bytes)
//
// Threads: OnRecv runs on the endpoint's receive thread (for a reassembled
// message while the reassembly lock is held: copy and queue, never wait for
// the GUI thread). SendData and SendReliable may be called from any thread.
// SetActive and the resend timer belong to the loop's thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "foundation/BlockMemoryMng.h"
#include "foundation/DataStructure.h"
#include "platform/Loop.h"
#include "platform/Timer.h"
#include "transport/DatagramEndpoint.h"
#include "transport/SeenChunks.h"

namespace kel {

class TPackUdp {
public:
    static constexpr int32_t kHeaderSize = 18;
    static constexpr int32_t kAckSize = 10;
    static constexpr int32_t kMaxPayload = 800;
    static constexpr int32_t kMaxMessage = 65535;
    static constexpr int16_t kTypeData = 1000;
    static constexpr int16_t kTypeAck = 1001;
    static constexpr uint32_t kResendIntervalMs = 500;
    static constexpr int32_t kMaxTransmissions = 4;
    static constexpr int32_t kSeenChunkMemory = 5000;
    static constexpr uint32_t kPartialLifetimeMs = 600000;
    // What partial messages may hold. One chunk of 18 bytes can ask for a
    // buffer of 65535 that is kept for ten minutes, so without a bound any
    // sender could exhaust memory. A sender (one address and port) keeps at
    // most kMaxPartialsPerPeer; all of them together at most kMaxPartialBytes,
    // each counted as its buffer plus kPartialOverhead. Past either bound the
    // oldest partial message (of that sender, or of all) is given up.
    static constexpr int32_t kMaxPartialsPerPeer = 64;
    static constexpr size_t kMaxPartialBytes = 32u << 20;
    static constexpr size_t kPartialOverhead = 128; // its pool block and the heap's own
    static constexpr intptr_t kPurgeEveryTicks = 60;

    // Without an endpoint the layer makes its own TUDP.
    explicit TPackUdp(ILoop& loop, std::unique_ptr<IDatagramEndpoint> endpoint = {});
    ~TPackUdp();
    TPackUdp(const TPackUdp&) = delete;
    TPackUdp& operator=(const TPackUdp&) = delete;

    // True opens the endpoint on Port (raising what the endpoint raises).
    // False closes it, stops the resend timer and forgets every pending
    // chunk, partial message and remembered chunk; numbering starts again.
    void SetActive(bool on);
    bool Active() const { return active_.load(std::memory_order_acquire); }

    void SetPort(uint16_t port) { port_ = port; }
    uint16_t Port() const { return port_; }
    uint16_t BoundPort() const { return endpoint_->BoundPort(); }

    // One message. Reliable: cut into acknowledged chunks (a message longer
    // than 65535 bytes is refused and nothing is sent; a message of 0 bytes
    // sends nothing but uses a message number). Not reliable: one plain
    // datagram. Never reports failure.
    void SendData(uint32_t ip_net, uint16_t port, const void* data, int32_t len, bool reliable);
    void SendReliable(uint32_t ip_net, uint16_t port, const void* data, int32_t len);

    // Every complete message and every plain datagram.
    std::function<void(TPackUdp& sender, uint32_t ip_net, uint16_t port, const uint8_t* buf, int32_t len)> OnRecv;

    // Each chunk given up after its last transmission went unacknowledged,
    // with the peer it was for; runs on the loop's thread (resend timer).
    std::function<void(uint32_t ip_net, uint16_t port)> OnGiveUp;

    IDatagramEndpoint& Endpoint() { return *endpoint_; }
    // Chunks sent and not yet acknowledged nor given up.
    int32_t PendingCount() const;
    // Chunks given up by this layer, and by every layer of the process
    // (what a load run with many endpoints reports).
    uint64_t GivenUp() const { return given_up_.load(std::memory_order_relaxed); }
    static uint64_t GivenUpInProcess();
    // Messages being reassembled, and what they hold (counted as above).
    int32_t PartialCount() const;
    size_t PartialBytes() const;

    // Numbering: chunk ids run 1 ... 2147483646, 0, 1, ...; message numbers
    // 1 ... 65530, 0, 1, ...
    static int32_t NextChunkId(int32_t last) { return last >= 2147483646 ? 0 : last + 1; }
    static int32_t NextMessageNumber(int32_t last) { return last + 1 > 65530 ? 0 : last + 1; }
    // Identifies a sender's chain of partial messages; it can collide between
    // two senders, so each partial message also keeps its exact address.
    static uint32_t PeerKey(uint32_t ip_net, uint16_t port) {
        return ip_net ^ ((static_cast<uint32_t>(port) << 16) | (~static_cast<uint32_t>(port) & 0xFFFFu));
    }

private:
    struct TPendingChunk {
        uint32_t ip;
        uint16_t port;
        int32_t tries;      // transmissions so far
        uint32_t last_sent; // tick of the last transmission
        uint8_t wire[kHeaderSize + kMaxPayload];
        int32_t WireLen() const { return kHeaderSize + (wire[16] | (wire[17] << 8)); }
    };
    struct TPartialMsg {
        int32_t number;
        uint16_t total;
        uint16_t received; // bytes, 16-bit arithmetic
        uint8_t* buffer;   // total bytes, zeroed at creation
        uint32_t created;  // tick
        uint32_t ip;       // the sender, exactly
        uint16_t port;
        TPartialMsg* prev;
        TPartialMsg* next;
        // All partial messages in the order they were begun, oldest first.
        TPartialMsg* older;
        TPartialMsg* newer;
        uint64_t serial; // begun after every partial message with a lower one
    };
    // Records live in pool blocks: each pool is sized from the record itself.
    static_assert(TBlockMemoryMng::Fits<TPendingChunk>());
    static_assert(TBlockMemoryMng::Fits<TPartialMsg>());

    void HandleRecv(uint32_t ip, uint16_t port, const uint8_t* buf, int32_t len);
    void HandleChunk(uint32_t ip, uint16_t port, const uint8_t* buf, int32_t len);
    void HandleAck(const uint8_t* buf, int32_t len);
    void Reassemble(uint32_t ip, uint16_t port, int32_t number, uint16_t total, uint16_t offset,
                    const uint8_t* payload, uint16_t len);
    void Unlink(uint32_t peer_key, TPartialMsg* p);
    // Takes a partial message out of its peer's chain and the age order and
    // frees it (asm_lock_ held).
    void DropPartial(TPartialMsg* p);
    void FreePartial(TPartialMsg* p);
    static size_t PartialCost(uint16_t total) { return total + kPartialOverhead; }
    void OnResendTimer();
    // Called under out_lock_ or asm_lock_ when a chunk starts waiting or a
    // partial message is kept: has the loop's thread start the resend timer
    // unless it runs (or has been asked to run) already.
    void StartTicking();
    // Whether a chunk or a partial message waits (both locks held).
    bool Waiting() const { return pending_.Count() > 0 || partials_.Count() > 0; }
    void PurgeOldPartials(Tick now);
    void DropState();

    mutable std::mutex out_lock_; // pending list and numbering
    mutable std::mutex asm_lock_; // partial messages
    TBlockMemoryMng chunk_pool_{sizeof(TPendingChunk)};
    TBlockMemoryMng partial_pool_{sizeof(TPartialMsg)};
    // Seen-chunk memory (receive thread only).
    SeenChunks seen_{kSeenChunkMemory};
    THashList<TPendingChunk*> pending_{1000};
    THashList<TPartialMsg*> partials_{1000}; // peer key -> first partial message
    TPartialMsg* oldest_ = nullptr;            // age order (asm_lock_)
    TPartialMsg* newest_ = nullptr;
    size_t partial_bytes_ = 0;                 // sum of PartialCost (asm_lock_)
    uint64_t serial_ = 0;                      // of the newest partial message (asm_lock_)
    std::atomic<uint64_t> given_up_{0};
    int32_t last_chunk_id_ = 0;
    int32_t last_msg_no_ = 0;
    std::atomic<bool> active_{false};
    uint16_t port_ = 0;
    bool busy_ = false;
    ILoop& loop_;
    TTimer timer_;
    // True from the moment the timer is asked for until it stops itself with
    // nothing left to do or the layer is switched on again; set under either
    // lock, cleared under both.
    std::atomic<bool> ticking_{false};
    // A task posted to start the timer runs only while this layer lives.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    // Last, so that it goes first: its receive thread calls into the above.
    std::unique_ptr<IDatagramEndpoint> endpoint_;
};

} // namespace kel
