// Which UART a port has, and the chip state each kind is left in after
// InstallCom_n(115200, 8, 0, 1).
#include "sim/chips/ox16c950.h"
#include "sim/chips/uart16850.h"
#include "sim/host/machine_desc.h"
#include "tests/serial38/rig.h"

using namespace sim;

namespace {

// Opens simulated boards whose ports carry a chosen UART and checks what the driver makes of it. A
// key string such as com3-uart=850 picks the chip, then a probe or InstallCom_n runs against it,
// and the outcome is read both from the driver's tables and from the chip model's registers.
// Probes called directly take a port's base address: 0x10 for COM3, 0x18 for COM4, 0x20 for COM5.
// The last test needs no board and checks which keys are accepted.
class Detect : public rig::Board {};

struct KindRow {
    const char* uart;
    int16_t type, chunk, trigger;
    int fifo;
};

TEST_F(Detect, EachKindGetsItsTypeTriggerAndBurst) {
    const KindRow rows[] = {
        {"550", 550, 16, 8, 16},
        {"850", 850, 128, 64, 128},
        {"950", 950, 128, 64, 128},
    };
    for (const KindRow& r : rows) {
        SCOPED_TRACE(r.uart);
        open_machine(std::string("com3-uart=") + r.uart + ",com6-uart=" + r.uart);
        ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
        ASSERT_EQ(InstallCom_6(115200, 8, 0, 1), 0);
        for (int n : {3, 6}) {
            Uart16550& u = uart(n);
            EXPECT_EQ(UartType_[n - 1], r.type);
            EXPECT_EQ(UartPort[n - 3].ComType, r.type);
            EXPECT_EQ(UartPort[n - 3].TxChunk, r.chunk);
            EXPECT_EQ(TriggerLevel[n - 1], r.trigger);
            // The divisor comes from a base rate of 921600: 921600 / 115200 = 8.
            EXPECT_EQ(u.divisor(), 8);
            EXPECT_EQ(u.lcr(), 0x03);
            EXPECT_EQ(u.mcr() & 0x1F, 0x0B);
            // 0x0D enables received data, line status and modem status. The transmitter interrupt,
            // 0x02, stays off while nothing is queued.
            EXPECT_EQ(u.ier(), 0x0D);
            EXPECT_TRUE(u.fifo_enabled());
            EXPECT_EQ(u.rx_trigger(), r.trigger);
            EXPECT_EQ(u.fifo_size(), r.fifo);
        }
        // 0x81 turns the FIFOs on and picks the 550's trigger of 8. It is the same for the three
        // kinds; the 64 of the larger chips shows in their own trigger registers below.
        EXPECT_EQ(UartPort[0].ComFcr, 0x81);
        if (r.type == 850) {
            auto& u = static_cast<Uart16850&>(uart(3));
            EXPECT_EQ(u.fctr(), 0x78);
            EXPECT_EQ(u.rx_trg(), 64);
        }
        if (r.type == 950) {
            auto& u = static_cast<Ox16c950&>(uart(3));
            EXPECT_TRUE(u.enhanced());
            // 0x30 is bit 5, the 950 trigger levels, plus bits 4:3 = 10, which tie DTR to the
            // transmitter.
            EXPECT_EQ(u.acr(), 0x30);
            EXPECT_EQ(UartPort[0].ComAcr, 0x30);
            EXPECT_EQ(u.icr(Ox16c950::kTtl), 1);
            EXPECT_EQ(u.icr(Ox16c950::kRtl), 64);
            // RS-485 half duplex: DTR follows the transmitter, off while idle.
            EXPECT_FALSE(u.dtr_out());
        } else {
            EXPECT_TRUE(uart(3).dtr_out());
        }
        EXPECT_TRUE(uart(3).rts_out());
        RestoreCom_3();
        RestoreCom_6();
    }
}

TEST_F(Detect, IdentificationVariantsOfThe950) {
    struct Row {
        uint8_t id3, rev;
        int16_t type;
    } rows[] = {{0x50, 1, 950}, {0x54, 2, 950}, {0x50, 0, 550}, {0x52, 1, 550}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "id3 " << int(r.id3) << " rev " << int(r.rev));
        open_machine("com3-uart=950");
        auto& u = static_cast<Ox16c950&>(uart(3));
        u.set_id3(r.id3);
        u.set_revision(r.rev);
        // The probe answers with the revision, so revision 0 gives the same 0 as a chip that was
        // not recognised. The third row has the id3 of the first and is still opened as a 550.
        EXPECT_EQ(IsOX16c950(0x10), r.type == 950 ? r.rev : 0);
        ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
        EXPECT_EQ(UartType_[2], r.type);
        EXPECT_EQ(TxChunk_3, r.type == 950 ? 128 : 16);
        EXPECT_EQ(TriggerLevel[2], r.type == 950 ? 64 : 8);
        // The probe leaves enhanced mode on either way; only a found chip gets RS-485 mode.
        EXPECT_TRUE(u.enhanced());
        EXPECT_EQ(u.acr(), r.type == 950 ? 0x30 : 0x00);
        RestoreCom_3();
    }
}

