// The launcher's first run on a machine without the build tools, with stand-ins
// for apt-get and id on a PATH of its own: apt's lines stay out of the
// launcher's, a failed install names its log, and a user who is not root is
// told what root runs. Then the launcher in a clone of its own with a stand-in
// for cmake: runs started together, a link to the launcher, its messages; and
// CI's install of its tools. Then how `./kelm run` hands its options over, from
// a copy of the launcher whose build is done and whose programs are the built ones.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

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

struct InstallRun {
    int status;
    std::string err;
    std::string tmp;  // the script's TMPDIR
    bool apt_ran;
};

// Runs a copy of the kit's `script` (its path in the tree) in a clone of its
// own, with `args`, these host tools alone on PATH, and stand-ins for id
// (answering `uid`) and apt-get (240 lines, a warning, then `apt_status`).
InstallRun install_run(const std::string& script, const std::string& args, std::initializer_list<const char*> tools,
                       int uid, int apt_status) {
    std::string dir = kelm_test::make_state_dir(), bin = dir + "/bin", tmp = dir + "/tmp";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(tmp);
    for (const char* tool : tools) std::filesystem::create_symlink(std::string("/usr/bin/") + tool, bin + "/" + tool);
    write_script(bin + "/id", "#!/bin/bash\necho " + std::to_string(uid) + "\n");
    write_script(bin + "/apt-get", "#!/bin/bash\necho ran >> " + dir +
                                       "/apt-ran\nfor ((i = 0; i < 240; i++)); do echo \"Unpacking package $i\"; done\n"
                                       "echo 'dpkg: warning' >&2\nexit " +
                                       std::to_string(apt_status) + "\n");
    // The clone's lock and build folder are the test's.
    const std::string copy = dir + "/clone/" + script;
    std::filesystem::create_directories(std::filesystem::path(copy).parent_path());
    std::filesystem::copy_file(KELM_SOURCE_DIR "/" + script, copy);
    std::string cmd = "cd " + dir + " && env -i PATH=" + bin + " TMPDIR=" + tmp + " HOME=" + dir + " /bin/bash " +
                      copy + (args.empty() ? "" : " " + args) + " >" + dir + "/out 2>" + dir + "/err </dev/null";
    int st = std::system(cmd.c_str());
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, read_file(dir + "/out") + read_file(dir + "/err"), tmp,
            std::filesystem::exists(dir + "/apt-ran")};
}

// Runs `./kelm list` with cmake, ninja, g++ and socat out of reach.
InstallRun first_run(int uid, int apt_status) {
    return install_run("kelm", "list", {"dirname", "readlink", "mkdir", "flock", "mktemp", "rm"}, uid, apt_status);
}

bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

TEST(LauncherSetup, RootInstallKeepsAptOutputInALogNamedOnlyOnFailure) {
    InstallRun ok = first_run(0, 0);
    EXPECT_TRUE(ok.apt_ran);
    EXPECT_TRUE(has(ok.err, "kelm: installing cmake ninja-build g++ socat")) << ok.err;
    EXPECT_FALSE(has(ok.err, "Unpacking")) << ok.err;
    EXPECT_FALSE(has(ok.err, "dpkg: warning")) << ok.err;
    EXPECT_TRUE(std::filesystem::is_empty(ok.tmp)) << "the log of a good install is not kept";

    InstallRun failed = first_run(0, 100);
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
    InstallRun user = first_run(1000, 0);
    EXPECT_EQ(user.status, 1);
    EXPECT_FALSE(user.apt_ran);
    EXPECT_TRUE(has(user.err, "as root, run: apt-get update && apt-get install -y cmake ninja-build g++ socat"))
        << user.err;
    EXPECT_FALSE(has(user.err, "sudo")) << user.err;
}

// A clone with the launcher, its presets and a stand-in for cmake that builds
// slowly: a configure makes build/P/build.ninja and programs.txt (LED alone),
// a build writes bin/LED in two steps (a program started in between is not
// whole and ends 0, not 72). Two configures or two builds at once are caught
// by a folder each makes while it works, and end 1. The other tools are
// stand-ins too, and id says no root, so nothing is ever installed.
struct FakeClone {
    std::string dir = kelm_test::make_state_dir();
    std::string clone = dir + "/clone";
    std::string bin = dir + "/bin";

