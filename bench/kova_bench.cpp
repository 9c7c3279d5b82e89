// kova-bench: what each host call into the lights component costs, beside a hand-written floor.
//
//   kova-bench                  runs every benchmark and prints the summary table
//   kova-bench --check-goals    the same, and exits 1 when a goal is missed
//   kova-bench --check-allocs   no timing: checks the allocation goals and that each floor sends
//                               the same bytes as the component; exits 1 on a miss
//   kova-bench --profile=NAME   runs one operation (a benchmark's name) in a plain loop, for
//                               valgrind --tool=callgrind --toggle-collect='*profileLoop*'
// Google Benchmark's own flags (--benchmark_filter=..., --benchmark_min_time=...) pass through.
//
// Every benchmark drives the component through its callback, as the host does, against
// fast_host. Each has a floor: the same bytes produced by plain C (floors.h), sent to the same
// host, measured in the same run.
#include "corvane.h"
#include "counting_allocator.h"
#include "fast_host.h"
#include "floors.h"
#include "kova_entry.h"
#include "kova_script_helper.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr const char* hostPath = "panels";
// Each benchmark runs in repetitions interleaved at random with the others', so that a burst of
// load elsewhere on the machine falls on the component and its floor alike; the table takes the
// fastest repetition of each, the figure least disturbed by anything but the code itself.
constexpr int repetitions = 9;
constexpr double minTime = 0.05; // seconds per repetition

// A component that has the helper answer ActionAll and AckAll, and does nothing else.
class alarm_panel : public kova_script_helper {
public:
    explicit alarm_panel(kova_client_callback* host) : kova_script_helper(host, hostPath) {
        alarmActions = true;
    }

protected:
    void onButton(buttonEvent*) override {}
    int onHostEvent1(hostEventRef*) override { return 0; }
    kova_string onHostCommand(commandEvent*) override { return kova_string(); }
    void onTimer(int) override {}
};

// The XI answer for count alarm controls: alm_000000,alm_000001,... (every id the same length,
// so that each control costs the same at every count).
std::string alarmIds(int count) {
    std::string ids;
    char id[16];
    for (int i = 0; i < count; ++i) {
        std::snprintf(id, sizeof id, "%salm_%06d", i == 0 ? "" : ",", i);
        ids += id;
    }
    return ids;
}

void* timerData(int id) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(id));
}

// The host's message of a button: not read by the lights component.
parsedMessage& pressMessage() {
    static parsedMessage message("press");
    return message;
}

buttonRecord buttonAt(const char* panel, const char* id) {
    return buttonRecord{nullptr, nullptr, panel, id, &pressMessage()};
}

// The allocations of the loop just run, per iteration.
void countAllocations(benchmark::State& state, std::uint64_t before) {
    const std::uint64_t made = kova_bench::allocationCount() - before;
    state.counters["allocs/op"] =
        benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
}

void expectCommands(benchmark::State& state, const fast_host& host, unsigned long perOp) {
    if (host.commands != perOp * static_cast<unsigned long>(state.iterations())) {
        state.SkipWithError("the host did not receive the expected commands");
    }
}

// ---- button press: SW3 on panel 1, through callback(record, 2), up to GS reaching the host

void button_press(benchmark::State& state) {
    fast_host host;
    kova_client_callback* lights = load_kova_client_script(&host, hostPath);
    buttonRecord record = buttonAt("1", "SW3");
    host.commands = 0;
    const std::uint64_t before = kova_bench::allocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(lights->callback(&record, kova_host_button));
    }
    countAllocations(state, before);
    expectCommands(state, host, 1);
    delete lights;
}

void button_press_floor(benchmark::State& state) {
    fast_host host;
    floor_lights* lights = floor_create(&host, hostPath);
    buttonRecord record = buttonAt("1", "SW3");
    host.commands = 0;
    const std::uint64_t before = kova_bench::allocationCount();
    for (auto _ : state) {
        floor_button(lights, &record);
        benchmark::ClobberMemory();
    }
    countAllocations(state, before);
    expectCommands(state, host, 1);
    floor_destroy(lights);
}

// ---- timer tick: callback(id, 4) up to ET reaching the host

