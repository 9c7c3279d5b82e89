// kova-bench: what each host call into the lights component costs, beside a hand-written floor.
//
//   kova-bench                  runs every benchmark and prints the summary table
//   kova-bench --check-goals    the same, and exits 1 when a goal is missed
//   kova-bench --check-allocs   no timing: checks the allocation goals and that each floor sends
//                               the same bytes as the component; exits 1 on a miss
//   kova-bench --profile=NAME   runs one operation (a benchmark's name, such as button_press,
//                               button_press_floor or alarm_ack/1000) in a plain loop, for
//                               valgrind --tool=callgrind --toggle-collect='*profileLoop*'
// Google Benchmark's own flags (--benchmark_filter=..., --benchmark_min_time=...) pass through.
//
// Every benchmark drives the component through its callback, as the host does, against
// fast_host. Each has a floor: the same bytes produced by plain C (floors.h), sent to the same
// host, measured in the same run. The operations, their runs and their goals are the table in
// operations.h; this file times, checks and profiles them.
#include "counting_allocator.h"
#include "operations.h"
#include "same_bytes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kova_bench;

// Each benchmark runs in repetitions interleaved at random with the others', so that a burst of
// load elsewhere on the machine falls on the component and its floor alike; the table takes the
// fastest repetition of each, the figure least disturbed by anything but the code itself.
constexpr int repetitions = 9;
constexpr double minTime = 0.05; // seconds per repetition

// The counts of alarm controls an operation runs at; one 0 when it takes none.
std::vector<int> countsOf(const operation& op) {
    std::vector<int> counts;
    for (const int count : op.controls) {
        if (count > 0) {
            counts.push_back(count);
        }
    }
    if (counts.empty()) {
        counts.push_back(0);
    }
    return counts;
}

// A benchmark's name: the operation's, _floor for its floor, /count for a count of controls.
std::string benchmarkName(const operation& op, bool floor, int controls) {
    return std::string(op.name) + (floor ? "_floor" : "") +
           (controls > 0 ? "/" + std::to_string(controls) : std::string());
}

unsigned long commandsPerRun(const operation& op, int controls) {
    return op.commands + op.commandsPerControl * static_cast<unsigned long>(controls);
}

// ---- timing: one benchmark per run of every operation and count

// Operation I's component run (or its floor's), timed. The run is a constant here, so the loop
// holds its code directly.
template <std::size_t I, bool Floor> void timed(benchmark::State& state) {
    constexpr const operation& op = operations[I];
    constexpr run_fn run = Floor ? op.floor : op.component;
    constexpr bool counted = op.controls[0] > 0;
    const int controls = counted ? static_cast<int>(state.range(0)) : 0;
    bench_fixture fixture(controls);
    const std::uint64_t before = allocationCount();
    for (auto _ : state) {
        run(fixture);
    }
    const std::uint64_t made = allocationCount() - before;
    state.counters["allocs/op"] =
        benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
    if (fixture.host.commands !=
        commandsPerRun(op, controls) * static_cast<unsigned long>(state.iterations())) {
        state.SkipWithError("the host did not receive the expected commands");
    }
    if (counted) {
        state.counters["controls"] = controls;
    }
}

