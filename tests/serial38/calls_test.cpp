// The COM3-COM8 open, close and per-port calls: baud and format tables,
// registers saved and restored, the send time-out, ring wrap, trigger
// levels, the control modes and the received-byte handler.
#include <string>
#include <vector>

#include "sim/chips/ox16c950.h"
#include "sim/chips/uart16850.h"
#include "tests/serial38/rig.h"

using namespace sim;

namespace {

// Runs the port calls against simulated UART chips and compares their return values with what they
// leave in chip registers, ring indexes and port variables. Each test starts with open_machine,
// whose string picks the chip kind or a loopback plug, and then opens ports with InstallCom or
// works on a closed one. Bytes travel from a call through the transmit ring to the chip and the
// peer, and back through the receive ring or a handler. Table tests keep one port open across
// their rows, so a refused row must show the value left by the last accepted one, which makes row
// order matter.
class Calls : public rig::Board {};

TEST_F(Calls, BaudRateLimitsAndDivisors) {
    open_machine("");
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    // The divisor is 921600 / baud with the fraction dropped: 100000 gives 9.216, so 9. A baud of
    // 14 would need 65828, which no longer fits in 16 bits, while 15 gives 61440 and does. Refused
    // rows keep the previous divisor: the first shows 8 from the open at 115200, the last two show
    // 9 from 100000.
    struct Row {
        uint32_t baud;
        int result;
        uint16_t divisor;
    } rows[] = {{14, -13, 8},  {15, 0, 61440}, {921600, 0, 1}, {921601, -13, 1},    {115200, 0, 8},
                {9600, 0, 96}, {100000, 0, 9}, {0, -13, 9},    {0xFFFFFFFF, -13, 9}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.baud);
        EXPECT_EQ(SetBaudrate_3(r.baud), r.result);
        EXPECT_EQ(uart(3).divisor(), r.divisor);
        EXPECT_EQ(uart(3).lcr(), 0x03);  // the latch is closed again
    }
    RestoreCom_3();
}

TEST_F(Calls, DataFormatTableAndValidationOrder) {
    open_machine("");
    // Data bits are checked first, then parity, then stop bits: 9,9,0 is wrong in all three and
    // returns -2, while 8,5,0 returns -3. In the accepted rows the register is a sum, as for
    // 7,2,2: 0x02 for seven bits, 0x04 for two stop bits and 0x08 for odd parity make 0x0E.
    // Refused rows leave the 0x3F of 8,4,2 in place.
    struct Row {
        int data, parity, stop, result;
        uint8_t lcr;
    } rows[] = {
        {5, 0, 1, 0, 0x00},   {6, 1, 1, 0, 0x19},  {7, 2, 2, 0, 0x0E},  {8, 3, 1, 0, 0x2B},
        {8, 4, 2, 0, 0x3F},   {4, 0, 1, -2, 0x3F}, {9, 9, 0, -2, 0x3F}, {8, 5, 0, -3, 0x3F},
        {8, -1, 1, -3, 0x3F}, {8, 0, 0, -4, 0x3F}, {8, 0, 3, -4, 0x3F},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.data << "," << r.parity << "," << r.stop);
        EXPECT_EQ(SetDataFormat_3(r.data, r.parity, r.stop), r.result);
        EXPECT_EQ(uart(3).lcr(), r.lcr);
    }
}

TEST_F(Calls, RestoreGivesBackTheRegistersFoundAtOpen) {
    open_machine("");
    // What the port held before the program opened it.
    hal_outb(0x13, 0x80);
    // With the divisor latch open, this word write sets both divisor bytes. The latch has to be
    // closed by the next write before 0x11 is written, or that zero would land in the divisor's
    // high byte instead of the interrupt enable register.
    hal_outw(0x10, 0x0030);
    hal_outb(0x13, 0x1B);
    hal_outb(0x11, 0x00);
    ASSERT_EQ(InstallCom_3(9600, 7, 1, 2), 0);
    EXPECT_EQ(uart(3).divisor(), 96);
    EXPECT_EQ(uart(3).lcr(), 0x1E);
    EXPECT_EQ(RestoreCom_3(), 0);
    EXPECT_EQ(uart(3).divisor(), 0x0030);
    EXPECT_EQ(uart(3).lcr(), 0x1B);
    EXPECT_EQ(uart(3).ier(), 0x00);
    EXPECT_TRUE(InData_3.is_null());
    EXPECT_TRUE(OutData_3.is_null());
}

