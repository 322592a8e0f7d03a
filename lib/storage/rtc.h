// The clock chip on its three-wire interface (CE PIO12, I/O PIO13, SCLK on the
// shared clock line PIO26): register and burst access, the calendar as plain
// numbers, and the chip's 31 RAM bytes offered as NVRAM.
#pragma once

#include <cstdint>

struct RtcDateTime {
    uint16_t year;  // 2000-2099
    uint8_t month;
    uint8_t day;
    uint8_t weekday;  // 0-6: the chip's day register minus one
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
};

void RtcCeHigh();
void RtcCeLow();
void RtcDataHigh();
void RtcDataLow();
void RtcDataDirOut();
void RtcDataDirIn();
void RtcWriteBits(uint8_t value);

// Registers: 0-6 calendar (BCD), 7 control, 31 clock burst, 32-62 RAM bytes 0-30.
void RtcReadReg(int16_t reg, uint16_t* value);
void RtcWriteReg(int16_t reg, uint8_t value);
void RtcBurstRead(uint8_t* regs8);
void RtcBurstWrite(const uint8_t* regs8);
void RtcGetDateTime(RtcDateTime* dt);

int16_t NvramWriteByte(int16_t address, uint8_t value);  // 0, or -9 outside 0-30
int16_t NvramReadByte(int16_t address);                  // 0-255, or -9
