#pragma once
// What the client itself plays, handed from the playback mix to the mic's
// echo canceller: the mixer writes each mixed block on the loop's thread,
// the capture's device thread reads as many samples as it captured. The
// samples are copied in and out under a lock, so neither side ever waits on
// the other's work. Whatever the reader finds missing it gets as silence;
// a backlog that the reader does not take (the capture is closed, or its
// clock runs slower than the loop's) is cut to a bound so that the pairing
// of played and captured samples keeps a steady offset.
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>

namespace kel {

class TEchoReference {
public:
    // `max_backlog` samples are kept at most (300 ms of the 16 kHz stream: a capture block is 100 ms).
    explicit TEchoReference(size_t max_backlog = 4800);

    // Appends played samples; the oldest go when the backlog would pass the bound.
    void Write(std::span<const int16_t> played);
    // Fills `out` with the oldest waiting samples and silence after them;
    // returns how many were real.
    size_t Read(std::span<int16_t> out);
    // Forgets the backlog (the capture starts anew).
    void Clear();
    size_t Waiting() const;
    // Samples dropped at the bound since the start.
    uint64_t Dropped() const;

private:
    mutable std::mutex lock_;
    std::deque<int16_t> samples_;
    size_t max_backlog_;
    uint64_t dropped_ = 0;
};

} // namespace kel
