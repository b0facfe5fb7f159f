// The MIDI input queue: first in, first out across its wrap-around, a full queue
// drops and counts, and one producer thread with one consumer thread lose or
// reorder nothing.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "audio/midi_input.h"

using namespace qd;

namespace {

MidiInputEvent numbered(uint32_t i) { return {double(i), uint8_t(0x90 | (i & 15)), uint8_t(i >> 4 & 0x7F), uint8_t(i >> 11 & 0x7F)}; }

uint32_t numberOf(const MidiInputEvent& e) { return uint32_t(e.time); }

}  // namespace

TEST(MidiEventQueue, FirstInFirstOutFullQueueDropsAndCounts) {
    auto q = std::make_unique<MidiEventQueue>();
    MidiInputEvent e;
    EXPECT_FALSE(q->pop(e));
    uint32_t next = 0, expect = 0;
    // Rounds of different sizes carry the indices past the end of the ring.
    for (int round : {5, 1000, 1024, 7, 1024, 300}) {
        for (int i = 0; i < round; ++i) ASSERT_TRUE(q->push(numbered(next++)));
        for (int i = 0; i < round; ++i) {
            ASSERT_TRUE(q->pop(e));
            EXPECT_EQ(numberOf(e), expect);
            EXPECT_EQ(e.status, 0x90 | (expect & 15));
            ++expect;
        }
        EXPECT_FALSE(q->pop(e));
    }
    for (size_t i = 0; i < MidiEventQueue::kCapacity; ++i) ASSERT_TRUE(q->push(numbered(uint32_t(i))));
    EXPECT_FALSE(q->push(numbered(99999)));
    EXPECT_FALSE(q->push(numbered(99999)));
    EXPECT_EQ(q->dropped(), 2u);
    ASSERT_TRUE(q->pop(e));
    EXPECT_EQ(numberOf(e), 0u);
    EXPECT_TRUE(q->push(numbered(5000)));  // a slot freed is a slot again
}

TEST(MidiEventQueue, OneProducerOneConsumerPassEverythingInOrder) {
    auto q = std::make_unique<MidiEventQueue>();
    constexpr uint32_t kEvents = 300000;
    std::thread producer([&] {
        for (uint32_t i = 0; i < kEvents; ++i)
            while (!q->push(numbered(i))) std::this_thread::yield();  // full: try again
    });
    std::vector<uint32_t> got;
    got.reserve(kEvents);
    MidiInputEvent e;
    while (got.size() < kEvents)
        if (q->pop(e)) got.push_back(numberOf(e));
    producer.join();
    EXPECT_FALSE(q->pop(e));
    for (uint32_t i = 0; i < kEvents; ++i) ASSERT_EQ(got[i], i);
    std::printf("%u events passed in order; the producer found the queue full %llu times\n", kEvents,
                (unsigned long long)q->dropped());
}
