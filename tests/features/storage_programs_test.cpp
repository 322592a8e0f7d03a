// The memory, file and configuration demos as separate runs that share a
// state folder, and the host tool for the flash disks.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/program_harness.h"

using kelm_test::make_state_dir;
using kelm_test::read_file;
using kelm_test::run_program;
using kelm_test::SameText;
using kelm_test::write_file;

namespace {

// Takes two longs for every format, so a caller passes both even if the text uses just one; printf
// ignores surplus arguments. The conversions have to be %ld, and text past 255 characters is cut
// off.
std::string fmt(const char* f, long a, long b) {
    char buf[256];
    std::snprintf(buf, sizeof buf, f, a, b);
    return buf;
}

// The controller EEPROM image with a disk layout word in block 7.
void write_layout(const std::string& dir, uint16_t word) {
    // Eight blocks of 256 bytes, erased to 0xFF. The word sits in the last two bytes of block 7,
    // low byte first: 0x0F81 puts 0x81 at 2046 and 0x0F at 2047. Taken in groups of three bits
    // from the low end, it reads 1, 0, 6 for disk A, disk B and the rest; 0x0E38 reads 0, 7, 0.
    std::string e(2048, '\xFF');
    e[7 * 256 + 254] = char(word & 0xFF);
    e[7 * 256 + 255] = char(word >> 8);
    write_file(dir + "/eeprom.bin", e);
}

// A 512 KB flash image (0x80000-0xFFFFF): erased, the start-up code's first
// byte in the top segment, and the given bytes from the bottom of disk A.
std::string flash_image(const std::string& disk_a) {
    // The replace swaps equal lengths, so the image stays 512 KB as long as disk_a fits in it.
    // Image offset 0 is linear 0x80000, hence offset 0x70000 is linear 0xF0000. That byte is
    // written last and would overwrite disk data reaching so far.
    std::string img(512 * 1024, '\xFF');
    img.replace(0, disk_a.size(), disk_a);
    img[0x70000] = '\xEB';
    return img;
}

// Builds the 32-byte header that stands directly in front of a file's data. at_linear is the
// linear address of the header itself, and it must match the place where the caller puts the
// string in the image, because the data pointer is derived from it.
std::string header(const char* name, uint32_t size, uint16_t crc, uint32_t at_linear) {
    uint8_t h[32];
    std::memset(h, 0, sizeof h);
    h[0] = 0xC3;
    h[1] = 0x5E;
    // Names shorter than 12 characters are padded with zeros. A name of exactly 12, such as
    // config_2.ini, fills bytes 2 to 13 and has no terminator.
    std::strncpy(reinterpret_cast<char*>(h + 2), name, 12);
    h[14] = 46;
    h[15] = 3;
    h[16] = 4;
    for (int i = 0; i < 4; ++i) h[20 + i] = uint8_t(size >> (8 * i));
    // The data address is stored as offset and segment, low bytes first, with the offset kept
    // below 16. A header at 0x80000 has its data at 0x80020, which gives offset 0 and segment
    // 0x8002: bytes 26 and 27 become 0x02 and 0x80.
    uint32_t data = at_linear + 32;
    h[24] = uint8_t(data & 15);
    h[26] = uint8_t((data >> 4) & 0xFF);
    h[27] = uint8_t(data >> 12);
    h[28] = uint8_t(crc);
    h[29] = uint8_t(crc >> 8);
    // The two status bytes stay erased. Flash programming can clear bits but not set them, so 0xFF
    // leaves room to mark the file later.
    h[30] = h[31] = 0xFF;
    return std::string(reinterpret_cast<char*>(h), 32);
}

// CRC-16 with polynomial 0x1021, start value 0, high bit first. The single byte 0x01 enters as
// 0x0100, reaches 0x8000 after seven shifts and becomes 0x1021 on the eighth. With a start value
// of 0, an empty string or one of zero bytes yields 0.
uint16_t crc16(const std::string& s) {
    uint16_t crc = 0;
    for (unsigned char ch : s) {
        crc = uint16_t(crc ^ (ch << 8));
        for (int k = 0; k < 8; ++k) crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

}  // namespace

TEST(StoragePrograms, NvramWriterThenReader) {
    std::string dir = make_state_dir();
    auto w = run_program("nvramwr", "1\r", {.state_dir = dir});
    EXPECT_EQ(w.status, 0) << w.err;
    std::string want = "PLease insert a valume to write to NVRAM: 1\r\n";
    // The typed 1 goes to address 0 and the value grows with the address, so address 30 holds 31.
    // The writer's text names the value first and the reader's the address first, which is why the
    // arguments swap places below.
    for (int a = 0; a <= 30; ++a) want += fmt("\n\rWrite the valume %ld to RVRAM address %ld", a + 1, a);
    EXPECT_TRUE(SameText(want, w.out));

    auto r = run_program("nvramrd", "", {.state_dir = dir});
    EXPECT_EQ(r.status, 0) << r.err;
    want.clear();
    for (int a = 0; a <= 30; ++a) want += fmt("\n\rThe valume of writing to NVRAM address %ld is %ld", a, a + 1);
    EXPECT_TRUE(SameText(want, r.out));
}

TEST(StoragePrograms, EepromWriterThenReader) {
    std::string dir = make_state_dir();
    auto w = run_program("eepromwr", "7\r", {.state_dir = dir});
    EXPECT_EQ(w.status, 0) << w.err;
    std::string want =
        "Warning:The block of 0 address is used by system\n"
        "\r\nPLease insert a value writting to 1 block of EEPROM only:7\r\n";
    // The writer prints the sum before it is cut to a byte, up to 262 at address 255. The reader
    // shows what the cell holds, so its value wraps: address 249 gives 256 & 0xFF = 0.
    for (int a = 0; a <= 255; ++a) want += fmt("\rWritting the value %ld to address %ld of EEPROM\n", 7 + a, a);
    EXPECT_TRUE(SameText(want, w.out));

    // One key for each pause: the reader stops after 25, 50 and so on up to 250 values, ten times
    // in all. The last five values come without a further pause.
    auto r = run_program("eepromrd", "abcdefghij", {.state_dir = dir});
    EXPECT_EQ(r.status, 0) << r.err;
    want.clear();
    for (int a = 0; a <= 255; ++a) {
        want += fmt("\n\r The value writing to 1 block address %ld of EEPROM is %ld", a, (7 + a) & 0xFF);
        if ((a + 1) % 25 == 0 && a + 1 <= 250) want += "\n\rPress any key to continue...";
    }
    EXPECT_TRUE(SameText(want, r.out));
    // The writer left the chip write-protected: its contents stay.
    std::string e = read_file(dir + "/eeprom.bin");
    ASSERT_EQ(e.size(), 2048u);
    // Block 1 starts at offset 256, and its last cell holds 262 & 0xFF = 6. The first byte of
    // block 0 must still be erased, as the writer is to leave the system's block alone.
    EXPECT_EQ(uint8_t(e[256 + 255]), (7 + 255) & 0xFF);
    EXPECT_EQ(uint8_t(e[0]), 0xFF);
}

TEST(StoragePrograms, FlashWriterThenReader) {
    std::string dir = make_state_dir();
    // There is a pause after 100 values and another after 200. The x goes past the first and the q
    // ends the run at the second, so 200 lines are expected.
    auto w = run_program("flashwr", "250\rxq", {.state_dir = dir});
    EXPECT_EQ(w.status, 0) << w.err;
    std::string want = "\r\nPlease Input a value writting to segment 0x9000 of Flash Member: 250\r\n";
    for (int o = 0; o < 200; ++o) {
        want += fmt("\r\nThe value %ld is writting to offset %ld of Flash Memory", 250 + o, o);
        if ((o + 1) % 100 == 0) want += "\r\nPress q to quit or any key to continue...";
    }
    EXPECT_TRUE(SameText(want, w.out));

    // An upper-case Q ends the reader at its first pause, so just offsets 0 to 99 appear. The
    // values wrap at a byte here: offset 6 shows 0, where the writer printed 256.
    auto r = run_program("flashrd", "Q", {.state_dir = dir});
    EXPECT_EQ(r.status, 0) << r.err;
    want.clear();
    for (int o = 0; o < 100; ++o)
        want += fmt("\r\nThe value which segment %ld of Flash Member is %ld", o, (250 + o) & 0xFF);
    want += "\r\nPress q to quit or any key to continue...";
    EXPECT_TRUE(SameText(want, r.out));
}

TEST(StoragePrograms, ARunWithTheOtherFlashSizeKeepsTheFlashOfThisOne) {
    std::string dir = make_state_dir();
    auto w = run_program("flashwr", "5\rq", {.state_dir = dir});
    EXPECT_EQ(w.status, 0) << w.err;
    // Both runs use the same state folder. Had the second run replaced the contents the default
    // machine sees, offset 99 would read 9 + 99 = 108; the expected 104 is 5 + 99 from the first
    // run.
    auto small = run_program("flashwr", "9\rq", {.machine = "flash=0xB0", .state_dir = dir});
    EXPECT_EQ(small.status, 0) << small.err;
    auto r = run_program("flashrd", "q", {.state_dir = dir});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\r\nThe value which segment 99 of Flash Member is 104\r\n"), std::string::npos)
        << kelm_test::visible(r.out.substr(0, 200));
}

TEST(StoragePrograms, FileDemoTwiceShrinksTheFreeRoom) {
    std::string dir = make_state_dir();
    // __DATE__ is the day this test was compiled, so the comparison needs filedemo to print that
    // same day.
    const std::string date = std::string("test ") + __DATE__ + "\r\n";
    auto first = run_program("filedemo", "", {.state_dir = dir});
    EXPECT_EQ(first.status, 0) << first.err;
    // Disk A spans seven segments, and the free size leaves out the 32 bytes of the next header: 7
    // * 65536 - 32 = 458720. Each run stores 1692 bytes of text plus a header, 1724 together,
    // which leaves 456996 and then 455272.
    EXPECT_TRUE(SameText("Free size is 458720 bytes\r\n" + date, first.out));
    auto second = run_program("filedemo", "", {.state_dir = dir});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_TRUE(SameText("Free size is 456996 bytes\r\n" + date, second.out));

    // Both files are on the disk with their CRC; the tool fetches the text back.
    auto list = run_program("flashdisk", "", {.args = {"list"}, .state_dir = dir});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("test1.txt        1692  2202-08-11 11:30:08"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("2 files, 455272 bytes free"), std::string::npos) << list.out;
    std::string back = dir + "/back.txt";
    auto get = run_program("flashdisk", "", {.args = {"get", "test1.txt", back}, .state_dir = dir});
    EXPECT_EQ(get.status, 0) << get.err;
    std::string text;
    // The expected length is 100 * 15 fixed characters, line ends included, plus 192 digits: 1692
    // bytes, as in the listing.
    for (int i = 1; i <= 100; ++i) text += "This is line " + std::to_string(i) + "\r\n";
    EXPECT_EQ(read_file(back), text);
}

TEST(StoragePrograms, FileDemoReportsADiskItCannotOpen) {
    std::string dir = make_state_dir();
    write_layout(dir, 0x0E38);  // disk A has no segments
    auto r = run_program("filedemo", "", {.state_dir = dir});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameText(std::string("Free size is 0 bytes\r\ntest ") + __DATE__ +
                             "\r\nCan not Open a file for writing data,error=-1\r\n",
                         r.out));
}

TEST(StoragePrograms, FileDemoClearsTheDiskBelow2000BytesFreeOnly) {
    // Disk A of one segment (65,504 bytes of room), holding one file that
    // leaves the given room.
    struct Case {
        uint32_t free;
        bool cleared;
    } cases[] = {{1999, true}, {2000, false}};
    for (const Case& k : cases) {
        std::string dir = make_state_dir();
        write_layout(dir, 0x0F81);  // A 1, B 0, rest 6
        // The header of big and the one reserved for the next file take 32 bytes each out of the
        // 65536. For 2000 bytes free the size is 63472, for 1999 it is 63473. The header needs the
        // right CRC and address so that the chain counts as intact and the free size alone
        // decides.
        const uint32_t size = 65504 - 32 - k.free;
        std::string big(size, 'b');
        write_file(dir + "/flash.bin", flash_image(header("big", size, crc16(big), 0x80000) + big));
        auto r = run_program("filedemo", "", {.state_dir = dir});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(SameText("Free size is " + std::to_string(k.free) + " bytes\r\ntest " + __DATE__ + "\r\n", r.out));
        std::string img = read_file(dir + "/flash.bin");
        // On a cleared disk the new file starts at 0; otherwise it follows directly behind big, at
        // 63504 for the 2000-byte case. The free size in the output is the one before clearing, so
        // the image has to show which way the program went.
        const size_t at = k.cleared ? 0 : 32 + size;  // where test1.txt went
        ASSERT_GT(img.size(), at + 32);
        EXPECT_EQ(img.substr(at, 11), std::string("\xC3\x5Etest1.txt", 11)) << k.free;
        EXPECT_EQ(uint8_t(img[at + 20]) | uint8_t(img[at + 21]) << 8, 1692) << k.free;
        EXPECT_EQ(img.substr(2, 3) == "big", !k.cleared) << k.free;
    }
}

TEST(StoragePrograms, FileDemoReportsAFailedWriteOrClose) {
    // Sector 0 protected: no data byte takes.
    std::string dir = make_state_dir();
    auto r = run_program("filedemo", "", {.machine = "flash-protect=0x01", .state_dir = dir});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameText(std::string("Free size is 458720 bytes\r\ntest ") + __DATE__ +
                             "\r\nCan not write data to the file,error=-4\r\n",
                         r.out));

