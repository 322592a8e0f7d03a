// Stands for the DS1302 timekeeping chip: three-wire serial interface (CE,
// I/O, SCLK), BCD calendar with clock halt, 12/24-hour mode and write
// protect, 31 bytes of battery-backed RAM. The calendar runs on the machine's
// virtual clock while the machine runs and on the host's clock between runs.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sim/processor/machine.h"
#include "sim/processor/pio.h"

namespace sim {

class Ds1302 : public PinListener {
public:
    struct Pins {
        int ce = 12, io = 13, sclk = 26;
    };
    static constexpr int kClockRegs = 9;  // seconds .. year, control, trickle charger
    static constexpr int kRam = 31;

    Ds1302(Machine& m, Pio& pio, Pins pins);
    void on_pins(uint32_t levels, uint32_t changed) override;

    // Non-volatile contents: registers, RAM and the host time of the save.
    bool load(const std::string& path);
    bool save(const std::string& path);

    // For tests: registers as the chip holds them now (calendar brought up to date).
    uint8_t reg(int r);
    void set_reg(int r, uint8_t v);
    uint8_t ram(int a) const { return ram_.at(size_t(a)); }
    void set_ram(int a, uint8_t v) { ram_.at(size_t(a)) = v; }
    uint64_t commands() const { return commands_; }  // command bytes received
    uint8_t last_command() const { return last_cmd_; }
    // Runs the calendar on by whole seconds (the battery keeps it going).
    void advance(uint64_t seconds);

private:
    enum class State { Idle, Command, Write, Read, Ignore };
    void catch_up();
    void tick_second();
    void add_day();
    uint8_t read_reg(bool ram, int index);
    void write_reg(bool ram, int index, uint8_t v);
    void output_bit();
    void release();

    Machine& m_;
    Pio& pio_;
    Pins pins_;
    int driver_;
    std::array<uint8_t, kClockRegs> regs_{};
    std::array<uint8_t, kRam> ram_{};
    Time last_tick_ = 0;  // virtual time of the last whole second counted

    State state_ = State::Idle;
    bool ce_ = false, sclk_ = false;
    uint8_t shift_ = 0;
    int bits_ = 0;
    uint8_t cmd_ = 0;
    bool burst_ = false, ram_space_ = false;
    int index_ = 0;
    uint8_t out_byte_ = 0;
    int out_bit_ = -1;  // bit being shown on I/O during a read
    std::array<uint8_t, 8> burst_buf_{};
    std::array<uint8_t, 8> snapshot_{};  // clock burst reads see one consistent set
    uint64_t commands_ = 0;
    uint8_t last_cmd_ = 0;
};

}  // namespace sim