double fastest(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

double slowest(const std::vector<double>& values) {
    return *std::max_element(values.begin(), values.end());
}

void configure(benchmark::internal::Benchmark* bench, int controls) {
    if (controls > 0) {
        bench->Arg(controls);
    }
    bench->Repetitions(repetitions)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", fastest)
        ->ComputeStatistics("max", slowest)
        ->MinTime(minTime)
        ->Unit(benchmark::kNanosecond);
}

template <std::size_t I> void registerOperation() {
    const operation& op = operations[I];
    for (const int controls : countsOf(op)) {
        configure(benchmark::RegisterBenchmark(op.name, timed<I, false>), controls);
        configure(
            benchmark::RegisterBenchmark((std::string(op.name) + "_floor").c_str(), timed<I, true>),
            controls);
    }
}

template <std::size_t... I> void registerOperations(std::index_sequence<I...>) {
    (registerOperation<I>(), ...);
}

// ---- allocation goals, without timing

template <typename Run> double allocationsPerRun(Run run) {
    constexpr int rounds = 1000;
    run(); // the first call may set up what later ones reuse
    const std::uint64_t before = allocationCount();
    for (int i = 0; i < rounds; ++i) {
        run();
    }
    return static_cast<double>(allocationCount() - before) / rounds;
}

int checkAllocations() {
    bool ok = reportSameBytes();
    for (const operation& op : operations) {
        if (op.maxAllocs < 0) {
            continue;
        }
        for (const int controls : countsOf(op)) {
            bench_fixture fixture(controls);
            const double perRun = allocationsPerRun([&] { op.component(fixture); });
            const bool pass = perRun <= op.maxAllocs;
            std::printf("%-24s %6.2f allocs/op   goal <= %g   %s\n",
                        benchmarkName(op, false, controls).c_str(), perRun, op.maxAllocs,
                        pass ? "PASS" : "MISS");
            ok = ok && pass;
        }
    }
    std::printf("%s\n", ok ? "allocation goals: all met" : "allocation goals: MISSED");
    return ok ? 0 : 1;
}

// ---- profiling: one operation in a plain loop, for callgrind

// The loop that callgrind is told to collect: valgrind --tool=callgrind
// --toggle-collect='*profileLoop*' kova-bench --profile=button_press
template <typename Run> __attribute__((noinline)) void profileLoop(int rounds, Run run) {
    for (int i = 0; i < rounds; ++i) {
        run();
    }
}

// Operation I's run in the loop, about 100,000 controls' worth of rounds for a count of them.
template <std::size_t I, bool Floor> void profiled(int controls) {
    constexpr const operation& op = operations[I];
    constexpr run_fn run = Floor ? op.floor : op.component;
    const int rounds = 100000 / std::max(1, controls);
    bench_fixture fixture(controls);
    profileLoop(rounds, [&fixture] { run(fixture); });
    std::printf("%s: %d rounds, %lu commands\n", benchmarkName(op, Floor, controls).c_str(), rounds,
                fixture.host.commands);
}

using profile_fn = void (*)(int controls);

// Each operation's two profiled runs, component and floor.
template <std::size_t... I>
constexpr std::array<std::pair<profile_fn, profile_fn>, sizeof...(I)>
profiledRuns(std::index_sequence<I...>) {
    return {{{profiled<I, false>, profiled<I, true>}...}};
}

// NAME, NAME_floor, NAME/COUNT or NAME_floor/COUNT; an operation that takes a count of controls
// defaults to the middle one of its counts.
int profile(const std::string& name) {
    static constexpr auto runs = profiledRuns(std::make_index_sequence<operationCount>());
    const std::string::size_type slash = name.find('/');
    const std::string base = name.substr(0, slash);
    for (std::size_t i = 0; i < operationCount; ++i) {
        const operation& op = operations[i];
        const bool floor = base == std::string(op.name) + "_floor";
        if (base != op.name && !floor) {
            continue;
        }
        const std::vector<int> counts = countsOf(op);
        const int controls = slash != std::string::npos ? std::atoi(name.c_str() + slash + 1)
                                                        : counts[counts.size() / 2];
        if (std::find(counts.begin(), counts.end(), controls) == counts.end()) {
            break;
        }
        (floor ? runs[i].second : runs[i].first)(controls);
        return 0;
    }
    std::printf("unknown operation %s\n", name.c_str());
    return 2;
}

// ---- the summary table

struct figure {
    double ns = 0;     // per operation
    double allocs = 0; // per operation
};

// Keeps, for each benchmark, the time of its fastest repetition and the allocations of its
// most allocating one (or the figures of its only run), while the console shows them all.
class collecting_reporter : public benchmark::ConsoleReporter {
public:
    collecting_reporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) {
                failed = true;
                continue;
            }
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool time = single || (aggregate && run.aggregate_name == "min");
            const bool allocations = single || (aggregate && run.aggregate_name == "max");
            if (!time && !allocations) {
                continue;
            }
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) {
                name += "/" + run.run_name.args;
            }
            figure& f = figures[name];
            if (time) {
                f.ns = run.GetAdjustedRealTime() * toNanoseconds(run.time_unit);
            }
            if (allocations) {
                const auto allocs = run.counters.find("allocs/op");
                f.allocs = allocs != run.counters.end() ? allocs->second.value : 0;
            }
        }
    }

    std::map<std::string, figure> figures;
    bool failed = false;

private:
    static double toNanoseconds(benchmark::TimeUnit unit) {
        switch (unit) {
        case benchmark::kSecond:
            return 1e9;
        case benchmark::kMillisecond:
            return 1e6;
        case benchmark::kMicrosecond:
            return 1e3;
        default:
            return 1;
        }
    }
};

// One row of the summary: result 1 met, 0 missed, -1 no goal (or not measured in this run).
struct summary_row {
    std::string name;
    const figure* component;
    const figure* floor;
    std::string goal;
    int result;
};

