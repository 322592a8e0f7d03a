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

#include "tests/support/program_harness.h"

using kelm_test::make_state_dir;
using kelm_test::run_program;
using kelm_test::SameText;

namespace {

// A client that connects as soon as the run listens, types `keys` and reads until the run closes the line.
std::string client(uint16_t port, const std::string& keys) {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int s = -1;
    while (std::chrono::steady_clock::now() < give_up) {
        if ((s = kelm_test::connect_loopback(port)) >= 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (s < 0) return "(no connection)";
    if (!keys.empty() && write(s, keys.data(), keys.size()) != ssize_t(keys.size())) return "(keys not sent)";
    std::string got;
    while (std::chrono::steady_clock::now() < give_up) {
        pollfd p{s, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[4096];
        ssize_t n = read(s, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, size_t(n));
    }
    close(s);
    return got;
}

TEST(FarEndRun, ConsoleOnTcpGetsTheLastLineBeforeTheProgramEnds) {
    uint16_t port = kelm_test::free_tcp_port();
    auto got = std::async(std::launch::async, client, port, "hi\rexit 3\r");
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
    auto got = std::async(std::launch::async, client, port, "");
    auto r = run_program("echo", "",
                         {.machine = "time-limit=1,realtime=on,com1=tcp:" + std::to_string(port), .args = {"stream"}});
    EXPECT_EQ(r.status, 72) << r.err;
    EXPECT_TRUE(SameText(local.out, got.get()));
}

TEST(FarEndRun, ExpansionPortOnTcpGetsTheBytesStillInTheUart) {
    // The program ends with its last bytes in COM3's FIFO and shifter.
    uint16_t port = kelm_test::free_tcp_port();
    auto got = std::async(std::launch::async, client, port, "");
    auto r =
        run_program("echo", "", {.machine = "realtime=on,com3=tcp:" + std::to_string(port), .args = {"com3", "300"}});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string want;
    for (int n = 0; n < 300; ++n) want += "line " + std::to_string(n) + "\r\n";
    EXPECT_TRUE(SameText(want, got.get()));
}

TEST(FarEndRun, ExpansionPortOnAPseudoTerminalGetsTheBytesStillInTheUart) {
    // A terminal program on the pseudo-terminal reads what the run wrote, to the last byte.
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    std::string machine = "realtime=on,panel=off,com3=pty,state=" + make_state_dir();
    std::string path = std::string(KELM_BIN_DIR) + "/echo";
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(err[1], 2);
        setenv("KELM_MACHINE", machine.c_str(), 1);
        unsetenv("KELM_OPTIONS");
        unsetenv("KELM_RESUME_RAM");
        execl(path.c_str(), path.c_str(), "com3", "300", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(err[1]);
    std::string said;
    const std::string tag = "COM3: pseudo-terminal ";
    auto have_path = [&] {
        size_t at = said.find(tag);
        return at != std::string::npos && said.find('\n', at) != std::string::npos;
    };
    char c;
    while (!have_path() && read(err[0], &c, 1) == 1) said += c;
    size_t at = said.find(tag);
    ASSERT_NE(at, std::string::npos) << said;
    std::string pts = said.substr(at + tag.size(), said.find('\n', at) - at - tag.size());
    int fd = open(pts.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0) << pts;
    std::string got;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < give_up) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;  // the run has gone: the line hangs up
        got.append(buf, size_t(n));
    }
    close(fd);
    close(err[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, 0);
    std::string want;
    for (int n = 0; n < 300; ++n) want += "line " + std::to_string(n) + "\r\n";
    EXPECT_TRUE(SameText(want, got));
}

TEST(FarEndRun, ConsoleOnANonBlockingPipeLosesNothingWhileTheReaderLags) {
    // Output cut short by EAGAIN was thrown away, the rest of each write with it.
    auto want = run_program("echo", "", {.machine = "time-limit=10", .args = {"stream"}});
    ASSERT_EQ(want.status, 72) << want.err;
    ASSERT_GT(want.out.size(), 100000u) << "more than a pipe holds";

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    fcntl(out[1], F_SETFL, fcntl(out[1], F_GETFL) | O_NONBLOCK);
    std::string machine = "realtime=off,panel=off,time-limit=10,state=" + make_state_dir();
    std::string path = std::string(KELM_BIN_DIR) + "/echo";
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 2);
        dup2(out[1], 1);
        setenv("KELM_MACHINE", machine.c_str(), 1);
        unsetenv("KELM_OPTIONS");
        unsetenv("KELM_RESUME_RAM");
        execl(path.c_str(), path.c_str(), "stream", static_cast<char*>(nullptr));
        _exit(127);
    }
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
