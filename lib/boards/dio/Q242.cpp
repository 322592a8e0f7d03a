/*
 * Reads the digital inputs from port 0 and keeps the outputs in the shadow Q242_iMem_DO, from
 * which single-bit changes are built. Output reads answer from the shadow, not from the port.
 */
#include "lib/boards/dio/Q242.h"

#include "hal/hal.h"

namespace {
constexpr uint16_t kBoardPort0 = 0;

void write_port(int16_t value) { hal_outb(kBoardPort0, uint8_t(value)); }
}  // namespace

int16_t Q242_Init() {
    Q242_iMem_DO = 0;
    write_port(Q242_iMem_DO);
    return 0;
}

uint16_t Q242_GetLibVersion() {
#ifdef KELM_DIO_V0202
    return 0x0202;
#else
    return 0x200;
#endif
}

int16_t Q242_Read_All_DI() { return int16_t(hal_inb(kBoardPort0) & Q242_DI_Mask); }

int16_t Q242_Read_One_DI(int16_t channel) { return channel < 0 ? 0 : Q242_BitOf(Q242_Read_All_DI(), channel); }

void Q242_Write_All_DO(int16_t value) {
    int16_t masked = int16_t(value & Q242_DO_Mask);
#ifdef KELM_DIO_V0202
    // This build keeps what the caller passed; only the port is masked.
    Q242_iMem_DO = value;
    // If the mask were 0x0F, writing 0x1F would put 0x0F on the port and keep 0x1F in the shadow
    // for Q242_Read_All_DO.
    write_port(masked);
#else
    write_port(masked);
    Q242_iMem_DO = masked;
#endif
}

void Q242_Write_One_DO(int16_t channel, int16_t status) {
    if (channel < 0) return;
    uint16_t bit = Q242_BitMask(channel);
    if (status)
        Q242_iMem_DO = int16_t(Q242_iMem_DO | bit);
    else
        Q242_iMem_DO = int16_t(Q242_iMem_DO & ~bit);
    // Masking the shadow itself also drops extra bits that an earlier Q242_Write_All_DO may have
    // kept.
    Q242_iMem_DO = int16_t(Q242_iMem_DO & Q242_DO_Mask);
    write_port(Q242_iMem_DO);
}

int16_t Q242_Read_All_DO() { return Q242_iMem_DO; }

int16_t Q242_Read_One_DO(int16_t channel) { return channel < 0 ? 0 : Q242_BitOf(Q242_iMem_DO, channel); }