TEST_F(Detect, AbsentUartReadsAllOnesAndIsDrivenAsA550) {
    open_machine("com3-uart=absent");
    EXPECT_EQ(c->uarts->com(3), nullptr);
    EXPECT_EQ(hal_inb(0x10), 0xFF);
    // All ones in the line status register reads as data ready with errors; IsCom_3 and ReadCom_3
    // below must still report an empty port.
    EXPECT_EQ(hal_inb(0x15), 0xFF);
    EXPECT_EQ(Is16c850(0x10), 0);
    EXPECT_EQ(IsOX16c950(0x10), 0);
    EXPECT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    EXPECT_EQ(UartType_[2], 550);
    EXPECT_EQ(IsCom_3(), 0);
    EXPECT_EQ(ReadCom_3(), -6);
    EXPECT_EQ(RestoreCom_3(), 0);
}

TEST_F(Detect, ProbesLeaveOtherKindsAlone) {
    open_machine("com3-uart=550,com4-uart=950,com5-uart=850");
    // A 16C550 keeps its divisor through the 850 probe and answers neither probe.
    hal_outb(0x13, 0x83);
    // The word write fills both latch bytes, 0x23 low and 0x01 high, so a probe that changed
    // either half and did not put it back would show.
    hal_outw(0x10, 0x0123);
    hal_outb(0x13, 0x03);
    EXPECT_EQ(Is16c850(0x10), 0);
    EXPECT_EQ(IsOX16c950(0x10), 0);
    EXPECT_EQ(uart(3).divisor(), 0x0123);
    EXPECT_EQ(uart(3).lcr(), 0x03);
    // The 950 is no 850, and the 850 no 950; the 850 probe sets FCTR.
    EXPECT_EQ(Is16c850(0x18), 0);
    EXPECT_EQ(Is16c850(0x20), 1);
    EXPECT_EQ(static_cast<Uart16850&>(uart(5)).fctr(), 0x78);
    EXPECT_EQ(IsOX16c950(0x20), 0);
    EXPECT_EQ(IsOX16c950(0x18), 1);
    // Finding the chip is not opening it: after the probe alone ACR is still 0.
    EXPECT_EQ(static_cast<Ox16c950&>(uart(4)).acr(), 0);
}

TEST_F(Detect, Rs485ModeAndIndexedRegisters) {
    open_machine("com3-uart=950");
    auto& u = static_cast<Ox16c950&>(uart(3));
    EXPECT_EQ(SetRs485HalfDuplexMode(0x10, 0), 0x20);
    EXPECT_EQ(u.acr(), 0x20);
    EXPECT_EQ(SetRs485HalfDuplexMode(0x10, 7), 0x30);
    EXPECT_EQ(u.acr(), 0x30);
    WriteIcr(0x10, 5, 33);
    EXPECT_EQ(ReadIcr(0x10, 5, 0x30), 33);
    EXPECT_EQ(ReadIcr(0x10, 8, 0x30), 0x16);
    EXPECT_EQ(u.acr(), 0x30);  // the read enable is taken back
    // The receive level, read twice until two reads agree.
    m().trace_io = true;
    EXPECT_EQ(_950_GetRFL(0x10, 0x30), 0);
    int level_reads = 0;
    // With ACR bit 7 set, address 0x13 reads the receive level instead of LCR, so the reads there
    // are the ones to count.
    for (const TraceEntry& e : m().trace)
        if (e.kind == 'i' && e.addr == 0x13) ++level_reads;
    EXPECT_GE(level_reads, 2);
    EXPECT_EQ(u.acr(), 0x30);
}

}  // namespace

namespace {

TEST(BoardKeys, KindsAndFarEndsAreChecked) {
    // 650 is no known kind, a port cannot be crossed with itself, and 9 lies past COM8.
    struct Row {
        const char* text;
        bool ok;
    } rows[] = {
        {"com3-uart=550", true}, {"com8-uart=950", true}, {"com4-uart=absent", true}, {"com5-uart=650", false},
        {"com3=cross:4", true},  {"com3=cross:3", false}, {"com6=cross:9", false},    {"com7=rs485", true},
        {"com8=loopback", true}, {"com4=pty", true},      {"com5=tcp:0", true},       {"com6=plug", false},
    };
    for (const Row& r : rows) {
        sim::MachineDesc d;
        std::string err;
        EXPECT_EQ(d.apply(r.text, &err), r.ok) << r.text << ": " << err;
    }
}

}  // namespace
