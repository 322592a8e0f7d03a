// How fast the simulated controller runs: virtual time per host time for a
// Delay-bound loop and for an idle keyboard wait, and the host cost of single
// hal calls.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "hal/hal.h"
#include "lib/core/console.h"
#include "lib/core/system.h"
#include "sim/host/console.h"
#include "sim/host/controller.h"
#include "sim/processor/machine.h"
#include "tests/support/library_reset.h"

using namespace sim;

namespace {

std::unique_ptr<Controller> booted(const std::string& desc) {
    auto c = make_test_controller(desc);
    kelm_test::reset_library_modules();
    InitLib();
    return c;
}

using Clock = std::chrono::steady_clock;

// Virtual milliseconds per host millisecond over the whole run.
void report_speed(benchmark::State& state, Machine& m, Time start, uint64_t calls, Clock::time_point host_start) {
    double virtual_ms = double(m.now() - start) / double(kMs);
    double host_ms = std::chrono::duration<double, std::milli>(Clock::now() - host_start).count();
    state.counters["virt_ms_per_host_ms"] = virtual_ms / host_ms;
    state.counters["hal_calls_per_virt_ms"] = double(m.hal_calls - calls) / virtual_ms;
}

// A program that blinks or paces itself with Delay(10).
void BM_DelayLoop(benchmark::State& state, const char* desc) {
    auto c = booted(desc);
    Machine& m = c->m();
    Time start = m.now();
    uint64_t calls = m.hal_calls;
    Clock::time_point host_start = Clock::now();
    for (auto _ : state) Delay(10);
    report_speed(state, m, start, calls, host_start);
}
BENCHMARK_CAPTURE(BM_DelayLoop, clock40, "clock=40")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DelayLoop, clock80, "clock=80")->UseRealTime()->Unit(benchmark::kMillisecond);

// A menu waiting for the operator: Kbhit polled with nothing typed.
void BM_IdleKeyWait(benchmark::State& state) {
    auto c = booted("clock=40");
    Machine& m = c->m();
    Time start = m.now();
    uint64_t calls = m.hal_calls;
    Clock::time_point host_start = Clock::now();
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i) benchmark::DoNotOptimize(Kbhit());
    report_speed(state, m, start, calls, host_start);
}
BENCHMARK(BM_IdleKeyWait)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A prompt waiting in Getch for a key that comes 100 ms later.
void BM_IdleGetch(benchmark::State& state) {
    auto c = booted("clock=40,key-delay=100");
    Machine& m = c->m();
    Time start = m.now();
    uint64_t calls = m.hal_calls;
    Clock::time_point host_start = Clock::now();
    for (auto _ : state) {
        script_console(*c).type("x");
        benchmark::DoNotOptimize(Getch());
    }
    report_speed(state, m, start, calls, host_start);
}
BENCHMARK(BM_IdleGetch)->UseRealTime()->Unit(benchmark::kMillisecond);

// Host nanoseconds of one hal call.
void BM_HalInw(benchmark::State& state) {
    auto c = booted("clock=40");
    for (auto _ : state) benchmark::DoNotOptimize(hal_inw(0xFF28));
}
BENCHMARK(BM_HalInw);

void BM_HalInwTimer(benchmark::State& state) {
    auto c = booted("clock=40");
    hal_outw(0xFF52, 10000);
    hal_outw(0xFF56, 0xC001);
    for (auto _ : state) benchmark::DoNotOptimize(hal_inw(0xFF56));
}
BENCHMARK(BM_HalInwTimer);

void BM_HalOutwPio(benchmark::State& state) {
    auto c = booted("clock=40");
    uint16_t v = 0;
    for (auto _ : state) hal_outw(0xFF74, v ^= 0x0100);
}
BENCHMARK(BM_HalOutwPio);

void BM_HalPeekd(benchmark::State& state) {
    auto c = booted("clock=40");
    for (auto _ : state) benchmark::DoNotOptimize(hal_peekd(TimeTicks));
}
BENCHMARK(BM_HalPeekd);

void BM_HalSaveRestore(benchmark::State& state) {
    auto c = booted("clock=40");
    for (auto _ : state) hal_restore(hal_save_disable());
}
BENCHMARK(BM_HalSaveRestore);

void BM_HalKeyStatus(benchmark::State& state) {
    auto c = booted("clock=40");
    uint16_t key;
    for (auto _ : state) benchmark::DoNotOptimize(hal_key_status(&key));
}
BENCHMARK(BM_HalKeyStatus);

}  // namespace