TEST_F(Calls, RestoreOfANeverOpenedPortWritesTheZeroState) {
    open_machine("");
    // The interrupt vector is noted because a restore without an open has no saved vector to put
    // back; it must stay as it was while the chip registers go to zero.
    uint32_t vec = hal_peekd(MK_FP(0, 0x0C * 4));
    // A nonzero divisor and format are loaded first, so the zeros checked below can only come from
    // the restore.
    hal_outb(0x2B, 0x80);
    hal_outw(0x28, 0x0005);
    hal_outb(0x2B, 0x03);
    EXPECT_EQ(RestoreCom_6(), 0);
    EXPECT_EQ(uart(6).divisor(), 0);
    EXPECT_EQ(uart(6).lcr(), 0);
    EXPECT_EQ(uart(6).ier(), 0);
    EXPECT_EQ(hal_peekd(MK_FP(0, 0x0C * 4)), vec);
}

TEST_F(Calls, ToComWaitsForRoomThenTimesOut) {
    open_machine("");
    auto& p = peer(3);
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    SetCtsControlMode_3(1);  // CTS is off: nothing leaves the ring
    // A ring of 1024 holds 1023 bytes, as one place stays free to tell full from empty.
    for (int i = 0; i < 1023; ++i) ASSERT_EQ(ToCom_3('a'), 0) << i;
    EXPECT_EQ(GetTxBufferFreeSize_3(), 0);
    Time t0 = m().now();
    EXPECT_EQ(ToCom_3('b'), -5);
    Time waited = m().now() - t0;
    EXPECT_GT(waited, 10 * kMs);
    EXPECT_LT(waited, 12 * kMs);
    // CTS comes after 5 ms: the transmit service frees room in time.
    p.set_cts(true, m().now() + 5 * kMs);
    t0 = m().now();
    EXPECT_EQ(ToCom_3('c'), 0);
    EXPECT_LT(m().now() - t0, 7 * kMs);
    ASSERT_TRUE(run_until([&] { return p.received.size() == 1024; }, 200));
    // The refused 'b' must not appear: a timed-out byte is dropped, not queued for later.
    EXPECT_EQ(p.text(), std::string(1023, 'a') + "c");
}

TEST_F(Calls, ToComBufnQueuesARingFullThenByteByByte) {
    // A 16C550's 16-byte bursts free room well within the 10 ms time-out at 115200.
    open_machine("com3-uart=550");
    auto& p = peer(3);
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    std::string text;
    // The pattern repeats every 43 characters, which does not divide the 1024-byte ring or a
    // 16-byte burst, so a block lost or sent twice would shift the text and show up.
    for (int i = 0; i < 1500; ++i) text += char('0' + i % 43);
    EXPECT_EQ(ToComBufn_3(text.data(), 1500), 1500);
    ASSERT_TRUE(run_until([&] { return p.received.size() == 1500; }, 300));
    EXPECT_EQ(p.text(), text);
    EXPECT_EQ(ToComBufn_3(nullptr, 5), 0);
    EXPECT_EQ(ToComBufn_3("x", 0), 0);
    EXPECT_EQ(ToComStr_3(nullptr), 0);
}

