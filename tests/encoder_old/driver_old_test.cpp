// The older build of the encoder drivers (version 0x1003): no presets, no
// latch calls, a mode or XOR change keeps the count; the rest as the newer.
#include "lib/core/system.h"
#include "sim/processor/cpu_control.h"
#include "tests/encoder/encoder_rig.h"

using encrig::Access;

namespace {

// Each test powers up a simulated controller with open(), runs a driver's init, then checks return
// codes against the simulated board's counters and port traffic. Tests that compare bus() call
// watch() just before the calls under test, so that set-up accesses stay out of the expected list.
class OldDriver : public encrig::Rig {};

TEST_F(OldDriver, AnswersItsOwnVersionAndDate) {
    open("board=q962");
    Q962_Init();
    EXPECT_EQ(Q962_GetLibVersion(), 0x1003);
    EXPECT_EQ(Q961_GetLibVersion(), 0x1003);
    char date[16];
    // The text takes 11 characters and its terminator index 11, so the fill byte at index 12 shows
    // any write past the end.
    std::memset(date, 0x55, sizeof date);
    Q962_GetLibDate(date);
    EXPECT_STREQ(date, "Apr 02 2010");
    EXPECT_EQ(date[12], 0x55);
}

TEST_F(OldDriver, InitWritesTheSamePortsAndLeavesTheClockOutputsToInitLib) {
    for (const char* desc : {"board=q962", "board=q962,enc-board=old"}) {
        SCOPED_TRACE(desc);
        open(desc);
        // Starts from a value other than the 0x0400 that Q962_Init leaves, so a change made by
        // InitLib would show.
        hal_outw(0xFFF0, 0x0500);
        InitLib();
        EXPECT_EQ(c->cpu->power_register(), 0x0500) << "the older InitLib leaves the clock outputs alone";
        watch();
        Q962_Init();
        EXPECT_EQ(c->cpu->power_register(), 0x0400);
        std::vector<Access> writes;
        for (const Access& a : bus())
            if (a.kind == 'o') writes.push_back(a);
        bool old = std::string(desc).find("old") != std::string::npos;
        std::vector<Access> expected = old ? std::vector<Access>{{'o', 0x00, 0}, {'o', 0x04, 0}, {'o', 0x08, 0}}
                                           : std::vector<Access>{{'o', 0x01, 0}, {'o', 0x06, 0}, {'o', 0x0B, 0}};
        EXPECT_EQ(writes, expected);
    }
}

TEST_F(OldDriver, ModeAndXorChangesKeepTheCount) {
    open("board=q962");
    Q962_Init();
    board->set_count(2, 1234);
    watch();
    EXPECT_EQ(Q962_SetMode(2, 3), 0);
    EXPECT_EQ(Q962_SetXOR(2, 1), 0);
    // Mode 3 goes out as 0x06; the XOR write repeats those bits and adds bit 0, giving 0x07.
    EXPECT_EQ(bus(), (std::vector<Access>{{'o', 0x06, 0x06}, {'o', 0x06, 0x07}})) << "plain writes, no reset";
    EXPECT_EQ(board->count(2), 1234u);
    EXPECT_EQ(Q962_SetMode(2, 0), -2);
    EXPECT_EQ(Q962_ResetEncoder(2), 0);
    EXPECT_EQ(board->count(2), 0u);
}

TEST_F(OldDriver, CountsCarryNoPreset) {
    open("board=q962");
    Q962_Init();
    Q962_SetMode(1, 3);
    turn(1, -3);
    int32_t v = 0;
    EXPECT_EQ(Q962_Read24BitEncoder(1, &v), 0);
    EXPECT_EQ(v, -3);
    // Bit 31 is set, so the 32-bit read must come back negative with its top byte intact.
    board->set_count(1, 0xFEDCBA98);
    EXPECT_EQ(Q962_Read32BitEncoder(1, &v), 0);
    EXPECT_EQ(v, int32_t(0xFEDCBA98));
    watch();
    Q962_Read32BitEncoder(1, &v);
    EXPECT_EQ(bus().size(), 5u) << "one latch and four reads, always";
}

TEST_F(OldDriver, OldBoardReadsAsTheNewerBuildDoes) {
    open("board=q961,enc-board=old");
    Q961_Init();
    EXPECT_EQ(Q961_GetHardwareID(), 0);
    EXPECT_EQ(Q961_GetLatticeVersion(), -3);
    // With bit 23 set, the 24-bit read extends the sign: 0xFFFFF0 - 0x1000000 = -16.
    board->set_count(2, 0xFFFFF0);
    int32_t v = 0;
    EXPECT_EQ(Q961_Read24BitEncoder(2, &v), 0);
    EXPECT_EQ(v, -16);
    EXPECT_EQ(Q961_Read32BitEncoder(2, &v), -3);
    EXPECT_EQ(q961::tryCnt, 0);
}

}  // namespace
