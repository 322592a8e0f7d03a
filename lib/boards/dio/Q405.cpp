/*
 * Reads the input byte at port 1, so only the mask's low eight bits matter.
 */
#include "lib/boards/dio/Q405.h"

#include "hal/hal.h"
#include "lib/boards/dio/Q242.h"

namespace {
constexpr uint16_t kDiPort = 1;
}

int16_t Q405_Read_All_DI() { return int16_t(hal_inb(kDiPort) & Q242_DI_Mask); }

int16_t Q405_Read_One_DI(int16_t channel) { return channel < 0 ? 0 : Q242_BitOf(Q405_Read_All_DI(), channel); }