TEST_F(Calls, ReadComnAcrossTheRingEnd) {
    open_machine("com3=loopback");
    // The sizes are set before the open because an open port keeps the rings it has.
    SetComPortBufferSize_3(16, 16);
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    char buf[32];
    ToComStr_3("0123456789");
    run_ms(2);
    EXPECT_EQ(ReadComn_3(buf, 32), 10);
    ToComStr_3("abcdefghij");
    run_ms(2);
    // The second ten bytes start at index 10: six fill places 10 to 15 and four go to 0 to 3,
    // leaving the write index at 4. The read below must join the two runs in order.
    EXPECT_EQ(InOutIdx_3, 10);
    EXPECT_EQ(InInIdx_3, 4);
    m().trace_mem = false;
    EXPECT_EQ(ReadComn_3(buf, 32), 10);
    EXPECT_EQ(std::string(buf, 10), "abcdefghij");
    EXPECT_EQ(InOutIdx_3, 4);
    EXPECT_EQ(ReadComn_3(buf, 32), 0);
    EXPECT_EQ(ReadComn_3(nullptr, 32), 0);
    RestoreCom_3();
}

TEST_F(Calls, TriggerLevelsByKind) {
    open_machine("com3-uart=850,com4-uart=950,com5-uart=550");
    for (int n : {3, 4, 5}) ASSERT_EQ(InstallCom(n, 115200, 8, 0, 1), 0);
    // The 850 and 950 clamp a level into 1 to 127 and report success. The 550 takes only its fixed
    // steps and answers -17 to others, keeping the level it had: 16 leaves the 8 from the open,
    // and 2 leaves the 1 set just before.
    struct Row {
        int port, level, result, stored;
    } rows[] = {
        {3, 200, 0, 127}, {3, 0, 0, 1},   {3, 100, 0, 100}, {4, 200, 0, 127}, {4, -5, 0, 1},  {4, 40, 0, 40},
        {5, 16, -17, 8},  {5, 14, 0, 14}, {5, 4, 0, 4},     {5, 1, 0, 1},     {5, 2, -17, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "COM" << r.port << " level " << r.level);
        int got = r.port == 3   ? SetComFifoTriggerLevel_3(r.level)
                  : r.port == 4 ? SetComFifoTriggerLevel_4(r.level)
                                : SetComFifoTriggerLevel_5(r.level);
        EXPECT_EQ(got, r.result);
        EXPECT_EQ(TriggerLevel[r.port - 1], r.stored);
        EXPECT_EQ(uart(r.port).rx_trigger(), r.stored);
    }
    EXPECT_EQ(GetComFifoTriggerLevel_5(), 1);
    // Level 1 has both trigger bits clear, so only the FIFO enable bit remains in the shadow.
    EXPECT_EQ(ComFcr_5, 0x01);
    EXPECT_EQ(ComFcr_3, 0x81);  // the 850 keeps its shadow
    for (int n : {3, 4, 5}) RestoreCom(n);
}

class ModeKinds : public rig::Board, public ::testing::WithParamInterface<const char*> {};
INSTANTIATE_TEST_SUITE_P(Uart, ModeKinds, ::testing::Values("550", "850", "950"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string("uart") + i.param; });

// Mode 2 belongs to both directions at once: setting it on either side sets it on the other, and
// leaving it on one side takes the other along to the same new mode. The out-of-range values 4 and
// -1 change nothing.
TEST_P(ModeKinds, ControlModesMoveIntoAndOutOfTwoTogether) {
    open_machine(std::string("com3-uart=") + GetParam());
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    // Gives the three chips one scale: the 850 and 950 keep automatic CTS and RTS in two bits of
    // EFR, while the 550 has a single enable bit in MCR, reported here as both bits set.
    auto efr = [&] {
        if (UartType_[2] == 850) return static_cast<Uart16850&>(uart(3)).efr() & 0xC0;
        if (UartType_[2] == 950) return static_cast<Ox16c950&>(uart(3)).efr() & 0xC0;
        return uart(3).mcr() & 0x20 ? 0xC0 : 0;
    };
    SetCtsControlMode_3(2);
    EXPECT_EQ(GetRtsControlMode_3(), 2);
    EXPECT_EQ(efr(), 0xC0);  // both halves of the automatic flow control
    SetCtsControlMode_3(0);
    EXPECT_EQ(GetCtsControlMode_3(), 0);
    EXPECT_EQ(GetRtsControlMode_3(), 0);
    EXPECT_EQ(efr(), 0);
    SetRtsControlMode_3(2);
    EXPECT_EQ(GetCtsControlMode_3(), 2);
    EXPECT_EQ(efr(), 0xC0);
    SetRtsControlMode_3(1);
    EXPECT_EQ(GetCtsControlMode_3(), 1);
    EXPECT_EQ(GetRtsControlMode_3(), 1);
    EXPECT_EQ(efr(), 0);
    SetRtsControlMode_3(4);
    SetCtsControlMode_3(-1);
    EXPECT_EQ(GetCtsControlMode_3(), 1);
    EXPECT_EQ(GetRtsControlMode_3(), 1);
    RestoreCom_3();
}

