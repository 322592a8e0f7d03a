// New state files are made whole or not at all; a command that only reads
// never writes or makes one; files of the earlier layout stay readable.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "sim/host/setup_error.h"
#include "tests/state/state_rig.h"
#include "tests/support/program_harness.h"

using namespace state_test;
using kelm_test::make_state_dir;

namespace {

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> s;
    for (const auto& e : std::filesystem::directory_iterator(dir)) s.insert(e.path().filename().string());
    return s;
}

// A file system that cannot take a new file's size refuses the run at once,
// and leaves neither the file nor a piece of it.
TEST(NewFile, FullFileSystemRefusesTheRunAndLeavesNoPartOfTheFile) {
    struct Case {
        const char* machine;
        long limit;
        const char* file;
    } cases[] = {
        {"", 100000, "flash.bin"},                 // the EEPROM and the clock fit, the flash does not
        {"board=q854", 100 << 20, "nand-79.bin"},  // the 128 MB chip's image is larger
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        std::string state = make_state_dir();
        RunOptions opt;
        opt.machine = k.machine;
        opt.file_size_limit = k.limit;
        std::string err;
        EXPECT_EQ(run_to_end("echo", state, opt, &err), sim::kStatusStateFile) << err;
        EXPECT_NE(err.find("cannot create state file '" + state + "/" + k.file + "'"), std::string::npos) << err;
        EXPECT_NE(err.find("make room there, or choose another --state"), std::string::npos) << err;
        for (const std::string& n : names_in(state))
            EXPECT_EQ(n.find(k.file), std::string::npos) << n << " left in the folder";
        // With room, the same folder works.
        opt.file_size_limit = 0;
        EXPECT_EQ(run_to_end("echo", state, opt, &err), 70) << err;
        EXPECT_TRUE(exists(state + "/" + k.file));
    }
}

TEST(NewFile, ListAndGetNeitherWriteNorMakeAStateFile) {
    // A folder that does not exist stays so.
    std::string none = make_state_dir() + "/never";
    RunOptions list;
    list.args = {"list"};
    std::string err;
    EXPECT_EQ(run_to_end("flashdisk", none, list, &err), 0) << err;
    EXPECT_FALSE(exists(none));

    // A folder with files: every one as it was, nothing added but the lock.
    std::string state = make_state_dir();
    std::string host = state + "/host.txt";
    write_file(host, "on the disk");
    RunOptions put;
    put.args = {"put", host, "f.txt"};
    ASSERT_EQ(run_to_end("flashdisk", state, put, &err), 0) << err;
    std::filesystem::remove(host);
    std::set<std::string> names = names_in(state);
    std::map<std::string, std::string> bytes;
    std::map<std::string, int64_t> mtimes;
    for (const std::string& n : names) {
        struct stat st;
        stat((state + "/" + n).c_str(), &st);
        mtimes[n] = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        if (n != ".lock") bytes[n] = read_file(state + "/" + n);
    }
    RunOptions get;
    get.args = {"get", "f.txt", make_state_dir() + "/back.txt"};
    EXPECT_EQ(run_to_end("flashdisk", state, list, &err), 0) << err;
    EXPECT_EQ(run_to_end("flashdisk", state, get, &err), 0) << err;
    EXPECT_EQ(names_in(state), names);
    // Files that may be read but not written are enough for them.
    for (const auto& [n, b] : bytes) chmod((state + "/" + n).c_str(), 0444);
    chmod(state.c_str(), 0777);
    chmod((state + "/.lock").c_str(), 0666);
    OtherUser other({"flashdisk"}, state);
    if (!other.unavailable().empty())
        GTEST_SKIP() << "files that can only be read need a run as another user: " << other.unavailable();
    list.other_user = &other;
    EXPECT_EQ(run_to_end("flashdisk", state, list, &err), 0) << err;
    for (const auto& [n, b] : bytes) chmod((state + "/" + n).c_str(), 0644);
    for (const auto& [n, b] : bytes) {
        struct stat st;
        stat((state + "/" + n).c_str(), &st);
        EXPECT_TRUE(read_file(state + "/" + n) == b) << n << " changed";
        EXPECT_EQ(int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, mtimes[n]) << n << " was written";
    }
}

// A NAND image as earlier runs saved it (the pages written, nothing after
// them) is read, written to and stays in that layout.
TEST(NewFile, NandImageOfTheEarlierLayoutIsTakenAndKeepsItsLayout) {
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    std::string image = "KELMNAND" + le32(0xE3) + le32(512) + le32(1) + le32(300) + le32(1) + le32(5 * 16 + 2) +
                        std::string(512, 'z') + std::string(16, char(0xFF));
    std::string state = make_state_dir();
    write_file(state + "/nand-e3.bin", image);
    Running run("Q850DEMO", state, "b 5\rd 2\rf 7 0x33\rquit\r");
    EXPECT_EQ(run.finish(), 0) << run.err();
    EXPECT_NE(run.out.find("7A 7A 7A 7A"), std::string::npos) << "page 2 of block 5 read back";
    std::string after = read_file(state + "/nand-e3.bin");
    EXPECT_EQ(after.substr(0, 28), image.substr(0, 24) + le32(2)) << "header kept, one page more";
    std::string page;
    ASSERT_TRUE(nand_page(after, 5 * 16 + 2, &page));
    EXPECT_EQ(page.substr(0, 512), std::string(512, 'z'));
    ASSERT_TRUE(nand_page(after, 5 * 16 + 7, &page));
    EXPECT_EQ(page.substr(0, 512), std::string(512, '3'));
}

}  // namespace
