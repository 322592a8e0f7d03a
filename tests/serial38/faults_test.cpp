// Faults of the COM3-COM8 driver that would lose data, hang or corrupt
// memory, each shown on the simulated board.
#include <functional>
#include <string>
#include <vector>

#include "sim/chips/uart16850.h"
#include "tests/serial38/rig.h"

using namespace sim;

namespace {

class Faults : public rig::Board {};

TEST_F(Faults, OurXoffStillGoesOutWhenThePeerSendsXoff) {
    open_machine("");
    auto& p = peer(3);
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    SetXonXoffControlMode_3(1);
    std::string text(100, 'd');
    ToComBufn_3(text.data(), 100);
    // While the transmitter is busy with a fresh burst our input runs full...
    ASSERT_TRUE(run_until([&] { return uart(3).tx_level() >= 12; }, 5));
    {
        uint16_t f = hal_save_disable();
        NeedXoff_3 = 1;  // as the receive service decides it
        hal_outb(0x11, 0x0F);
        hal_restore(f);
    }
    // ... and the peer's own XOFF arrives before the transmitter wants data.
    p.send_byte(0x13);
    run_ms(20);
    EXPECT_EQ(ReceiveXoff_3, 1);
    bool xoff_sent = false;
    for (const auto& rx : p.received) xoff_sent = xoff_sent || rx.byte == 0x13;
    EXPECT_TRUE(xoff_sent);
    EXPECT_EQ(SendXoff_3, 1);
    EXPECT_EQ(NeedXoff_3, 0);
    EXPECT_EQ(uart(3).ier(), 0x0D);  // held by the peer after our XOFF
}

TEST_F(Faults, TriggerLevelOneDataInterruptsTakeTheirByte) {
    for (const char* kind : {"550", "850", "950"}) {
        SCOPED_TRACE(kind);
        open_machine(std::string("com3-uart=") + kind);
        auto& p = peer(3);
        ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
        ASSERT_EQ(SetComFifoTriggerLevel_3(1), 0);
        p.send("hello");
        // Each byte is taken at its own data interrupt, long before any time-out.
        run_us(5 * 87 + 40);
        EXPECT_EQ(read_all(3), "hello");
        EXPECT_EQ(UartTimeout_3, 0);
        RestoreCom_3();
        peers.clear();
    }
}

TEST_F(Faults, ModemLineChangesAreSafeFromTheServiceRoutine) {
    open_machine("");
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    m().trace_io = true;
    m().trace.clear();
    SetRtsActive_3();
    SetRtsInactive_3();
    SetDtrActive_3();
    SetDtrInactive_3();
    int mcr_accesses = 0;
    for (const TraceEntry& e : m().trace) {
        if (e.addr != 0x14) continue;
        ++mcr_accesses;
        EXPECT_FALSE(e.iflag) << "MCR " << e.kind << " with interrupts enabled";
    }
    EXPECT_EQ(mcr_accesses, 8);
    EXPECT_TRUE(m().iflag());
    RestoreCom_3();
}

TEST_F(Faults, FailedOpenLeavesTheLatchClosed) {
    open_machine("");
    hal_outb(0x11, 0x00);  // IER as found before the program
    // A good baud rate with a bad format: divisor 9216, DLM 0x24.
    EXPECT_EQ(InstallCom_3(100, 9, 0, 1), -2);
    EXPECT_EQ(uart(3).divisor(), 9216);
    EXPECT_EQ(uart(3).lcr() & 0x80, 0);
    EXPECT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    EXPECT_EQ(SavedIer_3, 0);
    RestoreCom_3();
    EXPECT_EQ(uart(3).ier(), 0);
    EXPECT_EQ(InstallCom_3(20, 8, 0, 1), 0);
    EXPECT_EQ(InstallCom_3(14, 8, 0, 1), -13);
    EXPECT_EQ(uart(3).lcr() & 0x80, 0);
}

TEST_F(Faults, FailedRingAllocationLeavesNoStalePointer) {
    open_machine("free=64");
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    // Someone else takes all the memory that is left.
    FarPtr hog = hal_farmalloc(4096);
    while (!hal_farmalloc(4096).is_null()) {
    }
    SetComPortBufferSize_3(8192, 8192);
    // Reopening gives the old rings back first; the larger new ones do not fit.
    EXPECT_EQ(InstallCom_3(115200, 8, 0, 1), -20);
    EXPECT_TRUE(InData_3.is_null());
    EXPECT_TRUE(OutData_3.is_null());
    // Another user now takes the freed memory; closing the port must not free it again.
    FarPtr other = hal_farmalloc(1024);
    ASSERT_FALSE(other.is_null());
    EXPECT_EQ(RestoreCom_3(), 0);
    EXPECT_TRUE(InData_3.is_null());
    EXPECT_EQ(hal_dos_free(other.seg), 0);  // still allocated until now
    hal_farfree(hog);
}

TEST_F(Faults, OpenThatFailedAtTheOutputRingLeavesNoStalePointerAtTheNextOpen) {
    open_machine("free=64");
    // All memory taken but one hole that holds the input ring and not the output ring.
    std::vector<FarPtr> hogs;
    for (FarPtr b; !(b = hal_farmalloc(4096)).is_null();) hogs.push_back(b);
    ASSERT_FALSE(hogs.empty());
    hal_farfree(hogs.back());
    hogs.pop_back();
    SetComPortBufferSize_3(2048, 4096);
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), -20);
    ASSERT_FALSE(InData_3.is_null());  // kept, as a failed open does
    ASSERT_TRUE(OutData_3.is_null());
    // The port is closed, so the next open gives the input ring back itself; the larger one does not fit.
    SetComPortBufferSize_3(8192, 4096);
    EXPECT_EQ(InstallCom_3(115200, 8, 0, 1), -20);
    EXPECT_TRUE(InData_3.is_null());
    FarPtr other = hal_farmalloc(1024);
    ASSERT_FALSE(other.is_null());
    EXPECT_EQ(RestoreCom_3(), 0);
    EXPECT_EQ(hal_dos_free(other.seg), 0);  // still allocated until now
    for (FarPtr b : hogs) hal_farfree(b);
}