    // The file ends where the protected sector 1 begins, which holds an old
    // header that the close must erase first.
    dir = make_state_dir();
    // Leaves exactly 1724 bytes in the first segment. The old file ends at 63812, and the new
    // header and its 1692 bytes of text end at 65536, so the writes succeed in sector 0 and the
    // trouble starts with the close.
    const uint32_t size = 0x10000 - 32 - 1724;
    std::string one(size, 'o');
    std::string img = flash_image(header("one", size, crc16(one), 0x80000) + one);
    img.replace(0x10000, 32, header("ghost", 10, 0, 0x90000));
    write_file(dir + "/flash.bin", img);
    r = run_program("filedemo", "", {.machine = "flash-protect=0x02", .state_dir = dir});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameText("Free size is " + std::to_string(458720 - 32 - size) + " bytes\r\ntest " + __DATE__ +
                             "\r\nCan not close the file,error=-4\r\n",
                         r.out));
}

TEST(StoragePrograms, IniDemoWithoutAndWithItsConfigurationFile) {
    std::string dir = make_state_dir();
    auto none = run_program("INIDEMO", "", {.state_dir = dir});
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_TRUE(SameText("Baudrate=9600\n\rID=Error\n\rpi=1.230000\n\rHex_Value=ffff(Hex)\n\r", none.out));

    std::string ini = dir + "/config_2.ini";
    // These are 53 bytes with the CR LF pairs counted, the number the tool reports below. The
    // upper-case BAUDRATE also checks that the case of a key does not matter.
    write_file(ini, "*BAUDRATE=19200\r\n*ID=Node7\r\n*pi=3.14\r\n*Hex_Value=1F\r\n");
    auto put = run_program("flashdisk", "", {.args = {"put", ini}, .state_dir = dir});
    EXPECT_EQ(put.status, 0) << put.err;
    EXPECT_EQ(put.out, "put config_2.ini (53 bytes) on disk A\n");
    auto with = run_program("INIDEMO", "", {.state_dir = dir});
    EXPECT_EQ(with.status, 0) << with.err;
    EXPECT_TRUE(SameText("Baudrate=19200\n\rID=Node7\n\rpi=3.140000\n\rHex_Value=1f(Hex)\n\r", with.out));

    // A later copy under the same name shadows the first.
    write_file(ini, "*Baudrate = 4800 *Hex_Value=beef");
    put = run_program("flashdisk", "", {.args = {"put", ini}, .state_dir = dir});
    EXPECT_EQ(put.status, 0) << put.err;
    with = run_program("INIDEMO", "", {.state_dir = dir});
    EXPECT_TRUE(SameText("Baudrate=4800\n\rID=Error\n\rpi=1.230000\n\rHex_Value=beef(Hex)\n\r", with.out));

    auto cleared = run_program("flashdisk", "", {.args = {"delete-all"}, .state_dir = dir});
    EXPECT_EQ(cleared.out, "disk A cleared\n");
    with = run_program("INIDEMO", "", {.state_dir = dir});
    EXPECT_TRUE(SameText(none.out, with.out));
}

