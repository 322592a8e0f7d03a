// The encoder counter driver, written once over the state of one build: the
// Q962 and Q961 modules are thin entry points over it with their own data,
// hardware ID and number of axes.
//
// Built with KELM_ENCODER_OLD this is the older driver (version 0x1003): no
// presets, no index-latch calls, and a mode or XOR change keeps the count.
#pragma once

#include <cstdint>

#include "lib/core/errors.h"
// The counting mode and XOR bit last set or read for an axis.
struct EnCoderConfig {
    uint8_t mode;
    uint8_t xor_flag;
};

struct QuadCounterDriver {
    uint8_t hardware_id;  // what port 0 of the new board reads
    int16_t axes;
    const char* version_date;
    int16_t* board_new;  // the hardware ID found, 0 for the old board
    uint8_t (*reg)[5];   // per axis: control, byte 3, byte 2, byte 1, byte 0
    EnCoderConfig* config;
    int32_t* preset;      // null in the older build
    int16_t* clear_flag;  // null in the older build
    int16_t* try_cnt;
    int32_t* delta;
};

void qc_reset_module_data(QuadCounterDriver& d);
int16_t qc_init(QuadCounterDriver& d);
int16_t qc_lattice_version(QuadCounterDriver& d);
int16_t qc_lib_version();
void qc_lib_date(QuadCounterDriver& d, char* buf);
int16_t qc_check_channel(QuadCounterDriver& d, int16_t ch);
int16_t qc_set_encoder_mode(QuadCounterDriver& d, int16_t ch, const EnCoderConfig* entry);
int16_t qc_set_mode(QuadCounterDriver& d, int16_t ch, int16_t mode);
int16_t qc_get_mode(QuadCounterDriver& d, int16_t ch, int16_t* mode);
int16_t qc_set_xor(QuadCounterDriver& d, int16_t ch, int16_t xor_bit);
int16_t qc_get_xor(QuadCounterDriver& d, int16_t ch, int16_t* xor_bit);
int16_t qc_line_status(QuadCounterDriver& d, int16_t ch, int16_t* a, int16_t* b, int16_t* c);
int16_t qc_index(QuadCounterDriver& d, int16_t ch, int16_t* index);
int16_t qc_reset(QuadCounterDriver& d, int16_t ch);
int16_t qc_bytes24(QuadCounterDriver& d, int16_t ch, uint8_t* b2, uint8_t* b1, uint8_t* b0);
int16_t qc_bytes32(QuadCounterDriver& d, int16_t ch, uint8_t* b3, uint8_t* b2, uint8_t* b1, uint8_t* b0);
int16_t qc_read24(QuadCounterDriver& d, int16_t ch, int32_t* value);
int16_t qc_read32(QuadCounterDriver& d, int16_t ch, int32_t* value);
#ifndef KELM_ENCODER_OLD
int16_t qc_set_preset(QuadCounterDriver& d, int16_t ch, int32_t preset);
int16_t qc_latch_status(QuadCounterDriver& d, int16_t ch, int16_t* state, int16_t* enable);
int16_t qc_set_latch(QuadCounterDriver& d, int16_t ch, int16_t enable);
int16_t qc_clear_latch(QuadCounterDriver& d, int16_t ch);
#endif

// An old-board 24-bit read gives up after this many double samples that
// differ by 50 or more, and answers this code without storing a value.
constexpr int16_t kQcSampleAttempts = 100;
constexpr int16_t kQcSampleTimeout = kErrEncoderSampling;
