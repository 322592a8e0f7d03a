/*
 * Models a family of analog I/O boards from one table of traits, so that the boards differ in data
 * rather than in code. The constructor wires the EEPROM, multiplexer and converters to the
 * processor's pins and maps the register byte at port 0. A write to that byte sets the digital
 * outputs, selects the analog input and drives the load bits; the A/D converter then fetches the
 * selected input through a callback. attach_analog_board creates the board from the machine
 * description, replays the scripted input levels at each boot and connects the panel.
 */
#include "sim/boards/analog_board.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim/chips/analog_mux.h"
#include "sim/chips/i2c_eeprom.h"
#include "sim/chips/load_dac.h"
#include "sim/chips/serial_adc.h"
#include "sim/chips/serial_dac.h"
#include "sim/firmware/os.h"
#include "sim/host/controller.h"
#include "sim/host/machine_desc.h"
#include "sim/host/panel.h"
#include "sim/host/state_file.h"
#include "sim/processor/pio.h"

namespace sim {

namespace {
using Da = AnalogBoardTraits::Da;
constexpr AnalogBoardTraits::Range kBipolar{-5.0, 5.0, "V"};
constexpr AnalogBoardTraits::Range kVolts10{0.0, 10.0, "V"};
constexpr AnalogBoardTraits::Range kMa20{0.0, 20.0, "mA"};
// The span must not be empty even here, because adc_fraction divides by it.
constexpr AnalogBoardTraits::Range kNone{0.0, 10.0, "V"};  // an input nothing is wired to

// Nominal calibration of the +-5 V boards: 10 V over 4095 codes from -5 V.
const std::vector<AnalogBoardTraits::Field> kBipolarCal = {
    {0, "0.244200"}, {8, "-5.00000"}, {16, "0.244200"}, {24, "-5.00000"}};

// The entries are positional and follow the member order of AnalogBoardTraits. Boards keep
// references into this table, so it has to stay unchanged while they live. The slope texts equal
// 100 times the span per code: 10 V / 4095 gives 0.244200 and 20 mA / 4095 gives 0.488400.
const std::vector<AnalogBoardTraits> kBoards = {
    {"q725",
     "Q725",
     0x07,
     0x07,
     4,
     0x03,
     2,
     {kMa20, kVolts10, kNone, kNone, kNone, kNone, kNone, kNone},
     Da::TwoLoaded,
     -1,
     kVolts10,
     10,
     {{0, "0.488400"},
      {8, "+0.00000"},
      {16, "0.244200"},
      {24, "+0.00000"},
      {32, "0.244200"},
      {40, "+0.00000"},
      {48, "0.244200"},
      {56, "+0.00000"}}},
    {"q723",
     "Q723",
     0x03,
     0x03,
     4,
     0x07,
     7,
     {kBipolar, kBipolar, kBipolar, kBipolar, kBipolar, kBipolar, kBipolar, kNone},
     Da::Single,
     1,
     kBipolar,
     10,
     kBipolarCal},
    {"q722",
     "Q722",
     0x0F,
     0x0F,
     6,
     0x03,
     3,
     {kBipolar, kBipolar, kBipolar, kNone, kNone, kNone, kNone, kNone},
     Da::Single,
     10,
     kBipolar,
     14,
     kBipolarCal},
    {"q721",
     "Q721",
     0x0F,
     0x3F,
     0,
     0x00,
     1,
     {kBipolar, kNone, kNone, kNone, kNone, kNone, kNone, kNone},
     Da::Single,
     1,
     kBipolar,
     10,
     kBipolarCal},
    {"q724",
     "Q724",
     0x00,
     0x3F,
     6,
     0x03,
     4,
     {kVolts10, kVolts10, kVolts10, kVolts10, kNone, kNone, kNone, kNone},
     Da::None,
     -1,
     kVolts10,
     10,
     {{0, "0.244200"}, {8, "+0.00000"}}},
    {"q612",
     "Q612",
     0x03,
     0x3F,
     6,
     0x03,
     4,
     {kMa20, kMa20, kMa20, kMa20, kNone, kNone, kNone, kNone},
     Da::None,
     -1,
     kVolts10,
     10,
     {{0, "0.488400"}, {8, "+0.00000"}}},
    {"q611",
     "Q611",
     0x00,
     0x00,
     0,
     0x07,
     8,
     {kMa20, kMa20, kMa20, kMa20, kMa20, kMa20, kMa20, kMa20},
     Da::None,
     -1,
     kVolts10,
     10,
     {{0, "0.488400"}, {8, "+0.00000"}}},
};

// The EEPROM and the two load D/A converters of the Q725 are clocked by the same line and differ
// in their data pins.
constexpr int kScl = 26, kWp = 0;
// The A/D and the single D/A share clock and data; their chip selects tell them apart.
constexpr int kAdcCs = 9, kConvClock = 4, kConvData = 14;
constexpr int kQ725Data[2] = {11, 1};
constexpr uint32_t kCalBlock = 7 * 256;

// The DI lines switched on (pulled low) from the key di-on: "0x05" or
// "0x05@0/0x01@500", channels from a virtual ms after boot.
struct InputStep {
    int64_t ms;
    uint8_t channels;
};

// Splits at '/', then at '@'. "0x05@0/0x01@500" gives 0x05 at 0 ms and 0x01 at 500 ms; an item
// without '@' applies at 0 ms, and an item whose numbers do not parse is dropped.
std::vector<InputStep> di_steps(const std::string& v) {
    std::vector<InputStep> out;
    size_t i = 0;
    while (i < v.size()) {
        size_t j = v.find('/', i);
        if (j == std::string::npos) j = v.size();
        std::string item = v.substr(i, j - i);
        size_t at = item.find('@');
        int64_t value = 0, ms = 0;
        if (parse_number(item.substr(0, at), &value) &&
            (at == std::string::npos || parse_number(item.substr(at + 1), &ms)))
            out.push_back({ms, uint8_t(value)});
        i = j + 1;
    }
    return out;
}

// The factory contents of block 7 over an erased chip's cells.
void write_factory_calibration(const AnalogBoardTraits& traits, uint8_t* cells) {
    for (const AnalogBoardTraits::Field& f : traits.factory)
        for (int i = 0; i < 8; ++i) cells[kCalBlock + uint32_t(f.address + i)] = uint8_t(f.text[i]);
}

double key_double(const Controller& c, const std::string& key, double def) {
    if (!c.desc.has(key)) return def;
    // The default covers only a missing key; text that is no number yields 0.
    return std::strtod(c.desc.get(key).c_str(), nullptr);
}
}  // namespace

// The match is exact and in lower case. The pointer leads into the static table and needs no
// freeing.
const AnalogBoardTraits* find_analog_board(const std::string& name) {
    for (const AnalogBoardTraits& b : kBoards)
        if (name == b.name) return &b;
    return nullptr;
}

AnalogBoard::AnalogBoard(Controller& c, const AnalogBoardTraits& traits) : traits_(traits) {
    Machine& m = c.m();
    Pio& pio = *c.pio;
    I2cEepromConfig ec;
    ec.size = 2048;
    ec.page = 16;
    ec.address_bytes = 1;
    ec.scl = kScl;
    ec.sda = traits.eeprom_sda;
    ec.wp = kWp;
    // The board EEPROM keeps its contents in the state folder; a new board
    // comes calibrated unless a blank chip is asked for.
    StateFileSpec spec;
    spec.path = c.state_dir + "/" + traits.name + "-eeprom.bin";
    spec.what = std::string("the ") + traits.title + " board's EEPROM";
    spec.size = ec.size;
    bool factory = c.desc.get("analog-eeprom", "factory") == "factory";
    // Traits can be captured by reference because they live in the static table, while the size is
    // copied from a local that ends with the constructor.
    spec.fresh = [&traits, factory, size = ec.size](uint8_t* cells) {
        std::memset(cells, 0xFF, size);
        if (factory) write_factory_calibration(traits, cells);
    };
    eeprom_file_ = std::make_unique<StateFile>(spec, c.state_access);
    eeprom_ = std::make_unique<I2cEeprom>(m, pio, ec, eeprom_file_->data());
    Time tau = Time(c.desc.get_int("mux-settle", 0)) * kUs;
    mux_ = std::make_unique<AnalogMux>(m, traits.inputs, tau);
    for (int i = 0; i < traits.inputs; ++i) set_input(i, key_double(c, "ai" + std::to_string(i), 0.0));
    // The converter gets a function instead of a value, so it sees the multiplexer as it stands
    // when it asks.
    adc_ = std::make_unique<SerialAdc>(pio, SerialAdc::Pins{kAdcCs, kConvClock, kConvData},
                                       [this] { return adc_fraction(); });
    if (traits.da == Da::Single)
        dac_ = std::make_unique<SerialDac>(m, pio, SerialDac::Pins{traits.da_cs, kConvClock, kConvData});
    if (traits.da == Da::TwoLoaded)
        for (int i = 0; i < 2; ++i) load_dacs_[i] = std::make_unique<LoadDac>(pio, kScl, kQ725Data[i]);
    // The I/O map and the reset hook hold on to this object, so it must stay at its address as
    // long as the machine uses them; attach_analog_board hands it to the machine to own.
    m.map_io(0, 0, this);
    m.on_reset([this] { reset(); });
}

// Defined here because the header only forward-declares the parts, and unique_ptr needs their full
// types to delete them.
AnalogBoard::~AnalogBoard() = default;

uint16_t AnalogBoard::io_read(uint16_t, bool) {
    // Lines that are no inputs read high; an output switched on pulls its looped input low.
    uint8_t levels = uint8_t(di_ & ~(do_lines() & loop_));
    // With all inputs high, every line looped and 0x05 written on a Q725, levels is 0xFA; the mask
    // 0x07 keeps 0x02 and the other bits are filled with ones, so the read gives 0xFA.
    return uint8_t((levels & traits_.di_mask) | uint8_t(~traits_.di_mask));
}

void AnalogBoard::io_write(uint16_t, uint16_t value, bool) {
    uint8_t before = do_lines();
    port_ = uint8_t(value);
    writes_.push_back(port_);
    if (do_lines() != before && on_change) on_change();
    if (traits_.mux_mask) mux_->select((port_ >> traits_.mux_shift) & traits_.mux_mask);
    if (traits_.da == Da::TwoLoaded) {
        load_dacs_[0]->set_load(port_ & 0x40);
        load_dacs_[1]->set_load(port_ & 0x80);
    }
}

// The DI levels, the loopback wiring, the analog inputs and the write log are left as they are.
void AnalogBoard::reset() {
    port_ = 0;
    mux_->select(0);
    for (auto& d : load_dacs_)
        if (d) d->set_load(false);
}

void AnalogBoard::set_input(int channel, double value) { mux_->set_input(channel, value); }
double AnalogBoard::input(int channel) const { return mux_->input(channel); }
int AnalogBoard::mux_channel() const { return mux_->selected(); }

// Turns the multiplexer's output into a share of the channel's span: 5 mA on a 0-20 mA input gives
// 0.25, and 0 V on a bipolar one gives 0.5. Values beyond the span fall outside 0 to 1, as nothing
// is clamped here.
double AnalogBoard::adc_fraction() const {
    int ch = mux_->selected();
    const AnalogBoardTraits::Range& r = traits_.in[ch & 7];
    return (mux_->output() - r.lo) / (r.hi - r.lo);
}

int AnalogBoard::outputs() const { return traits_.da == Da::None ? 0 : traits_.da == Da::Single ? 1 : 2; }

// The kind of D/A is checked before the pointer is used, since only the converters the board has
// are created. An output that does not exist reads as code 0.
uint16_t AnalogBoard::ao_code(int output) const {
    if (traits_.da == Da::Single && output == 0) return dac_->code();
    if (traits_.da == Da::TwoLoaded && (output == 0 || output == 1)) return load_dacs_[output]->code();
    return 0;
}

double AnalogBoard::ao_value(int output) const {
    // Code 2048 is about 5.001 V on a 0-10 V output and about 0.001 V on a bipolar one.
    return traits_.out.lo + ao_code(output) * (traits_.out.hi - traits_.out.lo) / 4095.0;
}

std::string AnalogBoard::render() const {
    std::string s = traits_.title;
    char buf[48];
    for (int i = 0; i < outputs(); ++i) {
        std::snprintf(buf, sizeof buf, " AO%d %.3fV", i, ao_value(i));
        s += buf;
    }
    // A board with neither D/A nor DO lines, such as the Q611, shows its title alone.
    if (traits_.do_mask) {
        std::snprintf(buf, sizeof buf, " DO 0x%02X", do_lines());
        s += buf;
    }
    return s;
}

void attach_analog_board(Controller& c, const char* name) {
    const AnalogBoardTraits* traits = find_analog_board(name);
    // An unknown name leaves the controller without an analog board.
    if (!traits) return;
    auto* board = &c.m().own(std::make_unique<AnalogBoard>(c, *traits));
    c.analog = board;
    std::string loop = c.desc.get("dio-loop", "off");
    int64_t wires = 0;
    if (loop == "on")
        wires = 0xFF;
    else if (loop != "off")
        parse_number(loop, &wires);
    board->set_loop(uint8_t(wires));
    Machine& m = c.m();
    auto steps = di_steps(c.desc.get("di-on", "0"));
    // Shared, so that every copy of the hook works on the same list of event ids.
    auto pending = std::make_shared<std::vector<Machine::EventId>>();
    c.os->boot_hooks.push_back([&m, board, steps, pending] {
        // Steps still waiting from an earlier boot would otherwise change the inputs in the middle
        // of this one.
        for (Machine::EventId id : *pending) m.cancel(id);
        pending->clear();
        board->set_di(0xFF);
        for (const InputStep& s : steps) {
            // A channel switched on pulls its line low, so the mask is inverted: 0x05 becomes
            // 0xFA.
            uint8_t levels = uint8_t(~s.channels);
            // Steps at 0 ms take effect inside the hook itself instead of waiting for a scheduled
            // event.
            if (s.ms == 0)
                board->set_di(levels);
            else
                pending->push_back(m.schedule_in(Time(s.ms) * kMs, [board, levels] { board->set_di(levels); }));
        }
    });
    if (Panel* panel = c.panel) {
        panel->parts.push_back([board] { return board->render(); });
        auto dirty = [panel] { panel->mark_dirty(); };
        // Which converters exist depends on the board, so each pointer is tested before its
        // callback is set.
        if (board->dac()) board->dac()->on_change = dirty;
        for (int i = 0; i < 2; ++i)
            if (board->load_dac(i)) board->load_dac(i)->on_change = dirty;
        board->on_change = dirty;
    }
}

}  // namespace sim