TEST_P(ModeKinds, AutomaticFlowControlWorksOnTheLine) {
    open_machine(std::string("com3-uart=") + GetParam());
    auto& p = peer(3);
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    SetCtsControlMode_3(2);
    // The chip holds its transmitter while CTS is off.
    ToComStr_3("auto");
    run_ms(3);
    EXPECT_TRUE(p.received.empty());
    p.set_cts(true);
    ASSERT_TRUE(run_until([&] { return p.text() == "auto"; }, 5));
    // And drops RTS when its receive FIFO reaches the trigger level.
    EXPECT_TRUE(p.rts());
    // With interrupts off nothing empties the receive FIFO, so it can fill to the trigger level;
    // otherwise the service routine would drain it and RTS might never drop.
    hal_disable();
    p.send(std::string(size_t(uart(3).rx_trigger() + 2), 'f'));
    // A 10-bit frame takes about 87 us at 115200, so this covers the bytes sent plus two frames of
    // slack.
    run_us(uint64_t(uart(3).rx_trigger() + 4) * 87);
    EXPECT_FALSE(p.rts());
    hal_enable();
    run_ms(3);
    EXPECT_TRUE(p.rts());
    // The two bytes past the trigger level must also arrive, since a sender may still be finishing
    // frames when RTS drops.
    EXPECT_EQ(read_all(3).size(), size_t(uart(3).rx_trigger() + 2));
    RestoreCom_3();
}

// The loopback returns DTR as DSR, which makes the line visible. Entering mode 3 raises DTR, but
// setting mode 3 again while already in it leaves a lowered DTR alone. Mode 2 is refused for both
// DTR and DSR.
TEST_F(Calls, DtrModeThreeRaisesDtrOnce) {
    open_machine("com3=loopback");
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    SetDtrInactive_3();
    EXPECT_EQ(GetDsrStatus_3(), 0);
    SetDtrControlMode_3(2);
    EXPECT_EQ(GetDtrControlMode_3(), 0);
    SetDtrControlMode_3(3);
    EXPECT_EQ(GetDtrControlMode_3(), 3);
    EXPECT_EQ(CurDTR_3, 1);
    EXPECT_EQ(GetDsrStatus_3(), 1);
    SetDtrInactive_3();
    SetDtrControlMode_3(3);
    EXPECT_EQ(GetDsrStatus_3(), 0);
    SetDsrControlMode_3(2);
    EXPECT_EQ(GetDsrControlMode_3(), 0);
    SetDsrControlMode_3(3);
    EXPECT_EQ(GetDsrControlMode_3(), 3);
    RestoreCom_3();
}

TEST_F(Calls, ClearTxBufferDropsQueueAndFifo) {
    open_machine("");
    peer(3);
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    std::string text(200, 'q');
    ToComBufn_3(text.data(), 200);
    run_us(200);
    // The 200 bytes need about 17 ms on the line, so after 200 us the FIFO still holds some and
    // the clear has both ring and FIFO to empty.
    EXPECT_GT(uart(3).tx_level(), 0);
    ClearTxBuffer_3();
    EXPECT_EQ(OutInIdx_3, 0);
    EXPECT_EQ(OutOutIdx_3, 0);
    EXPECT_EQ(uart(3).tx_level(), 0);
    run_ms(1);
    // Bit 1, the transmit interrupt, is off again with nothing left to send, while the receive,
    // line status and modem status interrupts stay on.
    EXPECT_EQ(uart(3).ier(), 0x0D);
    EXPECT_EQ(GetTxBufferFreeSize_3(), 1023);
    RestoreCom_3();
}

