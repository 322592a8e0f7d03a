// COM1 and COM2 at 115200 baud, each in full duplex through a loopback plug,
// for 10 virtual seconds: every byte must come back in order, and the run
// reports how much faster than real time the controller ran.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "hal/hal.h"
#include "lib/core/system.h"
#include "lib/serial/com12.h"
#include "sim/host/controller.h"
#include "sim/processor/machine.h"
#include "sim/processor/processor_serial.h"
#include "sim/wiring/line_ends.h"
#include "tests/support/library_reset.h"

using namespace sim;

namespace {

using Clock = std::chrono::steady_clock;

// Bundles one port's driver calls as plain function pointers, so the same pump code drives COM1
// and COM2 and the two runs differ only in what is passed in.
struct Stream {
    int (*free_tx)();
    int (*write)(const char*, int);
    int (*read)(char*, int);
    // sent and received double as positions in the pattern: the next byte to write and the next
    // one expected. A single lost byte therefore shifts every later comparison and shows up as a
    // long run of wrong ones.
    uint32_t sent = 0, received = 0, wrong = 0;

    // Tops up the transmit side without asking for more than fits, then takes at most one buffer
    // of input, so neither port holds up the other.
    void pump() {
        char buf[256];
        int room = free_tx();
        if (room > int(sizeof buf)) room = int(sizeof buf);
        // The bytes are built from sent without moving it. Only the count that write returns
        // advances it, so bytes not accepted are generated again on the next pump.
        for (int i = 0; i < room; ++i) buf[i] = char(pattern(sent + uint32_t(i)));
        if (room > 0) sent += uint32_t(write(buf, room));
        int n = read(buf, int(sizeof buf));
        for (int i = 0; i < n; ++i, ++received)
            if (uint8_t(buf[i]) != pattern(received)) ++wrong;
    }
    // The factor 31 changes the value at each step, and i >> 8 offsets each block of 256, so a
    // whole missing block is noticed too: pattern(0) is 0, pattern(1) is 31, pattern(256) is 1.
    // The sequence repeats after 65536 bytes.
    static uint8_t pattern(uint32_t i) { return uint8_t(i * 31 + (i >> 8)); }
};

void BM_FullDuplexLoopback(benchmark::State& state) {
    auto c = make_test_controller("clock=40");
    kelm_test::reset_library_modules();
    InitLib();
    // The plugs are handed over by address, so they have to stay in scope while the machine runs.
    LoopbackEnd plug1, plug2;
    c->com1->connect(&plug1);
    c->com2->connect(&plug2);
    Machine& m = c->m();
    if (InstallCom_1(115200, 8, 0, 1) != 0 || InstallCom_2(115200, 8, 0, 1) != 0) {
        state.SkipWithError("open failed");
        return;
    }
    Stream s1{GetTxBufferFreeSize_1, ToComBufn_1, ReadComn_1};
    Stream s2{GetTxBufferFreeSize_2, ToComBufn_2, ReadComn_2};
    // The starting marks are taken after both ports are open, which keeps setup out of the
    // figures.
    Time start = m.now();
    uint64_t calls = m.hal_calls;
    Clock::time_point host_start = Clock::now();
    for (auto _ : state) {
        Time end = m.now() + 10 * kSec;
        // The loop ends only because the driver calls inside pump reach the bus and so move
        // virtual time.
        while (m.now() < end) {
            s1.pump();
            s2.pump();
        }
    }
    // Let the bytes on the way arrive, then count.
    Time settle = m.now() + 200 * kMs;  // a full output ring takes 89 ms
    // Reads without sending. At ten bits a byte, 115200 baud carries 11520 bytes a second, so 89
    // ms is about 1025 bytes, and 200 ms leaves more than twice that.
    while (m.now() < settle) {
        char buf[256];
        int n = ReadComn_1(buf, 256);
        for (int i = 0; i < n; ++i, ++s1.received)
            if (uint8_t(buf[i]) != Stream::pattern(s1.received)) ++s1.wrong;
        n = ReadComn_2(buf, 256);
        for (int i = 0; i < n; ++i, ++s2.received)
            if (uint8_t(buf[i]) != Stream::pattern(s2.received)) ++s2.wrong;
        hal_inw(0xFF28);  // time passes only at bus accesses
    }
    // Both spans include the settling time, so the ratio stays fair: 10.2 virtual seconds in 0.34
    // host seconds gives a factor of 30.
    double host_s = std::chrono::duration<double>(Clock::now() - host_start).count();
    double virt_s = double(m.now() - start) / double(kSec);
    uint32_t lost1 = s1.sent - s1.received, lost2 = s2.sent - s2.received;
    state.counters["realtime_factor"] = virt_s / host_s;
    state.counters["com1_bytes"] = s1.received;
    state.counters["com2_bytes"] = s2.received;
    state.counters["lost"] = double(lost1 + lost2 + lLostDataNo_1 + LossCnt_1_2);
    state.counters["wrong"] = double(s1.wrong + s2.wrong);
    state.counters["hal_calls_per_virt_ms"] = double(m.hal_calls - calls) / (virt_s * 1000);
    // A run marked as failed is left out of the results TableReporter keeps, so its table row
    // shows a dash. The details go to stderr because the skip message is fixed text.
    if (lost1 || lost2 || s1.wrong || s2.wrong || lLostDataNo_1 || LossCnt_1_2 || err_1 || err_2) {
        std::fprintf(stderr, "sent %u/%u received %u/%u wrong %u/%u lost %u/%u err %d/%d\n", s1.sent, s2.sent,
                     s1.received, s2.received, s1.wrong, s2.wrong, unsigned(lLostDataNo_1), unsigned(LossCnt_1_2),
                     err_1, err_2);
        state.SkipWithError("bytes lost or out of order");
    }
    RestoreCom_1();
    RestoreCom_2();
}
// One iteration already lasts 10 virtual seconds. Iterations and UseRealTime also add the suffixes
// to the run name that kFigures looks up, so changing either here means changing that entry.
BENCHMARK(BM_FullDuplexLoopback)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
