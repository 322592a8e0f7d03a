// A state file that cannot be the chip's (cut short, too long, empty,
// unreadable, a folder in its place, holding what the chip cannot hold) is
// refused before the program starts, with the file named and left byte for
// byte as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/host/setup_error.h"
#include "tests/state/state_rig.h"
#include "tests/support/program_harness.h"

using namespace state_test;
using kelm_test::make_state_dir;

namespace {

// Damages state files in one way at a time and checks that the next run ends with
// kStatusStateFile, gives the expected message and leaves the damage in place. Most tests first
// let a run make whole files in a fresh state folder, then change one of them from outside and
// start a second run on the same folder. The table of memories gives the first test its files, the
// machine settings that bring them into use and their sizes. The last test turns this round: the
// files are whole and the process is short of descriptors, so no file may be blamed.
struct Memory {
    const char* file;
    const char* machine;  // a run that uses it
    size_t size;          // of a whole file: a new chip's
};
// A size of 0 means that the length is not fixed here: the size check is skipped and the cut is
// worked out from the image itself.
const Memory kMemories[] = {
    {"eeprom.bin", "", 2048},
    {"flash.bin", "", 512 * 1024},
    {"flash-256k.bin", "flash=0xB0", 256 * 1024},
    {"rtc.bin", "", 56},
    {"q237-eeprom.bin", "board=q237", 256 * 1024},
    {"q238-eeprom.bin", "board=q238", 256 * 1024},
    {"q725-eeprom.bin", "board=q725", 2048},
    {"q611-eeprom.bin", "board=q611", 2048},
    {"nand-e3.bin", "board=q850", 0},  // its records' room follows them
    {"sram-q857.bin", "board=q857", 128 * 1024},
    {"sram-q858.bin", "board=q858", 512 * 1024},
};

// Unreadable and Unwritable leave the bytes whole and change only the file's mode; Folder has no
// bytes at all.
enum class Damage { Short, Long, Empty, Unreadable, Unwritable, Folder };
const char* name(Damage d) {
    switch (d) {
        case Damage::Short:
            return "cut short";
        case Damage::Long:
            return "too long";
        case Damage::Empty:
            return "empty";
        case Damage::Unreadable:
            return "unreadable";
        case Damage::Unwritable:
            return "unwritable";
        default:
            return "a folder";
    }
}

// Where a NAND image's page records end: a file cut before is damaged.
size_t nand_records_end(const std::string& image) {
    // Reads four bytes, lowest first. The casts to uint8_t keep a byte of 0x80 or more from being
    // sign-extended into the higher ones.
    auto get32 = [&](size_t at) {
        return uint32_t(uint8_t(image[at])) | uint32_t(uint8_t(image[at + 1])) << 8 |
               uint32_t(uint8_t(image[at + 2])) << 16 | uint32_t(uint8_t(image[at + 3])) << 24;
    };
    // The count at offset 16 gives the number of 4-byte entries after the 20-byte header: with a
    // count of 2, at is 20 + 8 = 28.
    size_t at = 20 + 4 * size_t(get32(16));
    // The number of records is stored at that place, and records of 532 bytes follow it. With at
    // 28 and two records the end is 32 + 1064 = 1096, so the shortened file keeps 1095 bytes.
    return at + 4 + 532 * size_t(get32(at));
}

// The folder's other files, open to the other user, so that only the damaged one is refused.
void open_to_all(const std::string& state) {
    // The other user needs write and search permission on the folder itself, not just on its
    // files.
    chmod(state.c_str(), 0777);
    for (const auto& e : std::filesystem::directory_iterator(state))
        if (e.is_regular_file()) chmod(e.path().c_str(), 0666);
}

TEST(DamagedFile, RefusedWithItsNameAndLeftAsItWas) {
    // File modes do not hold root back, so the two permission cases run the program as another
    // user. Without one the whole test is skipped, the other kinds of damage included.
    OtherUser other({"echo"}, make_state_dir());
    if (!other.unavailable().empty())
        GTEST_SKIP() << "unreadable files need a run as another user: " << other.unavailable();
    for (const Memory& mem : kMemories) {
        for (Damage d :
             {Damage::Short, Damage::Long, Damage::Empty, Damage::Unreadable, Damage::Unwritable, Damage::Folder}) {
            SCOPED_TRACE(std::string(mem.file) + ", " + name(d));
            std::string state = make_state_dir();
            RunOptions opt;
            opt.machine = mem.machine;
            std::string err;
            // This run is only there to create the files; 70 is the status expected of it, not a
            // failure.
            ASSERT_EQ(run_to_end("echo", state, opt, &err), 70) << err;  // the chips' new files
            const std::string path = state + "/" + mem.file;
            std::string whole = read_file(path);
            ASSERT_FALSE(whole.empty());
            if (mem.size) {
                ASSERT_EQ(whole.size(), mem.size);
            }
            std::string damaged;
            switch (d) {
                case Damage::Short:
                    // One byte less than needed is the smallest cut: 2047 of 2048 for eeprom.bin.
                    // A NAND image is cut inside its last record, since losing only the spare room
                    // behind the records would not be damage.
                    damaged = whole.substr(0, (mem.size ? mem.size : nand_records_end(whole)) - 1);
                    break;
                case Damage::Long:
                    damaged = whole + '\0';
                    break;
                case Damage::Empty:
                    break;
                case Damage::Unreadable:
                case Damage::Unwritable:
                    damaged = whole;
                    break;
                case Damage::Folder:
                    break;
            }
            // The name must be free first: mkdir fails on one that exists.
            unlink(path.c_str());
            if (d == Damage::Folder) {
                ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
            } else {
                write_file(path, damaged);
            }
            if (d == Damage::Unreadable || d == Damage::Unwritable) {
                open_to_all(state);
                // Must come after open_to_all, which would set this file back to 0666. Mode 0444
                // still lets the file be read, so only opening it for writing can fail.
                chmod(path.c_str(), d == Damage::Unreadable ? 0 : 0444);
                opt.other_user = &other;
            }
            EXPECT_EQ(run_to_end("echo", state, opt, &err), sim::kStatusStateFile) << err;
            EXPECT_NE(err.find("'" + path + "'"), std::string::npos) << err;
            EXPECT_NE(err.find("remove it to start with a new chip, or choose another --state"), std::string::npos)
                << err;
            if (d == Damage::Folder) {
                EXPECT_TRUE(std::filesystem::is_directory(path));
                EXPECT_TRUE(std::filesystem::is_empty(path));
            } else {
                // Gives the owner read permission again, without which a file of mode 0 could not
                // be read back for the comparison.
                chmod(path.c_str(), 0644);
                EXPECT_TRUE(read_file(path) == damaged) << "the file changed";
            }
        }
    }
}

TEST(DamagedFile, SizeMessageGivesBothSizes) {
    std::string state = make_state_dir();
    std::string err;
    ASSERT_EQ(run_to_end("echo", state, {}, &err), 70) << err;
    std::filesystem::resize_file(state + "/eeprom.bin", 2047);
    EXPECT_EQ(run_to_end("eepromrd", state, {}, &err), sim::kStatusStateFile);
    EXPECT_NE(err.find("eeprom.bin' (the controller's EEPROM) is 2047 bytes long where the chip takes 2048 bytes"),
              std::string::npos)
        << err;
}

// Contents a chip cannot hold, whatever the size.
TEST(DamagedFile, ContentsTheChipCannotHoldAreRefused) {
    // Overwrites eight bytes in place. At offset 48 these are the last eight of the 56 in rtc.bin,
    // where the saved time lies.
    auto put64 = [](std::string& s, size_t at, int64_t v) { std::memcpy(s.data() + at, &v, 8); };
    struct Case {
        const char* what;
        const char* file;
        const char* machine;
        // Each of these changes bytes without changing the length, so the refusal must come from
        // the contents and not from a size check.
        std::function<void(std::string&)> damage;
        const char* says;
    } cases[] = {
        {"clock's saved time the smallest 64-bit value", "rtc.bin", "",
         [&](std::string& s) { put64(s, 48, INT64_MIN); }, "holds a saved time of -9223372036854775808 s"},
        {"clock's saved time the largest 64-bit value", "rtc.bin", "", [&](std::string& s) { put64(s, 48, INT64_MAX); },
         "holds a saved time of 9223372036854775807 s"},
        {"clock's saved time before 1970", "rtc.bin", "", [&](std::string& s) { put64(s, 48, -1); }, "outside 0 to"},
        {"clock image without its mark", "rtc.bin", "", [](std::string& s) { s[0] = 'X'; },
         "does not start with the clock chip's mark"},
        {"NAND image without its mark", "nand-e3.bin", "board=q850", [](std::string& s) { s[0] = 'X'; },
         "does not start with the NAND chip's mark"},
        {"NAND image of another chip", "nand-e3.bin", "board=q850", [](std::string& s) { s[8] = char(0xE6); },
         "holds a chip of device code 0xE6 with 512 blocks, not 0xE3 with 512"},
        {"NAND page beyond the chip", "nand-e3.bin", "board=q850",
         [](std::string& s) { std::memcpy(s.data() + 20 + 8 + 4, "\xFF\xFF\x00\x00", 4); },
         "holds page 65535, beyond the chip"},
        {"NAND page twice", "nand-e3.bin", "board=q850",
         [](std::string& s) { std::memcpy(s.data() + 20 + 8 + 4 + 532, s.data() + 20 + 8 + 4, 4); }, "twice"},
    };
    // In the NAND cases 20 + 8 + 4 = 32 is where the first record begins, with its page number,
    // and the second begins 532 bytes later at 564. The bytes FF FF 00 00, lowest first, make page
    // 65535; copying the four bytes at 32 to 564 gives both records the same page.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::string state = make_state_dir();
        RunOptions opt;
        opt.machine = k.machine;
        std::string err;
        ASSERT_EQ(run_to_end("echo", state, opt, &err), 70) << err;
        const std::string path = state + "/" + k.file;
        std::string bytes = read_file(path);
        k.damage(bytes);
        write_file(path, bytes);
        EXPECT_EQ(run_to_end("echo", state, opt, &err), sim::kStatusStateFile) << err;
        EXPECT_NE(err.find(k.says), std::string::npos) << err;
        EXPECT_TRUE(read_file(path) == bytes) << "the file changed";
    }
}