TEST_F(Calls, BufferSizesTakeEffectAtTheNextOpen) {
    open_machine("");
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    SetComPortBufferSize_3(2048, 512);
    // The thresholds wait with the sizes: they belong to the ring in use.
    EXPECT_EQ(SizeToXoff_3, 256);
    EXPECT_EQ(SizeToXon_3, 512);
    EXPECT_EQ(GetInputBufFreeSize_3(), 1023);
    EXPECT_EQ(GetTxBufferFreeSize_3(), 1023);
    RestoreCom_3();
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    EXPECT_EQ(GetInputBufFreeSize_3(), 2047);
    EXPECT_EQ(GetTxBufferFreeSize_3(), 511);
    EXPECT_EQ(SizeToXoff_3, 512);
    EXPECT_EQ(SizeToXon_3, 1024);
    // On a closed port they are set at once, as a program may adjust them before opening.
    RestoreCom_3();
    SetComPortBufferSize_3(1024, 512);
    EXPECT_EQ(SizeToXoff_3, 256);
    EXPECT_EQ(SizeToXon_3, 512);
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    SetComPortBufferSize_3(2048, 512);
    // Sizes a ring cannot work with are refused.
    SetComPortBufferSize_3(1, 512);
    // One bad size refuses the whole call: the valid 512 for input is not taken either, so
    // InBufSize_3 stays 2048.
    SetComPortBufferSize_3(512, 40000);
    EXPECT_EQ(InBufSize_3, 2048);
    EXPECT_EQ(OutBufSize_3, 512);
    RestoreCom_3();
}

// Global because the handler is a plain function pointer and cannot capture a test's locals; the
// test clears it before use.
std::vector<int> g_handled;
int take_byte(int ch) {
    g_handled.push_back(ch & 0xFF);
    return 0;
}

TEST_F(Calls, HandlerGetsBytesOnlyWhileXonXoffIsOn) {
    open_machine("");
    auto& p = peer(3);
    g_handled.clear();
    InstallComInputData_3(take_byte);
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    p.send("ring");
    run_ms(2);
    EXPECT_EQ(read_all(3), "ring");
    EXPECT_TRUE(g_handled.empty());
    SetXonXoffControlMode_3(1);
    p.send("hand");
    run_ms(2);
    EXPECT_EQ(g_handled, (std::vector<int>{'h', 'a', 'n', 'd'}));
    // Bytes given to the handler are not stored in the ring as well, so none are waiting.
    EXPECT_EQ(IsCom_3(), 0);
    // A null handler falls back to the ring.
    InstallComInputData_3(nullptr);
    p.send("back");
    run_ms(2);
    EXPECT_EQ(read_all(3), "back");
    InstallComInputData_3(DefaultInputData_3);
    RestoreCom_3();
}

TEST_F(Calls, DefaultHandlerCountsWhatFindsNoRoom) {
    open_machine("");
    // A ring of 4 holds three bytes, so the fourth direct call to the handler finds no room.
    SetComPortBufferSize_3(4, 4);
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    EXPECT_EQ(DefaultInputData_3('a'), 0);
    EXPECT_EQ(DefaultInputData_3('b'), 0);
    EXPECT_EQ(DefaultInputData_3('c'), 0);
    EXPECT_EQ(DefaultInputData_3('d'), 1);
    EXPECT_EQ(ComErr_3, 1);
    EXPECT_EQ(lLostDataNo_3, 1u);
    // The overflow is reported ahead of the three bytes still waiting; these are not lost, and the
    // read that follows returns the oldest.
    EXPECT_EQ(IsCom_3(), -7);
    EXPECT_EQ(ReadCom_3(), 'a');
    EXPECT_EQ(IsCom_3(), 1);
    RestoreCom_3();
}

}  // namespace
