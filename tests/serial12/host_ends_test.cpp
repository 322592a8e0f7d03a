// The far ends a user reaches from the host: a pseudo-terminal driven by a
// real terminal client, and the TCP endpoint; and the machine keys that choose
// a port's far end.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "sim/host/machine_desc.h"
#include "sim/wiring/line_ends.h"
#include "tests/serial12/fixture.h"
#include "tests/support/program_harness.h"

using namespace sim;
using namespace serial12;

namespace {

bool have_program(const char* name) {
    std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return system(cmd.c_str()) == 0;
}

// Waits up to 5 s until process pid has path open.
bool opened_by(pid_t pid, const std::string& path) {
    for (int tries = 0; tries < 100; ++tries) {
        for (int fd = 0; fd < 64; ++fd) {
            char link[64], target[256];
            std::snprintf(link, sizeof link, "/proc/%d/fd/%d", int(pid), fd);
            ssize_t n = readlink(link, target, sizeof target - 1);
            if (n > 0 && std::string(target, size_t(n)) == path) return true;
        }
        usleep(50000);
    }
    return false;
}

class HostEndTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (client_ > 0) {
            kill(client_, SIGTERM);
            waitpid(client_, nullptr, 0);
        }
        if (c) {
            RestoreCom_2();
            kelm_test::reset_library_modules();
        }
    }
    void boot(const std::string& desc) {
        c = make_test_controller(desc);
        fresh_program();
    }
    // Runs the machine, reading COM2 into got, until want bytes came or 20 s of host time passed.
    void collect(std::string& got, size_t want, int sock = -1, std::string* from_sock = nullptr) {
        time_t end = time(nullptr) + 20;
        while (got.size() < want && time(nullptr) < end) {
            char buf[64];
            int n = ReadComn_2(buf, 64);
            got.append(buf, size_t(n));
            hal_inw(0xFF28);  // time passes only at bus accesses
            if (sock >= 0 && from_sock) {
                ssize_t k = read(sock, buf, sizeof buf);
                if (k > 0) from_sock->append(buf, size_t(k));
            }
        }
    }
    std::unique_ptr<Controller> c;
    pid_t client_ = -1;
};