    FakeClone() {
        std::filesystem::create_directories(clone);
        std::filesystem::create_directories(bin);
        std::filesystem::copy_file(KELM_SOURCE_DIR "/kelm", clone + "/kelm");
        std::filesystem::copy_file(KELM_SOURCE_DIR "/CMakePresets.json", clone + "/CMakePresets.json");
        for (const char* tool : {"ninja", "g++", "socat"}) write_script(bin + "/" + tool, "#!/bin/bash\n");
        write_script(bin + "/id", "#!/bin/bash\necho 1000\n");
        write_script(bin + "/cmake", R"(#!/bin/bash
[ -f CMakePresets.json ] || { echo "CMake Error: Could not read presets from $PWD" >&2; exit 1; }
if [ "$1" = --preset ]; then
    b=build/$2
    mkdir -p "$b"
    mkdir "$b/configuring" || { echo "two configures at once" >&2; exit 1; }
    sleep 0.2
    printf 'LED\t\tflashes the LED\tprogram\n' >"$b/programs.txt"
    touch "$b/build.ninja"
    rmdir "$b/configuring"
    exit 0
fi
[ "$1" = --build ] && [ "$3" != "" ] || exit 2
b=build/$3
[ "${5:-}" = build.ninja ] && exit 0
mkdir "$b/building" || { echo "two builds at once" >&2; exit 1; }
mkdir -p "$b/bin" "$b/sim"
rm -f "$b/bin/LED"
printf '#!/bin/sh\n' >"$b/bin/LED"
chmod +x "$b/bin/LED"
sleep 0.2
echo 'exit 72' >>"$b/bin/LED"
touch "$b/sim/libkelm_sim.so"
rmdir "$b/building"
)");
    }

    // Runs the launcher (or a link to it) with ARGS in the background; the command that waits for it.
    std::string command(const std::string& args, const std::string& name, const std::string& launcher = "") const {
        return "cd " + dir + " && PATH=" + bin + ":$PATH " + (launcher.empty() ? clone + "/kelm" : launcher) + " " +
               args + " >" + dir + "/" + name + ".out 2>" + dir + "/" + name + ".err </dev/null; echo $? >" + dir +
               "/" + name + ".status";
    }
    int status(const std::string& name) const { return std::atoi(read_file(dir + "/" + name + ".status").c_str()); }
    std::string err(const std::string& name) const { return read_file(dir + "/" + name + ".err"); }
    std::string out(const std::string& name) const { return read_file(dir + "/" + name + ".out"); }
    void run(const std::string& args, const std::string& name, const std::string& launcher = "") const {
        std::system(command(args, name, launcher).c_str());
    }
};

bool has_build_headers() {
    for (const char* h :
         {"/usr/include/gtest/gtest.h", "/usr/include/gmock/gmock.h", "/usr/include/benchmark/benchmark.h"})
        if (!std::filesystem::exists(h)) return false;
    return true;
}

TEST(LauncherRunsTogether, RunsStartedTogetherBuildOneAtATimeAndStartWholePrograms) {
    if (!has_build_headers()) GTEST_SKIP() << "the launcher asks for the build's headers first";
    FakeClone c;
    // Twice: on a first build (configure and build due), then with the build there.
    for (int round = 0; round < 2; ++round) {
        std::string all;
        for (int i = 0; i < 4; ++i) {
            std::string name = "r" + std::to_string(round) + "-" + std::to_string(i);
            all += "( " + c.command("run LED --time-limit 0.1", name) + " ) & ";
        }
        std::system((all + "wait").c_str());
        int waited = 0;
        for (int i = 0; i < 4; ++i) {
            std::string name = "r" + std::to_string(round) + "-" + std::to_string(i);
            EXPECT_EQ(c.status(name), 72) << "round " << round << ", run " << i << ": " << c.err(name);
            if (has(c.err(name), "kelm: waiting for another run's build in build/default\n")) ++waited;
        }
        EXPECT_GE(waited, 1) << "a run that waits says so";
    }
}

