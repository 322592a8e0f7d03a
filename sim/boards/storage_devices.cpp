#include "sim/boards/storage_devices.h"

#include <cstdio>
#include <memory>

#include "sim/chips/ds1302.h"
#include "sim/chips/i2c_eeprom.h"
#include "sim/chips/jedec_flash.h"
#include "sim/host/controller.h"
#include "sim/host/os.h"
#include "sim/processor/pio.h"

namespace sim {

void add_storage_devices(Controller& c) {
    Machine& m = c.m();
    Pio& pio = *c.pio;
    const std::string dir = c.state_dir;

    auto* rtc = &m.own(std::make_unique<Ds1302>(m, pio, Ds1302::Pins{12, 13, 26}));
    rtc->load(dir + "/rtc.bin");

    I2cEepromConfig ec;
    ec.size = 2048;
    ec.page = 16;
    ec.address_bytes = 1;
    ec.scl = 26;
    ec.sda = 3;
    ec.wp = 2;
    auto* eeprom = &m.own(std::make_unique<I2cEeprom>(m, pio, ec));
    eeprom->load(dir + "/eeprom.bin");

    FlashChipConfig fc = FlashChipConfig::for_device(uint8_t(c.desc.get_int("flash", 0xA4)));
    fc.protect_mask = uint32_t(c.desc.get_int("flash-protect", 0));
    fc.top_answers_autoselect = c.desc.get("flash-top-id", "on") == "on";
    auto* flash = &m.own(std::make_unique<JedecFlash>(m, fc));
    // One image per chip size, so that a run with the other chip does not
    // save its fresh array over the disks of this one.
    const std::string flash_file = dir + (fc.size == 512 * 1024 ? "/flash.bin" : "/flash-256k.bin");
    flash->load(flash_file);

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
        flash->hardware_reset();
        flash->set_rom_bytes(os.config().type_byte, os.config().version);
    });
    c.save_hooks.push_back([rtc, eeprom, flash, dir, flash_file] {
        bool ok = rtc->save(dir + "/rtc.bin");
        ok = eeprom->save(dir + "/eeprom.bin") && ok;
        ok = flash->save(flash_file) && ok;
        // What the run wrote would be gone at the next one: say so.
        if (!ok) std::fprintf(stderr, "kelm: cannot save the controller's memories in %s\n", dir.c_str());
    });
}

}  // namespace sim
