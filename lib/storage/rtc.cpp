/*
 * Bit-bangs the clock chip's serial protocol on two PIO pins and the shared clock line. Each
 * transfer raises CE, shifts out a command byte, moves data bytes in or out with the lowest bit
 * first, and drops CE again. Register, burst, calendar and NVRAM access all go through the same
 * two transfer helpers. The I/O pin rests as an output, and a read turns it round only for its
 * data bytes.
 */
#include "lib/storage/rtc.h"

#include "hal/hal.h"
#include "lib/core/errors.h"
#include "lib/core/pio.h"

namespace {
constexpr uint16_t kDir = 0xFF72;
constexpr uint16_t kData = 0xFF74;
constexpr uint16_t kCe = 0x1000;  // PIO12
constexpr uint16_t kIo = 0x2000;  // PIO13

// The data register is shared with the EEPROM's pins: change one bit with
// interrupts off, then enable them again.
void change(uint16_t reg, uint16_t mask, bool set) {
    hal_disable();
    uint16_t v = hal_inw(reg);
    hal_outw(reg, set ? uint16_t(v | mask) : uint16_t(v & ~mask));
    hal_enable();
}

void command_start(uint8_t cmd) {
    // The clock has to be low before CE rises, so that the first edge the chip counts belongs to
    // the first command bit.
    ClockLow();
    RtcCeHigh();
    RtcWriteBits(cmd);
}

void read_bytes(uint8_t cmd, uint8_t* out, int count) {
    command_start(cmd);
    RtcDataDirIn();
    for (int i = 0; i < count; ++i) {
        uint8_t v = 0;
        for (int bit = 0; bit < 8; ++bit) {
            // The chip shows each bit after the previous clock's falling edge.
            if (hal_inw(kData) & kIo) v = uint8_t(v | (1 << bit));
            ClockHighLow();
        }
        out[i] = v;
    }
    // CE drops first, so the chip lets go of the line before the processor drives it again.
    RtcCeLow();
    RtcDataDirOut();
}

void write_bytes(uint8_t cmd, const uint8_t* in, int count) {
    command_start(cmd);
    for (int i = 0; i < count; ++i) RtcWriteBits(in[i]);
    RtcCeLow();
}

// Two decimal digits, one per nibble: 0x59 gives 5 * 10 + 9 = 59.
int bcd(uint8_t x) { return (x >> 4) * 10 + (x & 0x0F); }
}  // namespace

void RtcCeHigh() { change(kData, kCe, true); }
void RtcCeLow() { change(kData, kCe, false); }
void RtcDataHigh() { change(kData, kIo, true); }
void RtcDataLow() { change(kData, kIo, false); }
void RtcDataDirOut() { change(kDir, kIo, false); }
void RtcDataDirIn() { change(kDir, kIo, true); }

void RtcWriteBits(uint8_t value) {
    for (int bit = 0; bit < 8; ++bit) {
        if (value & (1 << bit))
            RtcDataHigh();
        else
            RtcDataLow();
        ClockHighLow();
    }
}

void RtcReadReg(int16_t reg, uint16_t* value) {
    uint8_t v = 0;
    // Bit 0 of the command marks a read. Register 31 gives 0xBF, the clock burst, and register 62
    // gives 0xFD, the last RAM byte.
    read_bytes(uint8_t(0x81 + 2 * reg), &v, 1);
    *value = v;
}

void RtcWriteReg(int16_t reg, uint8_t value) { write_bytes(uint8_t(0x80 + 2 * reg), &value, 1); }

void RtcBurstRead(uint8_t* regs8) { read_bytes(0xBF, regs8, 8); }

void RtcBurstWrite(const uint8_t* regs8) { write_bytes(0xBE, regs8, 8); }

void RtcGetDateTime(RtcDateTime* dt) {
    uint8_t b[8];
    // One burst fetches all fields together; separate reads could straddle a carry and mix an old
    // minute with a new hour.
    RtcBurstRead(b);
    dt->year = uint16_t(2000 + bcd(b[6]));
    dt->month = uint8_t(bcd(b[4]));
    dt->day = uint8_t(bcd(b[3]));
    dt->weekday = uint8_t(b[5] - 1);
    dt->hour = uint8_t(bcd(b[2]));  // the chip runs in 24-hour mode
    dt->minute = uint8_t(bcd(b[1]));
    dt->second = uint8_t(bcd(b[0] & 0x7F));  // without the clock-halt bit
}

int16_t NvramWriteByte(int16_t address, uint8_t value) {
    if (address < 0 || address > 30) return kErrRtcAddress;
    RtcWriteReg(int16_t(32 + address), value);
    return 0;
}

int16_t NvramReadByte(int16_t address) {
    if (address < 0 || address > 30) return kErrRtcAddress;
    uint16_t v = 0;
    RtcReadReg(int16_t(32 + address), &v);
    // A stored byte comes back as 0-255, so it cannot be mistaken for the negative error code.
    return int16_t(v);
}
