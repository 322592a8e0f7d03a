#include "lib/serial/uart_detect.h"

#include "hal/hal.h"

namespace {
struct PortTables {
    int16_t type[8] = {188, 188, 550, 550, 550, 550, 550, 550};
    int16_t trigger[8] = {1, 1, 8, 8, 8, 8, 8, 8};
};
PortTables tables;
}  // namespace

int16_t (&UartType_)[8] = tables.type;
int16_t (&TriggerLevel)[8] = tables.trigger;

void UartDetectResetModuleData() { tables = PortTables{}; }

namespace {
inline uint16_t reg(int base, int off) { return uint16_t(base + off); }

// Register offsets: the OX16C950 reaches its indexed control registers through the scratch
// pad (index) and line status (value) offsets; behind LCR 0xBF offset 2 is the enhanced
// feature register and, on a 16C850, offset 1 its FIFO control register.
constexpr int kDll = 0, kFctr = 1, kEfr = 2, kLcr = 3, kIcrValue = 5, kRfl = 3, kIcrIndex = 7, kFifoCount = 7;
constexpr uint8_t kLcrDlab = 0x80, kLcrEnhanced = 0xBF;
constexpr uint8_t kEfrEnhanced = 0x10;
constexpr uint8_t kAcr = 0, kAcrIcrRead = 0x40, kAcrLevels = 0x80;  // ACR is indexed register 0
constexpr uint8_t kId1 = 8, kId2 = 9, kId3 = 10, kRev = 11;
constexpr uint8_t kAcrRs485 = 0x30, kAcrPlain = 0x20;  // ACR with the automatic RS-485 half duplex on, off
constexpr uint8_t kFctrTriggersSpr = 0x78;             // programmable triggers, FIFO count in the scratch pad
}  // namespace

void WriteIcr(int base, int index, int value) {
    uint16_t f = hal_save_disable();
    hal_outb(reg(base, kIcrIndex), uint8_t(index));
    hal_outb(reg(base, kIcrValue), uint8_t(value));
    hal_restore(f);
}

int ReadIcr(int base, int index, int acr) {
    uint16_t f = hal_save_disable();
    hal_outb(reg(base, kIcrIndex), kAcr);
    hal_outb(reg(base, kIcrValue), uint8_t(acr | kAcrIcrRead));
    hal_outb(reg(base, kIcrIndex), uint8_t(index));
    int v = hal_inb(reg(base, kIcrValue));
    hal_outb(reg(base, kIcrIndex), kAcr);
    hal_outb(reg(base, kIcrValue), uint8_t(acr & ~kAcrIcrRead));
    hal_restore(f);
    return v;
}

// Called from the service routine, where interrupts are already off.
int _950_GetRFL(int base, int acr) {
    hal_outb(reg(base, kIcrIndex), kAcr);
    hal_outb(reg(base, kIcrValue), uint8_t(acr | kAcrLevels));
    // The level may change under a read; take it when two reads agree.
    int a = hal_inb(reg(base, kRfl));
    int b = hal_inb(reg(base, kRfl));
    while (a != b) {
        a = b;
        b = hal_inb(reg(base, kRfl));
    }
    hal_outb(reg(base, kIcrIndex), kAcr);
    hal_outb(reg(base, kIcrValue), uint8_t(acr & ~kAcrLevels));
    return a;
}

int IsOX16c950(int base) {
    uint8_t lcr = hal_inb(reg(base, kLcr));
    hal_outb(reg(base, kLcr), kLcrEnhanced);
    uint8_t efr = hal_inb(reg(base, kEfr));
    hal_outb(reg(base, kEfr), uint8_t(efr | kEfrEnhanced));
    hal_outb(reg(base, kLcr), lcr);
    hal_outb(reg(base, kIcrIndex), kAcr);
    hal_outb(reg(base, kIcrValue), kAcrIcrRead);
    hal_outb(reg(base, kIcrIndex), kId1);
    uint8_t id1 = hal_inb(reg(base, kIcrValue));
    hal_outb(reg(base, kIcrIndex), kId2);
    uint8_t id2 = hal_inb(reg(base, kIcrValue));
    hal_outb(reg(base, kIcrIndex), kId3);
    uint8_t id3 = hal_inb(reg(base, kIcrValue));
    if (id3 == 0x54) id3 = 0x50;
    hal_outb(reg(base, kIcrIndex), kRev);
    uint8_t rev = hal_inb(reg(base, kIcrValue));
    hal_outb(reg(base, kIcrIndex), kAcr);
    hal_outb(reg(base, kIcrValue), 0);
    return (id1 == 0x16 && id2 == 0xC9 && id3 == 0x50) ? rev : 0;
}

uint8_t SetRs485HalfDuplexMode(int base, int on) {
    uint8_t acr = on ? kAcrRs485 : kAcrPlain;
    WriteIcr(base, kAcr, acr);
    return acr;
}

int Is16c850(int base) {
    uint8_t lcr = hal_inb(reg(base, kLcr));
    hal_outb(reg(base, kLcr), uint8_t(lcr | kLcrDlab));
    uint16_t divisor = hal_inw(reg(base, kDll));
    // With the divisor at 0 the 16C850 shows its device ID in the divisor latch.
    hal_outw(reg(base, kDll), 0);
    uint16_t id = hal_inw(reg(base, kDll));
    hal_outw(reg(base, kDll), divisor);
    int found = 0;
    if ((id >> 8) == 0x10) {
        hal_outb(reg(base, kLcr), kLcrEnhanced);
        hal_outb(reg(base, kFctr), kFctrTriggersSpr);
        found = 1;
    }
    hal_outb(reg(base, kLcr), lcr);
    return found;
}

int _850_GetFC(int base) { return hal_inb(reg(base, kFifoCount)); }
