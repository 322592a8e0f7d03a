/*
 * Drives the output port from a shadow word: a write updates Q404_iMem_DO and the port together,
 * and a read answers from the shadow without touching the hardware.
 */
#include "lib/boards/dio/Q404.h"

#include "hal/hal.h"
#include "lib/boards/dio/Q242.h"

uint16_t Q404_DO_Mask = 0x3F7F;
int16_t Q404_iMem_DO = 0;

namespace {
constexpr uint16_t kDoPort = 0;

// Bit 7 of the word has no line, so the upper channels sit one bit higher.
int16_t bit_number(int16_t channel) { return int16_t(channel >= 7 ? channel + 1 : channel); }
}  // namespace

int16_t Q404_Init() {
    Q404_iMem_DO = 0;
    hal_outw(kDoPort, uint16_t(Q404_iMem_DO));
    return 0;
}

uint16_t Q404_GetLibVersion() { return 0x200; }

void Q404_Write_All_DO(int16_t value) {
    int16_t masked = int16_t(value & Q404_DO_Mask);
    hal_outw(kDoPort, uint16_t(masked));
    Q404_iMem_DO = masked;
}

void Q404_Write_One_DO(int16_t channel, int16_t status) {
    if (channel < 0) return;
    // Channel 7 becomes bit 8, so its mask is 0x0100 and bit 7 is never reached.
    uint16_t bit = Q242_BitMask(bit_number(channel));
    if (status)
        Q404_iMem_DO = int16_t(Q404_iMem_DO | bit);
    else
        Q404_iMem_DO = int16_t(Q404_iMem_DO & ~bit);
    // Drops bits 14 and 15, which channels 13 and 14 would set although no line is there.
    Q404_iMem_DO = int16_t(Q404_iMem_DO & Q404_DO_Mask);
    hal_outw(kDoPort, uint16_t(Q404_iMem_DO));
}

int16_t Q404_Read_All_DO() { return Q404_iMem_DO; }

int16_t Q404_Read_One_DO(int16_t channel) { return channel < 0 ? 0 : Q242_BitOf(Q404_iMem_DO, bit_number(channel)); }
