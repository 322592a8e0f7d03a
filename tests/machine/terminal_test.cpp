// A program run from a terminal: raw keys, no output translation, and the
// machine paced to the wall clock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/program_harness.h"

namespace {

std::string read_until(int fd, const std::string& want, int ms) {
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (got.find(want) == std::string::npos && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buf[256];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, size_t(n));
    }
    return got;
}

// A program run on a pseudo-terminal of its own, as `./kelm run` runs it in a terminal.
struct TerminalRun {
    pid_t pid = -1;
    int master = -1;
};

// More: further machine settings; hup_ignored: started as nohup starts it.
TerminalRun start_on_terminal(const std::string& program, const char* panel, const winsize* size = nullptr,
                              bool del_erases = false, const std::string& more = "",
                              const std::vector<std::string>& args = {}, bool hup_ignored = false) {
    TerminalRun r;
    std::string machine = std::string("panel=") + panel + ",state=" + kelm_test::make_state_dir();
    if (!more.empty()) machine += "," + more;
    r.pid = forkpty(&r.master, nullptr, nullptr, size);
    if (r.pid == 0) {
        if (hup_ignored) signal(SIGHUP, SIG_IGN);
        if (del_erases) {
            termios t;
            tcgetattr(0, &t);
            t.c_cc[VERASE] = 0x7F;  // the Backspace key of most terminals sends DEL
            tcsetattr(0, TCSANOW, &t);
        }
        setenv("KELM_MACHINE", machine.c_str(), 1);
        std::string path = std::string(KELM_BIN_DIR) + "/" + program;
        std::vector<char*> argv{path.data()};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    return r;
}

TEST(Terminal, InteractiveRunIsRawAndPacedToTheWallClock) {
    auto [pid, master] = start_on_terminal("echo", "off", nullptr, true);
    ASSERT_GE(pid, 0);
    EXPECT_NE(read_until(master, "> ", 5000).find("echo test program\r\n"), std::string::npos);
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(write(master, "wait\r", 5), 5);
    std::string out = read_until(master, "waited\r\n", 5000);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_NE(out.find("wait\r\nwaited\r\n"), std::string::npos);  // Enter arrives as 13, "\r\n" as written
    EXPECT_GE(secs, 0.45);                                         // half a second of virtual time took half a second
    ASSERT_EQ(write(master, "ab\x7f\r", 4), 4);
    EXPECT_NE(read_until(master, "]\r\n", 5000).find("you typed [ab\b]\r\n"), std::string::npos)
        << "the terminal's erase key arrives as Backspace, 8";
    ASSERT_EQ(write(master, "\x1d", 1), 1);  // Ctrl-] leaves
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 74);
    close(master);
}

// Keys the program never takes pile up; Ctrl-] typed after them still leaves.
TEST(Terminal, QuitKeyLeavesAlsoBehindKeysTheProgramNeverReads) {
    auto [pid, master] = start_on_terminal("echo", "off");
    ASSERT_GE(pid, 0);
    read_until(master, "> ", 5000);
    ASSERT_EQ(write(master, "busy\r", 5), 5);
    read_until(master, "busy\r\n", 5000);
    std::string keys(40, 'x');
    ASSERT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size()));
    usleep(200000);
    ASSERT_EQ(write(master, "\x1d", 1), 1);
    int st = 0;
    for (int i = 0; i < 300 && waitpid(pid, &st, WNOHANG) == 0; ++i) usleep(10000);
    if (waitpid(pid, &st, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
        ADD_FAILURE() << "Ctrl-] did not leave";
    } else {
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 74);
    }
    close(master);
}

// On one terminal, a line another part of the simulator writes (here the
// remote module's outputs on standard error) comes after the console text the
// program wrote before it: the echo of the Enter that sent the command.
TEST(Terminal, ModuleLineFollowsTheConsoleTextWrittenBeforeIt) {
    auto [pid, master] = start_on_terminal("RIOMXDEMO", "off");
    ASSERT_GE(pid, 0);
    read_until(master, "Comport Number:", 5000);
    const std::string answers = "2\r115200\r0\r1\r8\r100\r";  // port, rate, checksum, address, lines, time-out
    ASSERT_EQ(write(master, answers.data(), answers.size()), ssize_t(answers.size()));
    std::string out = read_until(master, "(Hex) = ", 5000);
    ASSERT_NE(out.find("(Hex) = "), std::string::npos) << kelm_test::visible(out);
    struct Round {
        std::string typed, shown;
    } rounds[] = {{"1FF", "FF"}, {"5A", "5A"}};  // eight lines: the value is masked
    for (const Round& r : rounds) {
        std::string keys = r.typed + "\r";
        ASSERT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size()));
        out = read_until(master, "(Hex) = ", 5000);
        EXPECT_NE(out.find(r.typed + "\r\nCOM2 module 01 at "), std::string::npos) << kelm_test::visible(out);
        EXPECT_NE(out.find(" ms: DO=" + r.shown + "\r\nDO output OK!\n\r"), std::string::npos)
            << kelm_test::visible(out);
    }
    ASSERT_EQ(write(master, "\x1d", 1), 1);
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 74);
    close(master);
}

