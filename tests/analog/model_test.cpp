// The converter models by their own pin protocol, without the drivers: a
// read needs its three lead clocks, a D/A transfer loads only when framed.
#include "lib/core/pio.h"
#include "tests/analog/analog_fixture.h"

using analog_test::AnalogBoardTest;

namespace {

class ModelTest : public AnalogBoardTest {
protected:
    // Selects the A/D converter, gives `lead` clocks, then shifts 12 bits in.
    uint16_t read(int lead) {
        SetPioDir(4, 0);
        SetPioDir(9, 0);
        SetPioDir(14, 1);
        SetPio(4, 0);
        SetPio(9, 0);
        for (int i = 0; i < lead; ++i) SetPioHighLow(4);
        uint16_t v = 0;
        for (int i = 0; i < 12; ++i) {
            v = uint16_t(v << 1 | (GetPio(14) ? 1 : 0));
            SetPioHighLow(4);
        }
        SetPio(9, 1);
        return v;
    }
};

TEST_F(ModelTest, TheResultFollowsTheThirdLeadClock) {
    boot("board=q721,ai0=1.5");  // code 2662 = 0xA66
    EXPECT_EQ(read(3), 0xA66);
    EXPECT_EQ(read(2), 0xA66 >> 1) << "one clock short: a leading zero and the bits one late";
    EXPECT_EQ(read(4), (0xA66 << 1) & 0xFFF) << "one too many: the first bit is missed";
    EXPECT_EQ(board->adc().conversions(), 3u);
    EXPECT_TRUE(c->pio->level(14)) << "the output floats while deselected";
}

TEST_F(ModelTest, TheSingleDacLoadsOnTheRisingChipSelect) {
    boot("board=q723");
    SetPioDir(1, 0);
    SetPioDir(4, 0);
    SetPioDir(14, 0);
    SetPio(1, 1);
    SetPio(4, 0);
    auto shift = [](uint16_t code) {
        for (int b = 11; b >= 0; --b) {
            SetPio(14, (code >> b) & 1);
            SetPioHighLow(4);
        }
    };
    shift(0x123);  // not selected: ignored
    EXPECT_EQ(board->dac()->code(), 0);
    SetPio(1, 0);
    shift(0x5A5);
    EXPECT_EQ(board->dac()->code(), 0) << "nothing before the chip select rises";
    SetPio(1, 1);
    EXPECT_EQ(board->dac()->code(), 0x5A5);
    EXPECT_NEAR(board->ao_value(0), -5.0 + 0x5A5 * 10.0 / 4095, 1e-9);
}

TEST_F(ModelTest, TheLoadedDacsTakeTheirCodeOnTheLoadBit) {
    boot("board=q725");
    SetPioDir(26, 0);
    SetPioDir(11, 0);
    for (int b = 11; b >= 0; --b) {
        SetPio(11, (0x800 >> b) & 1);
        ClockHigh();
        ClockLow();
    }
    EXPECT_EQ(board->ao_code(0), 0);
    hal_outb(0, 0x80);  // the other converter's load bit
    EXPECT_EQ(board->ao_code(0), 0);
    hal_outb(0, 0x40);
    EXPECT_EQ(board->ao_code(0), 0x800);
    EXPECT_NEAR(board->ao_value(0), 0x800 * 10.0 / 4095, 1e-9);
    hal_outb(0, 0x40);
    EXPECT_EQ(board->load_dac(0)->loads().size(), 1u) << "a load bit that stays high loads once";
}

}  // namespace
