// Stands for a serial EEPROM of the 24Cxx family on a two-wire bus (SCL, SDA
// open drain, WP): device byte 1010 + three select or block bits, one or two
// address bytes, a page buffer, a self-timed write cycle during which the chip
// does not acknowledge, sequential and current-address reads. Parameterised
// so that every such chip of the system (controller, boards) is one of these.
// Its cells are memory the owner gives it (the chip's state file).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "sim/processor/machine.h"
#include "sim/processor/pio.h"

namespace sim {

struct I2cEepromConfig {
    uint32_t size = 2048;   // bytes
    uint32_t page = 16;     // bytes one write sequence can hold
    int address_bytes = 1;  // 1: block bits in the device byte; 2: 16-bit address
    int block_bits = -1;    // device-byte bits above the address bytes (-1: what a one-byte chip's size needs)
    int scl = 26, sda = 3;
    int wp = -1;                // write-protect pin (high = protected), -1 none
    uint8_t select = 0;         // levels of the chip's select inputs A2..A0 where it has them
    Time write_time = 5 * kMs;  // self-timed write cycle
};

class I2cEeprom : public PinListener {
public:
    // cells: cfg.size bytes that outlive the chip.
    I2cEeprom(Machine& m, Pio& pio, const I2cEepromConfig& cfg, uint8_t* cells);
    ~I2cEeprom() override;
    void on_pins(uint32_t levels, uint32_t changed) override;

    // For tests.
    const I2cEepromConfig& config() const { return cfg_; }
    uint8_t byte(uint32_t a) const { return mem_[checked(a)]; }
    void set_byte(uint32_t a, uint8_t v) { mem_[checked(a)] = v; }
    bool busy() const { return m_.now() < busy_until_; }
    uint64_t starts() const { return starts_; }  // start conditions seen
    uint64_t write_cycles() const { return write_cycles_; }
    uint64_t refused_selects() const { return refused_; }  // device bytes for us left unacknowledged
    uint32_t address_counter() const { return addr_; }

private:
    enum class State { Idle, Device, AddrHigh, AddrLow, Write, Read };
    void start();
    void stop();
    void byte_in(uint8_t b);
    void set_sda(bool high);
    void load_out();
    void rise();
    void fall();
    bool protected_now() const;
    uint32_t checked(uint32_t a) const {
        if (a >= cfg_.size) throw std::out_of_range("EEPROM address");
        return a;
    }

    Machine& m_;
    Pio& pio_;
    I2cEepromConfig cfg_;
    int driver_;
    uint8_t* mem_;
    bool scl_ = true, sda_ = true;

    State state_ = State::Idle;
    uint8_t shift_ = 0;
    int bits_ = 0;
    bool ack_slot_ = false;    // the ninth clock of a byte
    bool we_ack_ = false;      // we hold SDA low in that slot
    bool master_ack_ = false;  // reading: the master's answer in the ninth clock
    bool reading_ = false;     // the chip shifts data out
    uint32_t block_ = 0, addr_high_ = 0;
    uint32_t addr_ = 0;  // the chip's address counter
    uint32_t page_base_ = 0;
    std::vector<uint8_t> page_buf_;
    std::vector<bool> page_used_;
    int data_bytes_ = 0;
    uint8_t out_ = 0;
    int out_bit_ = 0;
    Time busy_until_ = 0;
    uint64_t starts_ = 0, write_cycles_ = 0, refused_ = 0;
};

}  // namespace sim