// What the simulator prints while it sets the machine up comes before raw
// mode and keeps its CR; the program's own text then passes as written.
TEST(Terminal, SetUpLinesEndAtTheLineStartAndTheProgramsTextIsRawAfterThem) {
    auto [pid, master] = start_on_terminal("dbgmsg", "off");  // COM2 on a pseudo-terminal
    ASSERT_GE(pid, 0);
    std::string out = read_until(master, "\n", 5000);
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out.rfind("COM2: pseudo-terminal /dev/", 0), 0u) << kelm_test::visible(out);
    EXPECT_EQ(out.substr(out.size() - 2), "\r\n") << kelm_test::visible(out);
    usleep(200000);
    ASSERT_EQ(write(master, "c1\r", 3), 3);
    out = read_until(master, "Command 1\n\r", 5000);
    EXPECT_NE(out.find("Command 1\n\r"), std::string::npos) << kelm_test::visible(out);
    ASSERT_EQ(write(master, "q\r", 2), 2);
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st)) << st;
    close(master);
}

// The panel's row follows the terminal's size while nothing on it changes: a
// smaller terminal has its bottom row elsewhere, and its scrolling region set
// anew, so that the console text never scrolls over the panel.
TEST(Terminal, PanelMovesToTheBottomRowOfAResizedTerminal) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    auto [pid, master] = start_on_terminal("echo", "on", &size);
    ASSERT_GE(pid, 0);
    std::string out = read_until(master, "\033[24;1H", 5000);
    ASSERT_NE(out.find("\033[1;23r"), std::string::npos) << kelm_test::visible(out);
    size.ws_row = 20;
    size.ws_col = 30;
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
    out = read_until(master, "\033[0m", 3000);
    size_t whole = out.find("\0337\033[r\0338"), region = out.find("\033[1;19r"), row = out.find("\033[20;1H");
    EXPECT_NE(whole, std::string::npos) << kelm_test::visible(out);
    EXPECT_LT(whole, region) << kelm_test::visible(out);
    EXPECT_LT(region, row) << kelm_test::visible(out);
    size_t paint = out.find("\033[7m", row), end = out.find("\033[0m", row);
    ASSERT_NE(end, std::string::npos) << kelm_test::visible(out);
    EXPECT_EQ(end - paint - 4, 29u) << "cut to the new width, its last column free: " << kelm_test::visible(out);
    ASSERT_EQ(write(master, "\x1d", 1), 1);
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 74);
    close(master);
}

// The first panel row a board program paints on a terminal of the given width.
std::string first_panel_row(const char* program, unsigned short cols) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = cols;
    auto [pid, master] = start_on_terminal(program, "on", &size);
    if (pid < 0) return "forkpty failed";
    const std::string paint = "\033[24;1H\033[2K\033[7m";
    std::string out = read_until(master, paint, 5000);
    if (out.find("\033[0m", out.find(paint)) == std::string::npos) out += read_until(master, "\033[0m", 2000);
    (void)write(master, "\x1d", 1);
    int st = 0;
    waitpid(pid, &st, 0);
    close(master);
    size_t at = out.find(paint), end = at == std::string::npos ? at : out.find("\033[0m", at);
    if (end == std::string::npos) return "no panel row in: " + kelm_test::visible(out);
    return out.substr(at + paint.size(), end - at - paint.size());
}

// Every lamp of a board fits an 80-column terminal: the row drops the word
// display and the double blanks when the full form is too wide; narrower still,
// it is cut, never wrapped.
TEST(Terminal, PanelRowKeepsABoardsLampsOnAnEightyColumnTerminal) {
    struct Case {
        const char* program;
        unsigned short cols;
        const char* row;
    } cases[] = {
        {"Q405DEMO", 100, " LED ( )  display [         ]  intensity 7  Q405  DI 0-3 [....]  relays 0-5 [......] "},
        {"Q405DEMO", 80, " LED ( ) [         ] intensity 7 Q405  DI 0-3 [....]  relays 0-5 [......] "},
        {"Q406DEMO", 80, " LED ( ) [         ] intensity 7 Q406  DI 0-6 [.......]  DO 0-6 [.......] "},
        {"Q405DEMO", 40, " LED ( ) [         ] intensity 7 Q405  "},
    };
    for (const Case& k : cases)
        EXPECT_EQ(first_panel_row(k.program, k.cols), k.row) << k.program << " on " << k.cols << " columns";
}

