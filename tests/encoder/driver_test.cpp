// The Q962 and Q961 drivers (version 0x1004) against the board model:
// detection and layouts, mode and XOR, line states, reset, count reads with
// presets, the old board's double sample and the index latch.
#include <climits>

#include "lib/core/system.h"
#include "sim/processor/cpu_control.h"
#include "sim/processor/pic.h"
#include "tests/encoder/encoder_rig.h"

using encrig::Access;

namespace {

// The tests call open() first, which puts the drivers' module data back to start values. Without
// that, the presets, stored modes and layout of one test would reach the next.
class Q962Driver : public encrig::Rig {};

TEST_F(Q962Driver, DetectsTheBoardGenerationAndAnswersItsIdentity) {
    open("board=q962,enc-cpld=7");
    EXPECT_EQ(Q962_GetHardwareID(), 0) << "before Q962_Init";
    EXPECT_EQ(Q962_Init(), 0);
    EXPECT_EQ(Q962_GetHardwareID(), 0x73);
    EXPECT_EQ(Q962_GetLatticeVersion(), 7);
    EXPECT_EQ(Q962_GetLibVersion(), 0x1004);
    char date[16];
    // The date takes 11 characters and a terminating zero. The fill pattern in the bytes from 12
    // on shows that the driver writes no further than that.
    std::memset(date, 0x55, sizeof date);
    Q962_GetLibDate(date);
    EXPECT_STREQ(date, "Jul 29 2011");
    for (size_t i = 12; i < sizeof date; ++i) EXPECT_EQ(date[i], 0x55) << "byte " << i << " written";
}

TEST_F(Q962Driver, OldBoardHasNoIdAndNoCpldToRead) {
    open("board=q962,enc-board=old");
    Q962_Init();
    EXPECT_EQ(Q962_GetHardwareID(), 0);
    // watch() empties the trace, so the accesses made by Q962_Init do not count against the empty
    // bus expected below.
    watch();
    EXPECT_EQ(Q962_GetLatticeVersion(), -3);
    EXPECT_TRUE(bus().empty()) << "no port read on the old board";
}

TEST_F(Q962Driver, OldBoardWhoseFirstCountByteReadsTheIdIsTakenForNew) {
    open("board=q962,enc-board=old");
    // Port 0x00 holds the ID on a new board but the low count byte of axis 1 on an old one. A
    // count of 0x73 there looks just like the ID, and detection has nothing else to go by here.
    board->set_count(1, 0x73);
    Q962_Init();
    EXPECT_EQ(Q962_GetHardwareID(), 0x73);
    EXPECT_EQ(q962reg[0][0], 0x01) << "new layout";
}

TEST_F(Q962Driver, InitStartsClockAAndWritesTheLayoutsStartRegisters) {
    struct Case {
        const char* desc;
        int16_t (*init)();
        std::vector<Access> writes;
        // The row for axis 2 lists its control port, then its count ports from byte 3 down to byte
        // 0. The old board has three count bytes, so its byte 3 entry is 0.
        uint8_t row2[5];
    } cases[] = {
        {"board=q962", Q962_Init, {{'o', 0x01, 0}, {'o', 0x06, 0}, {'o', 0x0B, 0}}, {0x06, 0x0A, 0x09, 0x08, 0x07}},
        {"board=q962,enc-board=old",
         Q962_Init,
         {{'o', 0x00, 0}, {'o', 0x04, 0}, {'o', 0x08, 0}},
         {0x07, 0, 0x06, 0x05, 0x04}},
        {"board=q961", Q961_Init, {{'o', 0x01, 0}, {'o', 0x06, 0}}, {0x06, 0x0A, 0x09, 0x08, 0x07}},
        {"board=q961,enc-board=old", Q961_Init, {{'o', 0x00, 0}, {'o', 0x04, 0}}, {0x07, 0, 0x06, 0x05, 0x04}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.desc);
        open(k.desc);
        // Bit 0x0100 switches clock output A off and bit 0x0400 does so for B. Init must clear the
        // first alone, giving 0x0407, so that B and the divisor keep their values.
        hal_outw(0xFFF0, 0x0507);  // clock outputs A and B off, a divisor
        watch();
        EXPECT_EQ(k.init(), 0);
        EXPECT_EQ(c->cpu->power_register(), 0x0407) << "only clock output A changes";
        std::vector<Access> writes;
        // Init also reads ports to detect the board. Only its writes are compared, in order:
        // control registers on the new layout, byte zero of each count on the old one.
        for (const Access& a : bus())
            if (a.kind == 'o') writes.push_back(a);
        EXPECT_EQ(writes, k.writes);
        // Each driver has its own port table, so the row must come from the one whose Init just
        // ran.
        const uint8_t* row = k.init == Q962_Init ? q962reg[1] : q961reg[1];
        EXPECT_EQ(std::vector<uint8_t>(row, row + 5), std::vector<uint8_t>(k.row2, k.row2 + 5));
    }
}

TEST_F(Q962Driver, RefusesBadAxesAndValuesWithoutTouchingTheBus) {
    open("board=q962");
    Q962_Init();
    Q961_Init();  // the Q961 build on a Q962 bus: only its axis numbers matter here
    int16_t v = 7;
    int32_t l = 7;
    struct Case {
        const char* call;
        int16_t result;
        int16_t expected;
    };
    // The driver calls run while the table below is being filled, so watching has to start before
    // it.
    watch();
    Case cases[] = {
        {"Q962_SetMode(0, 1)", Q962_SetMode(0, 1), -1},
        {"Q962_SetMode(4, 1)", Q962_SetMode(4, 1), -1},
        {"Q962_SetMode(1, 0)", Q962_SetMode(1, 0), -2},
        {"Q962_SetMode(1, 4)", Q962_SetMode(1, 4), -2},
        {"Q962_SetXOR(1, 2)", Q962_SetXOR(1, 2), -2},
        {"Q962_SetXOR(1, -1)", Q962_SetXOR(1, -1), -2},
        {"Q962_GetMode(4)", Q962_GetMode(4, &v), -1},
        {"Q962_GetLineStatus(0)", Q962_GetLineStatus(0, &v, &v, &v), -1},
        {"Q962_Read24BitEncoder(4)", Q962_Read24BitEncoder(4, &l), -1},
        {"Q962_Read32BitEncoder(-1)", Q962_Read32BitEncoder(-1, &l), -1},
        {"Q962_ResetEncoder(4)", Q962_ResetEncoder(4), -1},
        {"Q962_SetPresetValue(4)", Q962_SetPresetValue(4, 1), -1},
        {"Q962_GetIndexLatchStatus(4)", Q962_GetIndexLatchStatus(4, &v, &v), -1},
        {"Q962_SetIndexLatchStatus(0)", Q962_SetIndexLatchStatus(0, 1), -1},
        {"Q962_ClearLatchedIndex(4)", Q962_ClearLatchedIndex(4), -1},
        {"Q961_SetMode(3, 1)", Q961_SetMode(3, 1), -1},
        {"Q961_Read32BitEncoder(3)", Q961_Read32BitEncoder(3, &l), -1},
        {"Q961_GetIndex(3)", Q961_GetIndex(3, &v), -1},
    };
    for (const Case& k : cases) EXPECT_EQ(k.result, k.expected) << k.call;
    // All refused calls share v, l and one trace. A single stray port access or stored result from
    // one of them is enough to fail these checks.
    EXPECT_TRUE(bus().empty());
    EXPECT_EQ(v, 7);
    EXPECT_EQ(l, 7);
    EXPECT_EQ(q962::enCoderConfig[0].mode, 0);
    EXPECT_EQ(q962::enCoderConfig[0].xor_flag, 0);
}

TEST_F(Q962Driver, ModeAndXorChangesWriteTheControlRegisterAndClearTheCount) {
    open("board=q962");
    Q962_Init();
    board->set_count(2, 500);
    watch();
    EXPECT_EQ(Q962_SetMode(2, 3), 0);
    // The control value is mode * 2 + XOR, so mode 3 without XOR gives 0x06. Only the first access
    // is checked here; the count below shows the effect of the whole call.
    EXPECT_EQ(bus().front(), (Access{'o', 0x06, 0x06}));
    EXPECT_EQ(board->mode(2), 3);
    // A board that gets a new setting keeps its count, so the one write checked above cannot have
    // cleared it. The driver has to do more to bring it to 0.
    EXPECT_EQ(board->count(2), 0u);
    board->set_count(2, 500);
    watch();
    EXPECT_EQ(Q962_SetXOR(2, 1), 0);
    // SetXOR takes the mode from the driver's stored settings: 3 * 2 + 1 = 0x07.
    EXPECT_EQ(bus().front(), (Access{'o', 0x06, 0x07}));
    EXPECT_EQ(board->xor_bit(2), 1);
    EXPECT_EQ(board->mode(2), 3);
    EXPECT_EQ(board->count(2), 0u) << "cleared again";
}

TEST_F(Q962Driver, ReadBackModeIsWhatTheNextXorChangeWrites) {
    open("board=q962");
    Q962_Init();
    // This write goes past the driver, whose stored mode for axis 3 is still 0 until Q962_GetMode
    // reads the register.
    hal_outb(0x0B, 0x05);  // axis 3: mode 2, XOR 1
    int16_t mode = 0, x = 0;
    EXPECT_EQ(Q962_GetMode(3, &mode), 0);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(q962::enCoderConfig[2].mode, 2);
    watch();
    Q962_SetXOR(3, 0);
    // The value is 2 * 2 + 0 = 0x04. If Q962_GetMode had not stored what it read, this would be
    // 0x00 and the axis would stop counting.
    EXPECT_EQ(bus().front(), (Access{'o', 0x0B, 0x04}));
    EXPECT_EQ(Q962_GetXOR(3, &x), 0);
    EXPECT_EQ(x, 0);
}

TEST_F(Q962Driver, FirstModeSetOnAFreshAxisWritesXorZero) {
    open("board=q962");
    Q962_Init();
    watch();
    Q962_SetXOR(1, 1);
    // Setting XOR first composes 0 * 2 + 1 from a stored mode of 0. The axis counts nothing in
    // that mode, so a mode has to be set as well before counts are expected.
    EXPECT_EQ(bus().front(), (Access{'o', 0x01, 0x01})) << "mode 0 until set or read";
}

TEST_F(Q962Driver, ResetOnTheOldBoardRewritesControlThenClearsByteZero) {
    open("board=q962,enc-board=old");
    Q962_Init();
    hal_outb(0x07, 0x04);
    board->set_count(2, 1234);
    watch();
    EXPECT_EQ(Q962_ResetEncoder(2), 0);
    // Writing the control register does not clear an old board's count, so the driver needs the
    // extra write to byte zero, port 0x04 for axis 2.
    std::vector<Access> expected = {{'i', 0x07, 0x04}, {'o', 0x07, 0x04}, {'o', 0x04, 0x00}};
    EXPECT_EQ(bus(), expected);
    EXPECT_EQ(board->count(2), 0u);
    EXPECT_EQ(board->mode(2), 2) << "mode and XOR stay";
}

TEST_F(Q962Driver, ResetWritesBackOnlyTheSettingNotTheLineBits) {
    // Mode 2 with XOR: the idle lines A, B and C read high, so the control register reads 0x3D;
    // the reset writes back only its setting, 0x05.
    struct Case {
        const char* desc;
        std::vector<Access> expected;
    } cases[] = {
        {"board=q962", {{'i', 0x06, 0x3D}, {'o', 0x06, 0x05}}},
        {"board=q962,enc-board=old", {{'i', 0x07, 0x3D}, {'o', 0x07, 0x05}, {'o', 0x04, 0x00}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.desc);
        open(k.desc);
        Q962_Init();
        // The port comes from the table that Init has just chosen, 0x06 on the new layout and 0x07
        // on the old, so one body serves both boards.
        hal_outb(q962reg[1][0], 0x05);
        board->set_count(2, 77);
        watch();
        EXPECT_EQ(Q962_ResetEncoder(2), 0);
        // 0x3D & 0x07 = 0x05 drops the line bits 3 to 5. On the new board this single write also
        // clears the count, because it repeats the setting already held.
        EXPECT_EQ(bus(), k.expected);
        EXPECT_EQ(board->count(2), 0u);
    }
}

TEST_F(Q962Driver, LineStatusAndIndexComeFromTheControlRegister) {
    open("board=q962");
    Q962_Init();
    board->set_inputs(1, true, false, true);  // control reads 0x28
    int16_t a = 9, b = 9, cc = 9, index = 9;
    EXPECT_EQ(Q962_GetLineStatus(1, &a, &b, &cc), 0);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(cc, 1);
    EXPECT_EQ(Q962_GetIndex(1, &index), 0);
    EXPECT_EQ(index, 1);
    Q962_SetXOR(1, 1);  // the board inverts its inputs
    Q962_GetLineStatus(1, &a, &b, &cc);
    // The three answers are packed as decimal digits: A 1, B 0, C 1 become 0, 1, 0 once inverted,
    // which reads as 10.
    EXPECT_EQ(a * 100 + b * 10 + cc, 10);
}

TEST_F(Q962Driver, TwentyFourBitCountsAreSignExtendedAndCarryThePreset) {
    open("board=q962");
    Q962_Init();
    struct Case {
        uint32_t count;
        int32_t preset;
        int32_t expected;
    } cases[] = {
        {0xFFFFFF, 0, -1},      {0x800000, 0, -8388608},
        {0x7FFFFF, 0, 8388607}, {0x12FFFFFF, 1000, 999},  // byte 3 plays no part
        {0x000010, -16, 0},
    };
    // Bit 23 is the sign, and the preset is added after the sign extension. For 0x12FFFFFF the low
    // 24 bits give -1, and -1 + 1000 = 999.
    for (const Case& k : cases) {
        board->set_count(1, k.count);
        Q962_SetPresetValue(1, k.preset);
        int32_t v = 0;
        EXPECT_EQ(Q962_Read24BitEncoder(1, &v), 0);
        EXPECT_EQ(v, k.expected) << std::hex << k.count;
    }
}

TEST_F(Q962Driver, ThirtyTwoBitCountsWrapWithThePreset) {
    open("board=q962");
    Q962_Init();
    board->set_count(3, 1);
    Q962_SetPresetValue(3, 0x7FFFFFFF);
    int32_t v = 0;
    EXPECT_EQ(Q962_Read32BitEncoder(3, &v), 0);
    // 1 + 0x7FFFFFFF is 0x80000000. The sum has to wrap to INT_MIN and must not saturate.
    EXPECT_EQ(v, INT_MIN);
    board->set_count(3, 0x80000005);
    Q962_SetPresetValue(3, 0);
    Q962_Read32BitEncoder(3, &v);
    EXPECT_EQ(v, int32_t(0x80000005));
}

TEST_F(Q962Driver, NewBoardReadLatchesThenReadsTheBytesInOrder) {
    open("board=q962");
    Q962_Init();
    board->set_count(2, 0x11223344);
    watch();
    int32_t v = 0;
    Q962_Read24BitEncoder(2, &v);
    // The write to byte zero latches the count, and it must come before the reads or they would
    // return an older one. Byte 3 is read too, though a 24-bit result leaves its 0x11 out.
    std::vector<Access> expected = {
        {'o', 0x07, 0}, {'i', 0x07, 0x44}, {'i', 0x08, 0x33}, {'i', 0x09, 0x22}, {'i', 0x0A, 0x11}};
    EXPECT_EQ(bus(), expected);
    EXPECT_EQ(v, 0x223344);
}

TEST_F(Q962Driver, ResetKeepsThePresetAndInitClearsIt) {
    open("board=q962");
    Q962_Init();
    Q962_SetMode(1, 3);
    turn(1, 40);
    Q962_SetPresetValue(1, 100000);
    int32_t v = 0;
    Q962_Read32BitEncoder(1, &v);
    EXPECT_EQ(v, 100040);
    Q962_ResetEncoder(1);
    Q962_Read24BitEncoder(1, &v);
    // The reset clears only the board's count; the preset lives in the driver, so 0 + 100000
    // remains.
    EXPECT_EQ(v, 100000);
    Q962_Init();
    Q962_Read24BitEncoder(1, &v);
    // The count was already 0 after the reset and nothing has turned since, so a result of 0 shows
    // that Init dropped the preset.
    EXPECT_EQ(v, 0);
}

TEST_F(Q962Driver, ThirtyTwoBitReadIsRefusedOnTheOldBoard) {
    open("board=q962,enc-board=old");
    Q962_Init();
    int32_t v = 77;
    watch();
    EXPECT_EQ(Q962_Read32BitEncoder(1, &v), -3);
    EXPECT_EQ(v, 77);
    EXPECT_TRUE(bus().empty());
}

// The old board's count moves between the first and the second sample.
class OldBoardSamples : public encrig::Rig {
protected:
    // Each entry: the count the board shows from the n-th byte read on.
    void script(std::vector<std::pair<int, uint32_t>> steps) {
        // Taking the steps and zeroing the read counter together lets one test run several scripts
        // in a row, each counted from its own first read.
        steps_ = std::move(steps);
        reads_ = 0;
        c->m().trace_io = true;
        c->m().on_access = [this](const sim::TraceEntry& e) {
            // On the old board, ports 0 to 2 are the three count bytes of axis 1. Other accesses
            // must not move the script on.
            if (e.kind != 'i' || e.addr > 2) return;
            // A step takes effect once its read is done, so a step at 3 leaves the first
            // three-byte sample whole and changes the second. A step at 0 never fires here; the
            // test sets that count itself.
            ++reads_;
            for (auto& s : steps_)
                if (s.first == reads_) board->set_count(1, s.second);
        };
    }
    std::vector<std::pair<int, uint32_t>> steps_;
    int reads_ = 0;
};

// The driver takes two samples of three bytes each. If they differ by less than 50 it returns the
// first, otherwise it takes a new pair, so one pair costs 6 reads and two cost 12.
TEST_F(OldBoardSamples, CloseSamplesGiveTheFirstAndFarOnesSampleAgain) {
    open("board=q962,enc-board=old");
    Q962_Init();
    struct Case {
        std::vector<std::pair<int, uint32_t>> steps;
        int32_t expected;
        int reads;
    } cases[] = {
        {{{0, 0x10}, {3, 0x41}}, 16, 6},                         // delta 49
        {{{0, 0x10}, {3, 0x42}, {6, 0x42}}, 0x42, 12},           // delta 50: again
        {{{0, 0x00FFFF}, {3, 0x010003}}, 65535, 6},              // delta 4 across a carry
        {{{0, 0xFFFFFE}, {3, 0x000001}, {6, 0x000001}}, 1, 12},  // the 24-bit wrap is far apart
    };
    for (const Case& k : cases) {
        // This supplies the step at 0, before the hook starts counting reads.
        board->set_count(1, k.steps[0].second);
        script(k.steps);
        int32_t v = 0;
        EXPECT_EQ(Q962_Read24BitEncoder(1, &v), 0);
        EXPECT_EQ(v, k.expected);
        EXPECT_EQ(reads_, k.reads);
        EXPECT_EQ(q962::tryCnt, 0);
    }
}

TEST_F(OldBoardSamples, ACountThatNeverSettlesEndsTheReadWithATimeOut) {
    open("board=q962,enc-board=old");
    Q962_Init();
    c->m().trace_io = true;
    int reads = 0;
    c->m().on_access = [&](const sim::TraceEntry& e) {
        // The count rises by 100 after each three-byte sample, so both samples of a pair always
        // differ by 100. The kind and port tests stand first so that other accesses are not
        // counted.
        if (e.kind == 'i' && e.addr <= 2 && ++reads % 3 == 0) board->set_count(1, board->count(1) + 100);
    };
    int32_t v = 5;
    EXPECT_EQ(Q962_Read24BitEncoder(1, &v), -5);
    EXPECT_EQ(v, 5) << "nothing stored";
    EXPECT_EQ(reads, 600) << "100 double samples";
    // The try counter is module data that outlives the call. Back at 0, it gives the next read its
    // full 100 tries.
    EXPECT_EQ(q962::tryCnt, 0);
    EXPECT_EQ(q962::delta, 100);
}

// A stand-in for the latch registers, to read the driver's bit handling.
class LatchRegisters : public sim::IoDevice {
public:
    // Reads of port 0x1D return this value, and only the test changes it. Writes are logged but
    // not stored, so the driver sees the same register however often it writes.
    uint8_t reg = 0;
    std::vector<Access> log;
    uint16_t io_read(uint16_t port, bool) override { return port == 0x1D ? reg : 0xFF; }
    void io_write(uint16_t port, uint16_t v, bool) override { log.push_back({'o', port, uint8_t(v)}); }
};

TEST_F(Q962Driver, LatchCallsDecodeAndWriteTheLatchRegisterBits) {
    open("board=q962");
    Q962_Init();
    LatchRegisters fake;
    c->m().map_io(0x1D, 0x1E, &fake);
    // Bits 0 to 2 are the enables of axes 1 to 3 and bits 4 to 6 their latch states. 0x25
    // therefore means axes 1 and 3 enabled and axis 2 latched.
    fake.reg = 0x25;
    int16_t expected[3][2] = {{0, 1}, {1, 0}, {0, 1}};
    for (int16_t ch = 1; ch <= 3; ++ch) {
        int16_t state = 9, enable = 9;
        EXPECT_EQ(Q962_GetIndexLatchStatus(ch, &state, &enable), 0);
        EXPECT_EQ(state, expected[ch - 1][0]) << "axis " << ch;
        EXPECT_EQ(enable, expected[ch - 1][1]) << "axis " << ch;
    }
    // The new enable is merged with the low bits and the state bits are left out: 0x51 gives 0x01
    // | 0x02 = 0x03, and 0x37 further down gives 0x07 without bit 0 = 0x06. Each change is
    // followed by a clear pulse for that axis on port 0x1E.
    fake.reg = 0x51;
    EXPECT_EQ(Q962_SetIndexLatchStatus(2, 1), 0);
    EXPECT_EQ(fake.log, (std::vector<Access>{{'o', 0x1D, 0x03}, {'o', 0x1E, 0x02}, {'o', 0x1E, 0x00}}));
    fake.log.clear();
    fake.reg = 0x37;
    EXPECT_EQ(Q962_SetIndexLatchStatus(1, 0), 0);
    EXPECT_EQ(fake.log, (std::vector<Access>{{'o', 0x1D, 0x06}, {'o', 0x1E, 0x01}, {'o', 0x1E, 0x00}}));
}

TEST_F(Q962Driver, LatchCallsNeedACpldOfVersionFour) {
    for (const char* desc : {"board=q962,enc-board=old", "board=q962,enc-cpld=3", "board=q962,enc-cpld=0"}) {
        SCOPED_TRACE(desc);
        open(desc);
        Q962_Init();
        int16_t s = 9, e = 9;
        watch();
        EXPECT_EQ(Q962_GetIndexLatchStatus(1, &s, &e), -4);
        EXPECT_EQ(Q962_SetIndexLatchStatus(1, 1), -4);
        EXPECT_EQ(Q962_ClearLatchedIndex(1), -4);
        EXPECT_EQ(s, 9);
        for (const Access& a : bus()) EXPECT_EQ(a.port, 0x10) << "only the version is read";
    }
    open("board=q962,enc-cpld=4");
    Q962_Init();
    EXPECT_EQ(Q962_SetIndexLatchStatus(1, 1), 0);
}

TEST_F(Q962Driver, AfterALatchClearTheNextThirtyTwoBitReadIsMadeTwice) {
    open("board=q962");
    Q962_Init();
    EXPECT_EQ(Q962_ClearLatchedIndex(3), 0);
    int32_t v;
    // Runs one read under a fresh trace and counts the latch writes to byte zero of axis 3, port
    // 0x0C. The trace stays in place afterwards, so bus() can still be examined.
    auto latches = [&](auto read) {
        watch();
        read();
        int n = 0;
        for (const Access& a : bus()) n += a.kind == 'o' && a.port == 0x0C;
        return n;
    };
    EXPECT_EQ(latches([&] { Q962_Read24BitEncoder(3, &v); }), 1);
    EXPECT_EQ(q962::ClearLatchedIndexflag[2], 1) << "a 24-bit read leaves the flag";
    // The pending flag makes this read latch and fetch twice, 2 * (1 + 4) = 10 accesses, and then
    // drops the flag, so the read after it latches once.
    EXPECT_EQ(latches([&] { Q962_Read32BitEncoder(3, &v); }), 2);
    EXPECT_EQ(bus().size(), 10u) << "two latches and eight byte reads";
    EXPECT_EQ(latches([&] { Q962_Read32BitEncoder(3, &v); }), 1);
}

TEST_F(Q962Driver, IndexLatchHoldsTheCountOfTheIndexUntilCleared) {
    open("board=q962");
    Q962_Init();
    Q962_SetMode(1, 3);
    EXPECT_EQ(Q962_SetIndexLatchStatus(1, 1), 0);
    turn(1, 25);
    index(1, true);  // the index arrives at count 25
    index(1, false);
    turn(1, 10);
    int16_t state = 0, enable = 0;
    Q962_GetIndexLatchStatus(1, &state, &enable);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(enable, 1);
    int32_t v = 0;
    Q962_Read32BitEncoder(1, &v);
    EXPECT_EQ(v, 25) << "the count at the index";
    // The counter goes on running behind the latch: 25 + 10 = 35. Clearing the latch lets the
    // driver read that value again.
    EXPECT_EQ(board->count(1), 35u);
    EXPECT_EQ(Q962_ClearLatchedIndex(1), 0);
    Q962_GetIndexLatchStatus(1, &state, &enable);
    EXPECT_EQ(state, 0);
    Q962_Read32BitEncoder(1, &v);
    EXPECT_EQ(v, 35);
    // Disabled: the next index leaves the count running.
    Q962_SetIndexLatchStatus(1, 0);
    index(1, true);
    Q962_GetIndexLatchStatus(1, &state, &enable);
    EXPECT_EQ(state * 10 + enable, 0);
}

TEST_F(Q962Driver, CountsOnlyWhileClockOutputAIsOn) {
    open("board=q962");
    Q962_Init();
    Q962_SetMode(2, 3);
    InitLib();  // switches clock outputs A and B off
    turn(2, 8);
    int32_t v = 0;
    Q962_Read24BitEncoder(2, &v);
    EXPECT_EQ(v, 0) << "no clock, no counting";
    Q962_Init();
    // Init writes 0 to the control registers, so the mode must be set again after the clock is
    // back. The 8 unclocked steps were two full A/B cycles, which left the lines where they
    // started.
    Q962_SetMode(2, 3);
    turn(2, 8);
    Q962_Read24BitEncoder(2, &v);
    EXPECT_EQ(v, 8);
}

TEST_F(Q962Driver, Q961BuildDrivesTwoAxesWithItsOwnId) {
    open("board=q961");
    EXPECT_EQ(Q961_Init(), 0);
    EXPECT_EQ(Q961_GetHardwareID(), 0x72);
    EXPECT_EQ(Q962_Init(), 0);
    // The Q962 driver reads ID 0x72 instead of 0x73 and falls back to the old layout. The Q961
    // calls below still work because each driver keeps its own tables and presets.
    EXPECT_EQ(Q962_GetHardwareID(), 0) << "a Q961 is no Q962";
    Q961_SetMode(2, 3);
    turn(2, -6);
    int32_t v = 0;
    EXPECT_EQ(Q961_Read32BitEncoder(2, &v), 0);
    EXPECT_EQ(v, -6);
    Q961_SetPresetValue(2, 6);
    Q961_Read24BitEncoder(2, &v);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(q961::Preset32Data[1], 6);
    EXPECT_EQ(q962::Preset32Data[1], 0);
}

}  // namespace