TEST(StoragePrograms, SampleConfigurationFileGoesOnDiskAAsTheReadmeSays) {
    std::string dir = make_state_dir();
    auto put = run_program("flashdisk", "",
                           {.args = {"put", KELM_SOURCE_DIR "/demos/features/config_2.ini"}, .state_dir = dir});
    EXPECT_EQ(put.status, 0) << put.err;
    // An empty error stream means the tool had no warning about lines without an asterisk. The
    // values expected below are tied to the sample file and change with it.
    EXPECT_EQ(put.err, "");
    auto r = run_program("INIDEMO", "", {.state_dir = dir});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameText("Baudrate=19200\n\rID=Node7\n\rpi=3.140000\n\rHex_Value=1f(Hex)\n\r", r.out));
}

TEST(StoragePrograms, PlainKeyValueFileIsToldAboutWhenPutAndGivesTheDefaults) {
    // The warning quotes the first offending line without its indent and counts the others. Text
    // that merely contains an equals sign, as in the last case, must not trigger it.
    struct Case {
        const char* text;
        const char* warning;  // null: none
    } cases[] = {
        {"Baudrate=19200\r\nID=Node7\r\n", "line 1, 'Baudrate=19200', has no '*' in front"},
        {"Baudrate=19200\nID = Node7\npi=3.14\n", "do not see it (nor 2 more lines like it)"},
        {"*Baudrate=19200\n  ID=Node7\n", "line 2, 'ID=Node7'"},
        {"*Baudrate=19200 *ID=Node7\n", nullptr},
        {"1 + 1 = 2, said the notes\n", nullptr},
    };
    for (const Case& c : cases) {
        std::string dir = make_state_dir(), ini = dir + "/config_2.ini";
        write_file(ini, c.text);
        auto put = run_program("flashdisk", "", {.args = {"put", ini}, .state_dir = dir});
        // The warning does not stop the put: the file is stored and the status is 0 in all the
        // cases.
        EXPECT_EQ(put.status, 0) << c.text << put.err;
        if (c.warning)
            EXPECT_NE(put.err.find(c.warning), std::string::npos) << c.text << put.err;
        else
            EXPECT_EQ(put.err, "") << c.text;
    }
    // What INIDEMO makes of the plain file: its defaults, as with no file.
    std::string dir = make_state_dir(), ini = dir + "/config_2.ini";
    write_file(ini, "Baudrate=19200\r\nID=Node7\r\n");
    run_program("flashdisk", "", {.args = {"put", ini}, .state_dir = dir});
    auto r = run_program("INIDEMO", "", {.state_dir = dir});
    EXPECT_TRUE(SameText("Baudrate=9600\n\rID=Error\n\rpi=1.230000\n\rHex_Value=ffff(Hex)\n\r", r.out));
}