TEST(LauncherRunsTogether, StartedProgramLetsGoOfTheBuildLockOnceLoaded) {
    // The launcher's way to start a program: the locked descriptor open across the exec, named in the environment.
    std::string dir = kelm_test::make_state_dir(), path = dir + "/default.lock";
    int lock = open(path.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    std::string machine = "KELM_MACHINE=realtime=off,panel=off,state=" + dir,
                fd = "KELM_BUILD_LOCK_FD=" + std::to_string(lock);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        close(in[1]);
        putenv(machine.data());
        putenv(fd.data());
        execl(KELM_BIN_DIR "/echo", "echo", nullptr);
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    close(in[0]);
    close(lock);  // the program's copy alone holds it now
    bool free = false, running = true;
    for (int i = 0; i < 400 && !free && running; ++i) {
        int other = open(path.c_str(), O_RDWR);
        free = other >= 0 && flock(other, LOCK_EX | LOCK_NB) == 0;
        if (other >= 0) close(other);
        running = waitpid(pid, nullptr, WNOHANG) == 0;
        if (!free) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_TRUE(free) << "the lock is still held by the running program";
    EXPECT_TRUE(running) << "the program ended before the lock was seen free";
    signal(SIGPIPE, SIG_IGN);  // a program that ended early fails the test, not the test binary
    const char keys[] = "exit 5\r";
    ssize_t wrote = write(in[1], keys, sizeof keys - 1);
    close(in[1]);
    int st = 0;
    for (int i = 0; i < 400 && waitpid(pid, &st, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    if (waitpid(pid, &st, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
    }
    EXPECT_EQ(wrote, ssize_t(sizeof keys - 1));
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 5) << st;
}

TEST(LauncherMessages, FoundThroughLinksToTheLauncher) {
    if (!has_build_headers()) GTEST_SKIP() << "the launcher asks for the build's headers first";
    FakeClone c;
    std::filesystem::create_directories(c.dir + "/path");
    // A link on PATH to a relative link to the launcher.
    std::filesystem::create_symlink("../clone/kelm", c.dir + "/path/kelm-rel");
    std::filesystem::create_symlink(c.dir + "/path/kelm-rel", c.dir + "/path/kelm");
    c.run("list", "list", c.dir + "/path/kelm");
    EXPECT_EQ(c.status("list"), 0) << c.err("list");
    EXPECT_TRUE(has(c.out("list"), "LED ")) << c.out("list");
    c.run("run LED --time-limit 0.1", "run", c.dir + "/path/kelm");
    EXPECT_EQ(c.status("run"), 72) << c.err("run");
}

TEST(LauncherMessages, FirstBuildIsAnnouncedByTheBuildNotByList) {
    if (!has_build_headers()) GTEST_SKIP() << "the launcher asks for the build's headers first";
    FakeClone c;
    c.run("list", "list");
    EXPECT_EQ(c.status("list"), 0) << c.err("list");
    EXPECT_EQ(c.err("list"), "");
    c.run("run LED", "first");
    EXPECT_EQ(c.status("first"), 72) << c.err("first");
    EXPECT_EQ(c.err("first"), "kelm: first build in build/default; this takes a few minutes\n");
    c.run("run LED", "again");
    EXPECT_EQ(c.err("again"), "");
}

TEST(LauncherMessages, ProgramNamedInAnotherCaseIsSuggested) {
    if (!has_build_headers()) GTEST_SKIP() << "the launcher asks for the build's headers first";
    FakeClone c;
    c.run("run led", "led");
    EXPECT_EQ(c.status("led"), 64);
    EXPECT_EQ(c.err("led"), "kelm: no program named 'led'; did you mean 'LED'? (./kelm list shows them)\n");
    c.run("run LEDS", "none");
    EXPECT_EQ(c.status("none"), 64);
    EXPECT_EQ(c.err("none"), "kelm: no program named 'LEDS' (./kelm list shows them)\n");
}

TEST(LauncherMessages, CommandsWithoutArgumentsRefuseOne) {
    FakeClone c;
    for (const char* cmd : {"list", "keys", "boards"}) {
        c.run(std::string(cmd) + " LED", cmd);
        EXPECT_EQ(c.status(cmd), 64) << cmd;
        std::string err = c.err(cmd);
        EXPECT_EQ(err.rfind(std::string("kelm: '") + cmd + "' takes no arguments ('LED' given)\nusage: ", 0), 0u)
            << err;
        EXPECT_FALSE(std::filesystem::exists(c.clone + "/build")) << cmd << " built before it refused";
    }
}

// .ci/run in a clone of its own, with stand-ins for apt-get and id and none of
// the tools it installs on PATH: apt's lines go to a log, shown only when the
// install fails. The clone has no launcher, so a good install stops at the
// first test step.
TEST(CiInstall, AptOutputIsShownOnlyWhenTheInstallFails) {
    for (int apt_status : {0, 100}) {
        InstallRun ci = install_run(".ci/run", "", {"dirname", "mktemp", "rm", "cat"}, 0, apt_status);
        const std::string& err = ci.err;
        EXPECT_TRUE(has(err, "ci: installing clang-format git clang")) << err;
        EXPECT_TRUE(std::filesystem::is_empty(ci.tmp)) << "no log is left behind";
        if (apt_status == 0) {
            EXPECT_FALSE(has(err, "Unpacking")) << err;
            EXPECT_FALSE(has(err, "dpkg: warning")) << err;
            EXPECT_FALSE(has(err, "ci: installing clang-format git clang failed")) << err;
        } else {
            EXPECT_EQ(ci.status, 1) << err;
            EXPECT_TRUE(has(err, "Unpacking package 0\n")) << err;
            EXPECT_TRUE(has(err, "Unpacking package 239\n")) << err;
            EXPECT_TRUE(has(err, "dpkg: warning")) << err;
            EXPECT_TRUE(has(err, "ci: installing clang-format git clang")) << err;
            EXPECT_TRUE(has(err, "failed")) << err;
        }
    }
}

// A copy of the launcher beside a build that is there already: cmake, ninja,
// g++, socat and id are stand-ins, the programs the real ones.
struct LauncherRun {
    int status;
    std::string err;
};

class LauncherOptions : public ::testing::Test {
protected:
    void SetUp() override {
        dir = kelm_test::make_state_dir();
        std::string kit = dir + "/kit", bin = kit + "/build/default/bin";
        std::filesystem::create_directories(bin);
        std::filesystem::create_directories(dir + "/tools");
        std::filesystem::copy_file(KELM_SOURCE_DIR "/kelm", kit + "/kelm");
        kelm_test::write_file(kit + "/build/default/build.ninja", "");
        std::filesystem::create_directories(kit + "/build/default/sim");
        kelm_test::write_file(kit + "/build/default/sim/libkelm_sim.so", "");  // not a first build
        std::string programs;
        for (const char* p : {"LED", "echo", "eepromrd", "Q961CNT"}) {
            std::filesystem::create_symlink(std::string(KELM_BIN_DIR) + "/" + p, bin + "/" + p);
            programs += std::string(p) + "\t\tprogram\tdemo\n";
        }
        kelm_test::write_file(kit + "/build/default/programs.txt", programs);
        for (const char* tool : {"cmake", "ninja", "g++", "socat"})
            write_script(dir + "/tools/" + tool, "#!/bin/sh\nexit 0\n");
        write_script(dir + "/tools/id", "#!/bin/sh\necho 1000\n");  // nothing is ever installed
    }

    // Runs the launcher with these arguments, keys from nowhere.
    LauncherRun run(const std::vector<std::string>& args) {
        std::string launcher = dir + "/kit/kelm", err = dir + "/err";
        std::vector<std::string> env = {"PATH=" + dir + "/tools:/usr/bin:/bin", "HOME=" + dir, "TMPDIR=" + dir,
                                        "KELM_MACHINE=realtime=off,panel=off,state=" + dir + "/state"};
        pid_t pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_RDWR);
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(null, 0);
            dup2(null, 1);
            dup2(e, 2);
            std::vector<char*> argv{const_cast<char*>("/bin/bash"), launcher.data(), const_cast<char*>("run")};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            std::vector<char*> envp;
            for (std::string& v : env) envp.push_back(v.data());
            envp.push_back(nullptr);
            execve("/bin/bash", argv.data(), envp.data());
            _exit(127);
        }
        int st = 0;
        waitpid(pid, &st, 0);
        return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, read_file(err)};
    }

    std::string dir;
};

// A launcher option's value is one value, whatever it holds, and is refused
// where it does not parse: it can smuggle in no further setting.
TEST_F(LauncherOptions, ValueWithACommaIsOneValueRefusedWhenItDoesNotParse) {
    std::string state = dir + "/runs";
    struct Case {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"eepromrd", "--com2", "loopback,board=q725", "--state", state},
         "kelm: eepromrd: bad value 'loopback,board=q725' for machine setting 'com2' (takes "},
        {{"eepromrd", "--com2=loopback board=q725", "--state", state},
         "kelm: eepromrd: bad value 'loopback board=q725' for machine setting 'com2' (takes "},
        {{"LED", "--time-limit", "1,time-limit=0.001", "--state", state},
         "kelm: LED: bad value '1,time-limit=0.001' for machine setting 'time-limit' (takes SECONDS)\n"},
        {{"eepromrd", "--com2", "loopback\nboard=q725", "--state", state},
         "kelm: machine option '--com2' has a control character in its value 'loopback\\x0Aboard=q725'\n"},
        {{"LED", "--time-limit\x1b[2J", "1", "--state", state},
         "kelm: machine option '--time-limit\\x1B[2J' has a control character in its name\n"},
        {{"LED", "\x1b[2J", "--state", state},
         "kelm: unknown option '\\x1B[2J' (machine options are --KEY VALUE; program arguments go after --)\n"},
    };
    for (const Case& c : cases) {
        LauncherRun r = run(c.args);
        EXPECT_EQ(r.status, 64) << kelm_test::visible(c.args[2]) << "\n" << r.err;
        EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << kelm_test::visible(r.err);
    }
    EXPECT_FALSE(std::filesystem::exists(state + "/q725-eeprom.bin")) << "no board came in";
    // Values that parse reach the run whole, in either form; a minus sign makes no option.
    LauncherRun led = run({"LED", "--time-limit=0.75", "--panel", "on", "--state", state});
    EXPECT_EQ(led.status, 72) << led.err;
    size_t changes = 0;
    for (size_t at = led.err.find("panel at "); at != std::string::npos; at = led.err.find("panel at ", at + 1))
        ++changes;
    EXPECT_EQ(changes, 2u) << "on at 500 ms, off at 1000 ms: the limit came at 750\n" << led.err;
    LauncherRun count = run({"Q961CNT", "--enc1", "-100", "--state", state});
    EXPECT_EQ(count.status, 70) << count.err;  // ran until the keys ran out
}

// A missing value is not taken from the next option; one source names a key once.
TEST_F(LauncherOptions, MissingValueOrAKeyTwiceIsRefusedNamingTheOption) {
    std::string state = dir + "/runs";
    struct Case {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"LED", "--time-limit", "--state", state}, "kelm: machine option '--time-limit' needs a value\n"},
        {{"LED", "--state", state, "--time-limit"}, "kelm: machine option '--time-limit' needs a value\n"},
        {{"LED", "--state", "--time-limit", "1"}, "kelm: machine option '--state' needs a value\n"},
        {{"LED", "--board", "q725", "--board=q961", "--state", state}, "kelm: LED: option --board is given twice\n"},
        {{"LED", "--state", state, "--state=" + state}, "kelm: option --state is given twice\n"},
    };
    for (const Case& c : cases) {
        LauncherRun r = run(c.args);
        EXPECT_EQ(r.status, 64) << c.args[1];
        EXPECT_EQ(r.err, c.err) << c.args[1];
    }
}

}  // namespace
