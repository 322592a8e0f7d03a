/*
 * Binds the shared counter driver to the two-axis board. One descriptor points at this module's
 * own variables, and the entry points hand it to the qc_ functions, which do the work on those
 * variables. Two calls do without it: the hardware ID is read straight from bQ961_New and the
 * library version needs no state. Q961_Init must run before an axis is used, because it fills the
 * port table.
 */
#include "lib/boards/encoder/Q961.h"

int16_t bQ961_New = 0;
uint8_t q961reg[2][5];

namespace q961 {
EnCoderConfig enCoderConfig[2];
#ifndef KELM_ENCODER_OLD
int32_t Preset32Data[2];
int16_t ClearLatchedIndexflag[2];
#endif
// Counts the double samples taken on the old board; a 24-bit encoder read sets it back to 0 when
// it ends.
int16_t tryCnt = 0;
// Second sample minus first from the latest old-board double sample.
int32_t delta = 0;
#ifdef KELM_ENCODER_OLD
const char* _Lib_Date = "Apr 02 2010";
#else
const char* _Lib_Date = "Jul 29 2011";
#endif
}  // namespace q961

namespace {
#ifndef KELM_ENCODER_OLD
int32_t* const kPresets = q961::Preset32Data;
int16_t* const kClearFlags = q961::ClearLatchedIndexflag;
#else
int32_t* const kPresets = nullptr;  // the older build has no presets nor latch calls
int16_t* const kClearFlags = nullptr;
#endif

// Holds addresses rather than copies, so what the driver changes shows at once in the public
// variables.
QuadCounterDriver drv = {
    .hardware_id = 0x72,
    .axes = 2,
    .version_date = nullptr,
    .board_new = &bQ961_New,
    .reg = q961reg,
    .config = q961::enCoderConfig,
    .preset = kPresets,
    .clear_flag = kClearFlags,
    .try_cnt = &q961::tryCnt,
    .delta = &q961::delta,
};

QuadCounterDriver& d() {
    // Set on each call, so a changed _Lib_Date pointer is the one the next date call copies from.
    drv.version_date = q961::_Lib_Date;
    return drv;
}
}  // namespace

void Q961_ResetModuleData() { qc_reset_module_data(d()); }
int16_t Q961_Init() { return qc_init(d()); }
// Answers 0 until Q961_Init has read the ID 0x72, and again after a module data reset.
int16_t Q961_GetHardwareID() { return bQ961_New; }
int16_t Q961_GetLatticeVersion() { return qc_lattice_version(d()); }
int16_t Q961_GetLibVersion() { return qc_lib_version(); }
void Q961_GetLibDate(char* buf) { qc_lib_date(d(), buf); }
int16_t Q961_CheckChannel(int16_t ch) { return qc_check_channel(d(), ch); }
int16_t Q961_SetEncoderMode(int16_t ch, EnCoderConfig* entry) { return qc_set_encoder_mode(d(), ch, entry); }
int16_t Q961_SetMode(int16_t ch, int16_t mode) { return qc_set_mode(d(), ch, mode); }
int16_t Q961_GetMode(int16_t ch, int16_t* mode) { return qc_get_mode(d(), ch, mode); }
int16_t Q961_SetXOR(int16_t ch, int16_t xor_bit) { return qc_set_xor(d(), ch, xor_bit); }
int16_t Q961_GetXOR(int16_t ch, int16_t* xor_bit) { return qc_get_xor(d(), ch, xor_bit); }
int16_t Q961_GetLineStatus(int16_t ch, int16_t* a, int16_t* b, int16_t* c) { return qc_line_status(d(), ch, a, b, c); }
int16_t Q961_GetIndex(int16_t ch, int16_t* index) { return qc_index(d(), ch, index); }
int16_t Q961_ResetEncoder(int16_t ch) { return qc_reset(d(), ch); }
// Success is 1 here, not 0: an answer of 0 means two old-board samples disagreed and the bytes
// should be read again.
int16_t Q961_ReadCounterBytes24(int16_t ch, uint8_t* b2, uint8_t* b1, uint8_t* b0) {
    return qc_bytes24(d(), ch, b2, b1, b0);
}
int16_t Q961_ReadCounterBytes32(int16_t ch, uint8_t* b3, uint8_t* b2, uint8_t* b1, uint8_t* b0) {
    return qc_bytes32(d(), ch, b3, b2, b1, b0);
}
int16_t Q961_Read24BitEncoder(int16_t ch, int32_t* value) { return qc_read24(d(), ch, value); }
int16_t Q961_Read32BitEncoder(int16_t ch, int32_t* value) { return qc_read32(d(), ch, value); }
#ifndef KELM_ENCODER_OLD
int16_t Q961_SetPresetValue(int16_t ch, int32_t preset) { return qc_set_preset(d(), ch, preset); }
int16_t Q961_GetIndexLatchStatus(int16_t ch, int16_t* state, int16_t* enable) {
    return qc_latch_status(d(), ch, state, enable);
}
int16_t Q961_SetIndexLatchStatus(int16_t ch, int16_t enable) { return qc_set_latch(d(), ch, enable); }
int16_t Q961_ClearLatchedIndex(int16_t ch) { return qc_clear_latch(d(), ch); }
#endif