TEST_F(Faults, ReopenThatFailedAtTheOutputRingLeavesNoOldIndexBehind) {
    open_machine("free=64,com3=loopback");
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    ToComStr_3("unread bytes");
    run_ms(2);
    ASSERT_EQ(IsCom_3(), 1);
    RestoreCom_3();
    // All memory taken but one hole that holds a small input ring and not the output ring.
    std::vector<FarPtr> hogs;
    for (FarPtr b; !(b = hal_farmalloc(4096)).is_null();) hogs.push_back(b);
    ASSERT_FALSE(hogs.empty());
    hal_farfree(hogs.back());
    hogs.pop_back();
    SetComPortBufferSize_3(16, 8192);
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), -20);
    ASSERT_FALSE(InData_3.is_null());
    // Nothing is open, so nothing can be read, and the free space is that of the 16-byte ring.
    EXPECT_EQ(IsCom_3(), 0);
    EXPECT_EQ(ReadCom_3(), -6);
    char buf[64];
    EXPECT_EQ(ReadComn_3(buf, 64), 0);
    EXPECT_EQ(GetInputBufFreeSize_3(), 15);
    RestoreCom_3();
    for (FarPtr b : hogs) hal_farfree(b);
}

TEST_F(Faults, ReopeningAnOpenPortKeepsTheFirstSavedState) {
    open_machine("com3=loopback,com6=loopback");
    hal_outb(0x13, 0x80);
    hal_outw(0x10, 0x0040);
    hal_outb(0x13, 0x07);
    uint32_t os_vector = hal_peekd(MK_FP(0, 0x0C * 4));
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    ASSERT_EQ(InstallCom_6(115200, 8, 0, 1), 0);
    ToComStr_3("before");
    run_ms(2);
    ASSERT_EQ(InstallCom_3(57600, 8, 0, 1), 0);
    ToComStr_3("after");
    ToComStr_6("six");
    run_ms(3);
    EXPECT_EQ(read_all(3), "after");
    EXPECT_EQ(read_all(6), "six");
    RestoreCom_3();
    EXPECT_EQ(uart(3).divisor(), 0x0040);
    EXPECT_EQ(uart(3).lcr(), 0x07);
    RestoreCom_6();
    EXPECT_EQ(hal_peekd(MK_FP(0, 0x0C * 4)), os_vector);
}

TEST_F(Faults, BufferSizeChangeOnAnOpenPortSparesTheRingInUse) {
    open_machine("com3-uart=850");
    auto& p = peer(3);
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    SetComPortBufferSize_3(4096, 4096);
    // The memory after the input ring belongs to the output ring: it must stay untouched.
    p.send(std::string(1100, 'o'));
    run_ms(140);
    EXPECT_EQ(GetInputBufFreeSize_3(), 0);
    EXPECT_EQ(lLostDataNo_3, 1100u - 1023u);
    EXPECT_EQ(GetTxBufferFreeSize_3(), 1023);
    RestoreCom_3();
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    EXPECT_EQ(GetInputBufFreeSize_3(), 4095);
    RestoreCom_3();
}

TEST_F(Faults, BufferSizeChangeOnAnOpenPortKeepsTheFlowThresholdsOfTheRingInUse) {
    open_machine("");
    auto& p = peer(3);
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    SetXonXoffControlMode_3(1);
    SetComPortBufferSize_3(4096, 4096);
    // The 1024-byte ring in use: XOFF below 256 free, XON above 512, as before.
    EXPECT_EQ(SizeToXoff_3, 256);
    EXPECT_EQ(SizeToXon_3, 512);
    p.send("hello");
    run_ms(2);
    EXPECT_TRUE(p.received.empty());  // no XOFF for five bytes
    EXPECT_EQ(read_all(3), "hello");
    p.send(std::string(800, 'a'));
    ASSERT_TRUE(run_until([&] { return !p.received.empty(); }, 200));
    EXPECT_EQ(p.received[0].byte, 0x13);
    run_ms(5);
    EXPECT_EQ(read_all(3).size(), 800u);
    run_ms(2);
    ASSERT_EQ(p.received.size(), 2u);  // the peer is let go again
    EXPECT_EQ(p.received[1].byte, 0x11);
    RestoreCom_3();
    // The next open takes the new size and its thresholds.
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    EXPECT_EQ(GetInputBufFreeSize_3(), 4095);
    EXPECT_EQ(SizeToXoff_3, 1024);
    EXPECT_EQ(SizeToXon_3, 2048);
    RestoreCom_3();
}

