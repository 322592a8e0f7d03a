/*
 * Acts as a bit-banged I2C master for a serial EEPROM. A transfer normally opens with EE_AckPoll,
 * which resends the start and device byte until the chip answers or the tries run out; the
 * address, the data and a stop follow. Pin numbers, SDA's input mode and the missing-acknowledge
 * flag are shared state, so the pins must be set first and transfers must not interleave. Bad
 * arguments come back as error codes, a missing acknowledge does not.
 */
#include "lib/boards/analog/EE.h"

#include "lib/core/errors.h"
#include "lib/core/pio.h"

int16_t EE_SclPin = 0;
int16_t EE_SdaPin = 0;
int16_t EE_WpPin = 0;
int16_t EE_SdaInMode = 0;
int16_t EE_NackFlag = 0;
uint16_t EE_AckPollCount = 0;
int16_t EE_BlockCount = 8;
int16_t EE_PageSize = 16;

namespace {
constexpr uint16_t kMaxPolls = 10000;
constexpr uint8_t kWriteDevice = 0xA0;
constexpr uint8_t kReadDevice = 0xA1;

void EE_SdaDir(bool input) { SetPioDir(EE_SdaPin, input ? EE_SdaInMode : 0); }

// After a missing acknowledge SCL keeps its level until the next start.
void EE_SetScl(bool level) {
    if (EE_NackFlag) return;
    SetPio(EE_SclPin, level ? 1 : 0);
}

void EE_SetSda(bool level) { SetPio(EE_SdaPin, level ? 1 : 0); }

uint16_t EE_GetSda() { return GetPio(EE_SdaPin); }

// SDA falling while SCL is high marks the start. After a missing acknowledge SCL is already high,
// so the flag can be cleared late, but it must be cleared before the final low or the following
// bytes would not be clocked.
void EE_Start() {
    EE_SdaDir(false);
    EE_SetSda(true);
    EE_SetScl(true);
    EE_NackFlag = 0;
    EE_SetSda(false);
    EE_SetScl(false);
}

void EE_Stop() {
    EE_SetSda(false);
    EE_SetScl(true);
    EE_SetSda(true);
}

// The chip pulls SDA low to acknowledge, so the sampled level is the flag itself. When it is high,
// the closing EE_SetScl(false) does nothing and SCL stays high.
void EE_GetAck() {
    EE_SdaDir(true);
    EE_SetScl(true);
    EE_NackFlag = int16_t(EE_GetSda());
    EE_SetScl(false);
    EE_SdaDir(false);
}

void EE_SendAck() {
    EE_SdaDir(false);
    EE_SetSda(false);
    EE_SetScl(true);
    EE_SetScl(false);
    EE_SdaDir(true);
}

void EE_SendByte(uint8_t b) {
    for (int i = 0; i < 8; ++i) {
        EE_SetSda(b & 0x80);
        EE_SetScl(true);
        EE_SetScl(false);
        b = uint8_t(b << 1);
    }
}

uint8_t EE_RecvByte() {
    uint8_t result = 0;
    EE_SdaDir(true);
    for (int i = 0; i < 8; ++i) {
        EE_SetScl(true);
        result = uint8_t(result * 2 + (EE_GetSda() ? 1 : 0));
        EE_SetScl(false);
    }
    EE_SdaDir(false);
    return result;
}

// Waits out an internal write cycle: the chip answers its device byte only
// when the cycle is over.
void EE_AckPoll(uint8_t dev) {
    if (EE_NackFlag) return;
    uint16_t tries = 0;
    do {
        EE_NackFlag = 0;
        EE_Start();
        EE_SendByte(dev);
        EE_GetAck();
        ++tries;
    } while (EE_NackFlag != 0 && tries < kMaxPolls);
    EE_AckPollCount = tries;
}

// The block number sits in bits 1 to 3, above the read/write bit: block 3 gives 0xA6 for writing
// and 0xA7 for reading.
uint8_t device(uint8_t base, int16_t block) { return uint8_t(base + 2 * block); }

// Device byte and address, then the repeated start with the read device byte.
void EE_AddressForRead(int16_t block, int16_t address) {
    EE_AckPoll(device(kWriteDevice, block));
    EE_SendByte(uint8_t(address));
    EE_GetAck();
    // SDA rises while SCL is still low; the other order would signal a stop instead of preparing a
    // repeated start.
    EE_SetSda(true);
    EE_SetScl(true);
    EE_Start();
    EE_SendByte(device(kReadDevice, block));
    EE_GetAck();
}
}  // namespace

