// Calibration fields in block 7 of the board EEPROM: the text rules of the
// gain and offset readers, the default rule with its bits, and the exact
// default values.
#include <cstring>

#include "lib/boards/analog/Q611.h"
#include "lib/boards/analog/Q612.h"
#include "lib/boards/analog/Q721.h"
#include "tests/analog/analog_fixture.h"

using analog_test::AnalogBoardTest;

namespace {

uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

class CalibrationTest : public AnalogBoardTest {
protected:
    void SetUp() override { boot("board=q723,analog-eeprom=blank"); }
};

TEST_F(CalibrationTest, FieldTextsAreAcceptedOrReplaced) {
    // address 0: A/D gain, 8: A/D offset, 16: D/A gain, 24: D/A offset
    struct Case {
        int address;
        const char* text;
        float value;  // what the driver keeps
        bool defaulted;
    } cases[] = {
        {0, "0.244200", 0.002442f, false},
        {0, "01000.00", 10.0f / 4095.0f, true},  // 10.0 after the division
        {0, "00999.99", 9.9999f, false},
        {0, "0.000000", 0.0f, false},            // an A/D gain of 0 is accepted
        {0, "1.244200", 10.0f / 4095.0f, true},  // a gain starts with '0'
        {0, "0       ", 0.0f, false},
        {8, "+10.0000", -5.0f, true},
        {8, "-5.00000", -5.0f, false},
        {8, "5.000000", -5.0f, true},         // no sign
        {8, "-1234567", -1234567.0f, false},  // any negative offset
        {24, "+1.234567", 1.23456f, false},   // only 8 characters count
        {8, "+abcdefg", -5.0f, true},         // no number after the sign
        {8, "+nan    ", -5.0f, true},
        {8, "-inf    ", -5.0f, true},             // no finite number
        {16, "0.000000", 10.0f / 4095.0f, true},  // a D/A gain of 0 is not
        {16, "0.488400", 0.004884f, false},
        {24, "+0.01000", 0.01f, false},
        // Only sign, digits, point and exponent make the number.
        {8, "+0x1p+0 ", 0.0f, false},             // read as +0, not as a hexadecimal 1
        {0, "0x1p+0  ", 0.0f, false},             // gain 0
        {16, "0x1p+0  ", 10.0f / 4095.0f, true},  // D/A gain 0
        {8, "+1.5e-1 ", 0.15f, false},
        {8, "-25E-1  ", -2.5f, false},
        {8, "+1e2    ", -5.0f, true},  // 100
        {8, "+1.5e   ", 1.5f, false},  // no exponent digits: the number ends before the 'e'
        {8, "+.5     ", 0.5f, false},
        {8, "+.      ", -5.0f, true},
        {8, "+9e99   ", -5.0f, true},  // beyond the float range
        {8, "-infinit", -5.0f, true},
    };
    const uint16_t bit_of[] = {1, 2, 4, 8};
    float* kept[] = {&Q723_ADGain, &Q723_ADOffset, &Q723_DAGain, &Q723_DAOffset};
    for (const Case& k : cases) {
        blank_block7();
        field(0, "0.244200");
        field(8, "-5.00000");
        field(16, "0.244200");
        field(24, "-5.00000");
        if (std::strlen(k.text) > 8) {
            field(k.address, k.text);
            board->eeprom().set_byte(7 * 256 + uint32_t(k.address) + 8, uint8_t(k.text[8]));
        } else {
            field(k.address, k.text);
        }
        int i = k.address / 8;
        uint16_t flags = Q723_Init();
        EXPECT_EQ(flags, k.defaulted ? bit_of[i] : 0) << k.text;
        EXPECT_FLOAT_EQ(*kept[i], k.value) << k.text;
    }
}

TEST_F(CalibrationTest, ABlankEepromGivesEveryDefaultWithItsBit) {
    EXPECT_EQ(Q723_Init(), 15);
    EXPECT_EQ(bits(Q723_ADGain), 0x3B200A01u);
    EXPECT_EQ(Q723_ADOffset, -5.0f);
    EXPECT_EQ(bits(Q723_DAGain), 0x3B200A01u);
    EXPECT_EQ(Q723_DAOffset, -5.0f);
    EXPECT_EQ(Q723_ReadADGain(), 10.0f) << "a reader answers the invalid marker";
}

TEST_F(CalibrationTest, EveryBoardHasItsDefaults) {
    boot("board=q725,analog-eeprom=blank");
    EXPECT_EQ(Q725_Init(), 255);
    EXPECT_EQ(bits(Q725_ADGain[0]), 0x3BA00A01u);
    for (float g : {Q725_ADGain[1], Q725_DAGain[0], Q725_DAGain[1]}) EXPECT_EQ(bits(g), 0x3B200A01u);
    for (float o : {Q725_ADOffset[0], Q725_ADOffset[1], Q725_DAOffset[0], Q725_DAOffset[1]}) EXPECT_EQ(o, 0.0f);
    EXPECT_EQ(Q725_ReadADGain(2), 10.0f);
    EXPECT_EQ(Q725_ReadDAOffset(-1), 10.0f);

    boot("board=q611,analog-eeprom=blank");
    EXPECT_EQ(Q611_Init(), 3);
    EXPECT_EQ(bits(Q611_ADGain), 0x3BA00A01u);
    EXPECT_EQ(Q611_ADOffset, 0.0f);
    boot("board=q612,analog-eeprom=blank");
    EXPECT_EQ(Q612_Init(), 3);
    EXPECT_EQ(bits(Q612_ADGain), 0x3BA00A01u);
    boot("board=q724,analog-eeprom=blank");
    EXPECT_EQ(Q724_Init(), 3);
    EXPECT_EQ(bits(Q724_ADGain), 0x3B200A01u);
    EXPECT_EQ(Q724_ADOffset, 0.0f);
    boot("board=q721,analog-eeprom=blank");
    EXPECT_EQ(Q721_Init(), 15);
    EXPECT_EQ(Q721_DAOffset, -5.0f);
    boot("board=q722,analog-eeprom=blank");
    EXPECT_EQ(Q722_Init(), 15);
}

TEST_F(CalibrationTest, TheQ725FieldsLieByChannel) {
    boot("board=q725,analog-eeprom=blank");
    const char* texts[] = {"0.400000", "+0.10000", "0.200000", "+0.20000",
                           "0.300000", "+0.30000", "0.500000", "-0.40000"};
    for (int i = 0; i < 8; ++i) field(i * 8, texts[i]);
    EXPECT_EQ(Q725_Init(), 0);
    EXPECT_FLOAT_EQ(Q725_ADGain[0], 0.004f);
    EXPECT_FLOAT_EQ(Q725_ADOffset[0], 0.1f);
    EXPECT_FLOAT_EQ(Q725_ADGain[1], 0.002f);
    EXPECT_FLOAT_EQ(Q725_ADOffset[1], 0.2f);
    EXPECT_FLOAT_EQ(Q725_DAGain[0], 0.003f);
    EXPECT_FLOAT_EQ(Q725_DAOffset[0], 0.3f);
    EXPECT_FLOAT_EQ(Q725_DAGain[1], 0.005f);
    EXPECT_FLOAT_EQ(Q725_DAOffset[1], -0.4f);
    field(48, "0.000000");  // channel 1 D/A gain
    field(8, "x0.10000");   // channel 0 A/D offset
    EXPECT_EQ(Q725_Init(), 64 | 2);
}

TEST_F(CalibrationTest, ANewBoardComesWithItsFactoryCalibration) {
    struct Board {
        const char* name;
        uint16_t (*init)();
    } boards[] = {{"q725", Q725_Init}, {"q723", Q723_Init}, {"q722", Q722_Init}, {"q721", Q721_Init},
                  {"q724", Q724_Init}, {"q612", Q612_Init}, {"q611", Q611_Init}};
    for (const Board& b : boards) {
        boot(std::string("board=") + b.name);
        EXPECT_EQ(b.init(), 0) << b.name;
    }
}

}  // namespace
