// A/D and D/A conversion of the single-channel boards against the
// converter, multiplexer and DAC models: multiplexer bytes with the DO
// shadow, the settle delay, scaling and limits, D/A codes in 12 bits.
#include "lib/boards/analog/Q611.h"
#include "lib/boards/analog/Q612.h"
#include "lib/boards/analog/Q721.h"
#include "lib/boards/analog/Q722.h"
#include "lib/boards/analog/Q724.h"
#include "lib/core/pio.h"
#include "tests/analog/analog_fixture.h"

using analog_test::AnalogBoardTest;

namespace {

// Boots one board at a time, works it through its driver calls and compares the results with what
// the simulated converter, multiplexer, DAC and port 0 recorded. An input voltage becomes a 12-bit
// code, which the driver turns into volts with the gain and offset its initialisation took from
// the EEPROM; output voltages go the opposite way. Driver variables and the DO shadow are globals:
// boot() resets the last channels and the shadow, but the DO mask has to be set by the test. Port
// and pin checks need trace() after the set-up calls, because it drops the earlier entries.
class ConversionTest : public AnalogBoardTest {};

TEST_F(ConversionTest, Q723MeasuresTheSelectedInput) {
    boot("board=q723,analog-eeprom=blank,ai0=-5,ai1=5,ai2=1.5,ai3=-2.25,ai6=4.999");
    Q242_DO_Mask = 0x03;
    EXPECT_EQ(Q723_Init(), 15) << "the default calibration";
    EXPECT_FLOAT_EQ(Q723_ReadAD(0), -5.0f) << "raw 0";
    EXPECT_EQ(board->adc().last_code(), 0);
    // Code 4095 times the default gain 10/4095 is 10, and the offset -5 brings it to 5.0.
    EXPECT_FLOAT_EQ(Q723_ReadAD(1), 5.0f) << "raw 4095, limited to +5.0";
    EXPECT_EQ(board->adc().last_code(), 4095);
    for (int ch : {2, 3, 6}) {
        float v = Q723_ReadAD(int16_t(ch));
        EXPECT_EQ(board->mux_channel(), ch);
        // One code is 10/4095 = 0.00244 V, so a result rounded to the nearest code lies within
        // this tolerance.
        EXPECT_NEAR(v, board->input(ch), 10.0 / 4095) << ch;
        EXPECT_EQ(board->adc().clocks_in_last(), 15) << "three lead clocks and twelve bits";
        EXPECT_FLOAT_EQ(Q723_ReadADConvert(int16_t(ch)), v);
    }
    EXPECT_EQ(Q723_ReadADRaw(2), 2662) << "1.5 V: 6.5 / 10 of 4095, rounded";
    // 2662 * 10 / 4095 - 5 is 1.5006 V, 0.0006 V above the input because of the rounding to a
    // whole code.
    EXPECT_FLOAT_EQ(Q723_RawToVolts(2662), float(2662 * double(Q723_ADGain) + Q723_ADOffset));
    EXPECT_TRUE(c->pio->level(9)) << "chip select idles high";
    EXPECT_FALSE(c->pio->level(4)) << "clock idles low";
}

TEST_F(ConversionTest, MultiplexerBytesCarryTheDoShadow) {
    boot("board=q723");
    Q242_DO_Mask = 0x03;
    Q723_Init();
    Q242_Write_All_DO(1);
    trace();
    // The channel sits above the DO bits: (2 << 4) | 1 = 0x21. Without the shadow in the byte,
    // selecting an input would switch DO 0 off.
    Q723_ReadAD(2);
    EXPECT_EQ(port0_writes(), std::vector<uint8_t>{0x21});
    EXPECT_EQ(board->do_lines(), 0x01);
    Q242_Write_All_DO(2);
    EXPECT_EQ(board->port_value(), 0x02) << "the next DO write clears the multiplexer field";
    EXPECT_EQ(Q242_Read_All_DO(), 2);

    boot("board=q612");
    Q242_DO_Mask = 0x3F;
    Q612_Init();
    Q242_Write_All_DO(0x3F);
    trace();
    Q612_ReadAD(5);
    EXPECT_EQ(port0_writes(), std::vector<uint8_t>{0x7F}) << "(5 AND 3) << 6 with the shadow";
    EXPECT_EQ(board->mux_channel(), 1);

    boot("board=q611");
    Q611_Init();
    Q242_iMem_DO = 0x3F;  // not the Q611's: its multiplexer byte is written alone
    trace();
    // 9 AND 7 = 1, and none of the shadow's bits may appear in the byte.
    Q611_ReadAD(9);
    EXPECT_EQ(port0_writes(), std::vector<uint8_t>{0x01});

    boot("board=q724");
    Q242_DO_Mask = 0x3F;
    Q724_Init();
    Q242_Write_All_DO(0x05);
    trace();
    // The channel lies in bits 6 and 7 here: (3 << 6) | 0x05 = 0xC5.
    Q724_SelectADChannel(3);
    EXPECT_EQ(port0_writes(), std::vector<uint8_t>{0xC5});
    // The trace still holds the select byte, so a count of 1 shows that this call added no port
    // write.
    Q724_ReadADRaw();
    EXPECT_EQ(port0_writes().size(), 1u) << "the raw read converts only";
    EXPECT_EQ(Q724_LastChannel, 0) << "selecting does not move the last channel";

    boot("board=q722");
    Q722_Init();
    Q722_Write_All_DO(0x0A);
    trace();
    // (2 << 6) | 0x0A = 0x8A, with the shadow left by the board's own DO call.
    Q722_ReadAD(2);
    EXPECT_EQ(port0_writes(), std::vector<uint8_t>{0x8A});
}

TEST_F(ConversionTest, TheSettleTimeIsWaitedOnlyWhenTheChannelChanges) {
    boot("board=q723");
    Q723_Init();
    // The order matters: a value outside 0 to 20 is refused and the previous one stays. So 21 and
    // -1 leave the 0 of the initialisation, 25 leaves the 20 before it, and the last entry sets
    // the 5 ms that the timing checks below rely on.
    struct Case {
        int16_t ms;
        int16_t expect;
    } sets[] = {{21, 0}, {-1, 0}, {20, 20}, {25, 20}, {5, 5}};
    for (const Case& k : sets) {
        Q723_SetSettleTime(k.ms);
        EXPECT_EQ(Q723_GetSettleTime(), k.expect) << k.ms;
    }
    sim::Time t0 = c->m().now();
    // boot() set the last channel to 0, so this read counts as no change even though nothing has
    // been converted yet.
    Q723_ReadAD(0);
    EXPECT_LT(ms_since(t0), 1.0) << "the first read of channel 0 does not wait";
    t0 = c->m().now();
    // Going from 0 to 3 is a change and costs the 5 ms; the upper bound shows that the delay is
    // taken once.
    Q723_ReadAD(3);
    EXPECT_GE(ms_since(t0), 5.0);
    EXPECT_LT(ms_since(t0), 7.0);
    t0 = c->m().now();
    Q723_ReadAD(3);
    EXPECT_LT(ms_since(t0), 1.0) << "same channel again";
    EXPECT_EQ(Q723_Init(), 0);
    EXPECT_EQ(Q723_GetSettleTime(), 0) << "the initialisation clears it";
    EXPECT_EQ(Q723_LastChannel, 3) << "but keeps the last channel";
}

TEST_F(ConversionTest, TheDelayLetsTheMultiplexerSettle) {
    // A slow input: 1 ms time constant. Without a settle time the converter
    // samples the multiplexer on its way from channel 0 to channel 3.
    boot("board=q724,mux-settle=1000,ai0=0,ai3=8");
    Q724_Init();
    Q724_ReadAD(0);
    float early = Q724_ReadAD(3);
    EXPECT_LT(early, 1.0f) << "sampled before the input settled";
    // Back to channel 0, with 20 ms for the input to get there, so that the second read of channel
    // 3 starts from 0 V like the first.
    Q724_ReadAD(0);
    c->m().run_until(c->m().now() + 20 * sim::kMs);
    // Ten time constants. If the delay came before the multiplexer write, the sample would again
    // be taken on the way.
    Q724_SetSettleTime(10);
    float settled = Q724_ReadAD(3);
    EXPECT_NEAR(settled, 8.0, 0.01) << "the delay follows the multiplexer write";
}

TEST_F(ConversionTest, ResultsAreLimitedToTheBoardsRange) {
    // Q724 limits at 10.0 only; Q612 and Q611 at 20.0 only.
    boot("board=q724,ai0=10,ai1=0");
    field(0, "0.250000");  // 0.0025 V per code: raw 4095 is 10.2375 V
    field(8, "-0.10000");
    EXPECT_EQ(Q724_Init(), 0);
    // 10.2375 V less the offset of 0.1 V is 10.1375 V, which is cut to 10.0.
    EXPECT_FLOAT_EQ(Q724_ReadAD(0), 10.0f);
    EXPECT_FLOAT_EQ(Q724_ReadAD(1), -0.1f) << "no lower limit";
    EXPECT_FLOAT_EQ(Q724_RawToVolts(4095), 10.0f);
    EXPECT_FLOAT_EQ(Q724_RawToVolts(-4), float(-4 * double(Q724_ADGain) - 0.1)) << "a signed raw code";

    boot("board=q612,ai0=0,ai1=20");
    field(0, "0.500000");
    // The gain text is divided by 100, the offset text is not: code 4095 gives 4095 * 0.005 - 0.1
    // = 20.375, above the limit of 20.0.
    field(8, "-0.10000");
    Q612_Init();
    EXPECT_FLOAT_EQ(Q612_ReadAD(0), -0.1f);
    EXPECT_FLOAT_EQ(Q612_ReadAD(1), 20.0f);

    boot("board=q611,ai0=0,ai7=20");
    field(0, "0.500000");
    field(8, "-0.10000");
    Q611_Init();
    EXPECT_FLOAT_EQ(Q611_ReadAD(0), -0.1f);
    EXPECT_FLOAT_EQ(Q611_ReadAD(7), 20.0f);
    EXPECT_FLOAT_EQ(Q611_ReadAD(15), 20.0f) << "15 AND 7";

    boot("board=q721,ai0=-4.2");
    Q721_Init();
    EXPECT_NEAR(Q721_ReadAD(), -4.2, 10.0 / 4095);
}

TEST_F(ConversionTest, DaVoltageBeyondTheRangeGivesTheEndOfTheRangeNotAWrappedCode) {
    boot("board=q723,analog-eeprom=blank");
    Q723_Init();
    ASSERT_NE(board->dac(), nullptr);
    EXPECT_EQ(board->dac()->code(), 2047) << "the initialisation sets 0.0 V";
    // The code is (volts + 5) / gain, rounded to the nearest. For 5.002 V that is 4095.8, so 4096,
    // whose low 12 bits are 0: sent unlimited it would put out -5 V. 80 V gives about 34807, more
    // than a signed 16-bit value holds. 0.0 V gives 2047 because the float gain is a shade above
    // 10/4095 and the quotient falls just below 2047.5.
    struct Case {
        float volts;
        uint16_t code;
    } cases[] = {{-5.0f, 0},     {0.0f, 2047},  {5.0f, 4095}, {5.002f, 4095}, {-6.0f, 0},
                 {5.012f, 4095}, {16.0f, 4095}, {2.5f, 3071}, {80.0f, 4095},  {-80.0f, 0}};
    for (const Case& k : cases) {
        Q723_WriteDA(k.volts);
        EXPECT_EQ(board->dac()->code(), k.code) << k.volts;
        EXPECT_EQ(board->dac()->bits_in_last(), 12) << k.volts;
    }
    // Pin 14 carries the data of both converters, so each transfer has to set its direction; pin
    // 1, the D/A chip select, must be back high for the code to load.
    EXPECT_EQ(c->pio->function(14), sim::PinFunction::Output) << "the data line stays an output";
    EXPECT_TRUE(c->pio->level(1));
    // The next A/D read makes it an input again.
    Q723_ReadAD(0);
    EXPECT_EQ(c->pio->function(14), sim::PinFunction::InputPullUp);
}

TEST_F(ConversionTest, NegativeChannelSelectsNoOtherLine) {
    // -1 would be channel 7 on the Q611, 3 on the Q724 and 0xF0 on the Q723's port (its DO lines too).
    struct Case {
        const char* board;
        uint16_t (*init)();
        float (*read)(int16_t);
        // Null where the table checks the read call alone.
        void (*select)(int16_t);
    } cases[] = {
        {"board=q723", Q723_Init, Q723_ReadAD, nullptr},
        {"board=q723", Q723_Init, Q723_ReadADConvert, nullptr},
        {"board=q722", Q722_Init, Q722_ReadAD, Q722_SelectADChannel},
        {"board=q724", Q724_Init, Q724_ReadAD, Q724_SelectADChannel},
        {"board=q612", Q612_Init, Q612_ReadAD, nullptr},
        {"board=q611", Q611_Init, Q611_ReadAD, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.board);
        boot(k.board);
        // The initialisation itself writes pins, so tracing starts after it.
        k.init();
        trace();
        for (int16_t ch : {-1, -6, -32768}) {
            EXPECT_EQ(k.read(ch), 0.0f) << ch;
            if (k.select) k.select(ch);
        }
        EXPECT_TRUE(port0_writes().empty());
        // A result of 0.0 could also come from an input at 0 V; the untouched pins show that the
        // call returned before converting.
        EXPECT_FALSE(pio_written()) << "no conversion";
    }
    boot("board=q723");
    Q723_Init();
    trace();
    EXPECT_EQ(Q723_ReadADRaw(-1), 0);
    EXPECT_TRUE(port0_writes().empty());
}

TEST_F(ConversionTest, Q722AndQ721DriveTheirOwnDaChipSelects) {
    boot("board=q722,analog-eeprom=blank");
    Q722_Init();
    Q722_WriteDA(3, 2.5f);  // the channel is not used
    EXPECT_EQ(board->dac()->code(), 3071);
    EXPECT_TRUE(c->pio->level(10));
    EXPECT_TRUE(c->pio->level(9));

    boot("board=q721,analog-eeprom=blank");
    Q721_Init();
    Q721_WriteDA(-2.5f);
    // 2.5 * 4095 / 10 = 1023.75, rounded to 1024, which is -2.4994 V on the output.
    EXPECT_EQ(board->dac()->code(), 1024);
    EXPECT_NEAR(board->ao_value(0), -2.5, 10.0 / 4095);
}

TEST_F(ConversionTest, Q722EepromOnTheConverterDataLine) {
    // The EEPROM of wiring B shares PIO14 with the A/D converter: the
    // initialisation reads the factory fields and the converter still works.
    boot("board=q722,ai1=-1.25");
    EXPECT_EQ(Q722_Init(), 0);
    EXPECT_NEAR(Q722_ReadAD(1), -1.25, 10.0 / 4095);
    EXPECT_EQ(Q722_Init(), 0) << "again after conversions";
    // A converter left selected drives the shared line: the initialisation deselects it first.
    SetPioDir(9, 0);
    SetPio(9, 0);
    EXPECT_EQ(Q722_Init(), 0) << "with the converter selected at the call";
}

TEST_F(ConversionTest, Q722DigitalIoHasFixedFourBitMasks) {
    boot("board=q722,di-on=0x05");
    Q242_DO_Mask = 0xFF;  // the board's own calls do not use the module's masks
    Q722_Init();
    // A switched-on input reads as 0: the complement of 0x05 in four bits is 0x0A.
    EXPECT_EQ(Q722_Read_All_DI(), 0x0A) << "channels 0 and 2 on read low";
    EXPECT_EQ(Q722_Read_One_DI(0), 0);
    EXPECT_EQ(Q722_Read_One_DI(1), 1);
    EXPECT_EQ(Q722_Read_One_DI(20), 0);
    trace();
    Q722_Write_All_DO(0xFF);
    EXPECT_EQ(port0_writes(), std::vector<uint8_t>{0x0F});
    EXPECT_EQ(Q242_Read_All_DO(), 0x0F);
    // Clearing bit 1 turns 0x0F into 0x0D, and the call with channel 7 leaves that value as it is.
    Q722_Write_One_DO(1, 0);
    Q722_Write_One_DO(7, 1);
    EXPECT_EQ(Q242_Read_All_DO(), 0x0D);
    EXPECT_EQ(board->do_lines(), 0x0D);
    Q722_Write_One_DO(-31, -3);  // bit 1, any non-zero status
    EXPECT_EQ(Q242_Read_One_DO(1), 1);
}

}  // namespace