void EE_InitPins(int16_t scl, int16_t sda, int16_t wp, int16_t pullup) {
    EE_SclPin = scl;
    EE_SdaPin = sda;
    EE_WpPin = wp;
    EE_SdaInMode = pullup ? 1 : 2;
    SetPioDir(scl, 0);
    SetPioDir(wp, 0);
    SetPioDir(sda, 0);
}

// The two groups differ only in the SDA pin and its pull-up.
int16_t EE_InitForBoard(int16_t model) {
    switch (model) {
        case 611:
        case 612:
        case 721:
        case 723:
        case 724:
        case 725:
        case 726:
        case 727:
        case 728:
        case 731:
        case 735:
            EE_InitPins(26, 10, 0, 0);
            return 0;
        case 613:
        case 615:
        case 616:
        case 722:
        case 729:
            EE_InitPins(26, 14, 0, 1);
            return 0;
        default:
            return kErrEepromBoard;
    }
}

int16_t EE_CheckAddr(int16_t block, int16_t address) {
    if (block < 0 || block > 7) return kErrEepromBlock;
    if (address < 0 || address > 255) return kErrEepromAddress;
    return 0;
}

void EE_WriteEnable() { SetPio(EE_WpPin, 0); }

void EE_WriteProtect() {
    // A write cycle may still be running, so it is waited out before WP goes high.
    EE_AckPoll(kWriteDevice);
    SetPio(EE_WpPin, 1);
}

// Data come back as 0 to 255, so a negative result is an error code.
int16_t EE_RandomRead(int16_t block, int16_t address) {
    int16_t r = EE_CheckAddr(block, address);
    if (r) return r;
    EE_AddressForRead(block, address);
    uint8_t b = EE_RecvByte();
    EE_Stop();
    return b;
}

// Sends no address: the chip continues from its own internal address counter.
int16_t EE_CurrentRead(int16_t block) {
    if (block < 0 || block > 7) return kErrEepromBlock;
    EE_AckPoll(device(kReadDevice, block));
    uint8_t b = EE_RecvByte();
    EE_Stop();
    return b;
}

int16_t EE_SeqRead(int16_t block, int16_t address, int16_t count, uint8_t* buffer) {
    int16_t r = EE_CheckAddr(block, address);
    if (r) return r;
    if (count == 0) return 0;
    EE_AddressForRead(block, address);
    uint8_t* p = buffer;
    *p = EE_RecvByte();
    // Only a byte with a successor is acknowledged: a count of 3 sends two acknowledges, then the
    // stop.
    while (--count > 0) {
        EE_SendAck();
        *++p = EE_RecvByte();
    }
    EE_Stop();
    return 0;
}

int16_t EE_WriteByte(int16_t block, int16_t address, int16_t value) {
    int16_t r = EE_CheckAddr(block, address);
    if (r) return r;
    EE_AckPoll(device(kWriteDevice, block));
    EE_SendByte(uint8_t(address));
    EE_GetAck();
    EE_SendByte(uint8_t(value));
    EE_GetAck();
    EE_Stop();
    return 0;
}

// Does not check for a page crossing; such chips wrap inside the page, so the caller must split
// the data as EE_MultiWrite does.
int16_t EE_PageWrite(int16_t block, int16_t address, int16_t count, const uint8_t* buffer) {
    int16_t r = EE_CheckAddr(block, address);
    if (r) return r;
    EE_AckPoll(device(kWriteDevice, block));
    EE_SendByte(uint8_t(address));
    EE_GetAck();
    const uint8_t* p = buffer;
    while (count > 0) {
        EE_SendByte(*p++);
        EE_GetAck();
        --count;
    }
    EE_Stop();
    return 0;
}

int16_t EE_MultiWrite(int16_t block, int16_t address, int16_t count, const uint8_t* buffer) {
    if (count == 0) return 0;
    // The cast turns negative addresses into large values, so one comparison refuses both ends.
    if (uint16_t(address) > 255) return kErrEepromAddress;
    if (int32_t(block) * 256 + address + count > int32_t(EE_BlockCount) * 256) return kErrEepromRange;
    const uint8_t* p = buffer;
    for (;;) {
        // Bytes left in the current page. Writing 10 bytes at address 250 sends 6 first, moves to
        // address 0 of the next block and sends the other 4.
        int16_t room = int16_t(EE_PageSize - address % EE_PageSize);
        if (room >= count) return EE_PageWrite(block, address, count, p);
        EE_PageWrite(block, address, room, p);
        count = int16_t(count - room);
        address = int16_t(address + room);
        p = p + room;
        if (address >= 256) {
            address = int16_t(address - 256);
            ++block;
        }
    }
}
