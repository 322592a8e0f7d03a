// The encoder board model through its registers, and the shafts that the
// machine keys put on its axes: counting modes, XOR, the two generations'
// ports, the index interrupt lines and the speed schedules.
#include "sim/boards/encoder_devices.h"
#include "sim/processor/pic.h"
#include "sim/wiring/encoder_shaft.h"
#include "tests/encoder/encoder_rig.h"

namespace {

// Each test builds its machine with open() and then works through port reads and writes. Until
// open() has run, c and board are null, so no port may be touched before it.
class BoardModel : public encrig::Rig {
protected:
    // Drives axis 1's lines through (A, B) pairs and returns the count.
    int32_t run(uint8_t setting, const std::vector<std::pair<int, int>>& levels) {
        // The first write may change the setting, and a changed setting keeps the old count. Only
        // the second, equal write clears it, which lets each case start from zero whatever the one
        // before left behind.
        hal_outb(0x01, setting);
        hal_outb(0x01, setting);  // the same setting again clears the count
        for (auto [a, b] : levels) board->set_inputs(1, a, b, false);
        // Writing byte zero latches all four bytes, so the reads that follow belong to one moment.
        hal_outb(0x02, 0);
        // The top byte is made unsigned before the shift because 0xFF << 24 does not fit an int. A
        // count of -4 arrives as FC FF FF FF, and the outer cast turns it back into -4.
        return int32_t(hal_inb(0x02) | hal_inb(0x03) << 8 | hal_inb(0x04) << 16 | uint32_t(hal_inb(0x05)) << 24);
    }
};

TEST_F(BoardModel, CountsInEachModeOnTheEdgesItTakes) {
    open("board=q962,enc1-index=none");
    using L = std::vector<std::pair<int, int>>;
    // From 00 the A line rises first, and each of the five edges counts +1 in A/B mode. In the
    // backward list B leads, so its four edges count -1 each.
    const L forward = {{1, 0}, {1, 1}, {0, 1}, {0, 0}, {1, 0}};
    const L backward = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    const L a_pulses = {{1, 0}, {0, 0}, {1, 0}, {0, 0}, {1, 0}};
    const L b_pulses = {{0, 1}, {0, 0}, {0, 1}, {0, 0}};
    const L a_with_b_high = {{0, 1}, {1, 1}, {0, 1}, {1, 1}};
    struct Case {
        const char* what;
        // Bit 0 is XOR and bits 1 and 2 are the mode, so 0x06 is mode 3 and 0x07 is mode 3 with
        // XOR. In the XOR pulse case A goes 1, 0, 1, which the board sees as 0, 1, 0: one rising
        // edge, hence 1.
        uint8_t setting;
        L levels;
        int32_t count;
    } cases[] = {
        {"mode 0 counts nothing", 0x00, forward, 0},
        {"A/B forward, every edge", 0x06, forward, 5},
        {"A/B backward", 0x06, backward, -4},
        {"A/B both lines at once", 0x06, {{1, 1}, {0, 0}, {1, 1}}, 0},
        {"CW/CCW: A up", 0x02, a_pulses, 3},
        {"CW/CCW: B down", 0x02, b_pulses, -2},
        {"pulse/direction: B low up", 0x04, a_pulses, 3},
        {"pulse/direction: B high down", 0x04, a_with_b_high, -2},
        {"XOR: pulses on the other edge", 0x03, {{1, 0}, {0, 0}, {1, 0}}, 1},
        {"XOR: A/B direction kept", 0x07, forward, 5},
    };
    for (const Case& k : cases) {
        // The lines return to 00 while the previous setting is still active. Anything this counts
        // is wiped by the double write in run().
        board->set_inputs(1, false, false, false);
        EXPECT_EQ(run(k.setting, k.levels), k.count) << k.what;
    }
}

TEST_F(BoardModel, ControlRegisterShowsSettingAndXoredLines) {
    open("board=q962");
    board->set_inputs(2, true, false, false);
    hal_outb(0x06, 0x04);
    // Lines A, B and C show in bits 3, 4 and 5 above the setting. With XOR on, A high turns to 0
    // while B and C turn to 1, so the second read is 0x35.
    EXPECT_EQ(hal_inb(0x06), 0x04 | 0x08);
    hal_outb(0x06, 0x05);
    EXPECT_EQ(hal_inb(0x06), 0x05 | 0x10 | 0x20);
}

TEST_F(BoardModel, NewBoardLatchesOnByteZeroWriteAndClearsOnItsOwnSetting) {
    open("board=q962");
    board->set_count(3, 0x01020304);
    EXPECT_EQ(hal_inb(0x0C), 0) << "nothing latched yet";
    hal_outb(0x0C, 0);
    board->set_count(3, 0x05060708);
    EXPECT_EQ(hal_inb(0x0C), 0x04) << "the latched count stays";
    EXPECT_EQ(hal_inb(0x0F), 0x01);
    hal_outb(0x0B, 0x06);  // another setting: count kept
    EXPECT_EQ(board->count(3), 0x05060708u);
    hal_outb(0x0B, 0x06);  // its own setting: cleared
    EXPECT_EQ(board->count(3), 0u);
}

TEST_F(BoardModel, OldBoardIsATwentyFourBitCounterReadWhileItRuns) {
    open("board=q962,enc-board=old,enc1-index=none");
    EXPECT_EQ(hal_inb(0x10), 0xFF) << "no CPLD";
    EXPECT_EQ(hal_inb(0x1D), 0xFF) << "no latch register";
    hal_outb(0x03, 0x06);
    board->set_inputs(1, false, true, false);  // one step backward from 00
    // The count is 24 bits wide, so one step below zero is 0xFFFFFF and not 0xFFFFFFFF.
    EXPECT_EQ(board->count(1), 0xFFFFFFu);
    EXPECT_EQ(hal_inb(0x00), 0xFF);
    EXPECT_EQ(hal_inb(0x02), 0xFF);
    hal_outb(0x03, 0x06);
    EXPECT_EQ(board->count(1), 0xFFFFFFu) << "the old control register clears nothing";
    hal_outb(0x00, 0);
    EXPECT_EQ(board->count(1), 0u);
}

TEST_F(BoardModel, PortsOutsideTheBoardReadOpen) {
    open("board=q961");
    // On a Q962, 0x0B is the control port of axis 3 and 0x0F its top count byte; a board with two
    // axes must leave both open.
    for (uint16_t p : {0x0B, 0x0F, 0x11, 0x1C, 0x1F}) EXPECT_EQ(hal_inb(p), 0xFF) << std::hex << p;
    EXPECT_EQ(hal_inb(0x00), 0x72);
    open("board=q961,enc-board=old");
    EXPECT_EQ(hal_inb(0x08), 0xFF) << "no third axis";
}

TEST_F(BoardModel, IndexLinesRaiseInt0Int1AndInt4) {
    open("board=q962");
    const sim::Irq lines[3] = {sim::Irq::Int0, sim::Irq::Int1, sim::Irq::Int4};
    for (int axis = 1; axis <= 3; ++axis) {
        // This mask has the bits of INT0, INT1 and INT4 (0x10, 0x20, 0x100) set, so a request
        // stays pending where the request register can show it. It is written for each axis
        // because the reset at the end of the pass undoes it.
        hal_outw(0xFF28, 0x07FD);
        board->set_inputs(axis, false, false, true);
        uint16_t request = hal_inw(0xFF2E);
        for (int other = 0; other < 3; ++other) {
            bool raised = request & sim::Pic::mask_bit(lines[other]);
            EXPECT_EQ(raised, other == axis - 1) << "axis " << axis << ", line " << other;
        }
        board->set_inputs(axis, false, false, false);
        c->pic->reset();
    }
}

TEST_F(BoardModel, ChatteringIndexWireReadsDifferentlyEachTime) {
    open("board=q962,enc2-index=chatter");
    uint8_t first = hal_inb(0x06) & 0x20, second = hal_inb(0x06) & 0x20;
    EXPECT_NE(first, second);
    EXPECT_EQ(hal_inb(0x01) & 0x20, hal_inb(0x01) & 0x20) << "axis 1 is sound";
}

TEST_F(BoardModel, ShaftFollowsItsSpeedScheduleAndMarksTheIndex) {
    // 1000 steps a second for 100 ms, then back for 40 ms; the shaft starts at step 15 of 30.
    open("board=q962,enc1=0/1000@10/0@110/-1000@210/0@250,enc1-index=30");
    hal_outb(0x01, 0x06);
    int indexes = 0;
    bool was = false;
    // Nothing in the body but the port read can move virtual time, so without that read the loop
    // would not end.
    while (c->m().now() < 300 * sim::kMs) {
        bool z = hal_inb(0x01) & 0x20;
        // An index can stay high over several reads, so only the change from low to high is
        // counted.
        indexes += z && !was;
        was = z;
    }
    // 100 steps forward and 40 back leave 60, while the shaft goes from 15 to 115 and returns to
    // 75.
    EXPECT_EQ(board->count(1), 60u);
    EXPECT_EQ(indexes, 4) << "positions 30, 60, 90 on the way out, 90 on the way back";
}

TEST_F(BoardModel, PulseSignalsDriveTheirModes) {
    struct Case {
        const char* desc;
        uint8_t setting;
        uint32_t count;
    } cases[] = {
        {"board=q961,enc2=-200/0@50,enc2-signal=cwccw", 0x02, uint32_t(-10)},
        {"board=q961,enc2=-200/0@50,enc2-signal=pulsedir", 0x04, uint32_t(-10)},
        {"board=q961,enc2=200/0@50,enc2-signal=pulsedir", 0x04, 10},
    };
    for (const Case& k : cases) {
        open(k.desc);
        // At 200 steps a second for 50 ms the shaft makes 10 steps. Waiting until 80 ms lets the
        // last one arrive before the count is compared.
        hal_outb(0x06, k.setting);
        while (c->m().now() < 80 * sim::kMs) hal_inb(0x06);
        EXPECT_EQ(board->count(2), k.count) << k.desc;
    }
}

TEST(EncoderKeys, SchedulesSignalsAndIndexesAreChecked) {
    // Only the first speed may stand without a time, and times must rise. For the upper limit,
    // 2^64 / 10^9 is about 18446744073.7, so 18446744073 passes and 18446744074 does not.
    struct Case {
        bool (*check)(const std::string&);
        const char* value;
        bool ok;
    } cases[] = {
        {sim::valid_enc_schedule, "0", true},
        {sim::valid_enc_schedule, "-250", true},
        {sim::valid_enc_schedule, "100/0@500/-100@900", true},
        {sim::valid_enc_schedule, "100@20", true},
        {sim::valid_enc_schedule, "", false},
        {sim::valid_enc_schedule, "fast", false},
        {sim::valid_enc_schedule, "100/200", false},
        {sim::valid_enc_schedule, "100/0@500/5@400", false},
        {sim::valid_enc_schedule, "1000001", false},
        {sim::valid_enc_schedule, "5@-3", false},
        {sim::valid_enc_schedule, "0/5@18446744073", true},  // the last moment virtual time holds
        {sim::valid_enc_schedule, "0/5@18446744074", false},
        {sim::valid_enc_schedule, "0/5@99999999999999999", false},
        {sim::valid_enc_signal, "ab", true},
        {sim::valid_enc_signal, "pulsedir", true},
        {sim::valid_enc_signal, "AB", false},
        {sim::valid_enc_index, "1", true},
        {sim::valid_enc_index, "none", true},
        {sim::valid_enc_index, "chatter", true},
        {sim::valid_enc_index, "0", false},
    };
    for (const Case& k : cases) EXPECT_EQ(k.check(k.value), k.ok) << "'" << k.value << "'";
}

}  // namespace
