#pragma once
// The queue between an endpoint's receive thread and its window: the
// receive thread appends each checked plaintext, the window's timer on the
// GUI thread takes one per tick and dispatches it. Every block keeps its own
// length. The lock is held only around the append and the removal, never
// while a message is handled.
//
// The window works the queue off at its own pace, so what may wait is
// bounded: a sender faster than that (a flood at the hall endpoint, which
// any address can reach) is cut off at the bound instead of growing the
// program without end. No server comes near it.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace kel {

class InboundQueue {
public:
    using Block = std::vector<uint8_t>;

    static constexpr size_t kMaxBlocks = 20000;
    static constexpr size_t kMaxBytes = 32 << 20;

    explicit InboundQueue(size_t max_blocks = kMaxBlocks, size_t max_bytes = kMaxBytes)
        : max_blocks_(max_blocks), max_bytes_(max_bytes) {}

    // False when the block was dropped because the queue is full.
    bool Push(Block block) {
        std::lock_guard<std::mutex> guard(lock_);
        if (blocks_.size() >= max_blocks_ || block.size() > max_bytes_ - bytes_) {
            ++dropped_;
            return false;
        }
        bytes_ += block.size();
        blocks_.push_back(std::move(block));
        return true;
    }

    // The oldest block, or nullopt when the queue is empty.
    std::optional<Block> Pop() {
        std::lock_guard<std::mutex> guard(lock_);
        if (blocks_.empty())
            return std::nullopt;
        Block b = std::move(blocks_.front());
        blocks_.pop_front();
        bytes_ -= b.size();
        return b;
    }

    size_t Size() const {
        std::lock_guard<std::mutex> guard(lock_);
        return blocks_.size();
    }

    void Clear() {
        std::deque<Block> dropped;
        {
            std::lock_guard<std::mutex> guard(lock_);
            dropped.swap(blocks_);
            bytes_ = 0;
        }
        // The blocks are freed outside the lock.
    }

    // Blocks dropped at the bound so far.
    uint64_t Dropped() const {
        std::lock_guard<std::mutex> guard(lock_);
        return dropped_;
    }

private:
    const size_t max_blocks_;
    const size_t max_bytes_;
    mutable std::mutex lock_;
    std::deque<Block> blocks_;
    size_t bytes_ = 0;
    uint64_t dropped_ = 0;
};

} // namespace kel
