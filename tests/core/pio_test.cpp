// PIO pin calls and the clock line against the processor's PIO block: the
// register orders on the bus, the pin functions and levels that result, and
// read-modify-writes that an interrupt handler cannot break.
#include "lib/core/pio.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "hal/hal.h"
#include "lib/core/system.h"
#include "sim/host/controller.h"
#include "sim/processor/pio.h"

using namespace sim;

namespace {

// One bus access copied out of the machine's trace: kind is 'i' for a read and 'o' for a write,
// and iflag is the interrupt flag at the moment of the access.
struct Access {
    char kind;
    uint32_t addr;
    uint32_t value;
    bool iflag;
    bool operator==(const Access&) const = default;
};

// Renders accesses as text, one per line, so that a failed comparison prints both register
// sequences in full. A write of 0x0008 to 0xFF74 with interrupts off becomes "o FF74 0008 cli".
std::string show(const std::vector<Access>& v) {
    std::string s;
    char b[48];
    for (const Access& a : v) {
        std::snprintf(b, sizeof b, "%c %04X %04X%s\n", a.kind, a.addr, a.value, a.iflag ? "" : " cli");
        s += b;
    }
    return s;
}

// Records the pins' edges as the attached devices see them.
class EdgeLog : public PinListener {
public:
    void on_pins(uint32_t levels, uint32_t changed) override { edges.push_back({levels, changed}); }
    std::vector<std::pair<uint32_t, uint32_t>> edges;
};

class PioTest : public ::testing::Test {
protected:
    // Each test gets its own controller, so pin functions and register contents do not carry over
    // from one test to the next.
    void SetUp() override { c = make_test_controller(); }
    Machine& m() { return c->m(); }
    // The I/O accesses of fn.
    std::vector<Access> accesses(const std::function<void()>& fn) {
        // The trace is emptied first and recorded only while fn runs, so set-up calls made before
        // it never appear in the result.
        m().trace.clear();
        m().trace_io = true;
        fn();
        m().trace_io = false;
        std::vector<Access> v;
        for (const TraceEntry& e : m().trace) v.push_back({e.kind, e.addr, e.value, e.iflag});
        return v;
    }
    // Asks the PIO device directly instead of making a HAL call. The tests use it outside
    // accesses(), to learn what a register holds before or after the call under test.
    uint16_t reg(uint16_t port) { return c->pio->io_read(port, true); }
    std::unique_ptr<Controller> c;
};

// Pin 26 steps through all four modes in turn, so both of its bits are seen going up and coming
// down. The mode and direction bits together choose the function: 1/0 output, 0/1 input with
// pull-up, 1/1 plain input, 0/0 peripheral.
TEST_F(PioTest, SetPioDirWritesModeThenDirectionWithInterruptsOff) {
    struct Case {
        int pin, mode;
        bool mode_bit, dir_bit;
        PinFunction fn;
    } cases[] = {
        {26, 0, true, false, PinFunction::Output},     {26, 1, false, true, PinFunction::InputPullUp},
        {26, 2, true, true, PinFunction::Input},       {26, 3, false, false, PinFunction::Peripheral},
        {5, 1, false, true, PinFunction::InputPullUp}, {5, 0, true, false, PinFunction::Output},
        {31, 2, true, true, PinFunction::Input},       {0, 3, false, false, PinFunction::Peripheral},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("pin " + std::to_string(k.pin) + " mode " + std::to_string(k.mode));
        // Pins 16 to 31 live in a second register set 6 bytes higher. Pin 26 gives bit 0x0400,
        // mode register 0xFF76 and direction register 0xFF78.
        uint16_t bank = k.pin < 16 ? 0 : 6, bit = uint16_t(1u << (k.pin % 16));
        uint16_t mode_reg = uint16_t(0xFF70 + bank), dir_reg = uint16_t(0xFF72 + bank);
        // Both registers are sampled before the call, because the expected words must carry the
        // other pins' bits unchanged, including those left by the earlier cases.
        uint16_t mode0 = reg(mode_reg), dir0 = reg(dir_reg);
        uint16_t mode1 = k.mode_bit ? uint16_t(mode0 | bit) : uint16_t(mode0 & ~bit);
        uint16_t dir1 = k.dir_bit ? uint16_t(dir0 | bit) : uint16_t(dir0 & ~bit);
        std::vector<Access> want = {
            {'i', mode_reg, mode0, false},
            {'o', mode_reg, mode1, false},
            {'i', dir_reg, dir0, false},
            {'o', dir_reg, dir1, false},
        };
        EXPECT_EQ(show(accesses([&] { SetPioDir(k.pin, k.mode); })), show(want));
        EXPECT_EQ(c->pio->function(k.pin), k.fn);
        // The four accesses ran with the flag off; it must be on again once the call returns.
        EXPECT_TRUE(m().iflag());
    }
}

// A bad pin or mode must be dropped before the first bus access, not wrapped into range: pin 32
// taken modulo 16 would hit bit 0 of a real register. GetPio answers 0 for such a pin, which looks
// the same as a low pin.
TEST_F(PioTest, OutOfRangeArgumentsTouchNothing) {
    EXPECT_TRUE(accesses([] { SetPioDir(5, 7); }).empty());
    EXPECT_TRUE(accesses([] { SetPioDir(5, -1); }).empty());
    EXPECT_TRUE(accesses([] { SetPioDir(32, 0); }).empty());
    EXPECT_TRUE(accesses([] { SetPio(40, 1); }).empty());
    EXPECT_TRUE(accesses([] { SetPio(-1, 1); }).empty());
    EXPECT_TRUE(accesses([] { TogglePio(32); }).empty());
    EXPECT_TRUE(accesses([] { SetPioHighLow(99); }).empty());
    EXPECT_TRUE(accesses([] { SetPioLowHigh(-5); }).empty());
    EXPECT_EQ(GetPio(40), 0);
    EXPECT_EQ(GetPio(-1), 0);
}

TEST_F(PioTest, SetPioDrivesOnePinAndGetPioAnswersItsBitInPlace) {
    // 15 and 16 sit on either side of the bank border; 3, 20 and 31 cover the inside and the top
    // end.
    for (int pin : {3, 15, 16, 20, 31}) {
        SCOPED_TRACE(pin);
        SetPioDir(pin, 0);
        uint16_t data = pin < 16 ? 0xFF74 : 0xFF7A, other = pin < 16 ? 0xFF7A : 0xFF74;
        uint16_t bit = uint16_t(1u << (pin % 16));
        uint16_t before = reg(data), before_other = reg(other);
        // Any non-zero value means high. The 7 shows that the argument is not itself merged into
        // the register, where it would disturb the neighbouring pins.
        std::vector<Access> a = accesses([&] { SetPio(pin, 7); });
        std::vector<Access> want = {{'i', data, before, false}, {'o', data, uint16_t(before | bit), false}};
        EXPECT_EQ(show(a), show(want));
        EXPECT_TRUE(c->pio->level(pin));
        EXPECT_EQ(GetPio(pin), bit);
        SetPio(pin, 0);
        EXPECT_FALSE(c->pio->level(pin));
        EXPECT_EQ(GetPio(pin), 0);
        EXPECT_EQ(reg(data), uint16_t(before & ~bit));
        EXPECT_EQ(reg(other), before_other);
    }
    SetPioDir(20, 0);
    SetPio(20, 1);
    // The answer is the pin's bit within its 16-bit bank, not 0 or 1: pin 20 is bit 4 of the high
    // bank. Callers must test for non-zero rather than compare with 1.
    EXPECT_EQ(GetPio(20), 0x0010);
}

TEST_F(PioTest, GetPioReadsTheLineOfAnInputWithoutDisablingInterrupts) {
    SetPioDir(12, 1);
    // Stands for an external device on the line, which can pull the input low against its pull-up.
    int drv = c->pio->add_driver();
    EXPECT_EQ(GetPio(12), 0x1000) << "pulled up";
    c->pio->drive(drv, 12, false);
    // A single read with the flag still on is enough here: nothing is written back, so an
    // interrupt has no update to spoil.
    std::vector<Access> a = accesses([&] { EXPECT_EQ(GetPio(12), 0); });
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].addr, 0xFF74u);
    EXPECT_TRUE(a[0].iflag);
}