TEST_F(HostEndTest, PseudoTerminalWithATerminalClient) {
    if (!have_program("socat")) GTEST_SKIP() << "socat is not installed";
    boot("com2=pty");
    auto* pty = dynamic_cast<PtyEnd*>(c->com2->far_end());
    ASSERT_NE(pty, nullptr);
    ASSERT_FALSE(pty->path().empty());
    // The client echoes whatever the terminal gives it.
    std::string dev = "GOPEN:" + pty->path() + ",raw,echo=0";
    ASSERT_EQ(InstallCom_2(115200, 8, 0, 1), 0);
    client_ = fork();
    if (client_ == 0) {
        execlp("socat", "socat", dev.c_str(), "EXEC:cat", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_TRUE(opened_by(client_, pty->path()));
    usleep(100000);  // and set it up
    std::string text = "Hello over a pseudo-terminal\r\n";
    ASSERT_EQ(ToComStr_2(text.c_str()), int(text.size()));
    std::string got;
    collect(got, text.size());
    EXPECT_EQ(got, text);
    EXPECT_EQ(pty->bytes_out(), text.size());
    EXPECT_EQ(pty->bytes_in(), text.size());
}

// With realtime on the line cannot wait for a reader that stops: once the end holds its limit the
// reader misses bytes from the middle of the stream, and it is told once, with their count.
TEST_F(HostEndTest, AReaderThatStopsWithRealtimeOnMissesBytesAndIsToldOnce) {
    boot("com2=pty");
    auto* pty = dynamic_cast<PtyEnd*>(c->com2->far_end());
    ASSERT_NE(pty, nullptr);
    pty->hold_for_reader = false;
    int fd = open(pty->path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    std::string sent;
    for (int n = 0; sent.size() < StreamEnd::kHoldLimit + 300000; ++n) sent += "line " + std::to_string(n) + "\r\n";
    ::testing::internal::CaptureStderr();
    for (char ch : sent) pty->on_frame(pty->format().encode(uint8_t(ch)));
    // The reader comes back and takes what is left.
    std::string got;
    time_t end = time(nullptr) + 20;
    while (got.size() + pty->bytes_dropped() < sent.size() && time(nullptr) < end) {
        hal_inw(0xFF28);
        char buf[65536];
        ssize_t k = read(fd, buf, sizeof buf);
        if (k > 0) got.append(buf, size_t(k));
    }
    for (int i = 0; i < 100; ++i) hal_inw(0xFF28);
    std::string said = ::testing::internal::GetCapturedStderr();
    close(fd);
    uint64_t dropped = pty->bytes_dropped();
    EXPECT_GT(dropped, 0u);
    ASSERT_EQ(got.size() + dropped, sent.size());
    size_t gap = 0;
    while (gap < got.size() && got[gap] == sent[gap]) ++gap;
    EXPECT_GT(gap, 0u) << "the reader's first bytes came";
    EXPECT_TRUE(got.substr(gap) == sent.substr(gap + dropped)) << "after the gap, the rest of the stream";
    EXPECT_EQ(said, "COM2: " + std::to_string(dropped) + " bytes dropped: the far end did not read them in time\n");
}

// The kernel is given no more than the terminal's input queue holds, so that the queue shows
// what a reader has not read yet: bytes beyond it, held where nothing counts them, made a
// reader that takes a little at a time at the run's end look as if it took nothing.
TEST_F(HostEndTest, APseudoTerminalIsGivenNoMoreThanItsInputQueueHolds) {
    boot("com2=pty");
    auto* pty = dynamic_cast<PtyEnd*>(c->com2->far_end());
    ASSERT_NE(pty, nullptr);
    int fd = open(pty->path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    const std::string sent(10000, 'x');
    for (size_t i = 0; i < sent.size(); ++i) {
        pty->on_frame(pty->format().encode(uint8_t(sent[i])));
        // Paced as a line paces it: the kernel moves each piece to the queue meanwhile.
        if (i % 256 == 255) usleep(500);
    }
    for (int i = 0; i < 100; ++i) hal_inw(0xFF28);
    usleep(50000);  // whatever the kernel holds reaches the queue
    // All the kernel has, read while the machine stands still.
    std::string got;
    for (int empty = 0; empty < 5;) {
        char buf[65536];
        ssize_t k = read(fd, buf, sizeof buf);
        if (k > 0) {
            got.append(buf, size_t(k));
            empty = 0;
        } else {
            ++empty;
            usleep(10000);
        }
    }
    EXPECT_GT(got.size(), 0u);
    EXPECT_LE(got.size(), 4095u);
    // The rest follows as the machine goes on.
    time_t end = time(nullptr) + 20;
    while (got.size() < sent.size() && time(nullptr) < end) {
        hal_inw(0xFF28);
        char buf[65536];
        ssize_t k = read(fd, buf, sizeof buf);
        if (k > 0) got.append(buf, size_t(k));
    }
    close(fd);
    EXPECT_TRUE(got == sent) << got.size() << " of " << sent.size();
}

// A client that reads a little at a time lets the sender know only once a whole segment is free
// again; at the loopback's 64 KB segments, the run's end saw a client that read 4000 bytes a
// second take nothing for 16 s, and reported as dropped bytes the client then got.
TEST_F(HostEndTest, TcpClientIsSentSegmentsSmallEnoughToShowItReading) {
    boot("com2=tcp:0");
    auto* tcp = dynamic_cast<TcpEnd*>(c->com2->far_end());
    ASSERT_NE(tcp, nullptr);
    int s = kelm_test::connect_loopback(tcp->port());
    ASSERT_GE(s, 0);
    int segment = 0;
    socklen_t len = sizeof segment;
    ASSERT_EQ(getsockopt(s, IPPROTO_TCP, TCP_MAXSEG, &segment, &len), 0);
    EXPECT_GT(segment, 0);
    EXPECT_LE(segment, 1460);
    close(s);
}

TEST_F(HostEndTest, TcpEndpointBothWays) {
    boot("com2=tcp:0");
    auto* tcp = dynamic_cast<TcpEnd*>(c->com2->far_end());
    ASSERT_NE(tcp, nullptr);
    ASSERT_NE(tcp->port(), 0);
    ASSERT_EQ(InstallCom_2(115200, 8, 0, 1), 0);
    int s = kelm_test::connect_loopback(tcp->port());
    ASSERT_GE(s, 0);
    fcntl(s, F_SETFL, O_NONBLOCK);
    ASSERT_EQ(write(s, "PING", 4), 4);
    std::string got, reply;
    collect(got, 4);
    EXPECT_EQ(got, "PING");
    ToComStr_2("PONG");
    time_t end = time(nullptr) + 20;
    while (reply.size() < 4 && time(nullptr) < end) {
        hal_inw(0xFF28);
        char buf[16];
        ssize_t k = read(s, buf, sizeof buf);
        if (k > 0) reply.append(buf, size_t(k));
    }
    EXPECT_EQ(reply, "PONG");
    close(s);
}

TEST_F(HostEndTest, ConsoleOverTcp) {
    // com1=tcp: the OS's console services talk to the socket's client.
    boot("com1=tcp:0");
    auto* tcp = dynamic_cast<TcpEnd*>(c->com1->far_end());
    ASSERT_NE(tcp, nullptr);
    int s = kelm_test::connect_loopback(tcp->port());
    ASSERT_GE(s, 0);
    fcntl(s, F_SETFL, O_NONBLOCK);
    ASSERT_EQ(write(s, "key", 3), 3);
    std::string keys;
    for (int i = 0; i < 3; ++i) keys.push_back(char(hal_key_read()));
    EXPECT_EQ(keys, "key");  // typed back to back, none lost to the polled port
    for (char ch : std::string("out")) hal_console_putc(uint8_t(ch));
    std::string got;
    time_t end = time(nullptr) + 20;
    while (got.size() < 3 && time(nullptr) < end) {
        hal_inw(0xFF28);
        char buf[16];
        ssize_t k = read(s, buf, sizeof buf);
        if (k > 0) got.append(buf, size_t(k));
    }
    EXPECT_EQ(got, "out");
    close(s);
}

TEST_F(HostEndTest, LineEndKeys) {
    boot("com2=loopback");
    ASSERT_NE(dynamic_cast<LoopbackEnd*>(c->com2->far_end()), nullptr);
    ASSERT_EQ(InstallCom_2(115200, 8, 0, 1), 0);
    ToComStr_2("echo");
    std::string got;
    collect(got, 4);
    EXPECT_EQ(got, "echo");

    struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"com2=none", true},         {"com2=pty:9600:7E1", true},
        {"com2=tcp:5000:8N2", true}, {"com1=console", true},
        {"com1=loopback", true},     {"com1-cts=off@0/on@250", true},
        {"com1-cts=off", true},      {"com1-cts=signal", true},
        {"com2=console", false},     {"com2=tcp:70000", false},
        {"com2=tcp", false},         {"com2=pty:8X1", false},
        {"com2=loop", false},        {"com1-cts=off@x", false},
        {"com1-cts=down", false},    {"com2=pty:9600:8N1:1", false},
    };
    for (auto& k : cases) {
        MachineDesc d;
        std::string err;
        EXPECT_EQ(d.apply(k.text, &err), k.ok) << k.text;
        if (!k.ok) {
            EXPECT_NE(err.find("bad value"), std::string::npos) << err;
        }
    }
    // A CTS change later than the virtual clock counts (about 115 days) would wrap round to early.
    MachineDesc d;
    std::string err;
    EXPECT_TRUE(d.apply("com1-cts=off@10/on@10000000000", &err)) << err;
    EXPECT_FALSE(d.apply("com1-cts=off@10/on@36893488147", &err));
}

TEST(HostEndRun, ABusyTcpPortIsRefusedWithOneMessageOnEveryPort) {
    // COM3-COM8 used to warn ("COM3: COM3: cannot listen") and run on without their line.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(s, 1), 0);
    ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
    std::string port = std::to_string(ntohs(a.sin_port));
    for (const char* com : {"com1", "com2", "com3", "com8"}) {
        std::string label = com;
        label[0] = 'C', label[1] = 'O', label[2] = 'M';
        auto r = kelm_test::run_program("powersave", "q", {.machine = std::string(com) + "=tcp:" + port});
        EXPECT_EQ(r.status, 64) << com;
        EXPECT_EQ(r.out, "") << com;
        EXPECT_EQ(r.err,
                  "kelm: powersave: " + label + ": cannot listen on 127.0.0.1:" + port + ": Address already in use\n");
    }
    close(s);
}

TEST(HostEndRun, ACrossLinkToAPortTakenAlreadyIsRefused) {
    auto r = kelm_test::run_program("powersave", "q", {.machine = "com3=cross:4,com5=cross:4"});
    EXPECT_EQ(r.status, 64);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "kelm: powersave: COM5: no free COM4 to cross-link with\n");
}

// A port on a cross-link has the link as its far end: a setting of the user's
// for that port is refused as every other line end that cannot be had is; the
// program's own default for it gives way.
TEST(HostEndRun, ALineSettingForAPortOnACrossLinkIsRefused) {
    struct Case {
        const char* machine;
        const char* options;
        const char* refused;  // null: the run starts
    } cases[] = {
        {"", "com3=cross:4\ncom4=loopback",
         "kelm: Q233DEMO: COM4: the cross-link from COM3 is its far end, so com4=loopback cannot be used\n"},
        {"", "com4=rs485\ncom3=cross:4",
         "kelm: Q233DEMO: COM4: the cross-link from COM3 is its far end, so com4=rs485 cannot be used\n"},
        {"com3=cross:4", "com4=none",
         "kelm: Q233DEMO: COM4: the cross-link from COM3 is its far end, so com4=none cannot be used\n"},
        {"", "com3=cross:4\ncom4=cross:5",
         "kelm: Q233DEMO: COM4: the cross-link from COM3 is its far end, so com4=cross:5 cannot be used\n"},
        {"", "com3=cross:4", nullptr},                // the program's com4=loopback gives way
        {"", "com4=cross:3", nullptr},                // whichever side names it
        {"", "com3=cross:4\ncom4=cross:3", nullptr},  // both sides name it
    };
    for (const Case& c : cases) {
        auto r = kelm_test::run_program("Q233DEMO", "4\r", {.machine = c.machine, .options = c.options});
        if (!c.refused) {
            EXPECT_EQ(r.status, 0) << c.options << "\n" << r.err;
            EXPECT_EQ(r.err, "") << c.options;
            continue;
        }
        EXPECT_EQ(r.status, 64) << c.options;
        EXPECT_EQ(r.out, "") << c.options;
        EXPECT_EQ(r.err, c.refused) << c.options;
    }
}

TEST(HostEndRun, ATcpLineEndListensAgainAfterAWatchdogReset) {
    // The listening socket went on into the restarted image, whose own listen then failed.
    std::string port = std::to_string(kelm_test::free_tcp_port());
    auto r = kelm_test::run_program("highstash", "", {.machine = "com2=tcp:" + port});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Find last data flag"), std::string::npos) << r.out;
}

TEST(LineFormatTest, EncodesAndChecksFrames) {
    LineFormat f;
    ASSERT_TRUE(parse_line_format("9600:7E1", &f));
    EXPECT_EQ(f.baud, 9600u);
    LineFrame fr = f.encode('C');  // 0x43: three ones, even parity bit 1
    EXPECT_EQ(fr.count, 9);
    EXPECT_EQ(fr.bits & 0xFF, 0xC3u);
    LineFormat::Decoded d = f.decode(fr);
    EXPECT_EQ(d.byte, 'C');
    EXPECT_FALSE(d.parity_error);
    fr.bits ^= 0x80;
    EXPECT_TRUE(f.decode(fr).parity_error);
    LineFormat fast;  // 115200 reads a 9600 frame as garbage
    EXPECT_NE(fast.decode(f.encode('C')).byte, 'C');
}

}  // namespace
