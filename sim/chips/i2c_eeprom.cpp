/*
 * Follows SCL and SDA through pin callbacks and plays the slave side of a two-wire memory chip.
 * on_pins turns SDA edges under a high SCL into start and stop, and SCL edges into rise, which
 * samples bits, and fall, which changes SDA. A full byte goes to byte_in, which moves the state on
 * from device byte to address to data and decides on the acknowledge. Written bytes wait in the
 * page buffer until stop copies them to the cells and opens the busy time; reads take the cells
 * directly through load_out.
 */
#include "sim/chips/i2c_eeprom.h"

namespace sim {

I2cEeprom::I2cEeprom(Machine& m, Pio& pio, const I2cEepromConfig& cfg, uint8_t* cells)
    : m_(m),
      pio_(pio),
      cfg_(cfg),
      driver_(pio.add_driver()),
      mem_(cells),
      page_buf_(cfg.page, 0xFF),
      page_used_(cfg.page, false) {
    uint32_t mask = (1u << cfg.scl) | (1u << cfg.sda);
    pio.attach(this, mask);
    // The first callback is compared with these levels, so they must be the real ones or it could
    // see an edge that never happened.
    scl_ = pio.level(cfg.scl);
    sda_ = pio.level(cfg.sda);
}

I2cEeprom::~I2cEeprom() { pio_.detach(this); }

bool I2cEeprom::protected_now() const { return cfg_.wp >= 0 && pio_.level(cfg_.wp); }

void I2cEeprom::set_sda(bool high) { pio_.drive(driver_, cfg_.sda, high); }

void I2cEeprom::start() {
    ++starts_;
    state_ = State::Device;
    shift_ = 0;
    bits_ = 0;
    ack_slot_ = false;
    we_ack_ = false;
    reading_ = false;
    set_sda(true);
}

void I2cEeprom::stop() {
    // A stop right after the address only leaves the counter set and costs no write cycle. A
    // repeated start leaves Write, so bytes buffered before it never reach the cells.
    if (state_ == State::Write && data_bytes_ > 0 && !protected_now()) {
        // The page buffer goes to the array in one self-timed write cycle.
        for (uint32_t i = 0; i < cfg_.page; ++i)
            if (page_used_[i]) mem_[page_base_ + i] = page_buf_[i];
        busy_until_ = m_.now() + cfg_.write_time;
        ++write_cycles_;
    }
    state_ = State::Idle;
    reading_ = false;
    ack_slot_ = false;
    set_sda(true);
}

void I2cEeprom::byte_in(uint8_t b) {
    we_ack_ = false;
    switch (state_) {
        case State::Device: {
            if ((b >> 4) != 0xA) {
                state_ = State::Idle;  // another device's address
                return;
            }
            uint8_t sel = (b >> 1) & 7;
            int block_bits = cfg_.block_bits >= 0 ? cfg_.block_bits : 0;
            // A 2048-byte chip needs three block bits (256 << 3 = 2048), which leaves no select
            // bits to compare; a 256-byte chip needs none and compares all three.
            if (cfg_.block_bits < 0 && cfg_.address_bytes == 1)
                while (block_bits < 3 && (256u << block_bits) < cfg_.size) ++block_bits;
            uint8_t strap_mask = uint8_t(7 & ~((1 << block_bits) - 1));
            if ((sel & strap_mask) != (cfg_.select & strap_mask)) {
                state_ = State::Idle;
                return;
            }
            if (busy()) {  // inside a write cycle the chip does not answer
                ++refused_;
                state_ = State::Idle;
                return;
            }
            we_ack_ = true;
            // With one address byte and three block bits, sel 5 gives block 0x500.
            block_ = uint32_t(sel & ((1 << block_bits) - 1)) << (8 * cfg_.address_bytes);
            // A read goes on from the address counter as it stands, so a random read first sends
            // the address as a write, then a repeated start.
            if (b & 1) {
                state_ = State::Read;
            } else {
                state_ = cfg_.address_bytes == 2 ? State::AddrHigh : State::AddrLow;
                addr_high_ = block_;
            }
            return;
        }
        case State::AddrHigh:
            addr_high_ = block_ | uint32_t(b) << 8;
            state_ = State::AddrLow;
            we_ack_ = true;
            return;
        case State::AddrLow:
            addr_ = (addr_high_ | b) % cfg_.size;
            page_base_ = addr_ - addr_ % cfg_.page;
            page_used_.assign(cfg_.page, false);
            data_bytes_ = 0;
            state_ = State::Write;
            we_ack_ = true;
            return;
        case State::Write: {
            if (protected_now()) return;  // write-protected: data bytes are not acknowledged
            // With 16-byte pages and base 0x120, the byte after 0x12F goes to 0x120 again and
            // replaces what was buffered there.
            uint32_t i = addr_ - page_base_;
            page_buf_[i] = b;
            page_used_[i] = true;
            addr_ = page_base_ + (i + 1) % cfg_.page;  // the address rolls over inside the page
            ++data_bytes_;
            we_ack_ = true;
            return;
        }
        default:
            return;
    }
}

void I2cEeprom::load_out() {
    out_ = mem_[addr_];
    addr_ = (addr_ + 1) % cfg_.size;
    out_bit_ = 7;
    set_sda((out_ >> out_bit_) & 1);
}

void I2cEeprom::on_pins(uint32_t levels, uint32_t) {
    bool scl = (levels >> cfg_.scl) & 1, sda = (levels >> cfg_.sda) & 1;
    bool scl_moved = scl != scl_, sda_moved = sda != sda_;
    sda_ = sda;
    // When both lines change in one call, SCL wins: it counts as a clock edge, not as a start or
    // stop.
    if (!scl_moved) {
        // SDA moving while SCL is high: start or stop, whatever the state.
        if (sda_moved && scl) {
            if (!sda)
                start();
            else
                stop();
        }
        return;
    }
    scl_ = scl;
    if (state_ == State::Idle) return;
    if (scl)
        rise();
    else
        fall();
}

void I2cEeprom::rise() {
    if (reading_) {
        if (ack_slot_) master_ack_ = !sda_;
        return;
    }
    if (ack_slot_) return;  // the master samples our acknowledge
    shift_ = uint8_t(shift_ << 1 | (sda_ ? 1 : 0));
    if (++bits_ == 8) byte_in(shift_);
}

void I2cEeprom::fall() {
    if (reading_) {
        if (ack_slot_) {
            ack_slot_ = false;
            if (master_ack_) {
                load_out();
            } else {
                set_sda(true);
                state_ = State::Idle;  // no acknowledge: the read ends
            }
            return;
        }
        if (--out_bit_ >= 0) {
            set_sda((out_ >> out_bit_) & 1);
        } else {
            set_sda(true);  // the master's acknowledge slot
            ack_slot_ = true;
            master_ack_ = false;
        }
        return;
    }
    // The eighth bit is in. SDA may change only while SCL is low, so the acknowledge goes out on
    // this fall and is held until the next one.
    if (bits_ == 8 && !ack_slot_) {
        ack_slot_ = true;
        if (we_ack_) set_sda(false);
        return;
    }
    if (ack_slot_) {
        ack_slot_ = false;
        bits_ = 0;
        shift_ = 0;
        set_sda(true);
        // The first data bit must be on SDA before the next rising clock, so it goes out on the
        // same fall that ends the acknowledge.
        if (state_ == State::Read) {
            reading_ = true;
            load_out();
        }
    }
}

}  // namespace sim
