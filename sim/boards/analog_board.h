// Stands for the analog I/O boards Q725, Q723, Q722, Q721, Q724, Q612 and
// Q611 on the expansion bus: the register byte at I/O port 0 (read: the DI
// lines; written: the DO lines, the multiplexer field and, on the Q725, the
// two D/A load bits), a 12-bit serial A/D converter behind the multiplexer,
// the board's serial D/A converters, and its 2 KB I2C EEPROM whose block 7
// holds the factory calibration as 8-character text fields.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/processor/machine.h"

namespace sim {

struct Controller;
class Pio;
class I2cEeprom;
class StateFile;
class SerialAdc;
class SerialDac;
class LoadDac;
class AnalogMux;

struct AnalogBoardTraits {
    const char* name;   // machine key value, e.g. "q725"
    const char* title;  // "Q725"
    uint8_t di_mask, do_mask;
    int mux_shift;     // multiplexer field: (port >> shift) & mux_mask
    uint8_t mux_mask;  // 0: no multiplexer
    int inputs;        // inputs wired to the multiplexer
    struct Range {
        double lo, hi;     // the input (or output) span of the converter's codes 0..4095
        const char* unit;  // "V" or "mA"
    };
    Range in[8];
    enum class Da { None, Single, TwoLoaded } da;
    int da_cs;  // chip select of the single D/A
    Range out;
    int eeprom_sda;  // 10 (wiring A) or 14 (wiring B)
    struct Field {
        int address;
        const char* text;  // exactly 8 characters
    };
    std::vector<Field> factory;  // calibration written into a new board's block 7
};

const AnalogBoardTraits* find_analog_board(const std::string& name);

class AnalogBoard : public IoDevice {
public:
    AnalogBoard(Controller& c, const AnalogBoardTraits& traits);
    ~AnalogBoard() override;
    uint16_t io_read(uint16_t port, bool word) override;
    void io_write(uint16_t port, uint16_t value, bool word) override;

    const AnalogBoardTraits& traits() const { return traits_; }

    // Inputs: analog values in the channel's unit, DI line levels (bit set = high).
    void set_input(int channel, double value);
    double input(int channel) const;
    void set_di(uint8_t levels) { di_ = levels; }
    // The loopback plug: DO line k wired to DI line k for the channels set.
    void set_loop(uint8_t channels) { loop_ = channels; }

    // Outputs.
    uint8_t port_value() const { return port_; }  // last byte written to port 0
    const std::vector<uint8_t>& writes() const { return writes_; }
    uint8_t do_lines() const { return uint8_t(port_ & traits_.do_mask); }
    int mux_channel() const;
    int outputs() const;  // D/A outputs on the board
    uint16_t ao_code(int output) const;
    double ao_value(int output) const;  // volts
    std::string render() const;         // e.g. "Q725 AO0 5.000V AO1 0.000V DO 0x05"

    I2cEeprom& eeprom() { return *eeprom_; }
    SerialAdc& adc() { return *adc_; }
    AnalogMux& mux() { return *mux_; }
    SerialDac* dac() { return dac_.get(); }
    LoadDac* load_dac(int output) { return output == 0 || output == 1 ? load_dacs_[output].get() : nullptr; }

    std::function<void()> on_change;  // the DO lines changed

    // Bus reset: the register clears (outputs off, multiplexer on input 0, load bits low).
    void reset();

private:
    double adc_fraction() const;

    const AnalogBoardTraits& traits_;
    std::unique_ptr<StateFile> eeprom_file_;  // before the chip: it outlives it
    std::unique_ptr<I2cEeprom> eeprom_;
    std::unique_ptr<AnalogMux> mux_;
    std::unique_ptr<SerialAdc> adc_;
    std::unique_ptr<SerialDac> dac_;
    std::unique_ptr<LoadDac> load_dacs_[2];
    uint8_t port_ = 0;
    uint8_t di_ = 0xFF;
    uint8_t loop_ = 0;
    std::vector<uint8_t> writes_;
};

// Builds the board the description names into the controller.
void attach_analog_board(Controller& c, const char* name);

}  // namespace sim
