// LED, ledtick and ledcount with scripted keys: their console text, and what
// the LED and the display show over virtual time, read from the panel's
// lines (panel=on writes one line per settled change on standard error);
// and LED on a terminal, where the panel is a status line on the bottom row.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_harness.h"

using kelm_test::run_program;
using kelm_test::SameText;

namespace {

struct PanelState {
    long ms;
    bool lit;
    std::string display;
};

std::vector<PanelState> panel_states(const std::string& err) {
    std::vector<PanelState> v;
    std::istringstream in(err);
    std::string line;
    while (std::getline(in, line)) {
        long ms;
        char led;
        char disp[32];
        if (std::sscanf(line.c_str(), "panel at %ld ms: LED (%c)  display [%31[^]]]", &ms, &led, disp) == 3)
            v.push_back({ms, led == '*', disp});
    }
    return v;
}

const char kBanner[] = "\n\rTest DelayMs() ...\n\rNow LED must flash once every second\n\rPress 'q' to quit\n\r";

class BlinkProgram : public ::testing::TestWithParam<const char*> {};

TEST_P(BlinkProgram, BlinksAtHalfASecondUntilLowerCaseQ) {
    // Q is no quit key: the program still runs when the time limit ends it.
    auto r = run_program(GetParam(), "Q", {.machine = "panel=on,time-limit=4"});
    EXPECT_EQ(r.status, 72) << r.err;
    EXPECT_TRUE(SameText(kBanner, r.out));
    auto s = panel_states(r.err);
    ASSERT_GE(s.size(), 8u) << r.err;
    EXPECT_FALSE(s[0].lit) << "off before the first phase";
    for (size_t i = 1; i < s.size(); ++i) {
        EXPECT_NE(s[i].lit, s[i - 1].lit);
        if (i >= 2) {
            long phase = s[i].ms - s[i - 1].ms;
            EXPECT_GE(phase, 495) << r.err;
            EXPECT_LE(phase, 505) << r.err;
        }
    }
    EXPECT_NEAR(s[1].ms, 500, 20) << "the first phase is off";
}

TEST_P(BlinkProgram, QuitsAfterOneMorePhaseAndLeavesTheLedOn) {
    // q arrives in the first on phase and is seen at the start of the next
    // pass: one more wait, the toggle to off, then the LED is switched on.
    auto r = run_program(GetParam(), "q", {.machine = "panel=on,key-delay=700"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(SameText(kBanner, r.out));
    auto s = panel_states(r.err);
    ASSERT_EQ(s.size(), 4u) << r.err;
    EXPECT_FALSE(s[0].lit);
    EXPECT_TRUE(s[1].lit);
    EXPECT_FALSE(s[2].lit);
    EXPECT_TRUE(s[3].lit);
    EXPECT_NEAR(s[3].ms, 1500, 20) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Features, BlinkProgram, ::testing::Values("LED", "ledtick"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

TEST(BlinkPrograms, RunWithTheBuiltInFortyMegahertzConstants) {
    // Neither calls InitLib: on an 80 MHz controller Delay's 40 MHz counts last
    // half as long, while DelayMs counts the OS's milliseconds whatever the clock.
    struct Case {
        const char* program;
        long phase_ms;
    } cases[] = {{"LED", 250}, {"ledtick", 500}};
    for (const Case& k : cases) {
        auto r = run_program(k.program, "", {.machine = "clock=80,panel=on,time-limit=3"});
        EXPECT_EQ(r.status, 72) << k.program << r.err;
        auto s = panel_states(r.err);
        ASSERT_GE(s.size(), 5u) << k.program << r.err;
        for (size_t i = 2; i < s.size(); ++i) EXPECT_NEAR(s[i].ms - s[i - 1].ms, k.phase_ms, 10) << k.program << r.err;
    }
}

// What the terminal gets until `want` shows (or the end, for an empty
// `want`), for at most ms of wall time.
std::string read_until(int fd, const std::string& want, int ms) {
    std::string got;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while ((want.empty() || got.find(want) == std::string::npos) && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        char buf[512];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, size_t(n));
    }
    return got;
}

// Runs LED on a pseudo-terminal of the given size (null: none set) until the
// LED has lit, then types q; or, given a signal, sends it once the panel
// shows, with the keys from a pipe instead of the terminal if asked. Answers
// what the terminal got and the exit status.
std::string led_on_a_terminal(const winsize* size, int* status, int signal = 0, bool piped_keys = false) {
    std::string machine = "panel=auto,state=" + kelm_test::make_state_dir();
    int master;
    pid_t pid = forkpty(&master, nullptr, nullptr, size);
    if (pid < 0) return "";
    if (pid == 0) {
        if (piped_keys) {
            int in[2];
            if (pipe(in) != 0) _exit(126);
            dup2(in[0], 0);
        }
        setenv("KELM_MACHINE", machine.c_str(), 1);
        std::string path = std::string(KELM_BIN_DIR) + "/LED";
        execl(path.c_str(), path.c_str(), nullptr);
        _exit(127);
    }
    std::string out = read_until(master, signal ? "LED (" : "LED (*)", 10000);
    if (signal)
        kill(pid, signal);
    else if (write(master, "q", 1) != 1)
        kill(pid, SIGKILL);
    out += read_until(master, "", 10000);
    waitpid(pid, status, 0);
    close(master);
    return out;
}

// Splits the terminal's bytes into the console text and the panel's draws
// (each saves the cursor, paints the last row and restores the cursor).
void split_draws(const std::string& out, std::string* text, std::string* draws) {
    for (size_t i = 0; i < out.size();) {
        if (out.compare(i, 2, "\0337") == 0) {
            size_t e = out.find("\0338", i);
            if (e == std::string::npos) e = out.size();
            *draws += out.substr(i, e + 2 - i) + "\n";
            i = e + 2;
        } else if (out.compare(i, 6, "\033D\033[1A") == 0) {
            i += 6;  // room for the panel below the cursor
        } else {
            *text += out[i++];
        }
    }
}

TEST(LedOnATerminal, PanelBlinksOnTheBottomRowAndLeavesTheTextAlone) {
    int st = -1;
    std::string out = led_on_a_terminal(nullptr, &st);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;

    std::string text, draws;
    split_draws(out, &text, &draws);
    EXPECT_TRUE(SameText(kBanner, text));
    EXPECT_NE(draws.find("\033[1;23r"), std::string::npos) << "text scrolls above the panel";
    size_t off = draws.find("\033[24;1H\033[2K\033[7m LED ( )  display [         ]  intensity 7 ");
    size_t on = draws.find("LED (*)");
    EXPECT_NE(off, std::string::npos) << kelm_test::visible(draws);
    EXPECT_NE(on, std::string::npos) << kelm_test::visible(draws);
    EXPECT_LT(off, on);
    EXPECT_NE(draws.find("LED ( )", on), std::string::npos) << "and off again";
    EXPECT_NE(draws.find("\033[r"), std::string::npos) << "the whole screen is given back at the end";
}

TEST(LedOnATerminal, PanelRowIsCutToANarrowTerminal) {
    // A row wider than the terminal would wrap onto itself and paint over the LED.
    winsize size{};
    size.ws_row = 30;
    size.ws_col = 32;
    int st = -1;
    std::string out = led_on_a_terminal(&size, &st);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    std::string text, draws;
    split_draws(out, &text, &draws);
    EXPECT_TRUE(SameText(kBanner, text));
    EXPECT_NE(draws.find("\033[1;29r"), std::string::npos) << kelm_test::visible(draws);
    const std::string paint = "\033[30;1H\033[2K\033[7m";
    int rows = 0;
    for (size_t at = 0; (at = draws.find(paint, at)) != std::string::npos; ++rows) {
        at += paint.size();
        size_t end = draws.find("\033[0m", at);
        ASSERT_NE(end, std::string::npos);
        std::string row = draws.substr(at, end - at);
        EXPECT_EQ(row.size(), 31u) << "all but the last column" << kelm_test::visible(row);
        EXPECT_EQ(row.rfind(" LED (", 0), 0u) << kelm_test::visible(row);
    }
    EXPECT_GE(rows, 2) << kelm_test::visible(draws);
}

TEST(LedOnATerminal, RunEndedByASignalGivesTheScreenBack) {
    // Ctrl-C reaches the run as a signal when the keys come from a pipe.
    struct Case {
        const char* how;
        int signal;
        bool piped_keys;
    } cases[] = {{"Ctrl-C, keys piped", SIGINT, true}, {"kill", SIGTERM, false}, {"hang-up", SIGHUP, false}};
    for (const Case& k : cases) {
        int st = -1;
        std::string out = led_on_a_terminal(nullptr, &st, k.signal, k.piped_keys);
        EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == k.signal) << k.how << ": dies of the signal, " << st;
        size_t region = out.rfind("\033[1;23r");
        ASSERT_NE(region, std::string::npos) << k.how << kelm_test::visible(out);
        EXPECT_NE(out.find("\033[r\033[24;1H\033[2K", region), std::string::npos)
            << k.how << ": whole screen given back, panel row cleared" << kelm_test::visible(out);
    }
}

TEST(LedWithPipedKeys, TextShowsWhileTheRunGoesOn) {
    // No q will ever come: the program blinks on, and its text must reach
    // the pipe meanwhile, not only when the run ends.
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    // Made here, not in the child: the test binary removes the folders it made.
    std::string machine = "realtime=off,panel=off,state=" + kelm_test::make_state_dir();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
        setenv("KELM_MACHINE", machine.c_str(), 1);
        std::string path = std::string(KELM_BIN_DIR) + "/LED";
        execl(path.c_str(), path.c_str(), nullptr);
        _exit(127);
    }
    close(in[0]);
    close(in[1]);
    close(out[1]);
    std::string got = read_until(out[0], "quit\n\r", 10000);
    kill(pid, SIGKILL);
    int st = 0;
    waitpid(pid, &st, 0);
    close(out[0]);
    EXPECT_TRUE(WIFSIGNALED(st)) << "still running when its text was there";
    EXPECT_TRUE(SameText(kBanner, got));
}

TEST(LedCount, CountsIiiAEOnTheDisplayWithTheLedOnForEvenDigits) {
    auto r = run_program("ledcount", "", {.machine = "panel=on,time-limit=6"});
    EXPECT_EQ(r.status, 72) << r.err;
    EXPECT_EQ(r.out, "") << "it prints nothing";
    auto s = panel_states(r.err);
    ASSERT_GE(s.size(), 12u) << r.err;
    for (size_t i = 0; i < 12; ++i) {
        int d = int(i % 10);
        std::string want = std::to_string(d) + " " + std::to_string(d) + " " + std::to_string(d) + " A.E.";
        EXPECT_EQ(s[i].display, want) << "step " << i;
        EXPECT_EQ(s[i].lit, d % 2 == 0) << "step " << i;
        if (i > 0) {
            EXPECT_NEAR(s[i].ms - s[i - 1].ms, 500, 5) << "step " << i;
        }
    }
    EXPECT_NE(r.err.find("intensity 7"), std::string::npos) << "the OS's set-up stays in force";
}

TEST(LedCount, EndsAtOnceOnQOrLowerCaseQ) {
    for (const char* key : {"q", "Q"}) {
        auto r = run_program("ledcount", key, {.machine = "panel=on,key-delay=1700"});
        EXPECT_EQ(r.status, 0) << key << r.err;
        EXPECT_EQ(r.out, "");
        auto s = panel_states(r.err);
        ASSERT_FALSE(s.empty()) << r.err;
        EXPECT_EQ(s.back().display, "4 4 4 A.E.") << key << r.err;
        EXPECT_TRUE(s.back().lit);
    }
    // Any other key is read and ignored.
    auto r = run_program("ledcount", "x", {.machine = "panel=on,time-limit=2"});
    EXPECT_EQ(r.status, 72) << r.err;
}

}  // namespace
