// The controller's operating system as the kit sees it: the BIOS data area
// (millisecond counter at 0040:006C, system flag byte at 0040:007A), the 1 ms
// timer that also calls vectors 9 and 0x1C through the table, the keyboard
// and console services on COM1, DOS memory allocation and program exit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/processor/machine.h"

namespace sim {

class ProcessorSerial;
class ConsoleEnd;

struct OsConfig {
    uint16_t arena_first = 0x2000;  // first free paragraph after the OS and the program
    uint16_t arena_end = 0x8000;    // end of RAM, in paragraphs
    uint8_t type_byte = 0x21;
    uint16_t version = 0x0100;
    bool realtime = false;
};

class Os {
public:
    static constexpr uint32_t kTicks = 0x46C;     // 0040:006C
    static constexpr uint32_t kSysFlag = 0x47A;   // 0040:007A
    static constexpr uint8_t kTickVector = 0x13;  // the OS's own timer (timer 2)

    Os(Machine& m, ProcessorSerial& com1, ConsoleEnd* console, const OsConfig& cfg);

    // Start-up: vectors, BIOS data area, ROM bytes, the console port, the
    // boot state of the pins, and the tick. Run at power-up and after a reset,
    // as often as the machine resets: each run leaves the same machine.
    void boot();
    // Extra start-up steps of devices (display set-up, pins), run by boot().
    std::vector<std::function<void()>> boot_hooks;
    // Run every tick while the system flag byte is 1 (watchdog refresh).
    std::vector<std::function<void()>> refresh_hooks;
    // Run at every tick, before the vectors are called.
    std::vector<std::function<void()>> tick_hooks;
    // Ports other than the console's that may still hold frames for their lines.
    std::vector<std::function<bool()>> line_busy;

    // Services behind the hal.
    uint16_t key_read();
    int key_status(uint16_t* key);
    void console_putc(uint8_t c);
    uint16_t get_strategy() const { return strategy_; }
    void set_strategy(uint16_t s) { strategy_ = s; }
    uint16_t dos_alloc(uint16_t paragraphs, uint16_t* seg);
    uint16_t dos_free(uint16_t seg);
    FarPtr farmalloc(uint32_t bytes);
    void farfree(FarPtr p);
    [[noreturn]] void exit(int status);
    // Ends the run as `reason` says, once the ports have sent what they hold.
    [[noreturn]] void end_run(StopReason reason, int status, const std::string& message);
    // Waits until the console's last character has left the port, and the
    // other ports' last frames their lines.
    void drain_console();

    uint32_t ticks() const;
    uint8_t sys_flag() const;
    ConsoleEnd* console() const { return console_; }
    // Another line end carries the console (machine key com1): the OS stops looking at this one.
    void set_console(ConsoleEnd* c) { console_ = c; }
    bool console_owned_by_os() const;
    const OsConfig& config() const { return cfg_; }

private:
    void tick();
    void arm_tick(Time at);
    void poll_console();
    void install_default_vectors();

    Machine& m_;
    ProcessorSerial& com1_;
    ConsoleEnd* console_;
    OsConfig cfg_;
    uint16_t strategy_ = 0;
    struct Block {
        uint16_t seg, paras;
        bool used;
    };
    std::vector<Block> arena_;
    std::vector<uint16_t> typeahead_;
    FarPtr com1_vector_;
    // The OS's handlers live in its ROM: made at the first boot, pointed at by every later one.
    std::vector<FarPtr> default_handlers_;
    FarPtr tick_handler_;
    Machine::EventId tick_event_ = 0;  // the next tick of the one chain
    // Realtime pacing counts from the first tick.
    bool pace_started_ = false;
    uint64_t pace_wall_ = 0;
    Time pace_virtual_ = 0;
};

}  // namespace sim
