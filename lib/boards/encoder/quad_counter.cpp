/*
 * Operates the counter boards through port I/O, on state reached through the descriptor that is
 * passed in. qc_init probes the ID and fills the per-axis port table for the board generation
 * found; the axis calls look their ports up there, so it must come first. Channels count from 1
 * and are checked before an axis's ports or arrays are used. A count is latched and then read on
 * the new board, but sampled twice on the old one. The index-latch calls also need a recent enough
 * CPLD.
 */
#include "lib/boards/encoder/quad_counter.h"

#include <cstdlib>
#include <cstring>

#include "hal/hal.h"
#include "lib/core/errors.h"

namespace {
constexpr uint16_t kPowerSave = 0xFFF0;
constexpr uint16_t kClockAOff = 0x0100;
constexpr uint16_t kIdPort = 0x00;
constexpr uint16_t kCpldPort = 0x10;

// Columns of the port table; both layouts below and the reg array follow this order.
enum { kCtrl = 0, kByte3 = 1, kByte2 = 2, kByte1 = 3, kByte0 = 4 };

constexpr uint8_t kNewLayout[3][5] = {
    {0x01, 0x05, 0x04, 0x03, 0x02}, {0x06, 0x0A, 0x09, 0x08, 0x07}, {0x0B, 0x0F, 0x0E, 0x0D, 0x0C}};
// The old board has no byte 3.
constexpr uint8_t kOldLayout[3][5] = {
    {0x03, 0, 0x02, 0x01, 0x00}, {0x07, 0, 0x06, 0x05, 0x04}, {0x0B, 0, 0x0A, 0x09, 0x08}};

bool is_new(const QuadCounterDriver& d) { return *d.board_new == d.hardware_id; }
// Channel 1 is row 0, so ch must have passed the channel check.
uint8_t port(const QuadCounterDriver& d, int16_t ch, int which) { return d.reg[ch - 1][which]; }
uint8_t control(const QuadCounterDriver& d, int16_t ch) { return hal_inb(port(d, ch, kCtrl)); }

uint32_t assemble(uint8_t b3, uint8_t b2, uint8_t b1, uint8_t b0) {
    return uint32_t(b3) << 24 | uint32_t(b2) << 16 | uint32_t(b1) << 8 | b0;
}

// Holds the count for the byte reads that follow, so it has to come before them.
void latch(const QuadCounterDriver& d, int16_t ch) { hal_outb(port(d, ch, kByte0), 0); }
}  // namespace

int16_t qc_check_channel(QuadCounterDriver& d, int16_t ch) { return ch < 1 || ch > d.axes ? kErrBadPort : kOk; }

void qc_reset_module_data(QuadCounterDriver& d) {
    *d.board_new = 0;
    for (int16_t i = 0; i < d.axes; ++i) {
        // Zeroed ports address no axis, so qc_init must run again before the next use.
        std::memset(d.reg[i], 0, sizeof d.reg[i]);
        d.config[i] = EnCoderConfig{};
        // The older build passes null for both arrays.
        if (d.preset) d.preset[i] = 0;
        if (d.clear_flag) d.clear_flag[i] = 0;
    }
    *d.try_cnt = 0;
    *d.delta = 0;
}

int16_t qc_init(QuadCounterDriver& d) {
    uint16_t v = hal_inw(kPowerSave);
    // Clears only the clock A bit and keeps the other settings: 0x0104 becomes 0x0004.
    hal_outw(kPowerSave, uint16_t(v & ~kClockAOff));
    uint8_t id = hal_inb(kIdPort);
    // Only a matching ID is stored; is_new compares against it from here on.
    if (id == d.hardware_id) *d.board_new = id;
#ifndef KELM_ENCODER_OLD
    for (int16_t i = 0; i < d.axes; ++i) d.preset[i] = 0;
#endif
    // The same axis has different ports on the two boards: channel 2's control is 0x06 on the new
    // one and 0x07 on the old.
    const uint8_t(*layout)[5] = is_new(d) ? kNewLayout : kOldLayout;
    for (int16_t i = 0; i < d.axes; ++i) std::memcpy(d.reg[i], layout[i], 5);
    // Zeroes the control register on the new board; on the old one it is the byte 0 write that
    // qc_reset also uses to clear the count.
    for (int16_t ch = 1; ch <= d.axes; ++ch) hal_outb(port(d, ch, is_new(d) ? kCtrl : kByte0), 0);
    return 0;
}

