// Runs every benchmark, each on a machine of its own, then prints the
// figures that say how fast the controller runs in one table, beside their goals.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

struct Figure {
    const char* label;
    const char* run;      // the benchmark's name as it reports it
    const char* counter;  // its counter, or null for the host time of one iteration in ns
    double goal;
};

// Higher is better for the rates, lower for the nanoseconds.
const Figure kFigures[] = {
    {"Delay loop at 40 MHz, virtual ms per host ms", "BM_DelayLoop/clock40/real_time", "virt_ms_per_host_ms", 300},
    {"idle Kbhit wait, virtual ms per host ms", "BM_IdleKeyWait/real_time", "virt_ms_per_host_ms", 1000},
    {"idle Getch wait, virtual ms per host ms", "BM_IdleGetch/real_time", "virt_ms_per_host_ms", 1000},
    {"COM1 + COM2 full duplex at 115200, times real time", "BM_FullDuplexLoopback/iterations:1/real_time",
     "realtime_factor", 20},
    {"six expansion ports at 115200, times real time", "BM_Loopback/six_ports_115200_550/iterations:1",
     "realtime_factor", 150},
    {"COM3 alone at 921600, times real time", "BM_Loopback/com3_921600_550/iterations:1", "realtime_factor", 120},
    {"host ns per hal_inw", "BM_HalInw", nullptr, 4},
    {"host ns per timer read", "BM_HalInwTimer", nullptr, 4},
    {"host ns per PIO write", "BM_HalOutwPio", nullptr, 4},
    {"host ns per save-and-disable plus restore", "BM_HalSaveRestore", nullptr, 8},
    {"host ns per hal_peekd", "BM_HalPeekd", nullptr, 8},
    {"host ns per key status", "BM_HalKeyStatus", nullptr, 8},
};

// The usual console output, and each run's figures kept for the table.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            Result& out = results_[r.benchmark_name()];
            out.ns = r.GetAdjustedRealTime() * unit_ns(r.time_unit);
            for (const auto& [name, c] : r.counters) out.counters[name] = c.value;
        }
    }

    void print_table() const {
        std::printf("\n%-52s %12s %8s\n", "figure", "this run", "goal");
        for (const Figure& f : kFigures) {
            auto it = results_.find(f.run);
            std::string value = "-";
            if (it != results_.end()) {
                double v = it->second.ns;
                if (f.counter) {
                    auto c = it->second.counters.find(f.counter);
                    v = c != it->second.counters.end() ? c->second : -1;
                }
                char buf[32];
                std::snprintf(buf, sizeof buf, v >= 100 ? "%.0f" : "%.1f", v);
                value = buf;
            }
            std::printf("%-52s %12s %8g\n", f.label, value.c_str(), f.goal);
        }
    }

private:
    struct Result {
        double ns = 0;
        std::map<std::string, double> counters;
    };
    static double unit_ns(benchmark::TimeUnit u) {
        switch (u) {
            case benchmark::kNanosecond:
                return 1;
            case benchmark::kMicrosecond:
                return 1e3;
            case benchmark::kMillisecond:
                return 1e6;
            case benchmark::kSecond:
                return 1e9;
        }
        return 1;
    }
    std::map<std::string, Result> results_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.print_table();
    return 0;
}
