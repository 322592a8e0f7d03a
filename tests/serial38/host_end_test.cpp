// The host far ends of the COM1/COM2 work on an expansion port: a TCP client
// on 127.0.0.1 talks to COM3.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "sim/wiring/line_ends.h"
#include "tests/serial38/rig.h"
#include "tests/support/program_harness.h"

using namespace sim;

namespace {

// Passes bytes both ways between a real TCP socket on the host and COM3's driver. The client
// connects first; simulated time is then run so that the bytes can cross the UART.
class HostEnd : public rig::Board {};

TEST_F(HostEnd, TcpClientTalksToCom3) {
    // Port 0 lets the host pick a free port, which is read back with end->port().
    open_machine("com3=tcp:0");
    auto* end = dynamic_cast<TcpEnd*>(c->uarts->end[0]);
    ASSERT_NE(end, nullptr);
    ASSERT_TRUE(end->ok());
    int s = kelm_test::connect_loopback(end->port());
    ASSERT_GE(s, 0);
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    ASSERT_EQ(::write(s, "from host", 9), 9);
    std::string got;
    ASSERT_TRUE(run_until(
        [&] {
            got += read_all(3);
            return got.size() >= 9;
        },
        2000));
    EXPECT_EQ(got, "from host");
    EXPECT_EQ(ToComStr_3("to host"), 7);
    run_ms(5);
    end->flush();
    std::string back;
    char buf[64];
    timeval tv{2, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // TCP may hand the seven bytes over in pieces; the 2-second limit ends the loop if they do not
    // come.
    while (back.size() < 7) {
        ssize_t n = ::read(s, buf, sizeof buf);
        if (n <= 0) break;
        back.append(buf, size_t(n));
    }
    EXPECT_EQ(back, "to host");
    ::close(s);
    RestoreCom_3();
}

}  // namespace