void timer_tick(benchmark::State& state) {
    fast_host host;
    kova_client_callback* lights = load_kova_client_script(&host, hostPath);
    host.commands = 0;
    const std::uint64_t before = kova_bench::allocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(lights->callback(timerData(5), kova_host_timer));
    }
    countAllocations(state, before);
    expectCommands(state, host, 1);
    delete lights;
}

void timer_tick_floor(benchmark::State& state) {
    fast_host host;
    floor_lights* lights = floor_create(&host, hostPath);
    host.commands = 0;
    const std::uint64_t before = kova_bench::allocationCount();
    for (auto _ : state) {
        floor_timer(lights, 5);
        benchmark::ClobberMemory();
    }
    countAllocations(state, before);
    expectCommands(state, host, 1);
    floor_destroy(lights);
}

// ---- property round trip: code 3 return=myParam, then code 5 with the answer

char roundTripText[] = "return=myParam";
char setParamText[] = "myParam=level";

void property_round_trip(benchmark::State& state) {
    fast_host host;
    kova_client_callback* lights = load_kova_client_script(&host, hostPath);
    lights->callback(setParamText, kova_host_command);
    const std::uint64_t before = kova_bench::allocationCount();
    for (auto _ : state) {
        char* answer = lights->callback(roundTripText, kova_host_command);
        benchmark::DoNotOptimize(answer);
        lights->callback(answer, kova_host_release);
    }
    countAllocations(state, before);
    delete lights;
}

void property_round_trip_floor(benchmark::State& state) {
    fast_host host;
    floor_lights* lights = floor_create(&host, hostPath);
    floor_command(lights, setParamText);
    const std::uint64_t before = kova_bench::allocationCount();
    for (auto _ : state) {
        char* answer = floor_command(lights, roundTripText);
        benchmark::DoNotOptimize(answer);
        floor_release(answer);
    }
    countAllocations(state, before);
    floor_destroy(lights);
}

// ---- creation and destruction: four SD, PS, then AS

void create_destroy(benchmark::State& state) {
    fast_host host;
    const std::uint64_t before = kova_bench::allocationCount();
    for (auto _ : state) {
        kova_client_callback* lights = load_kova_client_script(&host, hostPath);
        benchmark::DoNotOptimize(lights);
        delete lights;
    }
    countAllocations(state, before);
    expectCommands(state, host, 6);
}

void create_destroy_floor(benchmark::State& state) {
    fast_host host;
    const std::uint64_t before = kova_bench::allocationCount();
    for (auto _ : state) {
        floor_lights* lights = floor_create(&host, hostPath);
        benchmark::DoNotOptimize(lights);
        floor_destroy(lights);
    }
    countAllocations(state, before);
    expectCommands(state, host, 6);
}

// ---- alarm acknowledge: AckAll over state.range(0) alarm controls that read 1, so each gets
// TP alarm=4, TG value and TP value=4

void alarm_ack(benchmark::State& state) {
    const std::string ids = alarmIds(static_cast<int>(state.range(0)));
    fast_host host;
    host.xiAnswer = ids.c_str();
    alarm_panel panel(&host);
    buttonRecord record = buttonAt("1", "AckAll");
    const std::uint64_t before = kova_bench::allocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(panel.callback(&record, kova_host_button));
    }
    countAllocations(state, before);
    expectCommands(state, host, 1 + 3 * static_cast<unsigned long>(state.range(0)));
    state.counters["controls"] = static_cast<double>(state.range(0));
}

void alarm_ack_floor(benchmark::State& state) {
    const std::string ids = alarmIds(static_cast<int>(state.range(0)));
    fast_host host;
    host.xiAnswer = ids.c_str();
    buttonRecord record = buttonAt("1", "AckAll");
    const std::uint64_t before = kova_bench::allocationCount();
    for (auto _ : state) {
        floor_alarm_button(&host, &record);
        benchmark::ClobberMemory();
    }
    countAllocations(state, before);
    expectCommands(state, host, 1 + 3 * static_cast<unsigned long>(state.range(0)));
    state.counters["controls"] = static_cast<double>(state.range(0));
}