TEST(StoragePrograms, ToolReportsDamagedChainsAndProgramsSurviveThem) {
    struct Case {
        const char* what;
        std::string disk;
        const char* problem;
    };
    const std::string good = "*ID=ok ";
    const uint32_t a = 0x80000;
    // Flipping one bit makes the stored CRC wrong whatever the data is.
    std::string bad_crc = header("config_2.ini", uint32_t(good.size()), uint16_t(crc16(good) ^ 1), a) + good;
    // A size that runs past the disk, and a status that no deleted mark can go over.
    std::string broken = header("one", 3, crc16("abc"), a) + "abc" + header("config_2.ini", 0xFFFFFFF0u, 0, a + 35);
    broken[35 + 30] = broken[35 + 31] = '\0';
    // Header and data end at 0x6FFF0, linear 0xEFFF0, 16 bytes short of the end of disk A. The
    // data is all zeros, whose CRC is 0, so the header's CRC is right and the cut-off header is
    // what remains to report.
    std::string truncated = header("big", 0x6FFD0, 0, a);  // the next header would sit in the last 16 bytes
    truncated.resize(32 + 0x6FFD0, '\0');
    truncated += std::string("\xC3\x5E", 2);
    const Case cases[] = {
        {"bad CRC", bad_crc, "problem: bad CRC in config_2.ini at 8000:0000"},
        {"broken chain", broken, "problem: broken chain at 8002:0003"},
        {"truncated header", truncated, "problem: truncated header at EFFF:0000"},
    };
    for (const Case& k : cases) {
        std::string dir = make_state_dir();
        std::string img = flash_image(k.disk);
        write_file(dir + "/flash.bin", img);
        // The time limits turn an endless walk along a damaged chain into a failure. The tool
        // answers damage with status 2, while both demos have to come to a normal end.
        auto list = run_program("flashdisk", "", {.args = {"list"}, .state_dir = dir, .timeout_seconds = 30});
        EXPECT_EQ(list.status, 2) << k.what << "\n" << list.out << list.err;
        EXPECT_NE(list.out.find(k.problem), std::string::npos) << k.what << "\n" << list.out;
        auto ini = run_program("INIDEMO", "", {.state_dir = dir, .timeout_seconds = 30});
        EXPECT_EQ(ini.status, 0) << k.what << ini.err;
        auto file = run_program("filedemo", "", {.state_dir = dir, .timeout_seconds = 30});
        EXPECT_EQ(file.status, 0) << k.what << file.err;
        // The file offered is the 512 KB image itself, more than even an empty disk A could hold.
        auto put = run_program("flashdisk", "", {.args = {"put", dir + "/flash.bin", "x"}, .state_dir = dir});
        EXPECT_EQ(put.status, 1) << k.what;
    }
}

