/*
 * Drives a serial EEPROM by moving its clock and data lines in software. Each operation checks the
 * block, polls until the chip acknowledges its device byte, and carries straight on from that poll
 * with the address or data. Reads at a given address send it in write direction and then turn
 * round with a repeated start. Q237_EE_NackFlag ties the steps together: Q237_EE_GetAck sets it,
 * Q237_EE_Idle clears it, and polling and clock lowering depend on it. The operations' return
 * value does not report a missing acknowledge; the flag does, for the latest one only.
 */
#include "lib/boards/dio/Q237.h"

#include "hal/hal.h"
#include "lib/core/errors.h"
#include "lib/core/pio.h"

int16_t Q237_EE_NackFlag = 0;
int16_t Q237_EE_bInitWpPin = 1;

namespace {
constexpr uint16_t kMode = 0xFF70, kDir = 0xFF72, kData = 0xFF74;  // PIO pins 0..15
constexpr uint16_t kSda = 0x4000;                                  // PIO14
constexpr uint16_t kWp = 0x0010;                                   // PIO4
constexpr int16_t kBadBlock = kErrEepromBlock;
constexpr uint16_t kPollTries = 10000;
constexpr int kMaxPage = 256;

// Plain read-modify-writes: no handler in these programs touches these registers.
void set_bits(uint16_t reg, uint16_t mask) { hal_outw(reg, uint16_t(hal_inw(reg) | mask)); }
void clear_bits(uint16_t reg, uint16_t mask) { hal_outw(reg, uint16_t(hal_inw(reg) & ~mask)); }

bool valid_block(int16_t block) { return block >= 0 && block <= 3; }
// The lowest bit gives the direction and the two above it the block: block 2 is 0xA4 to write and
// 0xA5 to read.
uint8_t write_device(int16_t block) { return uint8_t(0xA0 + 2 * block); }
uint8_t read_device(int16_t block) { return uint8_t(0xA1 + 2 * block); }

void address_phase(int16_t address) {
    // High byte first: 0x1234 goes out as 0x12, then 0x34. The unsigned cast keeps addresses from
    // 0x8000 up from being shifted as negative numbers.
    Q237_EE_SendByte(uint8_t(uint16_t(address) >> 8));
    Q237_EE_GetAck();
    Q237_EE_SendByte(uint8_t(address));
    Q237_EE_GetAck();
}

// After the address phase: a repeated start with the read device byte.
void begin_read(int16_t block) {
    // SDA goes up before the clock does, because a rise while SCL is high would be a stop
    // condition.
    Q237_EE_SetSda(1);
    ClockHigh();
    Q237_EE_Start();
    Q237_EE_SendByte(read_device(block));
    Q237_EE_GetAck();
}
}  // namespace

void Q237_EE_InitWpPin() {
    set_bits(kMode, kWp);
    clear_bits(kDir, kWp);
}

void Q237_EE_WriteEnable() {
    // Repeating the pin setup covers the case that PIO4 was given another use since the last
    // change.
    if (Q237_EE_bInitWpPin) Q237_EE_InitWpPin();
    clear_bits(kData, kWp);
}

void Q237_EE_WriteProtect() {
    if (Q237_EE_bInitWpPin) Q237_EE_InitWpPin();
    // The last write cycle must end before WP rises.
    Q237_EE_AckPoll(0xA0);
    set_bits(kData, kWp);
}

// As an input the pin lets go of the line, so the chip can drive it for acknowledges and read
// data.
void Q237_EE_SdaDir(int16_t input) {
    if (input) {
        set_bits(kDir, kSda);
        clear_bits(kMode, kSda);
    } else {
        set_bits(kMode, kSda);
        clear_bits(kDir, kSda);
    }
}

void Q237_EE_SetScl(int16_t high) {
    // After a missing acknowledge SCL is left high.
    if (Q237_EE_NackFlag) return;
    if (high)
        ClockHigh();
    else
        ClockLow();
}

void Q237_EE_SetSda(int16_t high) {
    if (high)
        set_bits(kData, kSda);
    else
        clear_bits(kData, kSda);
}

// Gives 0x4000 or 0, not 1 or 0; test it for nonzero.
uint16_t Q237_EE_GetSda() { return uint16_t(hal_inw(kData) & kSda); }

void Q237_EE_Idle() {
    Q237_EE_SdaDir(0);
    Q237_EE_SetSda(1);
    ClockHigh();
    Q237_EE_NackFlag = 0;
}

void Q237_EE_Start() {
    Q237_EE_Idle();
    // SDA falling while SCL is high is the start condition; the clock then goes low so that data
    // bits may change.
    Q237_EE_SetSda(0);
    ClockLow();
}

void Q237_EE_Stop() {
    // SDA must be low before the clock rises, so that its own rise afterwards forms the stop
    // condition.
    Q237_EE_SetSda(0);
    ClockHigh();
    Q237_EE_SetSda(1);
}

