// The launcher's first run on a machine without the build tools, with stand-ins
// for apt-get and id on a PATH of its own: apt's lines stay out of the
// launcher's, a failed install names its log, and a user who is not root is
// told what root runs.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/program_harness.h"

using kelm_test::read_file;

namespace {

void write_script(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    std::fputs(text.c_str(), f);
    std::fclose(f);
    chmod(path.c_str(), 0755);
}

struct FirstRun {
    int status;
    std::string err;
    std::string tmp;  // the launcher's TMPDIR
    bool apt_ran;
};

// Runs `./kelm list` with cmake, ninja, g++ and socat out of reach.
FirstRun first_run(int uid, int apt_status) {
    std::string dir = kelm_test::make_state_dir(), bin = dir + "/bin", tmp = dir + "/tmp";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(tmp);
    for (const char* tool : {"dirname", "mktemp", "rm"})
        std::filesystem::create_symlink(std::string("/usr/bin/") + tool, bin + "/" + tool);
    write_script(bin + "/id", "#!/bin/bash\necho " + std::to_string(uid) + "\n");
    write_script(bin + "/apt-get", "#!/bin/bash\necho ran >> " + dir +
                                       "/apt-ran\nfor ((i = 0; i < 240; i++)); do echo \"Unpacking package $i\"; done\n"
                                       "echo 'dpkg: warning' >&2\nexit " +
                                       std::to_string(apt_status) + "\n");
    std::string cmd = "cd " + dir + " && env -i PATH=" + bin + " TMPDIR=" + tmp + " HOME=" + dir + " /bin/bash " +
                      KELM_SOURCE_DIR "/kelm list >" + dir + "/out 2>" + dir + "/err </dev/null";
    int st = std::system(cmd.c_str());
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, read_file(dir + "/out") + read_file(dir + "/err"), tmp,
            std::filesystem::exists(dir + "/apt-ran")};
}

bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

TEST(LauncherSetup, RootInstallKeepsAptOutputInALogNamedOnlyOnFailure) {
    FirstRun ok = first_run(0, 0);
    EXPECT_TRUE(ok.apt_ran);
    EXPECT_TRUE(has(ok.err, "kelm: installing cmake ninja-build g++ socat")) << ok.err;
    EXPECT_FALSE(has(ok.err, "Unpacking")) << ok.err;
    EXPECT_FALSE(has(ok.err, "dpkg: warning")) << ok.err;
    EXPECT_TRUE(std::filesystem::is_empty(ok.tmp)) << "the log of a good install is not kept";

    FirstRun failed = first_run(0, 100);
    EXPECT_EQ(failed.status, 1);
    EXPECT_FALSE(has(failed.err, "Unpacking")) << failed.err;
    size_t at = failed.err.find("apt-get's output is in ");
    ASSERT_NE(at, std::string::npos) << failed.err;
    std::string log = failed.err.substr(at + 23, failed.err.find('\n', at) - at - 23);
    EXPECT_EQ(log.rfind(failed.tmp + "/", 0), 0u) << log;
    std::string logged = read_file(log);
    EXPECT_TRUE(has(logged, "Unpacking package 239")) << log;
    EXPECT_TRUE(has(logged, "dpkg: warning")) << log;
}

TEST(LauncherSetup, UserWhoIsNotRootIsToldTheCommandForRootWithoutSudo) {
    FirstRun user = first_run(1000, 0);
    EXPECT_EQ(user.status, 1);
    EXPECT_FALSE(user.apt_ran);
    EXPECT_TRUE(has(user.err, "as root, run: apt-get update && apt-get install -y cmake ninja-build g++ socat"))
        << user.err;
    EXPECT_FALSE(has(user.err, "sudo")) << user.err;
}

}  // namespace