TEST(StoragePrograms, CloseCutBeforeTheSizeCostsOnlyThatFileAndTheToolShowsItsLeftovers) {
    std::string dir = make_state_dir();
    const std::string date = std::string("test ") + __DATE__ + "\r\n";
    for (int i = 0; i < 2; ++i) ASSERT_EQ(run_program("filedemo", "", {.state_dir = dir}).status, 0);
    // The second header as a power cut inside its close left it: the size is erased.
    std::string img = read_file(dir + "/flash.bin");
    ASSERT_EQ(img.size(), 512u * 1024);
    // The second file's header begins at 1724 and its size field 20 bytes later, at 1744. This
    // overload replaces four bytes with four copies of 0xFF, so the image keeps its length.
    img.replace(1744, 4, 4, '\xFF');
    write_file(dir + "/flash.bin", img);

    auto list = run_program("flashdisk", "", {.args = {"list"}, .state_dir = dir});
    EXPECT_EQ(list.status, 0) << list.out << list.err;
    EXPECT_NE(list.out.find("test1.txt        1692  2202-08-11 11:30:08  0x"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("(left over)      1692  -                    -\n1 file, 455272 bytes free"),
              std::string::npos)
        << list.out;
    // An erased date byte printed as a number would show up as 255.
    EXPECT_EQ(list.out.find("255"), std::string::npos) << list.out;  // no made-up date

    auto third = run_program("filedemo", "", {.state_dir = dir});
    EXPECT_EQ(third.status, 0) << third.err;
    // The damaged file still takes up its 1724 bytes, so the free size is the same as before. The
    // third file goes behind it, which leaves 455272 - 1724 = 453548.
    EXPECT_TRUE(SameText("Free size is 455272 bytes\r\n" + date, third.out));
    list = run_program("flashdisk", "", {.args = {"list"}, .state_dir = dir});
    EXPECT_EQ(list.status, 0) << list.out;
    EXPECT_NE(list.out.find("(deleted)        1692  2202-08-11 11:30:08"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("2 files, 453548 bytes free"), std::string::npos) << list.out;

    // Bytes behind the last file that no header can go over: the next open
    // would fail, and the tool says so.
    img = read_file(dir + "/flash.bin");
    // Three files of 1724 bytes put the next header at 5172, linear 0x81434, shown as 8143:0004.
    // Byte 30 belongs to its status, and a zero there cannot be programmed back to 0xFF.
    img[3 * 1724 + 30] = '\0';
    write_file(dir + "/flash.bin", img);
    list = run_program("flashdisk", "", {.args = {"list"}, .state_dir = dir});
    EXPECT_EQ(list.status, 2) << list.out;
    EXPECT_NE(list.out.find("problem: bytes behind the last file at 8143:0004 are not erased"), std::string::npos)
        << list.out;
    auto fourth = run_program("filedemo", "", {.state_dir = dir});
    EXPECT_NE(fourth.out.find("Can not Open a file for writing data,error=-4\r\n"), std::string::npos) << fourth.out;
}

TEST(StoragePrograms, ToolRefusesBadRequests) {
    std::string dir = make_state_dir();
    // A wrong command line gives 64, a well-formed request that cannot be carried out gives 1. The
    // name with bytes above 0x7F is five bytes long, so it passes the length limit and is refused
    // for its content.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* err;
    } cases[] = {
        {{"get", "nothing.txt"}, 1, "no file 'nothing.txt' on disk A"},
        {{"--disk", "B", "list"}, 1, "disk B does not exist"},
        {{"--disk", "C", "list"}, 64, "--disk takes A or B"},
        {{"put", dir + "/missing"}, 1, "cannot read"},
        {{"put", dir + "/x", "a_name_too_long"}, 1, "must have 1 to 12 characters"},
        // Bytes the file system would store but never find again by name.
        {{"put", dir + "/x", "\xC3\xA9\xE2\x82\xAC"}, 1, "cannot hold the name"},
        {{"put", dir + "/x", "tab\tname"}, 1, "cannot hold the name"},
        {{"put", dir, "folder"}, 1, "cannot read"},
        {{"frobnicate"}, 64, "usage:"},
        {{"--colour", "red", "list"}, 64, "unknown machine setting 'colour'"},
        {{"--flash-protect", "0x1", "put", dir + "/x"}, 1, "the flash did not take the bytes"},
    };
    // Has to exist before the loop, otherwise the cases that put it would stop at "cannot read"
    // and not reach the check they are meant for.
    write_file(dir + "/x", "x");
    for (const Case& k : cases) {
        auto r = run_program("flashdisk", "", {.args = k.args, .state_dir = dir});
        EXPECT_EQ(r.status, k.status) << k.args[0];
        EXPECT_NE(r.err.find(k.err), std::string::npos) << r.err;
    }
    // A state folder that cannot be made: nothing is reported as put.
    auto r = run_program("flashdisk", "", {.args = {"--state", dir + "/x/state", "put", dir + "/x"}, .state_dir = dir});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("state folder"), std::string::npos) << r.err;
}