TEST_F(Faults, ProgramCtsReadDoesNotStrandGatedData) {
    open_machine("");
    auto& p = peer(3);
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    SetCtsControlMode_3(1);
    ToComStr_3("gated");
    run_ms(1);
    // CTS comes while interrupts are off, and the program reads it first.
    hal_disable();
    p.set_cts(true);
    EXPECT_EQ(GetCtsStatus_3(), 16);
    hal_enable();
    ASSERT_TRUE(run_until([&] { return p.text() == "gated"; }, 10));
    EXPECT_EQ(CurCTS_3, 16);
    EXPECT_EQ(bCtsChanged_3, 1);
}

TEST_F(Faults, LiftingAHoldSendsWhatWasQueued) {
    struct Case {
        const char* name;
        std::function<void(ScriptedPeer&)> hold;
        std::function<void()> lift;
    } cases[] = {
        {"CTS mode 1 to 0", [](ScriptedPeer&) { SetCtsControlMode_3(1); }, [] { SetCtsControlMode_3(0); }},
        {"CTS mode 3 to 0", [](ScriptedPeer&) { SetCtsControlMode_3(3); }, [] { SetCtsControlMode_3(0); }},
        {"XON/XOFF off after the peer's XOFF",
         [](ScriptedPeer& p) {
             SetXonXoffControlMode_3(1);
             p.send_byte(0x13);
         },
         [] { SetXonXoffControlMode_3(0); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        open_machine("");
        auto& p = peer(3);  // CTS stays off
        ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
        k.hold(p);
        run_ms(1);
        EXPECT_EQ(ToComStr_3("held"), 4);
        run_ms(3);
        EXPECT_TRUE(p.received.empty());
        k.lift();
        ASSERT_TRUE(run_until([&] { return p.text() == "held"; }, 10));
        EXPECT_EQ(uart(3).ier(), 0x0D);
        RestoreCom_3();
        peers.clear();
    }
}

TEST_F(Faults, AutomaticFlowControlIsOffAgainAfterAReopen) {
    for (const char* kind : {"550", "850", "950"}) {
        SCOPED_TRACE(kind);
        open_machine(std::string("com3-uart=") + kind);
        auto& p = peer(3);  // CTS stays off
        ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
        SetCtsControlMode_3(2);
        RestoreCom_3();
        ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
        EXPECT_EQ(GetCtsControlMode_3(), 0);
        ToComStr_3("free");
        ASSERT_TRUE(run_until([&] { return p.text() == "free"; }, 10));
        RestoreCom_3();
        peers.clear();
    }
}

TEST_F(Faults, LineHookCalledOnItsOwnWritesNoHalfVector) {
    // An interrupt of the line as the first word of its vector is written.
    open_machine("");
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    FarPtr ours = m().vector(0x0C);
    bool fire = true;
    m().trace_mem = true;
    m().on_access = [&](const TraceEntry& e) {
        if (fire && e.kind == 'w' && e.addr == 0x0C * 4) {
            fire = false;
            m().inject_interrupt(0x0C);
        }
    };
    EXPECT_NO_THROW(__RestoreUartIsr_3());
    EXPECT_NE(m().vector(0x0C), ours);
    fire = true;
    EXPECT_NO_THROW(__InstallUartIsr_3());
    EXPECT_EQ(m().vector(0x0C), ours);
    m().on_access = nullptr;
    hal_inw(0xFF28);
    RestoreCom_3();
}

TEST_F(Faults, ClosedPortRefusesSendsAndReads) {
    open_machine("");
    char buf[4];
    EXPECT_EQ(ToCom_3('x'), -5);
    EXPECT_EQ(ToComStr_3("xy"), 0);
    EXPECT_EQ(ReadCom_3(), -6);
    EXPECT_EQ(ReadComn_3(buf, 4), 0);
    EXPECT_EQ(GetInputBufFreeSize_3(), 0);
    EXPECT_EQ(GetTxBufferFreeSize_3(), 0);
    EXPECT_EQ(IsCom_3(), 0);

    // Closed with bytes unread and a lost byte flagged: nothing is waiting any more.
    auto& p = peer(3);
    SetComPortBufferSize_3(4, 4);
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    p.send("abcd");
    run_ms(2);
    ASSERT_EQ(IsCom_3(), -7);
    RestoreCom_3();
    EXPECT_EQ(IsCom_3(), 0);
    EXPECT_EQ(IsCom(3), 0);
    EXPECT_EQ(ReadCom_3(), -6);
}

}  // namespace
