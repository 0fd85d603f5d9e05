#pragma once
// TVideoCache: the receiving side of one video stream. Packages from the
// transport's receive thread wait, ordered by stamp, until a fixed delay
// after their stamp (measured from the arrival of the first package); a
// 3 ms play timer on the loop releases at most one package per tick into
// the reassembly, and each completed frame is decoded and handed to
// OnFrame. After a lost frame, a failed decode, and at the start, frames
// are passed over until the next key frame.
//
// The own preview goes around the waiting: the sender hands each coded
// frame to ShowCodedFrame on the camera's thread, where it is decoded at
// once; the picture is posted to the loop, so OnFrame always runs on the
// loop's thread and never on the camera's.
//
// Stamps compare wrap-safe. A package is dropped when it repeats a waiting
// stamp, when it is not newer than the package last released (it could
// only break the frame being assembled), when it is malformed, or when the
// buffer is full. A package more than 10 s away from the play-out clock
// means the sender restarted or the clocks drifted: the cache starts over
// from that package and waits for a key frame.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "media/VideoDecompress.h"
#include "media/VideoPackageMng.h"
#include "media/VideoPicture.h"
#include "media/VideoViewer.h"
#include "platform/Timer.h"

namespace kel {

class TVideoCache : public IVideoViewer {
public:
    static constexpr uint32_t kPlayTickMs = 3;
    static constexpr int32_t kResetDistanceMs = 10000;
    static constexpr uint32_t kSilenceMs = 500;
    static constexpr uint32_t kGoneMs = 2000;
    static constexpr size_t kMaxEntries = 512;

    explicit TVideoCache(ILoop& loop);
    // Remove the cache from the sender's viewers before it goes.
    ~TVideoCache() override;
    TVideoCache(const TVideoCache&) = delete;
    TVideoCache& operator=(const TVideoCache&) = delete;

    // On the loop's thread. Start waits for a key frame; Stop drops what waits.
    void Start();
    void Stop();
    bool Active() const { return active_; }

    // One video channel payload (copied). Safe from any thread; ignored
    // unless active.
    void AddPackage(std::span<const uint8_t> package);
    // The own preview, from the camera's thread; ignored unless active.
    void ShowCodedFrame(std::span<const uint8_t> coded_frame) override;

    void SetPlayDelay(int32_t ms) { play_delay_ = ms; }
    int32_t PlayDelay() const { return play_delay_; }

    // On the loop's thread: a new picture, valid during the call; or
    // nullptr when a frame was due but there is nothing new to show (the
    // picture waits for a key frame or a frame did not decode), and once
    // when the stream has been silent for 500 ms. Whoever draws keeps
    // showing the last picture then. Set it before Start.
    std::function<void(const TVideoPicture* picture)> OnFrame;
    // On the loop's thread, once, when no picture has come for 2 s (the
    // holder's camera stopped or was switched off): the last picture is
    // stale now, and whoever draws shows that there is no video.
    std::function<void()> OnGone;

    size_t Waiting() const;
    bool WaitingForKey() const;
    struct Counts {
        uint64_t shown = 0, skipped = 0, failed = 0, duplicate = 0, late = 0, malformed = 0, full = 0, resets = 0;
    };
    Counts Counted() const;
    const TVideoDecompress& Decoder() const { return decoder_; }

private:
    struct Entry {
        uint32_t stamp;
        std::vector<uint8_t> bytes;
    };
    // The pictures of the own preview on their way to the loop.
    struct Mailbox {
        std::mutex lock;
        TVideoPicture picture;
        bool pending = false;
    };

    void OnPlayTimer();
    void Release(const std::vector<uint8_t>& package);
    // Under lock_: the frame-number check and the key-frame wait for a
    // completed frame; true when it may be decoded.
    bool TakeFrameLocked(const TVideoFrameHeader& h);
    void ResetLocked();
    int32_t DueLocked(uint32_t stamp, Tick now) const;
    void Show(const TVideoPicture* picture);
    void DeliverPosted();

    ILoop& loop_;
    TTimer play_timer_;
    std::atomic<bool> active_{false};
    std::atomic<int32_t> play_delay_{1000};
    TVideoDecompress decoder_;
    std::shared_ptr<Mailbox> mailbox_ = std::make_shared<Mailbox>();

    mutable std::mutex lock_;
    std::deque<Entry> entries_; // ascending by stamp
    bool has_base_ = false;
    uint32_t base_stamp_ = 0;
    Tick base_tick_ = 0;
    bool has_released_ = false;
    uint32_t last_released_ = 0;
    bool wait_key_ = true;
    int64_t last_number_ = -1;
    bool restart_ = false; // the reassembly starts over on the next tick
    Counts counts_;

    // Loop thread only.
    TVideoCombinPackage combine_;
    TVideoPicture picture_;
    TVideoPicture posted_;
    Tick last_output_ = 0;
    bool silent_ = false;
    bool gone_ = false;
};

} // namespace kel
