// kova-bench: what each host call into the lights component costs, beside a hand-written floor.
//
//   kova-bench                  times every operation and prints the summary table
//   kova-bench --check-goals    the same, and exits 1 when a goal is missed
//   kova-bench --quick          fewer and shorter repetitions (for a look, not for figures)
//   kova-bench --only=NAME      times only the operation NAME (such as button_press) and its floor
//   kova-bench --repetitions=N  N interleaved repetitions of each benchmark instead of 9
//   kova-bench --check-allocs   no timing: checks the allocation goals and that each floor sends
//                               the same bytes as the component; exits 1 on a miss
//   kova-bench --profile=NAME [--rounds=N]
//                               runs one operation (a benchmark's name, such as button_press,
//                               button_press_floor or alarm_ack/1000) N times in a plain loop,
//                               for valgrind --tool=callgrind --toggle-collect='*profileLoop*'
//   kova-bench --check-instructions=VALGRIND
//                               the instruction-count gate: runs each --profile operation and its
//                               floor under callgrind and exits 1 when a ratio goal is missed
//
// Every benchmark drives the component through its callback, as the host does, against
// fast_host. Each has a floor: the same bytes produced by plain C (floors.h), sent to the same
// host, measured in the same run. The operations, their runs and their goals are the table in
// operations.h; this file times, checks and profiles them. The timing is its own (timing.h), so
// that the same program and the same table run natively and, as kova-bench.exe, under Wine.
#include "counting_allocator.h"
#include "operations.h"
#include "same_bytes.h"
#include "timing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace kova_bench;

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

// The allocation goal of one run at a count of controls: the operation's, and log2 of the count
// more for the growth of the id list.
double allocationGoal(const operation& op, int controls) {
    return op.maxAllocs + (controls > 1 ? std::floor(std::log2(controls)) : 0);
}

bool allocationsMet(const operation& op, int controls, double perRun) {
    if (op.maxAllocs < 0) {
        return true;
    }
    return op.exactAllocs ? perRun == op.maxAllocs : perRun <= allocationGoal(op, controls);
}

// ---- timing: one benchmark per run of every operation and count

// Operation I's component run (or its floor's) as a timed benchmark. The run is a constant here,
// so the loop holds its code directly.
template <std::size_t I, bool Floor> timed_benchmark timedRun(int controls) {
    constexpr const operation& op = operations[I];
    timed_benchmark b;
    b.name = benchmarkName(op, Floor, controls);
    b.operation = op.name;
    b.controls = controls;
    b.expectedCommands = commandsPerRun(op, controls);
    b.run = [controls](timed_rounds& rounds) {
        constexpr run_fn run = Floor ? op.floor : op.component;
        bench_fixture fixture(controls);
        rounds.measure([&fixture] { run(fixture); }, fixture.host.commands);
    };
    return b;
}

template <std::size_t I> void addOperation(std::vector<timed_benchmark>& benchmarks) {
    for (const int controls : countsOf(operations[I])) {
        benchmarks.push_back(timedRun<I, false>(controls));
        benchmarks.push_back(timedRun<I, true>(controls));
    }
}

template <std::size_t... I> std::vector<timed_benchmark> allBenchmarks(std::index_sequence<I...>) {
    std::vector<timed_benchmark> benchmarks;
    (addOperation<I>(benchmarks), ...);
    return benchmarks;
}

// ---- allocation goals, without timing

