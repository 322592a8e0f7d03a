#include "sim/boards/storage_devices.h"

#include <cstring>
#include <memory>

#include "sim/chips/ds1302.h"
#include "sim/chips/i2c_eeprom.h"
#include "sim/chips/jedec_flash.h"
#include "sim/firmware/os.h"
#include "sim/host/controller.h"
#include "sim/host/state_file.h"
#include "sim/processor/pio.h"

namespace sim {

void add_storage_devices(Controller& c) {
    Machine& m = c.m();
    Pio& pio = *c.pio;
    const std::string dir = c.state_dir;

    StateFileSpec rs;
    rs.path = dir + "/rtc.bin";
    rs.what = "the clock chip and its RAM";
    rs.size = Ds1302::kImageSize;
    rs.fresh = Ds1302::fresh;
    rs.check = Ds1302::check;
    auto& rtc_file = m.own(std::make_unique<StateFile>(rs, c.state_access));
    auto* rtc = &m.own(std::make_unique<Ds1302>(m, pio, Ds1302::Pins{12, 13, 26}, rtc_file.data()));

    I2cEepromConfig ec;
    ec.size = 2048;
    ec.page = 16;
    ec.address_bytes = 1;
    ec.scl = 26;
    ec.sda = 3;
    ec.wp = 2;
    StateFileSpec es;
    es.path = dir + "/eeprom.bin";
    es.what = "the controller's EEPROM";
    es.size = ec.size;
    es.fresh = [size = ec.size](uint8_t* cells) { std::memset(cells, 0xFF, size); };
    auto& eeprom_file = m.own(std::make_unique<StateFile>(es, c.state_access));
    auto* eeprom = &m.own(std::make_unique<I2cEeprom>(m, pio, ec, eeprom_file.data()));

    FlashChipConfig fc = FlashChipConfig::for_device(uint8_t(c.desc.get_int("flash", 0xA4)));
    fc.protect_mask = uint32_t(c.desc.get_int("flash-protect", 0));
    fc.top_answers_autoselect = c.desc.get("flash-top-id", "on") == "on";
    // One image per chip size, so that a run with the other chip leaves the
    // disks of this one alone.
    StateFileSpec fs;
    fs.path = dir + (fc.size == 512 * 1024 ? "/flash.bin" : "/flash-256k.bin");
    fs.what = fc.size == 512 * 1024 ? "the controller's 512 KB flash" : "the controller's 256 KB flash";
    fs.size = fc.size;
    fs.fresh = [fc](uint8_t* cells) { JedecFlash::fresh(fc, cells); };
    auto& flash_file = m.own(std::make_unique<StateFile>(fs, c.state_access));
    auto* flash = &m.own(std::make_unique<JedecFlash>(m, fc, flash_file.data()));

    c.rtc = rtc;
    c.eeprom = eeprom;
    c.flash = flash;

    Os& os = *c.os;
    os.boot_hooks.push_back([flash, &os, &pio] {
        // The start-up code sets the clock chip's pins up: CE (PIO12) an
        // output held low, I/O (PIO13) an output.
        constexpr uint16_t kRtcPins = 0x3000;
        pio.io_write(0xFF70, uint16_t(pio.io_read(0xFF70, true) | kRtcPins), true);
        pio.io_write(0xFF72, uint16_t(pio.io_read(0xFF72, true) & ~kRtcPins), true);
        pio.io_write(0xFF74, uint16_t(pio.data_latch() & ~0x1000u), true);
        flash->set_rom_bytes(os.config().type_byte, os.config().version);
    });
    // The calendar runs on virtual time in a run: its file's time base follows at the end.
    c.save_hooks.push_back([rtc] { rtc->keep_time(); });
}

}  // namespace sim
