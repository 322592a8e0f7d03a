// The far ends of a run's lines as a real client sees them: whatever ends the
// run (the program's end, the time limit), the client gets every byte the
// program sent, to the last.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program_harness.h"

using kelm_test::make_state_dir;
using kelm_test::run_program;
using kelm_test::SameText;

namespace {

// Everything the far end reads until the run closes its side, or the time given.
std::string read_until_closed(int fd, std::chrono::steady_clock::time_point give_up) {
    std::string got;
    while (std::chrono::steady_clock::now() < give_up) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[65536];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, size_t(n));
    }
    return got;
}

// A client that connects as soon as the run listens, types `keys`, waits `pause_ms` and reads
// until the run closes the line.
std::string client(uint16_t port, const std::string& keys, int pause_ms = 0) {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int s = -1;
    while (std::chrono::steady_clock::now() < give_up) {
        if ((s = kelm_test::connect_loopback(port)) >= 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (s < 0) return "(no connection)";
    if (!keys.empty() && write(s, keys.data(), keys.size()) != ssize_t(keys.size())) return "(keys not sent)";
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    std::string got = read_until_closed(s, give_up);
    close(s);
    return got;
}

// Reads a pseudo-terminal until the run has gone (the line hangs up), for at most 60 s.
std::string read_until_hangup(int fd) {
    return read_until_closed(fd, std::chrono::steady_clock::now() + std::chrono::seconds(60));
}

// Starts the echo program in a state folder of its own with these further
// settings and arguments: its input from /dev/null, its output and its
// standard error on the descriptors given (-1: /dev/null).
pid_t start_echo(const std::string& machine, const std::vector<std::string>& args, int out, int err) {
    std::string m = "panel=off,state=" + make_state_dir() + "," + machine;
    std::string path = std::string(KELM_BIN_DIR) + "/echo";
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(out >= 0 ? out : null, 1);
        dup2(err >= 0 ? err : null, 2);
        setenv("KELM_MACHINE", m.c_str(), 1);
        unsetenv("KELM_OPTIONS");
        unsetenv("KELM_RESUME_RAM");
        std::vector<char*> argv{path.data()};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// A run of the echo program with a line end on a pseudo-terminal: the path the run
// prints, a reader that opens it, and what the run says on standard error.
struct PtyRun {
    pid_t pid = -1;
    int err = -1;
    std::string said;  // the run's standard error
    std::string pts;

    // Starts the run; false when it names no pseudo-terminal on `label`.
    bool start(const std::string& machine, const std::vector<std::string>& args, const std::string& label) {
        int pipe_err[2];
        if (pipe(pipe_err) != 0) return false;
        pid = start_echo(machine, args, -1, pipe_err[1]);
        close(pipe_err[1]);
        err = pipe_err[0];
        const std::string tag = label + ": pseudo-terminal ";
        auto have_path = [&] {
            size_t at = said.find(tag);
            return at != std::string::npos && said.find('\n', at) != std::string::npos;
        };
        char c;
        while (!have_path() && read(err, &c, 1) == 1) said += c;
        size_t at = said.find(tag);
        if (at == std::string::npos) return false;
        pts = said.substr(at + tag.size(), said.find('\n', at) - at - tag.size());
        return true;
    }
    // A reader on the pseudo-terminal, in raw mode as a terminal program sets it.
    int open_reader() const {
        int fd = open(pts.c_str(), O_RDWR | O_NOCTTY);
        termios t;
        if (fd >= 0 && tcgetattr(fd, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(fd, TCSANOW, &t);
        }
        return fd;
    }
    // Waits for the run's end: its exit status, and the rest of what it said.
    int finish() {
        char buf[4096];
        ssize_t n;
        while ((n = read(err, buf, sizeof buf)) > 0) said.append(buf, size_t(n));
        close(err);
        int st = 0;
        waitpid(pid, &st, 0);
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
};

// What the echo program's "com3 N" sends.
std::string com3_lines(int n) {
    std::string want;
    for (int i = 0; i < n; ++i) want += "line " + std::to_string(i) + "\r\n";
    return want;
}

TEST(FarEndRun, ConsoleOnTcpGetsTheLastLineBeforeTheProgramEnds) {
    uint16_t port = kelm_test::free_tcp_port();
    auto got = std::async(std::launch::async, client, port, "hi\rexit 3\r", 0);
    auto r = run_program("echo", "", {.machine = "com1=tcp:" + std::to_string(port) + ",realtime=on"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(SameText("echo test program\r\n> hi\r\nyou typed [hi]\r\n> exit 3\r\n", got.get()));
}

TEST(FarEndRun, ConsoleOnTcpGetsWhatTheTerminalGetsAtTheTimeLimit) {
    // The same run on the terminal is the measure: every byte the port sent before the limit.
    auto local = run_program("echo", "", {.machine = "time-limit=1", .args = {"stream"}});
    ASSERT_EQ(local.status, 72) << local.err;
    ASSERT_GT(local.out.size(), 10000u);
    uint16_t port = kelm_test::free_tcp_port();
    auto got = std::async(std::launch::async, client, port, "", 0);
    auto r = run_program("echo", "",
                         {.machine = "time-limit=1,realtime=on,com1=tcp:" + std::to_string(port), .args = {"stream"}});
    EXPECT_EQ(r.status, 72) << r.err;
    EXPECT_TRUE(SameText(local.out, got.get()));
}

TEST(FarEndRun, ExpansionPortOnTcpGetsTheBytesStillInTheUart) {
    // The program ends with its last bytes in COM3's FIFO and shifter.
    uint16_t port = kelm_test::free_tcp_port();
    auto got = std::async(std::launch::async, client, port, "", 0);
    auto r =
        run_program("echo", "", {.machine = "realtime=on,com3=tcp:" + std::to_string(port), .args = {"com3", "300"}});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string want;
    for (int n = 0; n < 300; ++n) want += "line " + std::to_string(n) + "\r\n";
    EXPECT_TRUE(SameText(want, got.get()));
}

TEST(FarEndRun, ExpansionPortOnAPseudoTerminalGetsTheBytesStillInTheUart) {
    // A terminal program on the pseudo-terminal reads what the run wrote, to the last byte.
    PtyRun run;
    ASSERT_TRUE(run.start("realtime=on,com3=pty", {"com3", "300"}, "COM3")) << run.said;
    int fd = run.open_reader();
    ASSERT_GE(fd, 0) << run.pts;
    std::string got = read_until_hangup(fd);
    close(fd);
    EXPECT_EQ(run.finish(), 0);
    EXPECT_TRUE(SameText(com3_lines(300), got));
}

// A reader that looks away for a while before it reads: the run's end waits for it, and it gets
// every byte, also what the kernel held for it. Both are more than the pseudo-terminal or a
// client's receive window holds on the way.
TEST(FarEndRun, AReaderThatPausesBeforeReadingGetsEveryByteAtTheEnd) {
    {
        PtyRun run;
        ASSERT_TRUE(run.start("realtime=off,com3=pty", {"com3", "3000"}, "COM3")) << run.said;
        int fd = run.open_reader();
        ASSERT_GE(fd, 0) << run.pts;
        std::this_thread::sleep_for(std::chrono::seconds(2));
        std::string got = read_until_hangup(fd);
        close(fd);
        EXPECT_EQ(run.finish(), 0);
        EXPECT_EQ(run.said.find("dropped"), std::string::npos) << run.said;
        EXPECT_TRUE(SameText(com3_lines(3000), got)) << "pseudo-terminal";
    }
    {
        uint16_t port = kelm_test::free_tcp_port();
        auto got = std::async(std::launch::async, client, port, "", 2000);
        auto r = run_program("echo", "", {.machine = "com3=tcp:" + std::to_string(port), .args = {"com3", "60000"}});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("dropped"), std::string::npos) << r.err;
        EXPECT_TRUE(SameText(com3_lines(60000), got.get())) << "TCP";
    }
}

// Nobody on the line, or a reader that takes nothing: what is lost at the end is said, with its
// count, and the run keeps its status.
TEST(FarEndRun, WhatNoReaderTookIsReportedWithItsCount) {
    const std::string want = com3_lines(3000);
    struct Case {
        const char* end;
        bool stalled_reader;
        std::string said;
    } cases[] = {
        {"pty", false, "COM3: " + std::to_string(want.size()) + " bytes dropped: nobody was there to read them\n"},
        {"tcp:0", false, "COM3: " + std::to_string(want.size()) + " bytes dropped: nobody was there to read them\n"},
        {"pty", true, "COM3: " + std::to_string(want.size()) + " bytes dropped: the far end took nothing for 10 s\n"},
    };
    for (const Case& k : cases) {
        PtyRun run;
        if (std::string(k.end) == "pty") {
            ASSERT_TRUE(run.start(std::string("realtime=off,com3=") + k.end, {"com3", "3000"}, "COM3")) << run.said;
        } else {
            ASSERT_FALSE(run.start(std::string("realtime=off,com3=") + k.end, {"com3", "3000"}, "COM3"));
        }
        int fd = k.stalled_reader ? run.open_reader() : -1;
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(run.finish(), 0) << k.end;
        if (fd >= 0) close(fd);
        // After the line that names the far end.
        EXPECT_EQ(run.said.substr(run.said.find('\n') + 1), k.said) << k.end;
        if (k.stalled_reader) {
            // The bound the README gives.
            EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << k.end;
        }
    }
}

// Realtime off, virtual time waits for a reader that lags: it misses nothing in the middle of a
// stream larger than what the line holds for it (1 MB).
TEST(FarEndRun, AReaderThatLagsWithRealtimeOffMissesNothing) {
    const int lines = 200000;
    PtyRun run;
    ASSERT_TRUE(run.start("realtime=off,com3=pty", {"com3", std::to_string(lines)}, "COM3")) << run.said;
    int fd = run.open_reader();
    ASSERT_GE(fd, 0) << run.pts;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::string got = read_until_hangup(fd);
    close(fd);
    EXPECT_EQ(run.finish(), 0);
    EXPECT_EQ(run.said.find("dropped"), std::string::npos) << run.said;
    EXPECT_TRUE(SameText(com3_lines(lines), got));
}

TEST(FarEndRun, ConsoleOnANonBlockingPipeLosesNothingWhileTheReaderLags) {
    // Output cut short by EAGAIN was thrown away, the rest of each write with it.
    auto want = run_program("echo", "", {.machine = "time-limit=10", .args = {"stream"}});
    ASSERT_EQ(want.status, 72) << want.err;
    ASSERT_GT(want.out.size(), 100000u) << "more than a pipe holds";

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    fcntl(out[1], F_SETFL, fcntl(out[1], F_GETFL) | O_NONBLOCK);
    pid_t pid = start_echo("realtime=off,time-limit=10", {"stream"}, out[1], -1);
    close(out[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the pipe fills meanwhile
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) got.append(buf, size_t(n));
    close(out[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, 72);
    EXPECT_EQ(got.size(), want.out.size());
    EXPECT_TRUE(got == want.out) << "the text differs";
}

}  // namespace
