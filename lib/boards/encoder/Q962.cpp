/*
 * Gives the three-axis board its own instance of the shared counter driver. The variables below
 * hold the state, the descriptor collects their addresses, and the entry points pass it on to the
 * qc_ functions. The hardware ID and the library version are answered without the descriptor.
 * Ports come from q962reg, which stays zero until Q962_Init has chosen the layout, so that call
 * has to precede any work on an axis.
 */
#include "lib/boards/encoder/Q962.h"

int16_t bQ962_New = 0;
uint8_t q962reg[3][5];

namespace q962 {
EnCoderConfig enCoderConfig[3];
#ifndef KELM_ENCODER_OLD
int32_t Preset32Data[3];
int16_t ClearLatchedIndexflag[3];
#endif
// Grows by one with each old-board double sample; a finished 24-bit encoder read, good or given
// up, zeroes it.
int16_t tryCnt = 0;
// How far the count moved between the two latest old-board samples, with its sign.
int32_t delta = 0;
#ifdef KELM_ENCODER_OLD
const char* _Lib_Date = "Apr 02 2010";
#else
const char* _Lib_Date = "Jul 29 2011";
#endif
}  // namespace q962

namespace {
#ifndef KELM_ENCODER_OLD
int32_t* const kPresets = q962::Preset32Data;
int16_t* const kClearFlags = q962::ClearLatchedIndexflag;
#else
int32_t* const kPresets = nullptr;  // the older build has no presets nor latch calls
int16_t* const kClearFlags = nullptr;
#endif

// The axis count here must match the length of the arrays above, since the driver loops and checks
// channels by it.
QuadCounterDriver drv = {
    .hardware_id = 0x73,
    .axes = 3,
    .version_date = nullptr,
    .board_new = &bQ962_New,
    .reg = q962reg,
    .config = q962::enCoderConfig,
    .preset = kPresets,
    .clear_flag = kClearFlags,
    .try_cnt = &q962::tryCnt,
    .delta = &q962::delta,
};

QuadCounterDriver& d() {
    // Refreshed on each call, so the date text follows _Lib_Date even if that pointer is changed
    // later.
    drv.version_date = q962::_Lib_Date;
    return drv;
}
}  // namespace

void Q962_ResetModuleData() { qc_reset_module_data(d()); }
int16_t Q962_Init() { return qc_init(d()); }
// Stays 0 unless Q962_Init has read the ID 0x73 from the board.
int16_t Q962_GetHardwareID() { return bQ962_New; }
int16_t Q962_GetLatticeVersion() { return qc_lattice_version(d()); }
int16_t Q962_GetLibVersion() { return qc_lib_version(); }
void Q962_GetLibDate(char* buf) { qc_lib_date(d(), buf); }
int16_t Q962_CheckChannel(int16_t ch) { return qc_check_channel(d(), ch); }
int16_t Q962_SetEncoderMode(int16_t ch, EnCoderConfig* entry) { return qc_set_encoder_mode(d(), ch, entry); }
int16_t Q962_SetMode(int16_t ch, int16_t mode) { return qc_set_mode(d(), ch, mode); }
int16_t Q962_GetMode(int16_t ch, int16_t* mode) { return qc_get_mode(d(), ch, mode); }
int16_t Q962_SetXOR(int16_t ch, int16_t xor_bit) { return qc_set_xor(d(), ch, xor_bit); }
int16_t Q962_GetXOR(int16_t ch, int16_t* xor_bit) { return qc_get_xor(d(), ch, xor_bit); }
int16_t Q962_GetLineStatus(int16_t ch, int16_t* a, int16_t* b, int16_t* c) { return qc_line_status(d(), ch, a, b, c); }
int16_t Q962_GetIndex(int16_t ch, int16_t* index) { return qc_index(d(), ch, index); }
int16_t Q962_ResetEncoder(int16_t ch) { return qc_reset(d(), ch); }
// Answers 1 when the three bytes can be used and 0 when an old-board sample has to be repeated.
int16_t Q962_ReadCounterBytes24(int16_t ch, uint8_t* b2, uint8_t* b1, uint8_t* b0) {
    return qc_bytes24(d(), ch, b2, b1, b0);
}
int16_t Q962_ReadCounterBytes32(int16_t ch, uint8_t* b3, uint8_t* b2, uint8_t* b1, uint8_t* b0) {
    return qc_bytes32(d(), ch, b3, b2, b1, b0);
}
int16_t Q962_Read24BitEncoder(int16_t ch, int32_t* value) { return qc_read24(d(), ch, value); }
int16_t Q962_Read32BitEncoder(int16_t ch, int32_t* value) { return qc_read32(d(), ch, value); }
#ifndef KELM_ENCODER_OLD
int16_t Q962_SetPresetValue(int16_t ch, int32_t preset) { return qc_set_preset(d(), ch, preset); }
int16_t Q962_GetIndexLatchStatus(int16_t ch, int16_t* state, int16_t* enable) {
    return qc_latch_status(d(), ch, state, enable);
}
int16_t Q962_SetIndexLatchStatus(int16_t ch, int16_t enable) { return qc_set_latch(d(), ch, enable); }
int16_t Q962_ClearLatchedIndex(int16_t ch) { return qc_clear_latch(d(), ch); }
#endif