// Every signal that ends a run gives the terminal back before the run dies of
// it: the whole screen (scrolling region, the panel's row cleared), then the
// settings it had, and only then the line that says why, on a line of its
// own (its line ends come out as CR LF: output processing is back).
TEST(Terminal, KilledRunGivesTheTerminalBack) {
    termios fresh;  // what a new terminal has: what the run found
    {
        int m, s;
        ASSERT_EQ(openpty(&m, &s, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(tcgetattr(s, &fresh), 0);
        close(m);
        close(s);
    }
    struct Case {
        int sig;
        const char* name;
    } cases[] = {{SIGINT, "SIGINT"}, {SIGQUIT, "SIGQUIT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    for (const Case& k : cases) {
        winsize size{};
        size.ws_row = 24;
        size.ws_col = 80;
        auto [pid, master] = start_on_terminal("echo", "on", &size);
        ASSERT_GE(pid, 0);
        std::string out = read_until(master, "> ", 5000);
        if (out.find("\033[0m") == std::string::npos) out += read_until(master, "\033[0m", 5000);
        termios t;
        ASSERT_EQ(tcgetattr(master, &t), 0);
        EXPECT_FALSE(t.c_lflag & ICANON) << k.name << ": raw while it runs";
        kill(pid, k.sig);
        out += read_until(master, "\x01 the end", 5000);
        int st = 0;
        waitpid(pid, &st, 0);
        EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == k.sig) << k.name << ": it still dies of the signal, " << st;
        ASSERT_EQ(tcgetattr(master, &t), 0);
        EXPECT_EQ(t.c_lflag, fresh.c_lflag) << k.name << ": echo, line editing, signals";
        EXPECT_EQ(t.c_iflag, fresh.c_iflag) << k.name;
        EXPECT_EQ(t.c_oflag, fresh.c_oflag) << k.name;
        const std::string screen = "\0337\033[r\033[24;1H\033[2K\0338";
        const std::string why = std::string("\r\nkelm: ended by ") + k.name + "\r\n";
        size_t region = out.rfind("\033[1;23r"), back = out.rfind(screen);
        ASSERT_NE(region, std::string::npos) << k.name << kelm_test::visible(out);
        EXPECT_NE(back, std::string::npos) << k.name << ": whole screen back" << kelm_test::visible(out);
        EXPECT_LT(region, back) << k.name << kelm_test::visible(out);
        ASSERT_GE(out.size(), why.size());
        EXPECT_EQ(out.substr(out.size() - why.size()), why)
            << k.name << ": last, after the screen and the settings" << kelm_test::visible(out);
        EXPECT_EQ(out.find(why), back + screen.size()) << k.name << kelm_test::visible(out);
        close(master);
    }
}

// A terminal whose reader has stopped reading: the console's writes block,
// and so did the handler's give-back of the screen; the signal still ends
// the run at once, with the settings given back.
TEST(Terminal, SignalEndsARunWhoseTerminalIsNotRead) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    auto [pid, master] = start_on_terminal("echo", "on", &size, false, "realtime=off", {"stream"});
    ASSERT_GE(pid, 0);
    // Full once what waits for the reader stops growing.
    int held = -1;
    for (int still = 0, i = 0; still < 6 && i < 200; ++i) {
        usleep(50000);
        int n = 0;
        ASSERT_EQ(ioctl(master, FIONREAD, &n), 0);
        still = n == held ? still + 1 : 0;
        held = n;
    }
    ASSERT_GT(held, 0);
    kill(pid, SIGTERM);
    int st = 0;
    for (int i = 0; i < 200 && waitpid(pid, &st, WNOHANG) == 0; ++i) usleep(10000);
    bool ended = waitpid(pid, &st, WNOHANG) != 0;
    if (!ended) {
        ADD_FAILURE() << "SIGTERM did not end the run within 2 s";
        kill(pid, SIGKILL);
        read_until(master, "never", 500);  // what it still writes must not hold the kill up
        waitpid(pid, &st, 0);
    } else {
        EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGTERM) << st;
        termios t;
        ASSERT_EQ(tcgetattr(master, &t), 0);
        EXPECT_TRUE(t.c_lflag & ICANON) << "the settings given back";
    }
    close(master);
}