int16_t qc_lattice_version(QuadCounterDriver& d) {
    if (!is_new(d)) return kErrEncoderOldBoard;
    return int16_t(hal_inb(kCpldPort));
}

int16_t qc_lib_version() {
#ifdef KELM_ENCODER_OLD
    return 0x1003;
#else
    return 0x1004;
#endif
}

void qc_lib_date(QuadCounterDriver& d, char* buf) {
    // The added 1 copies the closing NUL as well; a null buffer is left alone.
    if (buf) std::memcpy(buf, d.version_date, std::strlen(d.version_date) + 1);
}

int16_t qc_set_encoder_mode(QuadCounterDriver& d, int16_t ch, const EnCoderConfig* entry) {
    if (qc_check_channel(d, ch)) return kErrBadPort;
    // Mode goes to bits 1 and 2 and XOR to bit 0, so mode 3 with XOR 1 writes 7. The entry is not
    // range-checked here; qc_set_mode and qc_set_xor do that for their callers.
    hal_outb(port(d, ch, kCtrl), uint8_t((entry->mode << 1) + entry->xor_flag));
#ifndef KELM_ENCODER_OLD
    // Clears the count gathered under the former setting; the reset writes back the mode and XOR
    // just set.
    qc_reset(d, ch);
#endif
    return 0;
}

int16_t qc_set_mode(QuadCounterDriver& d, int16_t ch, int16_t mode) {
    if (qc_check_channel(d, ch)) return kErrBadPort;
    if (mode < 1 || mode > 3) return kErrEncoderMode;
    // Stored before the write, because the control byte is built from the new mode together with
    // the remembered XOR.
    d.config[ch - 1].mode = uint8_t(mode);
    return qc_set_encoder_mode(d, ch, &d.config[ch - 1]);
}

int16_t qc_get_mode(QuadCounterDriver& d, int16_t ch, int16_t* mode) {
    if (qc_check_channel(d, ch)) return kErrBadPort;
    // A control value of 0x05 gives mode 2, with XOR 1 in bit 0.
    uint8_t m = uint8_t((control(d, ch) >> 1) & 3);
    // Keeps the remembered mode in step with the board, since a later XOR change writes it back.
    d.config[ch - 1].mode = m;
    *mode = m;
    return 0;
}

int16_t qc_set_xor(QuadCounterDriver& d, int16_t ch, int16_t xor_bit) {
    if (qc_check_channel(d, ch)) return kErrBadPort;
    if (xor_bit != 0 && xor_bit != 1) return kErrEncoderMode;
    d.config[ch - 1].xor_flag = uint8_t(xor_bit);
    return qc_set_encoder_mode(d, ch, &d.config[ch - 1]);
}

int16_t qc_get_xor(QuadCounterDriver& d, int16_t ch, int16_t* xor_bit) {
    if (qc_check_channel(d, ch)) return kErrBadPort;
    uint8_t x = control(d, ch) & 1;
    d.config[ch - 1].xor_flag = x;
    *xor_bit = x;
    return 0;
}

int16_t qc_line_status(QuadCounterDriver& d, int16_t ch, int16_t* a, int16_t* b, int16_t* c) {
    if (qc_check_channel(d, ch)) return kErrBadPort;
    // One read serves all three lines, so they show the same moment: 0x28 gives a = 1, b = 0, c =
    // 1.
    uint8_t v = control(d, ch);
    *a = (v >> 3) & 1;
    *b = (v >> 4) & 1;
    *c = (v >> 5) & 1;
    return 0;
}

