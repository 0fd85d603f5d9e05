/*
 * Exercises InboundQueue, a queue of byte blocks, in three ways. Several threads push while one
 * thread pops, and each block must come out whole and in its producer's order. Clear must empty
 * the queue. A queue built with a block bound and a byte bound must refuse pushes past either
 * bound and count them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "protocol/InboundQueue.h"

using namespace kel;

namespace {

// Block `seq` of producer `p`: its length varies, its bytes name both.
std::vector<uint8_t> MakeBlock(int p, int seq) {
    // Lengths run from 2 to 98 bytes (seq % 97 + 2), so byte 0 is always there to name the
    // producer, and later bytes depend on both the sequence and the position.
    std::vector<uint8_t> b(static_cast<size_t>(seq % 97 + 2));
    b[0] = static_cast<uint8_t>(p);
    for (size_t i = 1; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(seq + static_cast<int>(i));
    return b;
}

} // namespace

TEST(InboundQueue, KeepsEveryBlockWholeAndInOrderUnderConcurrentProducers) {
    constexpr int kProducers = 4, kPerProducer = 2000;
    InboundQueue q;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&q, p] {
            for (int s = 0; s < kPerProducer; ++s)
                q.Push(MakeBlock(p, s));
        });

    // The consumer takes blocks while the producers are still pushing.
    std::vector<int> next(kProducers, 0);
    int taken = 0;
    bool intact = true;
    while (taken < kProducers * kPerProducer) {
        auto b = q.Pop();
        // An empty Pop here only means the producers have not caught up yet, so the consumer
        // yields and tries again rather than stopping.
        if (!b) {
            std::this_thread::yield();
            continue;
        }
        // Order is checked only within each producer: next[p] is the sequence the consumer expects
        // from p next, while blocks from different producers may interleave freely.
        const int p = (*b)[0];
        ASSERT_LT(p, kProducers);
        if (*b != MakeBlock(p, next[p]))
            intact = false;
        ++next[p];
        ++taken;
    }
    for (auto& t : producers)
        t.join();
    EXPECT_TRUE(intact);
    EXPECT_EQ(q.Size(), 0u);
    EXPECT_FALSE(q.Pop().has_value());
}

TEST(InboundQueue, ClearDropsEverythingQueued) {
    InboundQueue q;
    q.Push({1, 2, 3});
    q.Push({});
    q.Push({4});
    EXPECT_EQ(q.Size(), 3u);
    EXPECT_EQ(q.Pop(), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(q.Pop(), std::vector<uint8_t>{}); // an empty block is still a block
    q.Clear();
    EXPECT_EQ(q.Size(), 0u);
    EXPECT_FALSE(q.Pop().has_value());
}

TEST(InboundQueue, WhatWaitsIsBoundedInBlocksAndBytes) {
    InboundQueue by_count(3, 1000);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(by_count.Push({uint8_t(i)}));
    EXPECT_FALSE(by_count.Push({9}));
    EXPECT_EQ(by_count.Size(), 3u);
    EXPECT_EQ(by_count.Pop()->at(0), 0);
    EXPECT_TRUE(by_count.Push({3})) << "a block taken makes room";
    EXPECT_EQ(by_count.Dropped(), 1u);

    InboundQueue by_bytes(100, 10);
    // With a 10-byte bound, 6 fits, 6 + 5 = 11 is refused, 6 + 4 = 10 fits exactly, and one more
    // byte is then refused.
    EXPECT_TRUE(by_bytes.Push(std::vector<uint8_t>(6)));
    EXPECT_FALSE(by_bytes.Push(std::vector<uint8_t>(5)));
    EXPECT_TRUE(by_bytes.Push(std::vector<uint8_t>(4)));
    EXPECT_FALSE(by_bytes.Push(std::vector<uint8_t>(1)));
    by_bytes.Clear();
    EXPECT_FALSE(by_bytes.Push(std::vector<uint8_t>(11))) << "a block larger than the bound never fits";
    EXPECT_TRUE(by_bytes.Push(std::vector<uint8_t>(10))) << "clearing gives the bytes back";
    // The three refused pushes, of 5, 1 and 11 bytes, are what Dropped counts; the pushes that fit
    // do not add to it.
    EXPECT_EQ(by_bytes.Dropped(), 3u);
}