TEST_F(PioTest, TogglePioTwiceLeavesThePin) {
    SetPioDir(7, 0);
    SetPio(7, 1);
    // The whole level word is kept, so the comparisons below also catch a toggle that moves some
    // other pin.
    uint32_t levels = c->pio->levels();
    TogglePio(7);
    EXPECT_EQ(c->pio->levels(), levels & ~(1u << 7));
    TogglePio(7);
    EXPECT_EQ(c->pio->levels(), levels);
}

// Each pulse must appear on the bus as two writes that differ in one bit, and at the attached
// devices as two separate edges.
TEST_F(PioTest, PulsesAreTwoWritesFromOneRead) {
    EdgeLog log;
    c->pio->attach(&log, 0xFFFFFFFF);
    SetPioDir(8, 0);
    SetPio(8, 0);
    SetPioDir(26, 0);
    ClockLow();
    struct Case {
        const char* name;
        std::function<void()> fn;
        uint16_t port, bit;
        bool high_first;
        // One read means that both writes are derived from the same register value. ClockHighLow_1
        // reads before each of its two changes, so its writes are not required to be adjacent.
        int reads;
    } cases[] = {
        {"SetPioHighLow", [] { SetPioHighLow(8); }, 0xFF74, 0x0100, true, 1},
        {"SetPioLowHigh", [] { SetPioLowHigh(8); }, 0xFF74, 0x0100, false, 1},
        {"ClockHighLow", [] { ClockHighLow(); }, 0xFF7A, 0x0400, true, 1},
        {"ClockHighLow_1", [] { ClockHighLow_1(); }, 0xFF7A, 0x0400, true, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        int pin = k.port == 0xFF74 ? 8 : 26;
        SetPio(pin, !k.high_first);  // so that both writes are edges
        log.edges.clear();
        std::vector<Access> a = accesses(k.fn);
        std::vector<Access> writes;
        int reads = 0;
        for (const Access& x : a) {
            EXPECT_EQ(x.addr, k.port);
            EXPECT_FALSE(x.iflag) << "each change with interrupts off";
            if (x.kind == 'o') writes.push_back(x);
            reads += x.kind == 'i';
        }
        EXPECT_EQ(reads, k.reads);
        ASSERT_EQ(writes.size(), 2u);
        // The XOR leaves just the bits that differ between the two writes; for pin 8 that must be
        // 0x0100 alone.
        EXPECT_EQ(writes[0].value ^ writes[1].value, k.bit) << "no other pin moves";
        EXPECT_EQ(bool(writes[0].value & k.bit), k.high_first);
        if (k.reads == 1) {
            EXPECT_EQ(a[1].kind, 'o') << "back to back";
        }
        ASSERT_EQ(log.edges.size(), 2u) << "the devices see both edges";
        EXPECT_EQ(log.edges[0].second, 1u << pin);
        EXPECT_EQ(bool(log.edges[0].first & (1u << pin)), k.high_first);
        EXPECT_EQ(bool(log.edges[1].first & (1u << pin)), !k.high_first);
        EXPECT_TRUE(m().iflag());
    }
    // The log is a local and ends before the fixture's controller does, so the controller must not
    // keep a pointer to it.
    c->pio->detach(&log);
}

TEST_F(PioTest, ClockHighAndLowChangeOnlyPio26) {
    SetPioDir(26, 0);
    // The high bank's data word with bit 0x0400 cleared: the expected value after ClockLow, and
    // with the bit added, the value ClockHigh must write.
    uint16_t others = uint16_t(reg(0xFF7A) & ~0x0400);
    std::vector<Access> a = accesses([] { ClockHigh(); });
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[1].addr, 0xFF7Au);
    EXPECT_EQ(a[1].value, uint32_t(others | 0x0400));
    EXPECT_FALSE(a[1].iflag);
    EXPECT_TRUE(c->pio->level(26));
    ClockLow();
    EXPECT_FALSE(c->pio->level(26));
    EXPECT_EQ(reg(0xFF7A), others);
}