// The index is the line that qc_line_status returns as c.
int16_t qc_index(QuadCounterDriver& d, int16_t ch, int16_t* index) {
    if (qc_check_channel(d, ch)) return kErrBadPort;
    *index = (control(d, ch) >> 5) & 1;
    return 0;
}

// The mask 7 keeps mode and XOR and drops the line states read in the bits above them.
int16_t qc_reset(QuadCounterDriver& d, int16_t ch) {
    if (qc_check_channel(d, ch)) return kErrBadPort;
    // On the new board writing the control register with its own setting clears the count.
    hal_outb(port(d, ch, kCtrl), uint8_t(control(d, ch) & 7));
    if (!is_new(d)) hal_outb(port(d, ch, kByte0), 0);
    return 0;
}

// Answers 1 for usable bytes and 0 for a sample to be repeated. A bad channel also answers
// nonzero, so a caller that loops on 0 must check the channel itself.
int16_t qc_bytes24(QuadCounterDriver& d, int16_t ch, uint8_t* b2, uint8_t* b1, uint8_t* b0) {
    if (qc_check_channel(d, ch)) return kErrBadPort;
    if (is_new(d)) {
        latch(d, ch);
        *b0 = hal_inb(port(d, ch, kByte0));
        *b1 = hal_inb(port(d, ch, kByte1));
        *b2 = hal_inb(port(d, ch, kByte2));
        (void)hal_inb(port(d, ch, kByte3));
        return 1;
    }
    // The old board's count runs while we read it: two samples that agree closely show no carry tore them.
    *b0 = hal_inb(port(d, ch, kByte0));
    *b1 = hal_inb(port(d, ch, kByte1));
    *b2 = hal_inb(port(d, ch, kByte2));
    uint8_t s0 = hal_inb(port(d, ch, kByte0));
    uint8_t s1 = hal_inb(port(d, ch, kByte1));
    uint8_t s2 = hal_inb(port(d, ch, kByte2));
    ++*d.try_cnt;
    // If the count steps from 0x0000FF to 0x000100 after the low byte was read, the first sample
    // becomes 0x0001FF; the second reads 0x000100, delta is -255 and the sample is refused.
    uint32_t first = assemble(0, *b2, *b1, *b0);
    uint32_t second = assemble(0, s2, s1, s0);
    *d.delta = int32_t(second - first);
    // The caller gets the first sample; the second serves only as the check.
    return std::labs(long(*d.delta)) < 50 ? 1 : 0;
}

int16_t qc_read24(QuadCounterDriver& d, int16_t ch, int32_t* value) {
    if (qc_check_channel(d, ch)) return kErrBadPort;
    uint8_t b2 = 0, b1 = 0, b0 = 0;
    int16_t attempts = 0;
    while (!qc_bytes24(d, ch, &b2, &b1, &b0)) {
        if (++attempts >= kQcSampleAttempts) {
            *d.try_cnt = 0;
            return kQcSampleTimeout;
        }
    }
    // Kept unsigned so that adding the preset wraps instead of overflowing.
    uint32_t v = assemble(0, b2, b1, b0);
    // Extends the sign from bit 23: 0xFFFFFE becomes 0xFFFFFFFE, which is -2.
    if (b2 & 0x80) v += 0xFF000000u;
#ifdef KELM_ENCODER_OLD
    *value = int32_t(v);
#else
    *value = int32_t(v + uint32_t(d.preset[ch - 1]));
#endif
    *d.try_cnt = 0;
    return 0;
}

int16_t qc_bytes32(QuadCounterDriver& d, int16_t ch, uint8_t* b3, uint8_t* b2, uint8_t* b1, uint8_t* b0) {
    if (qc_check_channel(d, ch)) return kErrBadPort;
    // Two passes at most, since the clear flag is looked at only in the first.
    for (int pass = 0;; ++pass) {
        latch(d, ch);
        *b0 = hal_inb(port(d, ch, kByte0));
        *b1 = hal_inb(port(d, ch, kByte1));
        *b2 = hal_inb(port(d, ch, kByte2));
        *b3 = hal_inb(port(d, ch, kByte3));
#ifndef KELM_ENCODER_OLD
        // After a latch clear the first reading is read again.
        if (pass == 0 && d.clear_flag[ch - 1] == 1) {
            // Dropped before the second pass, so later calls read once again.
            d.clear_flag[ch - 1] = 0;
            continue;
        }
#endif
        return 0;
    }
}

