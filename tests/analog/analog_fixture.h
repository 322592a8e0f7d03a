// A booted controller with one analog board, the driver state put back to
// its start values, and helpers to write calibration fields into the board
// EEPROM's block 7 and to look at the bus.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lib/boards/analog/EE.h"
#include "lib/boards/analog/Q722.h"
#include "lib/boards/analog/Q723.h"
#include "lib/boards/analog/Q724.h"
#include "lib/boards/analog/Q725.h"
#include "lib/boards/dio/Q242.h"
#include "lib/core/system.h"
#include "sim/boards/analog_board.h"
#include "sim/chips/analog_mux.h"
#include "sim/chips/i2c_eeprom.h"
#include "sim/chips/load_dac.h"
#include "sim/chips/serial_adc.h"
#include "sim/chips/serial_dac.h"
#include "sim/host/controller.h"
#include "sim/processor/machine.h"

namespace analog_test {

class AnalogBoardTest : public ::testing::Test {
protected:
    void boot(const std::string& desc) {
        c = sim::make_test_controller(desc);
        InitLib();
        EE_NackFlag = 0;
        EE_AckPollCount = 0;
        Q723_LastChannel = Q722_LastChannel = Q724_LastChannel = Q725_LastChannel = 0;
        Q242_iMem_DO = 0;
        board = c->analog;
        ASSERT_NE(board, nullptr) << desc;
    }
    // An 8-character field (shorter texts are padded with blanks) at an address of block 7.
    void field(int address, const char* text) {
        size_t n = std::strlen(text);
        for (size_t i = 0; i < 8; ++i)
            board->eeprom().set_byte(7 * 256 + uint32_t(address) + uint32_t(i), uint8_t(i < n ? text[i] : ' '));
    }
    void blank_block7() {
        for (uint32_t i = 0; i < 256; ++i) board->eeprom().set_byte(7 * 256 + i, 0xFF);
    }
    // Port-0 writes and PIO register writes from here on.
    void trace() {
        c->m().trace.clear();
        c->m().trace_io = true;
    }
    std::vector<uint8_t> port0_writes() const {
        std::vector<uint8_t> v;
        for (const sim::TraceEntry& e : c->m().trace)
            if (e.kind == 'o' && e.addr == 0) v.push_back(uint8_t(e.value));
        return v;
    }
    bool pio_written() const {
        for (const sim::TraceEntry& e : c->m().trace)
            if (e.kind == 'o' && e.addr >= 0xFF70 && e.addr <= 0xFF7B) return true;
        return false;
    }
    double ms_since(sim::Time t0) const { return double(c->m().now() - t0) / double(sim::kMs); }

    std::unique_ptr<sim::Controller> c;
    sim::AnalogBoard* board = nullptr;
};

}  // namespace analog_test
