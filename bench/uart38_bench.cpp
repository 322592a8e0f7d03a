// COM3-COM8 under load: all six expansion ports at 115200 baud in loopback at
// once, and COM3 alone at 921600, for 10 virtual seconds each. The program
// tops up and drains every port once a millisecond; every byte is checked, and
// the models' counters show FIFO overruns and the driver's lost bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "hal/hal.h"
#include "lib/serial/com38.h"
#include "lib/serial/comport.h"
#include "lib/serial/uart_detect.h"
#include "sim/boards/expansion_uarts.h"
#include "sim/chips/uart16550.h"
#include "sim/host/controller.h"
#include "sim/processor/machine.h"
#include "tests/support/library_reset.h"

using namespace sim;

namespace {

using Clock = std::chrono::steady_clock;

// 10 virtual seconds; KELM_BENCH_MS shortens a trial run.
Time run_time() {
    const char* ms = std::getenv("KELM_BENCH_MS");
    return ms ? Time(std::atoll(ms)) * kMs : 10 * kSec;
}

int tx_free(int port) {
    static int (*const kFree[6])() = {GetTxBufferFreeSize_3, GetTxBufferFreeSize_4, GetTxBufferFreeSize_5,
                                      GetTxBufferFreeSize_6, GetTxBufferFreeSize_7, GetTxBufferFreeSize_8};
    return kFree[port - 3]();
}

struct PortLoad {
    int port;
    uint32_t sent = 0, received = 0, wrong = 0;
};

void BM_Loopback(benchmark::State& state, const char* kind, int first, int last, uint32_t baud) {
    std::string desc;
    for (int n = first; n <= last; ++n)
        desc += "com" + std::to_string(n) + "=loopback,com" + std::to_string(n) + "-uart=" + kind + ",";
    auto c = make_test_controller(desc);
    kelm_test::reset_library_modules();
    Machine& m = c->m();
    std::vector<PortLoad> ports;
    for (int n = first; n <= last; ++n) {
        if (InstallCom(n, baud, 8, 0, 1) != 0) {
            state.SkipWithError("InstallCom failed");
            return;
        }
        UartPort[n - 3].lLostDataNo = 0;  // counters are the program's to clear
        ports.push_back({n});
    }
    Time start = m.now();
    uint64_t calls = m.hal_calls;
    Clock::time_point host_start = Clock::now();
    char out[512], in[512];
    for (auto _ : state) {
        while (m.now() - start < run_time()) {
            for (PortLoad& p : ports) {
                // Keep the output ring topped up with a counting pattern.
                // Only what fits: a send that waits for room would starve the other ports.
                int n = std::min(int(sizeof out), tx_free(p.port));
                for (int i = 0; i < n; ++i) out[i] = char((p.sent + uint32_t(i)) * 7 + uint32_t(p.port));
                p.sent += uint32_t(ToComBufn(p.port, out, n));
                int k;
                while ((k = ReadComn(p.port, in, sizeof in)) > 0)
                    for (int i = 0; i < k; ++i, ++p.received)
                        if (in[i] != char(p.received * 7 + uint32_t(p.port))) ++p.wrong;
            }
            // The program looks at its ports about once a millisecond; the
            // interrupts move the bytes meanwhile.
            Time next = m.now() + kMs;
            while (m.now() < next) hal_inw(0xFF28);
        }
    }
    double virtual_ms = double(m.now() - start) / double(kMs);
    double host_ms = std::chrono::duration<double, std::milli>(Clock::now() - host_start).count();
    uint64_t overruns = 0, lost = 0, received = 0, wrong = 0;
    for (const PortLoad& p : ports) {
        overruns += c->uarts->com(p.port)->counters.overruns;
        lost += UartPort[p.port - 3].lLostDataNo;
        received += p.received;
        wrong += p.wrong;
        RestoreCom(p.port);
    }
    state.counters["realtime_factor"] = virtual_ms / host_ms;
    state.counters["bytes_per_port"] = double(received) / double(ports.size());
    state.counters["fifo_overruns"] = double(overruns);
    state.counters["lost"] = double(lost);
    state.counters["wrong"] = double(wrong);
    state.counters["hal_calls_per_virt_ms"] = double(m.hal_calls - calls) / virtual_ms;
    if (overruns || lost || wrong) state.SkipWithError("bytes were lost");
}

BENCHMARK_CAPTURE(BM_Loopback, six_ports_115200_550, "550", 3, 8, 115200)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Loopback, six_ports_115200_850, "850", 3, 8, 115200)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Loopback, six_ports_115200_950, "950", 3, 8, 115200)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Loopback, com3_921600_550, "550", 3, 3, 921600)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Loopback, com3_921600_850, "850", 3, 3, 921600)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Loopback, com3_921600_950, "950", 3, 3, 921600)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
