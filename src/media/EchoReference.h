#pragma once
// What the client itself plays, handed from the playback mix to the mic's
// echo canceller: the mixer writes each mixed block on the loop's thread,
// the capture's device thread reads as many samples as it captured. The
// samples are copied in and out under a lock, so neither side ever waits on
// the other's work.
//
// The canceller needs each captured sample paired with what was played at
// a steady offset before it. Whatever the reader finds missing (the mix's
// last tick has not run yet) it gets as silence, and as many samples
// written next are skipped, since their places were taken: a late tick
// leaves a short gap in the reference, not a lasting shift. That debt is
// bounded, so a reader that runs while nothing plays does not swallow the
// start of the next playing. A backlog that the reader does not take (the
// capture is closed, or its clock runs slower than the loop's) is cut to a
// bound, oldest first.
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>

namespace kel {

class TEchoReference {
public:
    // `max_backlog` samples are kept at most (300 ms of the 16 kHz stream:
    // a capture block is 100 ms); `max_debt` missing samples are made up
    // for at most (200 ms).
    explicit TEchoReference(size_t max_backlog = 4800, size_t max_debt = 3200);

    // Appends played samples, first skipping those a read has already
    // filled with silence; the oldest go when the backlog would pass the bound.
    void Write(std::span<const int16_t> played);
    // Fills `out` with the oldest waiting samples and silence after them;
    // returns how many were real.
    size_t Read(std::span<int16_t> out);
    // Forgets the backlog and the debt (the capture starts anew).
    void Clear();
    size_t Waiting() const;
    // Samples written but never read (skipped or cut at the bound).
    uint64_t Dropped() const;

private:
    mutable std::mutex lock_;
    std::deque<int16_t> samples_;
    size_t max_backlog_;
    size_t max_debt_;
    size_t debt_ = 0;
    uint64_t dropped_ = 0;
};

} // namespace kel
