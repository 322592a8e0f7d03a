// The Q725 driver: two A/D channels in mA and V with upper limits, the two
// D/A converters on the shared clock line loaded by their port-0 bits.
#include "tests/analog/analog_fixture.h"

using analog_test::AnalogBoardTest;

namespace {

// Boots a simulated Q725 with both analog inputs at full scale and initialises the driver, so each
// test starts from 20 mA on channel 0 and 10 V on channel 1. Tests then change an input or a
// calibration field, call the driver and compare its result with what the board's models saw. A
// changed field is followed by a new Q725_Init before its effect is checked.
class Q725Test : public AnalogBoardTest {
protected:
    void SetUp() override {
        boot("board=q725,analog-eeprom=blank,ai0=20,ai1=10");
        Q242_DO_Mask = 0x07;
        EXPECT_EQ(Q725_Init(), 255);
    }
};

TEST_F(Q725Test, ChannelsAreLimitedAbove) {
    EXPECT_FLOAT_EQ(Q725_ReadAD(0), 20.0f);
    EXPECT_EQ(board->adc().last_code(), 4095);
    EXPECT_FLOAT_EQ(Q725_ReadAD(1), 10.0f);
    field(24, "+0.50000");  // channel 1 A/D offset
    Q725_Init();
    EXPECT_FLOAT_EQ(Q725_ReadAD(1), 10.0f) << "4095 codes plus 0.5 is still 10.0";
    board->set_input(0, 7.5);
    // One code is 20/4095, about 0.005 mA, so the reading may be off by a single conversion step.
    EXPECT_NEAR(Q725_ReadAD(0), 7.5, 20.0 / 4095);
}

TEST_F(Q725Test, RawToValueAlsoLimitsBelow) {
    field(24, "-0.10000");
    // 255 & ~32 is 223: with this field written, bit 5 drops out of the result and the other seven
    // bits stay.
    EXPECT_EQ(Q725_Init(), 255 & ~32);
    board->set_input(1, 0.0);
    EXPECT_FLOAT_EQ(Q725_ReadAD(1), -0.1f);
    // The same code 0 that ReadAD has just turned into -0.1 gives 0.0 here: the lower limit
    // belongs to RawToValue, not to ReadAD.
    EXPECT_FLOAT_EQ(Q725_RawToValue(0, 1), 0.0f);
    EXPECT_FLOAT_EQ(Q725_RawToValue(4095, 0), 20.0f);
    EXPECT_FLOAT_EQ(Q725_RawToValue(-1, 0), 0.0f) << "the raw code is a signed 16-bit int";
    EXPECT_FLOAT_EQ(Q725_RawToValue(2048, 1), float(2048 * double(Q725_ADGain[1]) - 0.1));
    Q725_SelectADChannel(0);
    EXPECT_EQ(Q725_ReadADRaw(), 4095);
}

TEST_F(Q725Test, OtherChannelsAreRefused) {
    // Recording starts after SetUp, so the writes of Q725_Init are not counted against the refused
    // calls.
    trace();
    EXPECT_EQ(Q725_ReadAD(2), 0.0f);
    Q725_SelectADChannel(-1);
    EXPECT_EQ(Q725_RawToValue(100, 3), 0.0f);
    Q725_WriteDA(2, 5.0f);
    EXPECT_TRUE(port0_writes().empty());
    EXPECT_FALSE(pio_written());
}

TEST_F(Q725Test, DaCodesGoToTheirOwnConverter) {
    // Fatal, because the next line dereferences the pointer.
    ASSERT_NE(board->load_dac(0), nullptr);
    EXPECT_EQ(board->load_dac(0)->loads().size(), 1u) << "the initialisation loads 0 V into each";
    EXPECT_EQ(board->load_dac(1)->loads().size(), 1u);
    // A volt is 409.5 codes and the conversion adds 0.5 before cutting: 5.0 V comes out just below
    // 2048 and gives 2047. 10.002 V would give 4096 and 16 V 6552, so both are held at 4095.
    struct Case {
        int16_t ch;
        float volts;
        uint16_t code;
    } cases[] = {{0, 5.0f, 2047},  {1, 10.0f, 4095}, {1, 10.002f, 4095}, {0, -1.0f, 0},
                 {0, 16.0f, 4095}, {0, 3.0f, 1228},  {1, 7.0f, 2866}};
    for (const Case& k : cases) {
        Q725_WriteDA(k.ch, k.volts);
        EXPECT_EQ(board->ao_code(k.ch), k.code) << k.ch << " " << k.volts;
    }
    // The case order matters: 3.0 V is the last write to output 0, and 7.0 V on output 1 follows
    // it.
    EXPECT_EQ(board->ao_code(0), 1228) << "writing output 1 leaves output 0";
    EXPECT_NEAR(board->ao_value(1), 7.0, 10.0 / 4095);
}

TEST_F(Q725Test, PortWritesAroundTheTransfer) {
    Q242_Write_All_DO(5);
    trace();
    Q725_WriteDA(0, 1.0f);
    // Both writes carry the digital outputs, 5, in the low bits; the second adds 0x40, the load
    // bit of converter 0. The later read writes 0x15, which is 5 plus 0x10 for channel 1.
    EXPECT_EQ(port0_writes(), (std::vector<uint8_t>{0x05, 0x45}));
    trace();
    Q725_ReadAD(1);
    EXPECT_EQ(port0_writes(), std::vector<uint8_t>{0x15});
    EXPECT_EQ(board->do_lines(), 5);
    EXPECT_EQ(board->ao_code(0), 409) << "1.0 / gain + 0.5 is just below 410";
}

TEST_F(Q725Test, SettleWaitsForTheLastChannelReadNotTheMultiplexer) {
    Q725_SetSettleTime(10);
    EXPECT_EQ(Q725_GetSettleTime(), 10);
    sim::Time t0 = c->m().now();
    Q725_ReadAD(1);
    EXPECT_GE(ms_since(t0), 10.0) << "the last channel starts at 0";
    Q725_WriteDA(1, 2.0f);
    EXPECT_EQ(board->mux_channel(), 0) << "the transfer set the field to 0";
    t0 = c->m().now();
    Q725_ReadAD(1);
    // Channel 1 was also the last channel read, so no settle time is spent although the
    // multiplexer has moved in between.
    EXPECT_LT(ms_since(t0), 1.0);
    // A time of 30 is not taken over; the earlier 10 stays in force.
    Q725_SetSettleTime(30);
    EXPECT_EQ(Q725_GetSettleTime(), 10);
}

}  // namespace