// The disk commands, those that only read included, refuse the same way.
TEST(DamagedFile, DiskCommandsRefuseADamagedFlashImage) {
    for (const char* cmd : {"list", "get", "put", "delete-all"}) {
        SCOPED_TRACE(cmd);
        std::string state = make_state_dir();
        std::string err;
        ASSERT_EQ(run_to_end("echo", state, {}, &err), 70) << err;
        const std::string path = state + "/flash.bin";
        // One byte short of 512 * 1024 = 524288. The bytes are read after the cut, so the
        // comparison at the end is with the damaged file.
        std::filesystem::resize_file(path, 524287);
        std::string before = read_file(path);
        RunOptions opt;
        opt.args = {cmd};
        if (std::string(cmd) == "get") opt.args.push_back("x");
        // Any host file that exists will do, so that put has no other reason to fail.
        if (std::string(cmd) == "put") opt.args.push_back(path);
        EXPECT_EQ(run_to_end("flashdisk", state, opt, &err), sim::kStatusStateFile) << err;
        EXPECT_NE(err.find("flash.bin' (the controller's 512 KB flash) is 524287 bytes long"), std::string::npos)
            << err;
        EXPECT_TRUE(read_file(path) == before);
    }
}

// A state file that is a link to nothing is refused by name, by a run and
// by every disk command, those that only read included; nothing is made
// where it points.
TEST(DamagedFile, DanglingLinkIsRefusedByRunsAndDiskCommands) {
    for (const char* file : {"eeprom.bin", "flash.bin"}) {
        for (const std::vector<std::string>& cmd : std::vector<std::vector<std::string>>{
                 {"echo"}, {"flashdisk", "list"}, {"flashdisk", "get", "x"}, {"flashdisk", "delete-all"}}) {
            SCOPED_TRACE(std::string(file) + ", " + cmd[0] + (cmd.size() > 1 ? " " + cmd[1] : ""));
            std::string state = make_state_dir();
            const std::string path = state + "/" + file;
            // The folder exists and only the name in it is missing, so a run that created files
            // through the link would succeed and be caught below. No run comes before this one, as
            // it would put a real file where the link has to go.
            const std::string nowhere = make_state_dir() + "/nothing";
            ASSERT_EQ(symlink(nowhere.c_str(), path.c_str()), 0);
            RunOptions opt;
            // The first word is the program and the rest are its arguments; for echo the list is
            // empty.
            opt.args.assign(cmd.begin() + 1, cmd.end());
            std::string err;
            EXPECT_EQ(run_to_end(cmd[0], state, opt, &err), sim::kStatusStateFile) << err;
            EXPECT_NE(err.find("state file '" + path + "' ("), std::string::npos) << err;
            EXPECT_NE(err.find(") is a link to nothing; it is left as it is"), std::string::npos) << err;
            EXPECT_FALSE(exists(nowhere)) << "made through the link";
            EXPECT_EQ(std::filesystem::read_symlink(path).string(), nowhere) << "the link changed";
        }
    }
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines this macro when it builds with the address sanitizer; Clang is asked through
// __has_feature.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

// A process short of file descriptors names that, whichever file it was
// opening then, and never advises removing a file that is not at fault.
TEST(DamagedFile, RunOutOfDescriptorsBlamesNoFile) {
    // The sanitizers look at memory through a pipe of their own: without a
    // descriptor for it, their type checks report faults that are not there.
    if (kSanitized) GTEST_SKIP() << "a sanitized run short of descriptors reports faults of the sanitizers' own";
    std::string state = make_state_dir();
    std::string err;
    ASSERT_EQ(run_to_end("nvramwr", state, {}, &err), 70) << err;  // files that are whole
    // Counts the limits at which a state file was the thing that could not be opened.
    int short_of_descriptors = 0;
    bool ran = false;
    // Raises the limit one by one, so that the shortage moves through the places where the run
    // opens something, and stops at the first limit that is enough.
    for (long limit = 4; limit <= 24 && !ran; ++limit) {
        SCOPED_TRACE("ulimit -n " + std::to_string(limit));
        RunOptions opt;
        opt.machine = "com1=pty,com2=pty";
        opt.open_files_limit = limit;
        int status = run_to_end("nvramrd", state, opt, &err);
        EXPECT_EQ(err.find("remove it"), std::string::npos) << err;
        // Three ends are accepted: a state file that could not be opened, with the full message; a
        // refused setting, which is passed over uncounted; and status 0, which ends the loop.
        if (status == sim::kStatusStateFile) {
            EXPECT_NE(err.find(": Too many open files; this process has run out of file descriptors (ulimit -n sets "
                               "how many it may have), not a fault of the file, which is left as it is"),
                      std::string::npos)
                << err;
            ++short_of_descriptors;
        } else if (status != sim::kStatusRefusedSetting) {
            EXPECT_EQ(status, 0) << err;
            ran = true;
        }
    }
    // Without these two checks the test would also pass if no limit ever reached a state file, or
    // if every one was too low.
    EXPECT_GT(short_of_descriptors, 0) << "no limit ran short at a state file";
    EXPECT_TRUE(ran) << "none was enough";
}

}  // namespace
