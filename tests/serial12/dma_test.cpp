// Receive DMA on COM1 and COM2: the channel fills the input buffer round and
// round, the reader finds the position from the remaining count and the laps.
#include "sim/processor/dma.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/processor/pic.h"
#include "sim/processor/pio.h"
#include "sim/wiring/line_ends.h"
#include "tests/serial12/fixture.h"

using namespace sim;
using namespace serial12;

namespace {

class DmaTest : public Com12Fixture {
protected:
    // Sends n bytes, byte i being (i * 7 + 1) & 0xFF, and waits until the channel has them.
    void receive(ScriptedPeer& p, int n, int first = 0) {
        std::string s;
        for (int i = first; i < first + n; ++i) s.push_back(char(value(i)));
        p.send(s);
        Time frame = 10 * kSec / 115200;
        run_for(frame * Time(n + 2));
    }
    static uint8_t value(int i) { return uint8_t(i * 7 + 1); }
};

TEST_F(DmaTest, OpenSetsUpChannelAndPort) {
    FarPtr old = m().vector(0x0A);
    ASSERT_EQ(InstallCom_DMA_1(115200, 8, 0, 1), 0);
    EXPECT_EQ(UseDMA_1, 1);
    EXPECT_EQ(c->com1->control() & 0xE200, 0x8000);
    EXPECT_EQ(c->pio->function(20), PinFunction::Output);
    EXPECT_EQ(c->pio->function(21), PinFunction::Peripheral);
    EXPECT_EQ(DmaDestAddr_1, InKelmBuf_1.linear());
    EXPECT_EQ(c->pic->control(Irq::Dma0), 0);
    EXPECT_EQ(DataSizeInCom_DMA_1(), 0);
    EXPECT_EQ(IsCom_DMA_1(), 0);
    EXPECT_EQ(ReadCom_DMA_1(), -6);
    EXPECT_EQ(IsCom_1(), 0);
    EXPECT_EQ(RestoreCom_1(), 0);
    EXPECT_EQ(UseDMA_1, 0);
    EXPECT_EQ(m().vector(0x0A), old);
    EXPECT_EQ(c->pic->control(Irq::Dma0), 0x0F);
    EXPECT_EQ(c->com1->control(), 0x0061);
}

TEST_F(DmaTest, TenBytesReadInTwoParts) {
    ASSERT_EQ(InstallCom_DMA_1(115200, 8, 0, 1), 0);
    receive(*peer1, 10);
    EXPECT_EQ(DataSizeInCom_DMA_1(), 10);
    EXPECT_EQ(IsCom_1(), 1);
    char buf[100];
    EXPECT_EQ(ReadComn_DMA_1(buf, 4), 4);
    EXPECT_EQ(ReadComn_1(buf + 4, 100), 6);  // the ring call passes to the DMA form
    for (int i = 0; i < 10; ++i) EXPECT_EQ(uint8_t(buf[i]), value(i)) << i;
    EXPECT_EQ(ReadComn_DMA_1(buf, 100), 0);
    EXPECT_EQ(ReadComn_DMA_1(nullptr, 100), 0);
    EXPECT_EQ(Rcnt_1, 0u);  // no per-byte interrupt
}

TEST_F(DmaTest, A1030ByteLapSkipsTheOverwrittenBytes) {
    ASSERT_EQ(InstallCom_DMA_1(115200, 8, 0, 1), 0);
    receive(*peer1, 1030);
    EXPECT_EQ(DmaWrapCnt_1, 1);
    GetDmaPosition_1();
    EXPECT_EQ(DmaPosSnap_1, 6);
    EXPECT_EQ(DmaWrapSnap_1, 1);
    std::vector<char> buf(2000);
    ASSERT_EQ(ReadComn_DMA_1(buf.data(), 2000), 1018);
    for (int i = 0; i < 1018; ++i) ASSERT_EQ(uint8_t(buf[size_t(i)]), value(6 + i)) << i;
    EXPECT_EQ(DmaWrapCnt_1, 0);
    ASSERT_EQ(ReadComn_DMA_1(buf.data(), 2000), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(uint8_t(buf[size_t(i)]), value(1024 + i)) << i;
    EXPECT_EQ(DmaWrapCnt_1, 0);
}

TEST_F(DmaTest, DataSizeAfterALapGivesUpTheOldestByte) {
    ASSERT_EQ(InstallCom_DMA_1(115200, 8, 0, 1), 0);
    receive(*peer1, 1030);
    EXPECT_EQ(DataSizeInCom_DMA_1(), 1023);
    EXPECT_EQ(DmaReadIdx_1, 7);
    EXPECT_EQ(ReadCom_DMA_1(), value(7));
}

TEST_F(DmaTest, ExactlyOneBufferComesInOneRead) {
    ASSERT_EQ(InstallCom_DMA_1(115200, 8, 0, 1), 0);
    receive(*peer1, 1024);
    GetDmaPosition_1();
    EXPECT_EQ(DmaPosSnap_1, 0);
    EXPECT_EQ(DmaWrapSnap_1, 1);
    EXPECT_EQ(DataSizeInCom_DMA_1(), 1024);  // a read would return the whole buffer
    EXPECT_EQ(IsCom_DMA_1(), 1);
    std::vector<char> buf(2000);
    ASSERT_EQ(ReadComn_DMA_1(buf.data(), 2000), 1024);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(uint8_t(buf[size_t(i)]), value(i)) << i;
    EXPECT_EQ(DmaWrapCnt_1, 0);
    EXPECT_EQ(IsCom_DMA_1(), 0);
}

TEST_F(DmaTest, AReadBetweenTerminalCountAndReloadKeepsTheReaderGoing) {
    // A reader a lap behind reads (here with interrupts off, as a tick hook would) just
    // after the channel ended its next lap and before its interrupt restarted it.
    for (bool byte_first : {true, false}) {
        SCOPED_TRACE(byte_first ? "ReadCom_DMA_1 first" : "ReadComn_DMA_1 only");
        boot();
        ASSERT_EQ(InstallCom_DMA_1(115200, 8, 0, 1), 0);
        receive(*peer1, 1024);
        ASSERT_EQ(DmaWrapCnt_1, 1);
        hal_disable();
        receive(*peer1, 1024, 1024);
        ASSERT_EQ(hal_inw(0xFFC8), 0);  // at terminal count, not reloaded
        std::vector<uint8_t> got;
        char buf[2000];
        if (byte_first) {
            int b = ReadCom_DMA_1();
            EXPECT_EQ(b, value(1024));  // the oldest byte in the buffer, not one beyond it
            got.push_back(uint8_t(b));
        }
        int n = ReadComn_DMA_1(buf, 2000);
        got.insert(got.end(), buf, buf + n);
        hal_enable();
        receive(*peer1, 10, 2048);
        for (int i = 0; i < 4; ++i) {
            n = ReadComn_DMA_1(buf, 2000);
            got.insert(got.end(), buf, buf + n);
        }
        // What was overrun may come twice, but the newest bytes do come.
        ASSERT_GE(got.size(), 10u);
        for (int i = 0; i < 10; ++i) EXPECT_EQ(got[got.size() - 10 + size_t(i)], value(2048 + i)) << i;
        RestoreCom_1();
    }
}

TEST_F(DmaTest, ClearDiscardsEverythingAndTheErrorFlag) {
    ASSERT_EQ(InstallCom_DMA_1(115200, 8, 0, 1), 0);
    receive(*peer1, 700);
    err_1 = 1;
    EXPECT_EQ(ClearCom_DMA_1(), 0);
    EXPECT_EQ(err_1, 0);
    EXPECT_EQ(DataSizeInCom_DMA_1(), 0);
    EXPECT_EQ(hal_inw(0xFFC8), 1024);  // the channel starts again with the full count
    receive(*peer1, 3, 700);
    char buf[8];
    EXPECT_EQ(ReadComn_DMA_1(buf, 8), 3);
    EXPECT_EQ(uint8_t(buf[0]), value(700));
}

TEST_F(DmaTest, SevenBitFormatMasksOnRead) {
    // 7 data bits with mark parity: bit 7 arrives set and is masked when read.
    ASSERT_EQ(InstallCom_DMA_1(115200, 7, 3, 1), 0);
    peer1->send("\xC1\xC2\x43");
    run_ms(1);
    EXPECT_EQ(hal_peekb(InKelmBuf_1), 0xC1);  // stored as received
    EXPECT_EQ(ReadCom_DMA_1(), 0x41);
    char buf[4];
    EXPECT_EQ(ReadComn_DMA_1(buf, 4), 2);
    EXPECT_EQ(buf[0], 0x42);
    EXPECT_EQ(buf[1], 0x43);
}

TEST_F(DmaTest, Com2UsesChannelOne) {
    SetComPortBufferSize_2(64, 64);
    ASSERT_EQ(InstallCom_DMA_2(115200, 8, 0, 1), 0);
    EXPECT_EQ(c->com2->control() & 0xE000, 0xA000);
    receive(*peer2, 100);
    EXPECT_EQ(DmaWrapCnt_2, 1);
    EXPECT_EQ(DataSizeInCom_DMA_2(), 63);  // 36 past the lap; the byte at the position is given up
    char buf[128];
    EXPECT_EQ(ReadComn_2(buf, 128), 27);
    for (int i = 0; i < 27; ++i) EXPECT_EQ(uint8_t(buf[i]), value(37 + i));
    EXPECT_EQ(ReadComn_2(buf, 128), 36);
    for (int i = 0; i < 36; ++i) EXPECT_EQ(uint8_t(buf[i]), value(64 + i));
    EXPECT_EQ(ReadCom_2(), -6);
    // Transmission stays interrupt driven.
    ToComStr_2("tx");
    run_ms(1);
    EXPECT_EQ(peer2->text(), "tx");
    EXPECT_EQ(RestoreCom_2(), 0);
    EXPECT_EQ(c->pic->control(Irq::Dma1), 0x0F);
}

TEST_F(DmaTest, FullDuplexLeavesTheReceivedBytesToTheChannel) {
    // Transmit interrupts come all the time; none may take a byte the channel is about to move.
    static LoopbackEnd plug1, plug2;
    c->com1->connect(&plug1);
    c->com2->connect(&plug2);
    ASSERT_EQ(InstallCom_DMA_1(115200, 8, 0, 1), 0);
    ASSERT_EQ(InstallCom_DMA_2(115200, 8, 0, 1), 0);
    uint32_t sent[2] = {}, got[2] = {};
    int wrong = 0;
    Time end = now() + kSec;
    while (now() < end) {
        for (int p = 0; p < 2; ++p) {
            char buf[256];
            int room = std::min(p == 0 ? GetTxBufferFreeSize_1() : GetTxBufferFreeSize_2(), 256);
            for (int i = 0; i < room; ++i) buf[i] = char(value(int(sent[p]) + i));
            if (room > 0) sent[p] += uint32_t(p == 0 ? ToComBufn_1(buf, room) : ToComBufn_2(buf, room));
            int n = p == 0 ? ReadComn_1(buf, 256) : ReadComn_2(buf, 256);
            for (int i = 0; i < n; ++i, ++got[p]) wrong += uint8_t(buf[i]) != value(int(got[p]));
        }
    }
    EXPECT_GT(got[0], 10000u);
    EXPECT_GT(got[1], 10000u);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(Rcnt_1, 0u);
    EXPECT_EQ(Rcnt_2, 0u);
    EXPECT_EQ(InEndIdx_1, 0);
    EXPECT_EQ(InEndIdx_2, 0);
    EXPECT_EQ(err_1, 0);
    EXPECT_EQ(err_2, 0);
    RestoreCom_1();
    RestoreCom_2();
    c->com1->connect(peer1.get());
    c->com2->connect(peer2.get());
}

TEST_F(DmaTest, PlainOpenAfterDmaGivesTheChannelVectorBack) {
    FarPtr old = m().vector(0x0A);
    ASSERT_EQ(InstallCom_DMA_1(115200, 8, 0, 1), 0);
    ASSERT_EQ(InstallCom_1(115200, 8, 0, 1), 0);
    EXPECT_EQ(UseDMA_1, 0);
    EXPECT_EQ(m().vector(0x0A), old);
    peer1->send("ab");
    ASSERT_TRUE(run_until([] { return IsCom_1() == 1 && InEndIdx_1 == 2; }));
    EXPECT_EQ(ReadCom_1(), 'a');
}

// An interrupt between the two words of a vector would jump through a half-written one.
TEST_F(DmaTest, EveryVectorIsWrittenWithInterruptsOff) {
    m().trace_mem = true;
    ASSERT_EQ(InstallCom_DMA_1(115200, 8, 0, 1), 0);
    ASSERT_EQ(InstallCom_DMA_2(115200, 8, 0, 1), 0);
    ASSERT_EQ(InstallCom_1(115200, 8, 0, 1), 0);  // gives the channel vector back
    RestoreCom_1();
    RestoreCom_2();
    m().trace_mem = false;
    int writes = 0;
    for (const TraceEntry& e : m().trace)
        if (e.kind == 'w' && e.addr < 0x400) {
            ++writes;
            EXPECT_FALSE(e.iflag) << "vector " << std::hex << e.addr / 4;
        }
    EXPECT_EQ(writes, 9 * 4) << "both ports and channels hooked, COM1 hooked again, all given back";
    EXPECT_TRUE(m().iflag());
    c->com1->connect(peer1.get());
    c->com2->connect(peer2.get());
}

}  // namespace