// nohup starts a run with hang-up ignored: it goes on after a hang-up, raw,
// and with its screen and its panel as they were.
TEST(Terminal, RunStartedWithHangUpIgnoredKeepsRunningOnHangUp) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    auto [pid, master] = start_on_terminal("echo", "on", &size, false, "", {}, true);
    ASSERT_GE(pid, 0);
    std::string out = read_until(master, "> ", 5000);
    if (out.find("\033[0m") == std::string::npos) out += read_until(master, "\033[0m", 5000);
    ASSERT_EQ(kill(pid, SIGHUP), 0);
    ASSERT_EQ(write(master, "hi\r", 3), 3);
    out = read_until(master, "you typed [hi]\r\n> ", 3000);
    EXPECT_NE(out.find("you typed [hi]\r\n> "), std::string::npos) << kelm_test::visible(out);
    EXPECT_EQ(out.find("ended by"), std::string::npos) << kelm_test::visible(out);
    EXPECT_EQ(out.find("\0337\033[r"), std::string::npos) << "screen given back: " << kelm_test::visible(out);
    termios t;
    ASSERT_EQ(tcgetattr(master, &t), 0);
    EXPECT_FALSE(t.c_lflag & ICANON) << "still raw";
    ASSERT_EQ(write(master, "exit 3\r", 7), 7);
    read_until(master, "never", 1000);
    int st = 0;
    for (int i = 0; i < 300 && waitpid(pid, &st, WNOHANG) == 0; ++i) usleep(10000);
    if (waitpid(pid, &st, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
    }
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 3) << st;
    close(master);
}

// The run's CPU time so far, in clock ticks.
long cpu_ticks(pid_t pid) {
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f) return -1;
    char buf[1024];
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // After the name in parentheses: state, then fields 4 to 13, then utime and stime.
    const char* p = std::strrchr(buf, ')');
    long utime = 0, stime = 0;
    if (!p || std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime, &stime) != 2) return -1;
    return utime + stime;
}

// Realtime off, the machine waits for a reader on a pseudo-terminal that has stopped
// reading; Ctrl-] on the console's terminal still leaves (after the end's wait for that
// reader, which then gives the rest up).
TEST(Terminal, QuitKeyLeavesWhileTheMachineWaitsForAStalledReader) {
    auto [pid, master] = start_on_terminal("echo", "off", nullptr, false, "realtime=off,com3=pty", {"com3", "200000"});
    ASSERT_GE(pid, 0);
    const std::string tag = "COM3: pseudo-terminal ";
    std::string out = read_until(master, "\n", 5000);
    size_t at = out.find(tag);
    ASSERT_NE(at, std::string::npos) << kelm_test::visible(out);
    std::string pts = out.substr(at + tag.size(), out.find_first_of("\r\n", at) - at - tag.size());
    int reader = open(pts.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(reader, 0) << pts;
    // Held once its CPU time stops growing: more than the line keeps is on its way.
    long before = -2;
    for (int i = 0; i < 100; ++i) {
        usleep(300000);
        long now = cpu_ticks(pid);
        if (now == before) break;
        before = now;
        read_until(master, "\x01", 1);  // the terminal's own output goes on being read
    }
    ASSERT_EQ(write(master, "\x1d", 1), 1);
    int st = 0;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string said;
    while (waitpid(pid, &st, WNOHANG) == 0 && std::chrono::steady_clock::now() < give_up)
        said += read_until(master, "\x01", 100);
    if (waitpid(pid, &st, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
        ADD_FAILURE() << "Ctrl-] did not leave while the reader stalled";
    } else {
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 74) << st;
        EXPECT_NE(said.find(" bytes dropped: the far end took nothing for 10 s"), std::string::npos)
            << kelm_test::visible(said);
    }
    close(reader);
    close(master);
}

}  // namespace

namespace {

// A script that answers each prompt only when it has seen it, over plain pipes.
TEST(PipedConsole, AScriptCanWaitForEachPromptBeforeTyping) {
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    const std::string machine = "panel=off,realtime=off,state=" + kelm_test::make_state_dir();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
        setenv("KELM_MACHINE", machine.c_str(), 1);
        std::string path = std::string(KELM_BIN_DIR) + "/echo";
        execl(path.c_str(), path.c_str(), nullptr);
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    EXPECT_NE(read_until(out[0], "> ", 5000).find("echo test program\r\n> "), std::string::npos);
    ASSERT_EQ(write(in[1], "hello\r", 6), 6);
    EXPECT_NE(read_until(out[0], "you typed [hello]\r\n> ", 5000).find("you typed [hello]"), std::string::npos);
    ASSERT_EQ(write(in[1], "exit 3\r", 7), 7);
    close(in[1]);
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 3);
    close(out[0]);
}

}  // namespace