double fastest(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

double slowest(const std::vector<double>& values) {
    return *std::max_element(values.begin(), values.end());
}

void configure(benchmark::internal::Benchmark* bench) {
    bench->Repetitions(repetitions)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", fastest)
        ->ComputeStatistics("max", slowest)
        ->MinTime(minTime)
        ->Unit(benchmark::kNanosecond);
}

void registerBenchmarks() {
    configure(benchmark::RegisterBenchmark("button_press", button_press));
    configure(benchmark::RegisterBenchmark("button_press_floor", button_press_floor));
    configure(benchmark::RegisterBenchmark("timer_tick", timer_tick));
    configure(benchmark::RegisterBenchmark("timer_tick_floor", timer_tick_floor));
    configure(benchmark::RegisterBenchmark("property_round_trip", property_round_trip));
    configure(benchmark::RegisterBenchmark("property_round_trip_floor", property_round_trip_floor));
    configure(benchmark::RegisterBenchmark("create_destroy", create_destroy));
    configure(benchmark::RegisterBenchmark("create_destroy_floor", create_destroy_floor));
    for (int controls : {10, 1000, 100000}) {
        configure(benchmark::RegisterBenchmark("alarm_ack", alarm_ack)->Arg(controls));
        configure(benchmark::RegisterBenchmark("alarm_ack_floor", alarm_ack_floor)->Arg(controls));
    }
}

// ---- same bytes: each floor must send what the component sends

struct byte_check {
    const char* what;
    std::string component;
    std::string floor;
};

std::vector<byte_check> checkSameBytes() {
    std::vector<byte_check> checks;

    {
        byte_check check{"creation, buttons, timers and destruction", {}, {}};
        fast_host host;
        host.log = &check.component;
        kova_client_callback* lights = load_kova_client_script(&host, hostPath);
        const char* ids[] = {"SW1", "SW2", "SW3", "SW4", "SW5",  "SW6",
                             "SW7", "SW8", "SW0", "SW9", "SW12", "XW3"};
        for (const char* id : ids) {
            buttonRecord record = buttonAt("1", id);
            lights->callback(&record, kova_host_button);
        }
        buttonRecord otherPanel = buttonAt("2", "SW3");
        lights->callback(&otherPanel, kova_host_button);
        lights->callback(timerData(5), kova_host_timer);
        lights->callback(timerData(-2147483647 - 1), kova_host_timer);
        delete lights;

        host.log = &check.floor;
        floor_lights* floor = floor_create(&host, hostPath);
        for (const char* id : ids) {
            buttonRecord record = buttonAt("1", id);
            floor_button(floor, &record);
        }
        floor_button(floor, &otherPanel);
        floor_timer(floor, 5);
        floor_timer(floor, -2147483647 - 1);
        floor_destroy(floor);
        checks.push_back(check);
    }

    {
        byte_check check{"property answers", {}, {}};
        char texts[][32] = {"return=myParam",  "myParam=level", "return=myParam", "return=all",
                            "return=instance", "instance=A",    "_events",        "_commands",
                            "colour=red",      "myParam",       "return=myParam"};
        fast_host host;
        kova_client_callback* lights = load_kova_client_script(&host, hostPath);
        floor_lights* floor = floor_create(&host, hostPath);
        for (char* text : texts) {
            char* answer = lights->callback(text, kova_host_command);
            check.component += answer != nullptr ? answer : "(null)";
            check.component += '\n';
            lights->callback(answer, kova_host_release);
            answer = floor_command(floor, text);
            check.floor += answer != nullptr ? answer : "(null)";
            check.floor += '\n';
            floor_release(answer);
        }
        delete lights;
        floor_destroy(floor);
        checks.push_back(check);
    }

    {
        byte_check check{"alarm acknowledge", {}, {}};
        const std::string ids = alarmIds(10);
        fast_host host;
        host.xiAnswer = ids.c_str();
        buttonRecord record = buttonAt("1", "AckAll");
        {
            alarm_panel panel(&host);
            host.log = &check.component;
            panel.callback(&record, kova_host_button);
            host.tgAnswer = "value=3";
            panel.callback(&record, kova_host_button);
            host.log = nullptr;
        }
        host.tgAnswer = "value=1";
        host.log = &check.floor;
        floor_alarm_button(&host, &record);
        host.tgAnswer = "value=3";
        floor_alarm_button(&host, &record);
        checks.push_back(check);
    }
    return checks;
}

bool reportSameBytes() {
    bool same = true;
    for (const byte_check& check : checkSameBytes()) {
        if (check.component != check.floor) {
            std::printf("floor differs from the component: %s\n--- component\n%s--- floor\n%s",
                        check.what, check.component.c_str(), check.floor.c_str());
            same = false;
        }
    }
    return same;
}

// ---- allocation goals, without timing

struct allocation_check {
    const char* what;
    double perOp;
    double limit;
};

template <typename Operation> double allocationsPerOp(Operation operation) {
    constexpr int rounds = 1000;
    operation(); // the first call may set up what later ones reuse
    const std::uint64_t before = kova_bench::allocationCount();
    for (int i = 0; i < rounds; ++i) {
        operation();
    }
    return static_cast<double>(kova_bench::allocationCount() - before) / rounds;
}

int checkAllocations() {
    fast_host host;
    kova_client_callback* lights = load_kova_client_script(&host, hostPath);
    lights->callback(setParamText, kova_host_command);
    buttonRecord record = buttonAt("1", "SW3");

    const allocation_check checks[] = {
        {"button press", allocationsPerOp([&] { lights->callback(&record, kova_host_button); }), 0},
        {"timer tick", allocationsPerOp([&] { lights->callback(timerData(5), kova_host_timer); }),
         0},
        {"property round trip", allocationsPerOp([&] {
             lights->callback(lights->callback(roundTripText, kova_host_command),
                              kova_host_release);
         }),
         2},
    };
    delete lights;

    bool ok = reportSameBytes();
    for (const allocation_check& check : checks) {
        const bool pass = check.perOp <= check.limit;
        std::printf("%-20s %6.2f allocs/op   goal <= %.0f   %s\n", check.what, check.perOp,
                    check.limit, pass ? "PASS" : "MISS");
        ok = ok && pass;
    }
    std::printf("%s\n", ok ? "allocation goals: all met" : "allocation goals: MISSED");
    return ok ? 0 : 1;
}

// ---- profiling: one operation in a plain loop, for callgrind

// The loop that callgrind is told to collect: valgrind --tool=callgrind
// --toggle-collect='*profileLoop*' kova-bench --profile=button_press
template <typename Operation>
__attribute__((noinline)) void profileLoop(int rounds, Operation operation) {
    for (int i = 0; i < rounds; ++i) {
        operation();
    }
}

int profile(const char* name) {
    fast_host host;
    const std::string ids = alarmIds(1000);
    host.xiAnswer = ids.c_str();
    kova_client_callback* lights = load_kova_client_script(&host, hostPath);
    lights->callback(setParamText, kova_host_command);
    floor_lights* floor = floor_create(&host, hostPath);
    floor_command(floor, setParamText);
    alarm_panel panel(&host);
    buttonRecord press = buttonAt("1", "SW3");
    buttonRecord ack = buttonAt("1", "AckAll");
    constexpr int rounds = 100000;

    const std::string which = name;
    if (which == "button_press") {
        profileLoop(rounds, [&] { lights->callback(&press, kova_host_button); });
    } else if (which == "button_press_floor") {
        profileLoop(rounds, [&] { floor_button(floor, &press); });
    } else if (which == "timer_tick") {
        profileLoop(rounds, [&] { lights->callback(timerData(5), kova_host_timer); });
    } else if (which == "timer_tick_floor") {
        profileLoop(rounds, [&] { floor_timer(floor, 5); });
    } else if (which == "property_round_trip") {
        profileLoop(rounds, [&] {
            lights->callback(lights->callback(roundTripText, kova_host_command), kova_host_release);
        });
    } else if (which == "property_round_trip_floor") {
        profileLoop(rounds, [&] { floor_release(floor_command(floor, roundTripText)); });
    } else if (which == "create_destroy") {
        profileLoop(rounds, [&] { delete load_kova_client_script(&host, hostPath); });
    } else if (which == "create_destroy_floor") {
        profileLoop(rounds, [&] { floor_destroy(floor_create(&host, hostPath)); });
    } else if (which == "alarm_ack") {
        profileLoop(rounds / 1000, [&] { panel.callback(&ack, kova_host_button); });
    } else if (which == "alarm_ack_floor") {
        profileLoop(rounds / 1000, [&] { floor_alarm_button(&host, &ack); });
    } else {
        std::printf("unknown operation %s\n", name);
        delete lights;
        floor_destroy(floor);
        return 2;
    }
    std::printf("%s: %d rounds, %lu commands\n", name, which.rfind("alarm", 0) == 0 ? 100 : rounds,
                host.commands);
    delete lights;
    floor_destroy(floor);
    return 0;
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

int printSummary(const collecting_reporter& reporter, bool checkGoals) {
    const auto& figures = reporter.figures;
    bool allMet = !reporter.failed;

    std::printf("\nns/op: the fastest of %d interleaved repetitions; allocs/op: the most of any\n",
                repetitions);
    std::printf("%-24s %12s %12s %7s %10s %12s  %-34s %s\n", "benchmark", "ns/op", "floor ns/op",
                "ratio", "allocs/op", "floor allocs", "goal", "result");
    // result: 1 met, 0 missed, -1 no goal (or not measured in this run).
    auto row = [&](const std::string& name, const std::string& goal, int result) {
        const auto real = figures.find(name);
        const auto floor = figures.find(
            name.substr(0, name.find('/')) + "_floor" +
            (name.find('/') == std::string::npos ? std::string() : name.substr(name.find('/'))));
        if (real == figures.end() || floor == figures.end()) {
            return;
        }
        const char* verdict = result < 0 ? "-" : result > 0 ? "PASS" : "MISS";
        std::printf("%-24s %12.1f %12.1f %7.2f %10.2f %12.2f  %-34s %s\n", name.c_str(),
                    real->second.ns, floor->second.ns, real->second.ns / floor->second.ns,
                    real->second.allocs, floor->second.allocs, goal.c_str(), verdict);
        if (result == 0) {
            allMet = false;
        }
    };
    auto ratio = [&](const std::string& name) {
        const auto real = figures.find(name);
        const auto floor = figures.find(name + "_floor");
        return real != figures.end() && floor != figures.end() ? real->second.ns / floor->second.ns
                                                               : 0.0;
    };
    auto allocs = [&](const std::string& name) {
        const auto found = figures.find(name);
        return found != figures.end() ? found->second.allocs : 0.0;
    };

    row("button_press", "0 allocs, <= 1.5 x floor",
        allocs("button_press") == 0 && ratio("button_press") <= 1.5);
    row("timer_tick", "0 allocs, <= 1.5 x floor",
        allocs("timer_tick") == 0 && ratio("timer_tick") <= 1.5);
    row("property_round_trip", "<= 2 allocs", allocs("property_round_trip") <= 2);
    row("create_destroy", "(none)", -1);

    const auto perControl = [&](int controls) {
        const auto found = figures.find("alarm_ack/" + std::to_string(controls));
        return found != figures.end() ? found->second.ns / controls : 0.0;
    };
    const double at1000 = perControl(1000);
    const double at100000 = perControl(100000);
    const bool flat =
        at1000 > 0 && at100000 > 0 && at100000 / at1000 <= 1.5 && at1000 / at100000 <= 1.5;
    row("alarm_ack/10", "(none)", -1);
    row("alarm_ack/1000", "ns/control flat within 1.5 x", at1000 > 0 && at100000 > 0 ? flat : -1);
    row("alarm_ack/100000", "ns/control flat within 1.5 x", at1000 > 0 && at100000 > 0 ? flat : -1);
    if (at1000 > 0 && at100000 > 0) {
        std::printf("alarm_ack ns per control: %.1f at 1,000, %.1f at 100,000 (x %.2f)\n", at1000,
                    at100000, at100000 / at1000);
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
    registerBenchmarks();
    collecting_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return printSummary(reporter, checkGoals);
}