int16_t qc_read32(QuadCounterDriver& d, int16_t ch, int32_t* value) {
    if (qc_check_channel(d, ch)) return kErrBadPort;
    if (!is_new(d)) return kErrEncoderOldBoard;
    uint8_t b3 = 0, b2 = 0, b1 = 0, b0 = 0;
    // The result can be ignored because the channel was checked above.
    qc_bytes32(d, ch, &b3, &b2, &b1, &b0);
#ifdef KELM_ENCODER_OLD
    *value = int32_t(assemble(b3, b2, b1, b0));
#else
    *value = int32_t(assemble(b3, b2, b1, b0) + uint32_t(d.preset[ch - 1]));
#endif
    return 0;
}

#ifndef KELM_ENCODER_OLD
int16_t qc_set_preset(QuadCounterDriver& d, int16_t ch, int32_t preset) {
    if (qc_check_channel(d, ch)) return kErrBadPort;
    // The counter itself is not touched; reads add the preset, so a count of 10 with preset 1000
    // reads 1010.
    d.preset[ch - 1] = preset;
    return 0;
}

namespace {
// The index-latch register (enables in bits 0-2, latched states in bits 4-6) and its clear strobe.
constexpr uint16_t kLatchPort = 0x1D;
constexpr uint16_t kLatchClearPort = 0x1E;
constexpr uint8_t kAxisBit[3] = {0x01, 0x02, 0x04};
constexpr uint8_t kAxisMask[3] = {0xFE, 0xFD, 0xFB};

// Channel check, then a CPLD of version 4 or more (the old board answers -3 there, so -4 too).
int16_t latch_check(QuadCounterDriver& d, int16_t ch) {
    if (qc_check_channel(d, ch)) return kErrBadPort;
    if (qc_lattice_version(d) < 4) return kErrEncoderLogic;
    return 0;
}

// Raises the axis's bit and then returns the port to 0, which ends the strobe.
void strobe_clear(int16_t ch) {
    hal_outb(kLatchClearPort, kAxisBit[ch - 1]);
    hal_outb(kLatchClearPort, 0);
}
}  // namespace

int16_t qc_latch_status(QuadCounterDriver& d, int16_t ch, int16_t* state, int16_t* enable) {
    if (int16_t r = latch_check(d, ch)) return r;
    // For channel 2 a value of 0x22 gives state 1 and enable 1: bit 5 is the latched state and bit
    // 1 the enable.
    uint8_t v = hal_inb(kLatchPort);
    uint8_t m = kAxisBit[ch - 1];
    *state = int16_t((((v & 0x70) >> 4) & m) >> (ch - 1));
    *enable = int16_t((v & m & 7) >> (ch - 1));
    return 0;
}

int16_t qc_set_latch(QuadCounterDriver& d, int16_t ch, int16_t enable) {
    if (int16_t r = latch_check(d, ch)) return r;
    uint8_t v = hal_inb(kLatchPort);
    // Keeps the other axes' enables and leaves the latched-state bits out of the write: with 0x11
    // read, enabling channel 2 writes 0x03.
    v = enable ? uint8_t((v & 7) | kAxisBit[ch - 1]) : uint8_t(v & kAxisMask[ch - 1] & 7);
    hal_outb(kLatchPort, v);
    // Drops an index latched under the former setting.
    strobe_clear(ch);
    return 0;
}

int16_t qc_clear_latch(QuadCounterDriver& d, int16_t ch) {
    if (int16_t r = latch_check(d, ch)) return r;
    strobe_clear(ch);
    // Makes the next 32-bit byte read of this axis discard its first reading and take a second.
    d.clear_flag[ch - 1] = 1;
    return 0;
}
#endif
