// All six expansion ports at once under load, on a board with every kind:
// nothing lost, no FIFO overrun.
#include <algorithm>
#include <string>

#include "tests/serial38/rig.h"

using namespace sim;

namespace {

class Soak : public rig::Board {};

// Keeps the six output buffers topped up for 300 ms of virtual time while reading back what
// returns, then checks the counts and error counters port by port.
TEST_F(Soak, SixPortsInLoopbackLoseNothing) {
    open_machine(
        "com3=loopback,com4=loopback,com5=loopback,com6=loopback,com7=loopback,com8=loopback,"
        "com3-uart=550,com4-uart=850,com5-uart=950,com6-uart=950,com7-uart=550,com8-uart=850");
    for (int n = 3; n <= 8; ++n) ASSERT_EQ(InstallCom(n, 115200, 8, 0, 1), 0);
    static int (*const tx_free[6])() = {GetTxBufferFreeSize_3, GetTxBufferFreeSize_4, GetTxBufferFreeSize_5,
                                        GetTxBufferFreeSize_6, GetTxBufferFreeSize_7, GetTxBufferFreeSize_8};
    // Running totals per port. A byte's expected value follows from its position, so no copy of
    // the sent data is kept.
    uint32_t sent[6] = {}, got[6] = {}, wrong[6] = {};
    char buf[512];
    Time end = m().now() + 300 * kMs;
    while (m().now() < end) {
        for (int n = 3; n <= 8; ++n) {
            int i = n - 3;
            int room = std::min(int(sizeof buf), tx_free[i]());
            // COM3 starts with 3, 16, 29. The port number in the sum exposes data that lands on
            // the wrong port, and a lost byte shifts those after it into mismatches.
            for (int k = 0; k < room; ++k) buf[k] = char((sent[i] + uint32_t(k)) * 13 + uint32_t(n));
            // Advances only by the bytes accepted, which keeps the pattern continuous across
            // calls.
            sent[i] += uint32_t(ToComBufn(n, buf, room));
            int k;
            while ((k = ReadComn(n, buf, sizeof buf)) > 0)
                for (int j = 0; j < k; ++j, ++got[i])
                    if (buf[j] != char(got[i] * 13 + uint32_t(n))) ++wrong[i];
        }
        run_ms(1);
    }
    for (int n = 3; n <= 8; ++n) {
        SCOPED_TRACE(n);
        int i = n - 3;
        // 300 ms allow about 3450 bytes; the margin covers those still under way at the end.
        EXPECT_GT(got[i], 3000u);  // about 11.5 bytes a millisecond
        EXPECT_EQ(wrong[i], 0u);
        EXPECT_EQ(uart(n).counters.overruns, 0u);
        EXPECT_EQ(UartPort[i].lLostDataNo, 0u);
        EXPECT_EQ(RestoreCom(n), 0);
    }
}

}  // namespace
