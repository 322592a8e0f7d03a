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
}  // namespace

void WriteIcr(int base, int index, int value) {
    uint16_t f = hal_save_disable();
    hal_outb(reg(base, 7), uint8_t(index));
    hal_outb(reg(base, 5), uint8_t(value));
    hal_restore(f);
}

int ReadIcr(int base, int index, int acr) {
    uint16_t f = hal_save_disable();
    hal_outb(reg(base, 7), 0);
    hal_outb(reg(base, 5), uint8_t(acr | 0x40));
    hal_outb(reg(base, 7), uint8_t(index));
    int v = hal_inb(reg(base, 5));
    hal_outb(reg(base, 7), 0);
    hal_outb(reg(base, 5), uint8_t(acr & 0xBF));
    hal_restore(f);
    return v;
}

// Called from the service routine, where interrupts are already off.
int _950_GetRFL(int base, int acr) {
    hal_outb(reg(base, 7), 0);
    hal_outb(reg(base, 5), uint8_t(acr | 0x80));
    // The level may change under a read; take it when two reads agree.
    int a = hal_inb(reg(base, 3));
    int b = hal_inb(reg(base, 3));
    while (a != b) {
        a = b;
        b = hal_inb(reg(base, 3));
    }
    hal_outb(reg(base, 7), 0);
    hal_outb(reg(base, 5), uint8_t(acr & 0x7F));
    return a;
}

int IsOX16c950(int base) {
    uint8_t lcr = hal_inb(reg(base, 3));
    hal_outb(reg(base, 3), 0xBF);
    uint8_t efr = hal_inb(reg(base, 2));
    hal_outb(reg(base, 2), uint8_t(efr | 0x10));  // enhanced mode
    hal_outb(reg(base, 3), lcr);
    hal_outb(reg(base, 7), 0);
    hal_outb(reg(base, 5), 0x40);  // ACR: indexed registers readable
    hal_outb(reg(base, 7), 8);
    uint8_t id1 = hal_inb(reg(base, 5));
    hal_outb(reg(base, 7), 9);
    uint8_t id2 = hal_inb(reg(base, 5));
    hal_outb(reg(base, 7), 10);
    uint8_t id3 = hal_inb(reg(base, 5));
    if (id3 == 0x54) id3 = 0x50;
    hal_outb(reg(base, 7), 11);
    uint8_t rev = hal_inb(reg(base, 5));
    hal_outb(reg(base, 7), 0);
    hal_outb(reg(base, 5), 0);
    return (id1 == 0x16 && id2 == 0xC9 && id3 == 0x50) ? rev : 0;
}

uint8_t SetRs485HalfDuplexMode(int base, int on) {
    uint8_t acr = on ? 0x30 : 0x20;
    WriteIcr(base, 0, acr);
    return acr;
}

int Is16c850(int base) {
    uint8_t lcr = hal_inb(reg(base, 3));
    hal_outb(reg(base, 3), uint8_t(lcr | 0x80));
    uint16_t divisor = hal_inw(reg(base, 0));
    hal_outw(reg(base, 0), 0);
    uint16_t id = hal_inw(reg(base, 0));
    hal_outw(reg(base, 0), divisor);
    int found = 0;
    if ((id >> 8) == 0x10) {
        hal_outb(reg(base, 3), 0xBF);
        hal_outb(reg(base, 1), 0x78);  // FCTR: programmable triggers, FIFO count in SPR
        found = 1;
    }
    hal_outb(reg(base, 3), lcr);
    return found;
}

int _850_GetFC(int base) { return hal_inb(reg(base, 7)); }
