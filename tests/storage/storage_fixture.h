// A booted controller with its memories for the storage modules, the module
// data of the kit back at a program's start values, and small helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lib/storage/eeprom.h"
#include "lib/storage/filesys.h"
#include "lib/storage/flash.h"
#include "sim/chips/ds1302.h"
#include "sim/chips/i2c_eeprom.h"
#include "sim/chips/jedec_flash.h"
#include "sim/host/controller.h"
#include "sim/processor/pio.h"
#include "tests/support/library_reset.h"

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override { make(); }

    void make(const std::string& desc = {}) {
        c.reset();
        c = sim::make_test_controller(desc);
        kelm_test::reset_library_modules();
        EepromNackFlag = 0;
        EepromWritePending = 0;
    }

    sim::Machine& m() { return c->m(); }

    // The disk layout word as a configuration step outside the kit leaves it.
    void set_layout(uint16_t word) {
        c->eeprom->set_byte(7 * 256 + 254, uint8_t(word));
        c->eeprom->set_byte(7 * 256 + 255, uint8_t(word >> 8));
    }

    // A whole file through the writer calls; returns FileClose's result.
    int16_t put_file(int16_t disk, const char* name, const std::string& data) {
        int16_t r = FileOpenWrite(disk);
        if (r) return r;
        if (!data.empty() && FileWrite(disk, data.data(), uint16_t(data.size())) != int32_t(data.size())) return -100;
        FlashFileHeader h;
        std::memset(&h, 0, sizeof h);
        std::memcpy(h.name, name, strnlen(name, sizeof h.name));  // a fixed field, not a C string
        h.year = 46;
        h.month = 1;
        h.day = 2;
        h.hour = 3;
        h.minute = 4;
        h.second = 5;
        return FileClose(disk, &h);
    }

    std::vector<uint8_t> flash_bytes(uint32_t linear, size_t n) {
        std::vector<uint8_t> v(n);
        for (size_t i = 0; i < n; ++i) v[i] = c->flash->array(uint32_t(linear + i));
        return v;
    }

    std::unique_ptr<sim::Controller> c;
};

// CRC-16/XMODEM bit by bit, as the reference the kit's table must match.
inline uint16_t reference_crc(const uint8_t* p, size_t n) {
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc = uint16_t(crc ^ (p[i] << 8));
        for (int k = 0; k < 8; ++k) crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// Counts start conditions (SDA falling while SCL is high) on a two-wire bus.
class StartCounter : public sim::PinListener {
public:
    StartCounter(sim::Pio& pio, int scl, int sda) : pio_(pio), scl_(scl), sda_(sda) {
        pio.attach(this, (1u << scl) | (1u << sda));
        last_sda_ = pio.level(sda);
    }
    ~StartCounter() override { pio_.detach(this); }
    void on_pins(uint32_t levels, uint32_t changed) override {
        bool sda = (levels >> sda_) & 1, scl = (levels >> scl_) & 1;
        if (((changed >> sda_) & 1) && !((changed >> scl_) & 1) && scl && last_sda_ && !sda) ++starts;
        last_sda_ = sda;
    }
    uint64_t starts = 0;

private:
    sim::Pio& pio_;
    int scl_, sda_;
    bool last_sda_;
};