void Q237_EE_GetAck() {
    // SDA is released before the clock rises; the chip pulls it low to acknowledge, so a high
    // level means no answer.
    Q237_EE_SdaDir(1);
    ClockHigh();
    Q237_EE_NackFlag = int16_t(Q237_EE_GetSda());
    Q237_EE_SetScl(0);
    Q237_EE_SdaDir(0);
}

void Q237_EE_SendAck() {
    Q237_EE_SdaDir(0);
    Q237_EE_SetSda(0);
    ClockHighLow();
    // Released again at once, because the chip drives the next byte.
    Q237_EE_SdaDir(1);
}

void Q237_EE_SendByte(uint8_t value) {
    for (int i = 0; i < 8; ++i) {
        // Highest bit first, with SDA changing only while the clock is low. SDA must already be an
        // output, and the caller clocks the acknowledge.
        Q237_EE_SetSda(value & 0x80);
        ClockHighLow();
        value = uint8_t(value << 1);
    }
}

// The result is 0..255, so it cannot be confused with the negative bad-block code. No acknowledge
// is sent here: the caller sends one to get another byte or stops.
int16_t Q237_EE_RecvByte() {
    int16_t value = 0;
    Q237_EE_SdaDir(1);
    for (int i = 0; i < 8; ++i) {
        ClockHigh();
        value = int16_t(value * 2 + (Q237_EE_GetSda() ? 1 : 0));
        ClockLow();
    }
    Q237_EE_SdaDir(0);
    return value;
}

// Success leaves the chip addressed with the clock low, ready for the caller's next byte. After
// 10000 unanswered tries it gives up with the flag still set.
void Q237_EE_AckPoll(uint8_t device) {
    // A chip that did not answer last time is not polled again until a start clears the flag.
    if (Q237_EE_NackFlag) return;
    uint16_t tries = 0;
    do {
        // A chip inside its write cycle does not acknowledge its address.
        Q237_EE_NackFlag = 0;
        Q237_EE_Start();
        Q237_EE_SendByte(device);
        Q237_EE_GetAck();
        ++tries;
    } while (Q237_EE_NackFlag && tries < kPollTries);
}

int16_t Q237_EE_RandomRead(int16_t block, int16_t address) {
    if (!valid_block(block)) return kBadBlock;
    Q237_EE_AckPoll(write_device(block));
    address_phase(address);
    begin_read(block);
    int16_t value = Q237_EE_RecvByte();
    Q237_EE_Stop();  // no acknowledge after the last byte
    return value;
}

int16_t Q237_EE_CurrentRead(int16_t block) {
    if (!valid_block(block)) return kBadBlock;
    // Polling with the read device byte starts the read itself; no address is sent, so the chip
    // uses its own current one.
    Q237_EE_AckPoll(read_device(block));
    int16_t value = Q237_EE_RecvByte();
    Q237_EE_Stop();
    return value;
}

int16_t Q237_EE_SeqRead(int16_t block, int16_t address, int16_t count, uint8_t* buffer) {
    if (!valid_block(block)) return kBadBlock;
    // A zero count returns before any bus traffic and leaves the buffer untouched.
    if (count == 0) return 0;
    Q237_EE_AckPoll(write_device(block));
    address_phase(address);
    begin_read(block);
    buffer[0] = uint8_t(Q237_EE_RecvByte());
    // A negative count reads the one byte.
    for (int left = count - 1, i = 1; left > 0; --left, ++i) {
        // The acknowledge asks for one more byte. A count of 3 sends two of them, and the last
        // byte goes without, which ends the read.
        Q237_EE_SendAck();
        buffer[i] = uint8_t(Q237_EE_RecvByte());
    }
    Q237_EE_Stop();
    return 0;
}

// Write protect is not handled here or in Q237_EE_PageWrite: call Q237_EE_WriteEnable beforehand.
int16_t Q237_EE_WriteByte(int16_t block, int16_t address, uint8_t value) {
    if (!valid_block(block)) return kBadBlock;
    Q237_EE_AckPoll(write_device(block));
    address_phase(address);
    Q237_EE_SendByte(value);
    Q237_EE_GetAck();
    Q237_EE_Stop();  // the write cycle is waited for by the next ack poll
    return 0;
}

int16_t Q237_EE_PageWrite(int16_t block, int16_t address, int16_t count, const uint8_t* buffer) {
    if (!valid_block(block)) return kBadBlock;
    // A longer request is cut, so 300 writes the first 256 bytes and still returns 0. A count of
    // zero or less sends only the address.
    int n = count > kMaxPage ? kMaxPage : count;
    Q237_EE_AckPoll(write_device(block));
    address_phase(address);
    for (int i = 0; i < n; ++i) {
        Q237_EE_SendByte(buffer[i]);
        Q237_EE_GetAck();
    }
    Q237_EE_Stop();
    return 0;
}
