#include "lib/storage/eeprom.h"

#include "hal/hal.h"
#include "lib/core/errors.h"
#include "lib/core/pio.h"

int16_t EepromNackFlag = 0;
int16_t EepromWritePending = 0;
void (*EepromClockPulse)() = ClockHighLow;

namespace {
constexpr uint16_t kMode = 0xFF70;
constexpr uint16_t kDir = 0xFF72;
constexpr uint16_t kData = 0xFF74;
constexpr uint16_t kSda = 0x0008;  // PIO3
constexpr uint16_t kWp = 0x0004;   // PIO2
constexpr int kSelectTries = 300;
constexpr int kSelects = 3;

void change(uint16_t reg, uint16_t mask, bool set) {
    hal_disable();
    uint16_t v = hal_inw(reg);
    hal_outw(reg, set ? uint16_t(v | mask) : uint16_t(v & ~mask));
    hal_enable();
}

// Three selects of up to 300 tries each; a chip inside its write cycle
// answers once the cycle is over.
bool select(uint8_t device) {
    for (int i = 0; i < kSelects; ++i)
        if (EepromSelect(device) == 0) return true;
    return false;
}

uint8_t device(int16_t block, bool read) { return uint8_t(0xA0 + 2 * block + (read ? 1 : 0)); }

bool read_seq(int16_t block, int16_t address, int16_t count, uint8_t* buffer) {
    if (!select(device(block, false))) return false;
    EepromOutByte(uint8_t(address));
    EepromGetAck();
    EepromSetSda(1);
    ClockHigh();
    EepromStart();
    EepromOutByte(device(block, true));
    EepromGetAck();
    buffer[0] = EepromInByte();
    for (int16_t i = 1; i < count; ++i) {
        EepromSendAck();
        buffer[i] = EepromInByte();
    }
    EepromStop();
    return true;
}
}  // namespace

void EepromSdaDir(int16_t input) {
    if (input) {
        change(kDir, kSda, true);    // input with pull-up: direction first,
        change(kMode, kSda, false);  // then the mode bit
    } else {
        change(kMode, kSda, true);  // output: mode first,
        change(kDir, kSda, false);  // then the direction bit
    }
}

void EepromSetSda(int16_t level) { change(kData, kSda, level != 0); }

uint16_t EepromGetSda() { return hal_inw(kData) & kSda; }

void EepromStart() {
    EepromSdaDir(0);
    EepromSetSda(1);
    ClockHigh();
    EepromSetSda(0);
    ClockLow();
    EepromNackFlag = 0;
}

void EepromStop() {
    EepromSetSda(0);
    ClockHigh();
    EepromSetSda(1);
}

void EepromGetAck() {
    EepromSdaDir(1);
    ClockHigh();
    EepromNackFlag = int16_t(EepromGetSda());
    ClockLow();
    EepromSdaDir(0);
}

void EepromSendAck() {
    EepromSdaDir(0);
    EepromSetSda(0);
    EepromClockPulse();
    EepromSdaDir(1);
}

void EepromOutByte(uint8_t value) {
    for (int bit = 7; bit >= 0; --bit) {
        EepromSetSda((value >> bit) & 1);
        EepromClockPulse();
    }
}

uint8_t EepromInByte() {
    EepromSdaDir(1);
    uint8_t v = 0;
    for (int i = 0; i < 8; ++i) {
        ClockHigh();
        v = uint8_t(v * 2 + (EepromGetSda() ? 1 : 0));
        ClockLow();
    }
    EepromSdaDir(0);
    return v;
}

int16_t EepromSelect(uint8_t dev) {
    for (int i = 0; i < kSelectTries; ++i) {
        EepromStart();
        EepromOutByte(dev);
        EepromGetAck();
        if (EepromNackFlag == 0) {
            EepromWritePending = 0;
            break;
        }
    }
    return EepromNackFlag;
}

int16_t EepromReadBlock(int16_t block, int16_t address, int16_t count, uint8_t* buffer) {
    if (count <= 0) return 0;
    return read_seq(block, address, count, buffer) ? kOk : kErrEepromNoAnswer;
}

int16_t EepromWriteBlock(int16_t block, int16_t address, int16_t count, const uint8_t* buffer) {
    if (!select(device(block, false))) return kErrEepromNoAnswer;
    EepromOutByte(uint8_t(address));
    EepromGetAck();
    for (int16_t i = 0; i < count; ++i) {
        EepromOutByte(buffer[i]);
        EepromGetAck();
    }
    EepromStop();
    EepromWritePending = 1;
    return 0;
}

uint8_t EepromReadNext(int16_t block) {
    if (!select(device(block, true))) return 0xFF;
    uint8_t v = EepromInByte();
    EepromStop();
    return v;
}

int16_t EepromReadByte(int16_t block, int16_t address) {
    uint8_t v = 0;
    if (!read_seq(block, address, 1, &v)) return kErrEepromNoAnswer;
    return v;
}

int16_t EepromWriteByte(int16_t block, int16_t address, uint8_t value) {
    return EepromWriteBlock(block, address, 1, &value);
}

void EepromProtect() {
    // Let the last write cycle end before the write-protect input rises.
    if (EepromWritePending) EepromSelect(0xA0);
    hal_outw(kData, uint16_t(hal_inw(kData) | kWp));
}

void EepromUnprotect() { hal_outw(kData, uint16_t(hal_inw(kData) & ~kWp)); }
