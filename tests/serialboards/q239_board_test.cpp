// The Q239 board model: OX16C950 UARTs on COM3 to COM5 unless told
// otherwise, each port on its own two-wire pair whose driver the UART's DTR
// enables, and ends named by the user kept.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hal/hal.h"
#include "lib/serial/com38.h"
#include "sim/boards/expansion_uarts.h"
#include "sim/chips/uart16550.h"
#include "sim/host/controller.h"
#include "sim/processor/machine.h"
#include "tests/serial38/rig.h"

namespace {

class Q239Board : public rig::Board {
protected:
    // COM3 opened as the demo opens it, DTR dropped by hand, a word sent: what comes back.
    std::string echo_with_dtr_off() {
        EXPECT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
        SetDtrInactive_3();
        ToComStr_3("abc");
        run_ms(3);
        char buf[16] = {};
        int n = ReadComn_3(buf, 15);
        RestoreCom_3();
        return std::string(buf, size_t(n > 0 ? n : 0));
    }
};

TEST_F(Q239Board, PortsThreeToFiveAre950sEachOnItsOwnPair) {
    open_machine("board=q239");
    for (int n = 3; n <= 5; ++n) {
        EXPECT_EQ(uart(n).kind(), 950) << n;
        ASSERT_NE(c->uarts->end[n - 3], nullptr) << n;
    }
    EXPECT_NE(c->uarts->end[0], c->uarts->end[1]);
    EXPECT_NE(c->uarts->end[1], c->uarts->end[2]);
    EXPECT_EQ(c->uarts->bus, nullptr) << "no shared bus unless asked for";
    EXPECT_EQ(c->uarts->end[3], nullptr) << "COM6 is not on the board";
}

TEST_F(Q239Board, TheAutomaticRs485ModeDrivesThePairWhateverDtrSays) {
    // The 950's half-duplex mode enables the driver while it sends.
    open_machine("board=q239");
    EXPECT_EQ(echo_with_dtr_off(), "abc");
}

TEST_F(Q239Board, A550SendsOnlyWhileDtrEnablesTheDriver) {
    open_machine("board=q239,com3-uart=550");
    EXPECT_EQ(uart(3).kind(), 550);
    EXPECT_EQ(echo_with_dtr_off(), "");
}

TEST_F(Q239Board, EndsNamedByTheUserStay) {
    open_machine("board=q239,com4=rs485,com5=rs485,com3=loopback");
    EXPECT_NE(c->uarts->bus, nullptr);
    EXPECT_EQ(c->uarts->end[1] != nullptr && c->uarts->end[2] != nullptr, true);
    // The loopback plug ties RTS to CTS, which no RS-485 pair does.
    ASSERT_EQ(InstallCom_3(115200, 8, 0, 1), 0);
    SetRtsActive_3();
    run_ms(1);
    EXPECT_NE(GetCtsStatus_3(), 0);
    RestoreCom_3();
}

}  // namespace