// Allocations per run over 1,000 runs, or over 100,000 controls' worth (at least 10 runs) for an
// operation over many controls, which keeps the check to a fraction of a second.
template <typename Run> double allocationsPerRun(int controls, Run run) {
    const int rounds = controls > 0 ? std::max(10, std::min(1000, 100000 / controls)) : 1000;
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
            const double perRun = allocationsPerRun(controls, [&] { op.component(fixture); });
            const bool pass = allocationsMet(op, controls, perRun);
            std::printf("%-24s %6.2f allocs/op   goal %s %g   %s\n",
                        benchmarkName(op, false, controls).c_str(), perRun,
                        op.exactAllocs ? "==" : "<=", allocationGoal(op, controls),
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

// Operation I's run in the loop: rounds times, or by default about 100,000 controls' worth.
template <std::size_t I, bool Floor> void profiled(int controls, int rounds) {
    constexpr const operation& op = operations[I];
    constexpr run_fn run = Floor ? op.floor : op.component;
    if (rounds <= 0) {
        rounds = 100000 / std::max(1, controls);
    }
    bench_fixture fixture(controls);
    run(fixture); // binds what the first call binds lazily, outside the collected loop
    profileLoop(rounds, [&fixture] { run(fixture); });
    std::printf("%s: %d rounds, %lu commands\n", benchmarkName(op, Floor, controls).c_str(), rounds,
                fixture.host.commands);
}

using profile_fn = void (*)(int controls, int rounds);

// Each operation's two profiled runs, component and floor.
template <std::size_t... I>
constexpr std::array<std::pair<profile_fn, profile_fn>, sizeof...(I)>
profiledRuns(std::index_sequence<I...>) {
    return {{{profiled<I, false>, profiled<I, true>}...}};
}

// NAME, NAME_floor, NAME/COUNT or NAME_floor/COUNT; an operation that takes a count of controls
// defaults to the middle one of its counts.
int profile(const std::string& name, int rounds) {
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
        (floor ? runs[i].second : runs[i].first)(controls, rounds);
        return 0;
    }
    std::printf("unknown operation %s\n", name.c_str());
    return 2;
}

// ---- the instruction-count gate

// Instructions callgrind collects in profileLoop for one profiled run; 0 when it could not run.
double instructionsOf(const std::string& valgrind, const std::string& self, const std::string& name,
                      int rounds) {
    const std::string command = "\"" + valgrind +
                                "\" --tool=callgrind --callgrind-out-file=/dev/null "
                                "--toggle-collect='*profileLoop*' \"" +
                                self + "\" --profile=" + name +
                                " --rounds=" + std::to_string(rounds) + " 2>&1";
    FILE* output = popen(command.c_str(), "r");
    if (output == nullptr) {
        return 0;
    }
    char line[512];
    double collected = 0;
    while (std::fgets(line, sizeof line, output) != nullptr) {
        const char* found = std::strstr(line, "Collected : ");
        if (found != nullptr) {
            collected = std::strtod(found + std::strlen("Collected : "), nullptr);
        }
    }
    return pclose(output) == 0 ? collected / rounds : 0;
}

// Rounds that keep each callgrind run to a fraction of a second: about 2,000 operations, or
// 20,000 controls' worth of a counted one.
int gateRounds(int controls) {
    return controls > 0 ? std::max(1, 20000 / controls) : 2000;
}

int checkInstructions(const std::string& valgrind, const std::string& self) {
    bool ok = true;
    std::printf("instructions per operation under callgrind (gate: each ratio at most its goal)\n");
    for (const operation& op : operations) {
        const std::vector<int> counts = countsOf(op);
        const int middle = counts[counts.size() / 2];
        if (op.maxRatio > 0) {
            const std::string name = benchmarkName(op, false, middle);
            const std::string floorName = benchmarkName(op, true, middle);
            const double component = instructionsOf(valgrind, self, name, gateRounds(middle));
            const double floor = instructionsOf(valgrind, self, floorName, gateRounds(middle));
            const bool measured = component > 0 && floor > 0;
            const double ratio = measured ? component / floor : 0;
            const bool pass = measured && ratio <= op.maxRatio;
            std::printf("%-24s %12.1f %12.1f  ratio %5.3f  goal <= %g  %s\n", name.c_str(),
                        component, floor, ratio, op.maxRatio,
                        measured ? (pass ? "PASS" : "MISS") : "NOT MEASURED");
            ok = ok && pass;
        }
        if (op.maxFlatness > 0 && counts.size() >= 2) {
            const int small = counts[counts.size() - 2];
            const int large = counts.back();
            const double atSmall =
                instructionsOf(valgrind, self, benchmarkName(op, false, small), gateRounds(small)) /
                small;
            const double atLarge =
                instructionsOf(valgrind, self, benchmarkName(op, false, large), gateRounds(large)) /
                large;
            const bool measured = atSmall > 0 && atLarge > 0;
            const double factor = measured ? atLarge / atSmall : 0;
            const bool pass = measured && factor <= op.maxFlatness && 1 / factor <= op.maxFlatness;
            std::printf("%-24s %9.1f per control at %d, %.1f at %d  x %5.3f  goal within %g  %s\n",
                        op.name, atSmall, small, atLarge, large, factor, op.maxFlatness,
                        measured ? (pass ? "PASS" : "MISS") : "NOT MEASURED");
            ok = ok && pass;
        }
    }
    std::printf("%s\n", ok ? "instruction goals: all met" : "instruction goals: MISSED");
    return ok ? 0 : 1;
}

// ---- the summary table

// One row of the summary: result 1 met, 0 missed, -1 no goal (or not measured in this run).
struct summary_row {
    std::string name;
    const timed_result* component;
    const timed_result* floor;
    std::string goal;
    int result;
};

void printRow(const summary_row& row) {
    const char* verdict = row.result < 0 ? "-" : row.result > 0 ? "PASS" : "MISS";
    std::printf("%-24s %12.1f %12.1f %7.2f %10.2f %12.2f  %-40s %s\n", row.name.c_str(),
                row.component->ns, row.floor->ns, row.component->ns / row.floor->ns,
                row.component->allocs, row.floor->allocs, row.goal.c_str(), verdict);
}

std::string goalText(const operation& op, int controls, bool flatRow) {
    char text[96];
    std::string goal;
    if (op.maxAllocs >= 0) {
        std::snprintf(text, sizeof text, "%s %g allocs",
                      op.exactAllocs ? "==" : "<=", allocationGoal(op, controls));
        goal = text;
    }
    if (op.maxRatio > 0) {
        std::snprintf(text, sizeof text, "%s<= %g x floor", goal.empty() ? "" : ", ", op.maxRatio);
        goal += text;
    }
    if (flatRow) {
        std::snprintf(text, sizeof text, "%sflat within %g x", goal.empty() ? "" : ", ",
                      op.maxFlatness);
        goal += text;
    }
    return goal.empty() ? "(none)" : goal;
}

int printSummary(const std::vector<timed_result>& results, const timing_settings& settings,
                 bool checkGoals) {
    bool allMet = true;
    const auto find = [&results](const std::string& name) -> const timed_result* {
        for (const timed_result& r : results) {
            if (r.name == name) {
                return &r;
            }
        }
        return nullptr;
    };
    for (const timed_result& r : results) {
        if (!r.error.empty()) {
            std::printf("%s: %s\n", r.name.c_str(), r.error.c_str());
            allMet = false;
        }
    }

    std::printf("\nns/op: the fastest of %d interleaved repetitions; allocs/op: the most of any\n",
                settings.repetitions);
    std::printf("%-24s %12s %12s %7s %10s %12s  %-40s %s\n", "benchmark", "ns/op", "floor ns/op",
                "ratio", "allocs/op", "floor allocs", "goal", "result");
    for (const operation& op : operations) {
        const std::vector<int> counts = countsOf(op);
        // The time per control at the two largest counts, when both were measured.
        double perControl[2] = {0, 0};
        if (op.maxFlatness > 0 && counts.size() >= 2) {
            for (int k = 0; k < 2; ++k) {
                const int controls = counts[counts.size() - 2 + static_cast<std::size_t>(k)];
                const timed_result* measured = find(benchmarkName(op, false, controls));
                perControl[k] = measured != nullptr ? measured->ns / controls : 0;
            }
        }
        const bool flatMeasured = perControl[0] > 0 && perControl[1] > 0;
        const bool flat = flatMeasured && perControl[1] / perControl[0] <= op.maxFlatness &&
                          perControl[0] / perControl[1] <= op.maxFlatness;
        for (std::size_t k = 0; k < counts.size(); ++k) {
            const timed_result* component = find(benchmarkName(op, false, counts[k]));
            const timed_result* floor = find(benchmarkName(op, true, counts[k]));
            if (component == nullptr || floor == nullptr) {
                continue;
            }
            const bool flatRow = op.maxFlatness > 0 && counts.size() >= 2 && k + 2 >= counts.size();
            int result = -1;
            if (op.maxAllocs >= 0 || op.maxRatio > 0) {
                const bool allocsMet = allocationsMet(op, counts[k], component->allocs);
                const bool ratioMet = op.maxRatio <= 0 || component->ns / floor->ns <= op.maxRatio;
                result = allocsMet && ratioMet ? 1 : 0;
            }
            if (flatRow && flatMeasured) {
                result = (result != 0 && flat) ? 1 : 0;
            }
            printRow({benchmarkName(op, false, counts[k]), component, floor,
                      goalText(op, counts[k], flatRow), result});
            allMet = allMet && result != 0;
        }
        if (flatMeasured) {
            std::printf("%s ns per control: %.1f at %d, %.1f at %d (x %.2f)\n", op.name,
                        perControl[0], counts[counts.size() - 2], perControl[1], counts.back(),
                        perControl[1] / perControl[0]);
        }
    }
    std::printf("\nwhat each floor leaves out of the component's work (every floor makes the "
                "copies the contract demands):\n");
    for (const operation& op : operations) {
        std::printf("  %-22s %s\n", op.name, op.floorLeavesOut);
    }
    std::printf("%s\n", allMet ? "goals: all met" : "goals: MISSED");
    return checkGoals && !allMet ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    startCountingAllocations();
    bool checkGoals = false;
    timing_settings settings;
    const char* profiledName = nullptr;
    const char* only = nullptr;
    int rounds = 0;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--check-allocs") == 0) {
            return checkAllocations();
        }
        if (std::strncmp(arg, "--check-instructions=", 21) == 0) {
            return checkInstructions(arg + 21, argv[0]);
        }
        if (std::strncmp(arg, "--profile=", 10) == 0) {
            profiledName = arg + 10;
        } else if (std::strncmp(arg, "--rounds=", 9) == 0) {
            rounds = std::atoi(arg + 9);
        } else if (std::strcmp(arg, "--check-goals") == 0) {
            checkGoals = true;
        } else if (std::strcmp(arg, "--quick") == 0) {
            settings = timing_settings::quick();
        } else if (std::strncmp(arg, "--only=", 7) == 0) {
            only = arg + 7;
        } else if (std::strncmp(arg, "--repetitions=", 14) == 0 && std::atoi(arg + 14) > 0) {
            settings.repetitions = std::atoi(arg + 14);
        } else {
            std::fprintf(stderr, "kova-bench: unknown argument %s\n", arg);
            return 2;
        }
    }
    if (profiledName != nullptr) {
        return profile(profiledName, rounds);
    }
    if (!reportSameBytes()) {
        return 1;
    }
    std::vector<timed_benchmark> benchmarks =
        allBenchmarks(std::make_index_sequence<operationCount>());
    if (only != nullptr) {
        const std::string name = only;
        benchmarks.erase(
            std::remove_if(benchmarks.begin(), benchmarks.end(),
                           [&name](const timed_benchmark& b) { return b.operation != name; }),
            benchmarks.end());
        if (benchmarks.empty()) {
            std::fprintf(stderr, "kova-bench: unknown operation %s\n", only);
            return 2;
        }
    }
    const std::vector<timed_result> results = runInterleaved(benchmarks, settings);
    return printSummary(results, settings, checkGoals);
}
