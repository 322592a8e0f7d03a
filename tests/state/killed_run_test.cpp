// A run killed with SIGKILL from outside right after its program reports a
// write keeps that write, for every kind of non-volatile memory: the chip's
// file is its memory, with nothing left to save at the end.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "lib/boards/analog/EE.h"
#include "lib/storage/filesys.h"
#include "lib/storage/flash.h"
#include "lib/storage/rtc.h"
#include "tests/state/state_rig.h"
#include "tests/support/program_harness.h"

using namespace state_test;
using kelm_test::make_state_dir;

namespace {

// Starts a program or a child process, waits until it has reported a write, kills it and then
// looks for the written bytes in the state folder. Byte and KilledProgram describe the runs of the
// demo programs: what to type, which text to wait for and which bytes must then be in which file.
// The order matters throughout: a kill before the report would prove nothing, and a run that ended
// by itself could have saved its memory on the way out.
struct Byte {
    size_t at;
    uint8_t value;
};

struct KilledProgram {
    const char* memory;
    const char* program;
    const char* keys;
    const char* report;  // console text that says the write is done
    const char* file;
    // Offsets are from the start of the file. A number wider than a byte is stored lowest byte
    // first: 1234 is 0x04D2, so 0xD2 comes at 65536 and 0x04 at 65537.
    std::vector<Byte> kept;
};

TEST(KilledRun, ProgramsWritesAreInTheFileWhenTheRunIsKilled) {
    const KilledProgram cases[] = {
        // eepromwr writes on without waiting: the console pipe holds it back before its end.
        {"controller EEPROM",
         "eepromwr",
         "7\r",
         "the value 9 to address 2 of EEPROM\n",
         "eeprom.bin",
         {{256 + 0, 7}, {256 + 1, 8}, {256 + 2, 9}}},
        {"flash",
         "flashwr",
         "5\r",
         "The value 55 is writting to offset 50 of",
         "flash.bin",
         {{0x10000 + 0, 5}, {0x10000 + 50, 55}}},
        {"Q237 board EEPROM",
         "Q237DEMO",
         "9\r1\r1234\r",
         "Write 1234 to EEPROM ok!",
         "q237-eeprom.bin",
         {{65536 + 0, 0xD2}, {65536 + 1, 0x04}}},
        {"Q238 board EEPROM",
         "Q238DEMO",
         "9\r1\r1234\r",
         "Write 1234 to EEPROM ok!",
         "q238-eeprom.bin",
         {{65536 + 0, 0xD2}, {65536 + 1, 0x04}}},
        {"Q857 SRAM", "Q857DEMO", "1\r100\r65\r", "Write data =  65 ,Read data =  65.", "sram-q857.bin", {{100, 65}}},
        {"Q858 SRAM",
         "Q858DEMO",
         "1\r65535\r66\r",
         "Write data =  66 ,Read data =  66.",
         "sram-q858.bin",
         {{65535, 66}}},
    };
    for (const KilledProgram& k : cases) {
        SCOPED_TRACE(k.memory);
        std::string state = make_state_dir();
        Running run(k.program, state, k.keys);
        ASSERT_TRUE(run.wait_for(k.report)) << run.out << run.err();
        ASSERT_TRUE(run.kill_now()) << "the run ended by itself before the kill";
        std::string bytes = read_file(state + "/" + k.file);
        for (const Byte& b : k.kept) {
            // Stops the test before a file that is too short is read past its end.
            ASSERT_LT(b.at, bytes.size());
            EXPECT_EQ(uint8_t(bytes[b.at]), b.value) << "at " << b.at;
        }
    }
}

TEST(KilledRun, NandPageFilledIsInTheImageWhenTheRunIsKilled) {
    std::string state = make_state_dir();
    Running run("Q850DEMO", state, "f 3 0x41\r");
    ASSERT_TRUE(run.wait_for("Fill page 3 with 0x41(65)[time=")) << run.out << run.err();
    ASSERT_TRUE(run.kill_now());
    std::string page;
    ASSERT_TRUE(nand_page(read_file(state + "/nand-e3.bin"), 3, &page));
    // 0x41 is the letter A. Only the first 512 bytes of the page are compared.
    EXPECT_EQ(page.substr(0, 512), std::string(512, 'A'));
    // And the next run reads it back.
    Running again("Q850DEMO", state, "d 3\rquit\r");
    EXPECT_EQ(again.finish(), 0) << again.err();
    EXPECT_NE(again.out.find("41 41 41 41"), std::string::npos) << again.out;
}

// Memories no program writes and then waits: the kit's own calls in a
// controller of a child process, killed once it reports.
TEST(KilledRun, KitWritesAreInTheFileWhenTheProcessIsKilled) {
    {
        SCOPED_TRACE("clock RAM and registers");
        std::string state = make_state_dir();
        // Taken before the write, so that the saved time must lie between this moment and the
        // check below.
        time_t before = time(nullptr);
        ASSERT_TRUE(killed_after("state=" + state, [] {
            NvramWriteByte(3, 0x77);
            RtcWriteReg(1, 0x42);  // the minutes
        }));
        std::string image = read_file(state + "/rtc.bin");
        ASSERT_EQ(image.size(), 56u);
        // The RAM bytes start at offset 17, so byte 3 is at 20.
        EXPECT_EQ(uint8_t(image[17 + 3]), 0x77) << "RAM byte 3";
        // The registers start at offset 8, so register 1 is at 9.
        EXPECT_EQ(uint8_t(image[8 + 1]), 0x42) << "minutes register";
        int64_t saved;
        std::memcpy(&saved, image.data() + 48, 8);
        EXPECT_GE(saved, int64_t(before)) << "the time the registers were written";
        EXPECT_LE(saved, int64_t(time(nullptr)));
    }
    {
        SCOPED_TRACE("analog board EEPROM");
        std::string state = make_state_dir();
        ASSERT_TRUE(killed_after("board=q725,state=" + state, [] {
            EE_InitForBoard(725);
            EE_WriteEnable();
            EE_WriteByte(2, 5, 0x5A);
            EE_WriteProtect();
        }));
        std::string bytes = read_file(state + "/q725-eeprom.bin");
        ASSERT_EQ(bytes.size(), 2048u);
        // Page 2, byte 5 is at 2 * 256 + 5 = 517.
        EXPECT_EQ(uint8_t(bytes[2 * 256 + 5]), 0x5A);
    }
    {
        SCOPED_TRACE("flash disk A");
        std::string state = make_state_dir();
        ASSERT_TRUE(killed_after("state=" + state, [] {
            FlashResetModuleData();
            DiskResetModuleData();
            FileOpenWrite(0);
            // 19 is the length of the text without its closing zero, which therefore does not
            // become part of the file.
            FileWrite(0, "kept after the kill", 19);
            FlashFileHeader h;
            // The header is zeroed first because only eight characters of the name are copied,
            // without a closing zero.
            std::memset(&h, 0, sizeof h);
            std::memcpy(h.name, "kept.txt", 8);
            FileClose(0, &h);
        }));
        std::string host = state + "/from-disk.txt";
        RunOptions opt;
        opt.args = {"get", "kept.txt", host};
        std::string err;
        // The disk is checked by reading the file back with the disk tool in a new process, not by
        // offsets in the image.
        EXPECT_EQ(run_to_end("flashdisk", state, opt, &err), 0) << err;
        EXPECT_EQ(read_file(host), "kept after the kill");
    }
}

}  // namespace
