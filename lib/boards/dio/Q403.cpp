/*
 * Reads the input word afresh on each call and takes a single channel from the masked word, so
 * masked-out bits read as 0.
 */
#include "lib/boards/dio/Q403.h"

#include "hal/hal.h"
#include "lib/boards/dio/Q242.h"

uint16_t Q403_DI_Mask = 0x3FFF;

namespace {
constexpr uint16_t kDiPort = 0;
}

int16_t Q403_Init() { return 0; }  // the board needs no set-up

uint16_t Q403_GetLibVersion() { return 0x200; }

int16_t Q403_Read_All_DI() { return int16_t(hal_inw(kDiPort) & Q403_DI_Mask); }

int16_t Q403_Read_One_DI(int16_t channel) { return channel < 0 ? 0 : Q242_BitOf(Q403_Read_All_DI(), channel); }
