// Stands for the DS1302 timekeeping chip: three-wire serial interface (CE,
// I/O, SCLK), BCD calendar with clock halt, 12/24-hour mode and write
// protect, 31 bytes of battery-backed RAM. The calendar runs on the machine's
// virtual clock while the machine runs and on the host's clock between runs.
// What the battery keeps is an image in memory the owner gives it (the
// chip's state file): a mark, the registers, the RAM and the host time at
// which the registers held what they hold.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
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

    static constexpr size_t kImageSize = 56;
    // image: kImageSize bytes that outlive the chip; the calendar catches up
    // with the host time that passed since the image's time.
    Ds1302(Machine& m, Pio& pio, Pins pins, uint8_t* image);
    void on_pins(uint32_t levels, uint32_t changed) override;

    // A new chip's image, as the controller leaves the factory.
    static void fresh(uint8_t* image);
    // What in an image the chip cannot hold, or empty.
    static std::string check(const uint8_t* image, size_t size);
    // Brings the calendar and the image's time up to now (the end of a run).
    void keep_time();

    // For tests: registers as the chip holds them now (calendar brought up to date).
    uint8_t reg(int r);
    void set_reg(int r, uint8_t v);
    uint8_t ram(int a) const { return ram_[checked(a)]; }
    void set_ram(int a, uint8_t v) { ram_[checked(a)] = v; }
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
    void stamp();  // the image's time: the host's, now
    static size_t checked(int a) {
        if (a < 0 || a >= kRam) throw std::out_of_range("clock RAM address");
        return size_t(a);
    }

    Machine& m_;
    Pio& pio_;
    Pins pins_;
    int driver_;
    uint8_t* image_;
    uint8_t* regs_;       // kClockRegs of them
    uint8_t* ram_;        // kRam bytes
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
