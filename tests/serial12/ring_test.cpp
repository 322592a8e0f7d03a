// The far-memory ring of every serial port, as a unit: room and order at
// the ends of the block, the two-run block copies, the one-run take of a
// transmit burst, the clear, and a ring that is gone.
#include "lib/serial/ring.h"

#include <gtest/gtest.h>

#include <string>

#include "sim/host/controller.h"

namespace {

class RingTest : public ::testing::Test {
protected:
    void SetUp() override {
        c = sim::make_test_controller();
        data = hal_farmalloc(16);
        ASSERT_FALSE(data.is_null());
        for (int i = 0; i < 16; ++i) hal_pokeb(data + i, 0xEE);
    }
    // Places the two indexes as a ring that has been in use leaves them.
    void at(int16_t r, int16_t w) {
        read = r;
        write = w;
    }
    std::string block() {
        std::string s;
        for (int i = 0; i < 16; ++i) s += char(hal_peekb(data + i));
        return s;
    }

    std::unique_ptr<sim::Controller> c;
    FarPtr data;
    int16_t size = 16;
    volatile int16_t read = 0, write = 0;
    FarRing ring{data, size, read, write};
};

TEST_F(RingTest, FreeSpaceWhereverTheIndexesStand) {
    struct Case {
        int16_t read, write;
        int free;
    } cases[] = {
        {0, 0, 15},  // empty at the start: a ring of 16 holds 15
        {9, 9, 15},  // empty anywhere
        {0, 15, 0},  // full without a wrap
        {10, 9, 0},  // full after a wrap: never the whole size
        {3, 10, 8}, {10, 3, 6}, {1, 0, 0}, {15, 0, 14},
    };
    for (const Case& k : cases) {
        at(k.read, k.write);
        EXPECT_EQ(RingFree(ring), k.free) << k.read << "/" << k.write;
        EXPECT_EQ(RingEmpty(ring), k.read == k.write);
    }
}

TEST_F(RingTest, BytesComeOutInOrderAcrossTheEnd) {
    at(12, 12);
    for (int i = 0; i < 15; ++i) ASSERT_EQ(RingPut(ring, uint8_t('a' + i)), 0) << i;
    EXPECT_EQ(RingPut(ring, 'z'), -1);  // full: the byte is refused, nothing moves
    EXPECT_EQ(write, 11);
    EXPECT_EQ(hal_peekb(data + 11), 0xEE);
    for (int i = 0; i < 15; ++i) ASSERT_EQ(RingGet(ring), 'a' + i) << i;
    EXPECT_EQ(RingGet(ring), -1);
    EXPECT_EQ(read, 11);
}

TEST_F(RingTest, BlockCopiesTakeTwoRunsAndStopShortOfFull) {
    // From an empty ring at 0 the first run stops one byte before the end.
    EXPECT_EQ(RingWrite(ring, reinterpret_cast<const uint8_t*>("0123456789ABCDEFGH"), 18), 15);
    EXPECT_EQ(write, 15);
    EXPECT_EQ(block(), "0123456789ABCDE\xEE");
    char out[32] = {};
    EXPECT_EQ(RingRead(ring, out, 32), 15);
    EXPECT_EQ(std::string(out, 15), "0123456789ABCDE");
    EXPECT_EQ(read, 15);

    // Across the end: three bytes to the end of the block, the rest from its start.
    at(13, 13);
    EXPECT_EQ(RingWrite(ring, reinterpret_cast<const uint8_t*>("abcdefghijklmnopq"), 17), 15);
    EXPECT_EQ(write, 12);
    EXPECT_EQ(RingFree(ring), 0);
    EXPECT_EQ(RingRead(ring, out, 5), 5);  // a short read stops where asked
    EXPECT_EQ(std::string(out, 5), "abcde");
    EXPECT_EQ(RingRead(ring, out, 32), 10);
    EXPECT_EQ(std::string(out, 10), "fghijklmno");
    EXPECT_EQ(read, 12);
    EXPECT_EQ(RingRead(ring, out, 32), 0);

    // A write that ends exactly at the end of the block leaves the write index at 0.
    at(5, 10);
    EXPECT_EQ(RingWrite(ring, reinterpret_cast<const uint8_t*>("vwxyzQ"), 6), 6);
    EXPECT_EQ(write, 0);
    EXPECT_EQ(RingRead(ring, out, 32), 11);
    EXPECT_EQ(read, 0);
}

TEST_F(RingTest, OneRunOutStopsAtTheEndOfTheBlockOrAtTheLimit) {
    at(13, 13);
    ASSERT_EQ(RingWrite(ring, reinterpret_cast<const uint8_t*>("abcdefgh"), 8), 8);
    std::string sent;
    auto put = [&](uint8_t b) { sent += char(b); };
    EXPECT_EQ(RingTakeRun(ring, 16, put), 3);  // to the end of the block, not across it
    EXPECT_EQ(sent, "abc");
    EXPECT_EQ(read, 0) << "wrapped, never the size itself";
    EXPECT_EQ(RingTakeRun(ring, 2, put), 2);
    EXPECT_EQ(read, 2);
    EXPECT_EQ(RingTakeRun(ring, 0, put), 0);
    EXPECT_EQ(read, 2);
    EXPECT_EQ(RingTakeRun(ring, 16, put), 3);  // up to the write index
    EXPECT_EQ(sent, "abcdefgh");
    EXPECT_EQ(read, 5);
    EXPECT_EQ(write, 5);
    EXPECT_EQ(RingTakeRun(ring, 16, put), 0);
    EXPECT_EQ(sent, "abcdefgh");
}

TEST_F(RingTest, ClearEmptiesTheRingWhereverItsIndexesStand) {
    at(9, 4);
    RingClear(ring);
    EXPECT_EQ(read, 0);
    EXPECT_EQ(write, 0);
    EXPECT_TRUE(RingEmpty(ring));
    EXPECT_EQ(RingFree(ring), 15);
}

TEST_F(RingTest, ARingThatIsGoneHoldsNothing) {
    FarPtr none;
    FarRing gone{none, size, read, write};
    at(3, 7);  // indexes left from an earlier ring
    EXPECT_EQ(RingFree(gone), 0);
    EXPECT_EQ(RingPut(gone, 'x'), -1);
    EXPECT_EQ(RingGet(gone), -1);
    char out[8];
    EXPECT_EQ(RingRead(gone, out, 8), 0);
    EXPECT_EQ(RingWrite(gone, reinterpret_cast<const uint8_t*>("x"), 1), 0);
    EXPECT_EQ(RingTakeRun(gone, 8, [](uint8_t) { ADD_FAILURE() << "a byte out of no ring"; }), 0);
    EXPECT_EQ(read, 3);
    EXPECT_EQ(write, 7);
    // Nothing to copy is no copy.
    EXPECT_EQ(RingRead(ring, nullptr, 8), 0);
    EXPECT_EQ(RingWrite(ring, reinterpret_cast<const uint8_t*>("x"), 0), 0);
}

}  // namespace