void printRow(const summary_row& row) {
    const char* verdict = row.result < 0 ? "-" : row.result > 0 ? "PASS" : "MISS";
    std::printf("%-24s %12.1f %12.1f %7.2f %10.2f %12.2f  %-34s %s\n", row.name.c_str(),
                row.component->ns, row.floor->ns, row.component->ns / row.floor->ns,
                row.component->allocs, row.floor->allocs, row.goal.c_str(), verdict);
}

std::string goalText(const operation& op, bool flatRow) {
    char text[64];
    std::string goal;
    if (op.maxAllocs == 0) {
        goal = "0 allocs";
    } else if (op.maxAllocs > 0) {
        std::snprintf(text, sizeof text, "<= %g allocs", op.maxAllocs);
        goal = text;
    }
    if (op.maxRatio > 0) {
        std::snprintf(text, sizeof text, "%s<= %g x floor", goal.empty() ? "" : ", ", op.maxRatio);
        goal += text;
    }
    if (flatRow) {
        std::snprintf(text, sizeof text, "%sns/control flat within %g x", goal.empty() ? "" : ", ",
                      op.maxFlatness);
        goal += text;
    }
    return goal.empty() ? "(none)" : goal;
}

int printSummary(const collecting_reporter& reporter, bool checkGoals) {
    const auto& figures = reporter.figures;
    bool allMet = !reporter.failed;

    std::printf("\nns/op: the fastest of %d interleaved repetitions; allocs/op: the most of any\n",
                repetitions);
    std::printf("%-24s %12s %12s %7s %10s %12s  %-34s %s\n", "benchmark", "ns/op", "floor ns/op",
                "ratio", "allocs/op", "floor allocs", "goal", "result");
    for (const operation& op : operations) {
        const std::vector<int> counts = countsOf(op);
        const auto find = [&figures, &op](bool floor, int controls) -> const figure* {
            const auto found = figures.find(benchmarkName(op, floor, controls));
            return found != figures.end() ? &found->second : nullptr;
        };
        // The time per control at the two largest counts, when both were measured.
        double perControl[2] = {0, 0};
        if (op.maxFlatness > 0 && counts.size() >= 2) {
            for (int k = 0; k < 2; ++k) {
                const int controls = counts[counts.size() - 2 + static_cast<std::size_t>(k)];
                const figure* measured = find(false, controls);
                perControl[k] = measured != nullptr ? measured->ns / controls : 0;
            }
        }
        const bool flatMeasured = perControl[0] > 0 && perControl[1] > 0;
        const bool flat = flatMeasured && perControl[1] / perControl[0] <= op.maxFlatness &&
                          perControl[0] / perControl[1] <= op.maxFlatness;
        for (std::size_t k = 0; k < counts.size(); ++k) {
            const figure* component = find(false, counts[k]);
            const figure* floor = find(true, counts[k]);
            if (component == nullptr || floor == nullptr) {
                continue;
            }
            const bool flatRow = op.maxFlatness > 0 && counts.size() >= 2 && k + 2 >= counts.size();
            int result = -1;
            if (op.maxAllocs >= 0 || op.maxRatio > 0) {
                const bool allocsMet = op.maxAllocs < 0 || component->allocs <= op.maxAllocs;
                const bool ratioMet = op.maxRatio <= 0 || component->ns / floor->ns <= op.maxRatio;
                result = allocsMet && ratioMet ? 1 : 0;
            }
            if (flatRow && flatMeasured) {
                result = (result != 0 && flat) ? 1 : 0;
            }
            printRow({benchmarkName(op, false, counts[k]), component, floor, goalText(op, flatRow),
                      result});
            allMet = allMet && result != 0;
        }
        if (flatMeasured) {
            std::printf("%s ns per control: %.1f at %d, %.1f at %d (x %.2f)\n", op.name,
                        perControl[0], counts[counts.size() - 2], perControl[1], counts.back(),
                        perControl[1] / perControl[0]);
        }
    }
    if (reporter.failed) {
        std::printf("a benchmark reported an error\n");
    }
    std::printf("%s\n", allMet ? "goals: all met" : "goals: MISSED");
    return checkGoals && !allMet ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    bool checkGoals = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check-allocs") == 0) {
            return checkAllocations();
        }
        if (std::strncmp(argv[i], "--profile=", 10) == 0) {
            return profile(argv[i] + 10);
        }
        if (std::strcmp(argv[i], "--check-goals") == 0) {
            checkGoals = true;
            continue;
        }
        args.push_back(argv[i]);
    }
    // Interleaved repetitions unless the command line says otherwise (a later flag wins).
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 2;
    }
    if (!reportSameBytes()) {
        return 1;
    }
    registerOperations(std::make_index_sequence<operationCount>());
    collecting_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return printSummary(reporter, checkGoals);
}