// A caller may already be inside a section with interrupts off. Each call has to put back the flag
// it found; one that simply enabled interrupts at its end would open that section early.
TEST_F(PioTest, CallsRestoreADisabledFlag) {
    SetPioDir(3, 0);
    hal_disable();
    SetPio(3, 1);
    TogglePio(3);
    SetPioDir(3, 0);
    ClockHigh();
    ClockHighLow_1();
    SetPioHighLow(3);
    EXPECT_FALSE(m().iflag());
    hal_enable();
}

// The foreground changes one pin; at its read of the data register an
// interrupt arrives whose handler changes another pin of the same bank.
// Both changes must survive.
int g_isr_pin;
// Lets a test tell a handler that never ran from one that ran more than once.
int g_isr_runs;
void isr_sets_pin() {
    ++g_isr_runs;
    SetPio(g_isr_pin, 1);
}

// The danger is a stale write-back. If SetPio(3, 1) read 0x0000 and the handler then set pin 12 to
// make 0x1000, writing 0x0008 would wipe pin 12 out. With interrupts off across the read and the
// write, the handler waits and then works on the new value.
TEST_F(PioTest, PinChangesAreAtomicAgainstAHandlerOnTheSameBank) {
    constexpr uint8_t kVector = 0x0C;
    // Vectors are 4-byte far pointers, so vector 0x0C lies 0x30 bytes into the table.
    hal_poked(IntVect + kVector * 4, hal_isr_address(isr_sets_pin).raw());
    struct Case {
        const char* name;
        int pin;  // the foreground's pin
        int isr_pin;
        uint16_t port;  // the register read that the interrupt hits
        std::function<void()> fn;
        bool pin_high_after;
    } cases[] = {
        {"SetPio low bank", 3, 12, 0xFF74, [] { SetPio(3, 1); }, true},
        {"SetPio high bank", 20, 29, 0xFF7A, [] { SetPio(20, 1); }, true},
        {"SetPio to low", 4, 13, 0xFF74, [] { SetPio(4, 0); }, false},
        {"TogglePio", 7, 1, 0xFF74, [] { TogglePio(7); }, true},
        {"SetPioHighLow", 9, 11, 0xFF74, [] { SetPioHighLow(9); }, false},
        {"SetPioLowHigh", 10, 0, 0xFF74, [] { SetPioLowHigh(10); }, true},
        {"ClockHigh", 26, 28, 0xFF7A, [] { ClockHigh(); }, true},
        {"ClockLow", 26, 17, 0xFF7A, [] { ClockLow(); }, false},
        {"ClockHighLow", 26, 18, 0xFF7A, [] { ClockHighLow(); }, false},
        {"ClockHighLow_1", 26, 22, 0xFF7A, [] { ClockHighLow_1(); }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (int p : {k.pin, k.isr_pin}) SetPioDir(p, 0);
        // The pin starts at the opposite of its expected final level, so a lost foreground change
        // shows up as the wrong level.
        SetPio(k.pin, k.pin_high_after ? 0 : 1);
        SetPio(k.isr_pin, 0);
        g_isr_pin = k.isr_pin;
        g_isr_runs = 0;
        bool injected = false;
        m().trace_io = true;
        m().on_access = [&](const TraceEntry& e) {
            // Only the first read counts. The handler's own SetPio reads the same port and would
            // otherwise raise the interrupt again.
            if (!injected && e.kind == 'i' && e.addr == k.port) {
                injected = true;
                m().inject_interrupt(kVector);
            }
        };
        k.fn();
        // The hook refers to locals of this loop pass, so it is removed before they go out of
        // scope.
        m().on_access = nullptr;
        m().trace_io = false;
        hal_inw(0xFF28);  // a later step, in case the handler still waits
        EXPECT_TRUE(injected);
        EXPECT_EQ(g_isr_runs, 1);
        EXPECT_TRUE(c->pio->level(k.isr_pin)) << "the handler's pin change was lost";
        EXPECT_EQ(c->pio->level(k.pin), k.pin_high_after) << "the foreground's change was lost";
    }
}

TEST_F(PioTest, SetPioDirIsAtomicAgainstAHandlerChangingAnotherPinsDirection) {
    // Static because the handler is a lambda without captures, which cannot reach an ordinary
    // local.
    static int runs;
    runs = 0;
    hal_poked(IntVect + 0x0D * 4, hal_isr_address([] {
                                      ++runs;
                                      SetPioDir(6, 1);
                                  }).raw());
    SetPioDir(6, 0);
    bool injected = false;
    m().trace_io = true;
    m().on_access = [&](const TraceEntry& e) {
        // The interrupt lands after the mode register is done but before the direction word is
        // written back. A stale write-back would clear the handler's 0x0040, leaving pin 6 with
        // both bits 0, which is the peripheral function.
        if (!injected && e.kind == 'i' && e.addr == 0xFF72) {
            injected = true;
            m().inject_interrupt(0x0D);
        }
    };
    SetPioDir(2, 2);
    m().on_access = nullptr;
    m().trace_io = false;
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(c->pio->function(6), PinFunction::InputPullUp);
    EXPECT_EQ(c->pio->function(2), PinFunction::Input);
}

TEST_F(PioTest, FixedPinWrappersDriveTheirPin) {
    struct Case {
        int pin;
        void (*dir)(int);
        void (*high)();
        void (*low)();
        uint16_t (*get)();
    } cases[] = {
        {14, SetPioDir_14, SetPioHigh_14, SetPioLow_14, GetPio_14},
        {4, SetPioDir_4, SetPioHigh_4, SetPioLow_4, GetPio_4},
        {9, SetPioDir_9, SetPioHigh_9, SetPioLow_9, GetPio_9},
        {11, SetPioDir_11, SetPioHigh_11, SetPioLow_11, GetPio_11},
        {1, SetPioDir_1, SetPioHigh_1, SetPioLow_1, GetPio_1},
        {10, SetPioDir_10, SetPioHigh_10, SetPioLow_10, GetPio_10},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.pin);
        k.dir(0);
        EXPECT_EQ(c->pio->function(k.pin), PinFunction::Output);
        // Sampled after the direction change, so that only the effects of the high and low calls
        // are compared.
        uint32_t others = c->pio->levels() & ~(1u << k.pin);
        k.high();
        EXPECT_EQ(k.get(), 1u << k.pin);
        k.low();
        EXPECT_EQ(k.get(), 0);
        EXPECT_EQ(c->pio->levels() & ~(1u << k.pin), others);
        k.dir(1);
        EXPECT_EQ(c->pio->function(k.pin), PinFunction::InputPullUp);
        // The output was last driven low; reading high now shows that the pin was released and the
        // pull-up took over.
        EXPECT_EQ(k.get(), 1u << k.pin);
    }
}

}  // namespace
