// A whole controller built from a machine description: the machine core,
// the processor's devices, the operating system and the console's far end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/host/machine_desc.h"
#include "sim/host/state_file.h"
#include "sim/processor/machine.h"

namespace sim {

class Pic;
class Pio;
class Timers;
class CpuControl;
class ProcessorSerial;
class Os;
class ConsoleEnd;
class LineEnd;
class ScriptConsole;
class ProcessorWatchdog;
class ExternalWatchdog;
class Max7219;
class StatusLed;
class Panel;
class Ds1302;
class I2cEeprom;
class JedecFlash;
struct ExpansionUarts;
class AnalogBoard;
class EncoderBoard;
class DioBoard;
class NandBoard;
class BatterySram;
class StateLock;

struct Controller {
    std::shared_ptr<StateLock> state_lock;  // first, so that it goes last: after every state file
    std::unique_ptr<Machine> machine;
    MachineDesc desc;
    Pic* pic = nullptr;
    Pio* pio = nullptr;
    Timers* timers = nullptr;
    CpuControl* cpu = nullptr;
    ProcessorSerial* com1 = nullptr;
    ProcessorSerial* com2 = nullptr;
    Os* os = nullptr;
    ConsoleEnd* console = nullptr;
    ProcessorWatchdog* wdt = nullptr;
    ExternalWatchdog* ext_wdt = nullptr;
    Max7219* display = nullptr;  // the five-digit display's driver
    StatusLed* led = nullptr;
    Panel* panel = nullptr;             // only while the user watches (panel=on|auto)
    Ds1302* rtc = nullptr;              // clock chip with its RAM
    I2cEeprom* eeprom = nullptr;        // the controller's 2 KB EEPROM
    JedecFlash* flash = nullptr;        // program store and flash disks
    ExpansionUarts* uarts = nullptr;    // COM3..COM8 on the serial expansion board
    AnalogBoard* analog = nullptr;      // the analog I/O board, when board= names one
    EncoderBoard* encoder = nullptr;    // board=q962, q961
    DioBoard* dio = nullptr;            // the expansion board's DI/DO register, where it has one
    I2cEeprom* board_eeprom = nullptr;  // the expansion board's serial EEPROM, where it has one
    NandBoard* nand = nullptr;          // board=q850..q854
    BatterySram* sram = nullptr;        // board=q857, q858
    std::vector<LineEnd*> line_ends;    // every port's far end, the console's line included
    std::string state_dir;              // folder of the non-volatile memories
    StateAccess state_access = StateAccess::Write;
    // Run when the run ends or the machine resets (the memories' contents are
    // in their files already; this is for what still runs, such as the clock).
    std::vector<std::function<void()>> save_hooks;
    void save() {
        for (auto& h : save_hooks) h();
    }
    // The run ends: every far end delivers what its line carried.
    void end_lines();

    Machine& m() { return *machine; }
};

// What a processor reset leaves standing, carried across the restart that
// follows a watchdog reset: the RAM and the display driver's registers (the
// chip's supply stays up). load_reset_image takes only an image of the
// length reset_image makes, and changes nothing otherwise.
std::vector<uint8_t> reset_image(Controller& c);
bool load_reset_image(Controller& c, const std::vector<uint8_t>& image);

// Builds (but does not boot) a controller. Without a console end, the host
// terminal is the console. StateAccess::ReadOnly: for a command that only
// reads, whose memories are private copies (nothing written or created).
using ConsoleFactory = std::function<std::unique_ptr<ConsoleEnd>(Machine&)>;
std::unique_ptr<Controller> build_controller(const MachineDesc& desc, const ConsoleFactory& console = {},
                                             StateAccess access = StateAccess::Write);

// For tests: a booted controller that is the hal's current machine, with a
// scripted console, a fresh state folder, and a stop handler that throws
// MachineStopped. Aborts the test on a bad description; throws sim::SetupError
// for a controller that cannot be had (a line end busy, a state file refused).
std::unique_ptr<Controller> make_test_controller(const std::string& desc = {}, const std::string& keys = {});
ScriptConsole& script_console(Controller& c);

}  // namespace sim
