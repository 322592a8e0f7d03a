// The board EEPROM module against the 24Cxx model on the analog boards'
// pins: pin wiring per model, argument checks before any bus activity,
// page-split writes, sequential reads across blocks, acknowledge polling.
#include <vector>

#include "tests/analog/analog_fixture.h"

using analog_test::AnalogBoardTest;

namespace {

// Calls the EEPROM module and checks its return codes against the chip model's bytes, write cycles
// and start conditions. EE_InitForBoard comes first, because it picks the pins that the transfers
// use. A write has to be enclosed by EE_WriteEnable and EE_WriteProtect, and a later transfer
// polls the chip until its write cycle is over. The poll leaves its result in the globals
// EE_AckPollCount and EE_NackFlag, which outlive a call and change how the next one behaves.
class EeTest : public AnalogBoardTest {
protected:
    void SetUp() override { boot("board=q725,analog-eeprom=blank"); }
};

TEST_F(EeTest, BoardModelsChooseTheirPins) {
    struct Case {
        int16_t model, result, sda, mode;
    } cases[] = {
        {722, 0, 14, 1}, {725, 0, 10, 2}, {613, 0, 14, 1}, {611, 0, 10, 2}, {735, 0, 10, 2}, {729, 0, 14, 1},
    };
    for (const Case& k : cases) {
        // Cleared for each model, so that a value left by the previous one cannot pass the checks.
        EE_SdaPin = EE_SdaInMode = 0;
        EXPECT_EQ(EE_InitForBoard(k.model), k.result) << k.model;
        EXPECT_EQ(EE_SclPin, 26) << k.model;
        EXPECT_EQ(EE_SdaPin, k.sda) << k.model;
        EXPECT_EQ(EE_WpPin, 0) << k.model;
        EXPECT_EQ(EE_SdaInMode, k.mode) << k.model;
    }
    // SCL, WP and SDA are outputs after the set-up.
    for (int pin : {26, 0, 14}) EXPECT_EQ(c->pio->function(pin), sim::PinFunction::Output) << pin;
    // The pins expected below are those of model 729, the last entry of the table above; a
    // different last entry would change them.
    for (int16_t unknown : {614, 0, 730, -725}) {
        trace();
        EXPECT_EQ(EE_InitForBoard(unknown), -1) << unknown;
        EXPECT_EQ(EE_SdaPin, 14) << unknown << ": pins unchanged";
        EXPECT_EQ(EE_SdaInMode, 1) << unknown;
        EXPECT_FALSE(pio_written()) << unknown;
    }
}

TEST_F(EeTest, BadArgumentsAreRefusedBeforeAnyBusActivity) {
    // Setting up writes pins, so it is done before the first trace().
    EE_InitForBoard(725);
    uint8_t buf[4] = {1, 2, 3, 4};
    // The lambdas capture nothing and so fit a plain function pointer. A block outside 0..7 gives
    // -10 and an address outside 0..255 gives -9; the block is checked first, so (-1, 300) gives
    // -10. A range past the end gives -2: 7 * 256 + 250 + 7 = 2049, one more than the 2048 bytes.
    // A length of 0 succeeds without a transfer.
    struct Case {
        const char* call;
        int16_t (*fn)(uint8_t*);
        int16_t result;
    } cases[] = {
        {"RandomRead(8, 0)", [](uint8_t*) { return EE_RandomRead(8, 0); }, -10},
        {"RandomRead(0, 256)", [](uint8_t*) { return EE_RandomRead(0, 256); }, -9},
        {"RandomRead(-1, 300)", [](uint8_t*) { return EE_RandomRead(-1, 300); }, -10},
        {"CurrentRead(8)", [](uint8_t*) { return EE_CurrentRead(8); }, -10},
        {"SeqRead(7, 0, 0)", [](uint8_t* b) { return EE_SeqRead(7, 0, 0, b); }, 0},
        {"SeqRead(-1, 0, 4)", [](uint8_t* b) { return EE_SeqRead(-1, 0, 4, b); }, -10},
        {"WriteByte(0, -1, 5)", [](uint8_t*) { return EE_WriteByte(0, -1, 5); }, -9},
        {"PageWrite(8, 0, 4)", [](uint8_t* b) { return EE_PageWrite(8, 0, 4, b); }, -10},
        {"MultiWrite(0, 10, 0)", [](uint8_t* b) { return EE_MultiWrite(0, 10, 0, b); }, 0},
        {"MultiWrite(7, 250, 7)", [](uint8_t* b) { return EE_MultiWrite(7, 250, 7, b); }, -2},
        {"MultiWrite(0, 256, 1)", [](uint8_t* b) { return EE_MultiWrite(0, 256, 1, b); }, -9},
        {"MultiWrite(0, -1, 1)", [](uint8_t* b) { return EE_MultiWrite(0, -1, 1, b); }, -9},
    };
    for (const Case& k : cases) {
        trace();
        // The chip's own count of start conditions backs up the pin trace, which trace() empties
        // for each case.
        uint64_t starts = board->eeprom().starts();
        EXPECT_EQ(k.fn(buf), k.result) << k.call;
        EXPECT_FALSE(pio_written()) << k.call << " touched a pin";
        EXPECT_EQ(board->eeprom().starts(), starts) << k.call;
    }
    EXPECT_EQ(buf[0], 1) << "the buffer is left alone";
}

TEST_F(EeTest, MultiWriteSplitsAtPagesAndBlocks) {
    EE_InitForBoard(725);
    std::vector<uint8_t> data(20);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(0x40 + i);
    EE_WriteEnable();
    uint64_t cycles = board->eeprom().write_cycles();
    EXPECT_EQ(EE_MultiWrite(0, 10, 20, data.data()), 0);
    EXPECT_EQ(board->eeprom().write_cycles() - cycles, 2u) << "6 bytes at 10..15, then 14 at 16..29";
    for (uint32_t a = 10; a < 30; ++a) EXPECT_EQ(board->eeprom().byte(a), 0x40 + a - 10) << a;
    EXPECT_EQ(board->eeprom().byte(9), 0xFF);
    EXPECT_EQ(board->eeprom().byte(30), 0xFF);

    cycles = board->eeprom().write_cycles();
    // Six bytes fill addresses 250..255 and four go to block 1. The block boundary is a page
    // boundary too, so this makes two write cycles and not three.
    EXPECT_EQ(EE_MultiWrite(0, 250, 10, data.data()), 0);
    EXPECT_EQ(board->eeprom().write_cycles() - cycles, 2u);
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(board->eeprom().byte(250 + i), 0x40 + i) << "block 0 250.., block 1 0..3";

    // Ends exactly at the last byte of the memory.
    EXPECT_EQ(EE_MultiWrite(7, 250, 6, data.data()), 0);
    EE_WriteProtect();
    // 7 * 256 + 250 is 2042, so the sixth byte, 0x40 + 5, lands at 2047.
    EXPECT_EQ(board->eeprom().byte(2047), 0x45);
    EXPECT_TRUE(c->pio->level(0)) << "write protect high";
    EXPECT_FALSE(board->eeprom().busy()) << "WriteProtect waits for the write cycle";
}

TEST_F(EeTest, NegativeBlockPiecesFailWhilePiecesFromBlockZeroAreWritten) {
    EE_InitForBoard(725);
    uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EE_WriteEnable();
    // The first piece, six bytes for block -1, is refused. The second begins at block 0, address
    // 0, with the seventh byte of the data. A result of 0 therefore does not say that the whole
    // range was written.
    EXPECT_EQ(EE_MultiWrite(-1, 250, 10, data), 0) << "the last piece's result";
    EE_WriteProtect();
    EXPECT_EQ(board->eeprom().byte(0), 7);
    EXPECT_EQ(board->eeprom().byte(3), 10);
    // If block -1 were taken as block 7, its piece would end at this byte.
    EXPECT_EQ(board->eeprom().byte(2047), 0xFF);
}

TEST_F(EeTest, ReadsFindWhatWasWrittenAcrossBlocks) {
    boot("board=q722,analog-eeprom=blank");
    EE_InitForBoard(722);  // wiring B: SDA on PIO14 with the pull-up
    for (uint32_t a = 0; a < 2048; ++a) board->eeprom().set_byte(a, uint8_t(a * 7 + 3));
    // The block's share is a multiple of 256 and drops out of the byte, which leaves 17 * 7 + 3 =
    // 122.
    EXPECT_EQ(EE_RandomRead(3, 17), uint8_t(3 * 256 * 7 + 17 * 7 + 3));
    EXPECT_EQ(EE_CurrentRead(3), uint8_t(3 * 256 * 7 + 18 * 7 + 3)) << "the chip's counter moved on";
    uint8_t buf[12];
    EXPECT_EQ(EE_SeqRead(0, 250, 12, buf), 0);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(buf[i], uint8_t((250 + i) * 7 + 3)) << "into block 1 at " << i;
    // An idle chip acknowledges the first try. After several reads the count is still 1, so it
    // belongs to one poll and is not a sum.
    EXPECT_EQ(EE_AckPollCount, 1u);
    EXPECT_EQ(EE_NackFlag, 0);
}

TEST_F(EeTest, AByteWriteIsWaitedForByTheNextTransfer) {
    EE_InitForBoard(725);
    EE_WriteEnable();
    EXPECT_EQ(EE_WriteByte(2, 5, 0x1A5), 0);
    EXPECT_TRUE(board->eeprom().busy()) << "the call does not wait";
    EXPECT_EQ(EE_RandomRead(2, 5), 0xA5) << "low 8 bits";
    EXPECT_GT(EE_AckPollCount, 1u) << "the read polled through the write cycle";
    EE_WriteProtect();
    // The result is 0 although the chip stores nothing, so a caller learns of the protection by
    // reading back.
    EXPECT_EQ(EE_WriteByte(2, 6, 0x11), 0);
    EXPECT_EQ(EE_RandomRead(2, 6), 0xFF) << "protected: nothing written";
}

// A plain TEST, because the fixture's boot() fails without an analog board.
TEST(EeNoChip, AMissingAcknowledgeEndsThePollAndTheNextPollReturnsAtOnce) {
    auto c = sim::make_test_controller("board=none");
    InitLib();
    // A flag left set by an earlier test would make the first transfer skip its poll.
    EE_NackFlag = 0;
    EE_InitForBoard(723);
    sim::Time t0 = c->m().now();
    EXPECT_EQ(EE_RandomRead(7, 0), 0xFF) << "the bits of an idle data line";
    EXPECT_EQ(EE_AckPollCount, 10000u);
    EXPECT_NE(EE_NackFlag, 0);
    sim::Time first = c->m().now() - t0;
    EXPECT_TRUE(c->pio->level(26)) << "SCL rests high after the failed acknowledge";
    // A marker value: a poll would overwrite it.
    EE_AckPollCount = 7;
    t0 = c->m().now();
    uint8_t buf[8];
    EXPECT_EQ(EE_SeqRead(7, 0, 8, buf), 0);
    EXPECT_EQ(EE_AckPollCount, 7u) << "no poll: the flag was still set";
    EXPECT_LT((c->m().now() - t0) * 100, first) << "the second transfer does not poll 10000 times";
}

}  // namespace
