/*
 * Measures a set of benchmarks in two passes. The first finds a round count for each by trial
 * runs; the second runs their repetitions in one shuffled sequence with those counts fixed. Each
 * repetition gets a fresh timed_rounds, filled when the benchmark's run function calls measure,
 * and its per-round figures are folded into the result at the same index.
 */
#include "timing.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <utility>

namespace kova_bench {

namespace {

// Rounds that make one repetition last about minSeconds: doubled until a run lasts a tenth of
// that, then scaled.
std::uint64_t calibrate(const timed_benchmark& benchmark, double minSeconds) {
    std::uint64_t rounds = 1;
    for (;;) {
        timed_rounds trial(rounds);
        benchmark.run(trial);
        if (trial.seconds >= minSeconds / 10 || rounds >= (1ull << 40)) {
            // With minSeconds 0.05, a trial of 1024 rounds taking 0.008 s is past the 0.005 s
            // mark, and 0.05 / 0.0000078125 gives 6400 rounds. A body longer than minSeconds
            // scales to 0, hence the minimum of 1.
            const double perRound = trial.seconds / static_cast<double>(rounds);
            const double wanted = perRound > 0 ? minSeconds / perRound : 1e6;
            return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(wanted));
        }
        rounds *= 2;
    }
}

} // namespace

std::vector<timed_result> runInterleaved(const std::vector<timed_benchmark>& benchmarks,
                                         const timing_settings& settings) {
    std::vector<timed_result> results(benchmarks.size());
    std::vector<std::uint64_t> rounds(benchmarks.size());
    for (std::size_t b = 0; b < benchmarks.size(); ++b) {
        results[b].name = benchmarks[b].name;
        rounds[b] = calibrate(benchmarks[b], settings.minSeconds);
    }
    std::vector<std::size_t> order;
    for (std::size_t b = 0; b < benchmarks.size(); ++b) {
        order.insert(order.end(), static_cast<std::size_t>(settings.repetitions), b);
    }
    std::mt19937 shuffle(20170616u);
    std::shuffle(order.begin(), order.end(), shuffle);

    std::vector<bool> measured(benchmarks.size(), false);
    for (const std::size_t b : order) {
        timed_rounds run(rounds[b]);
        benchmarks[b].run(run);
        timed_result& result = results[b];
        const double n = static_cast<double>(run.rounds());
        const double ns = run.seconds * 1e9 / n;
        const double allocs = static_cast<double>(run.allocations) / n;
        // The first repetition is taken as it stands, since min against the initial 0 would keep
        // 0.
        result.ns = measured[b] ? std::min(result.ns, ns) : ns;
        result.allocs = measured[b] ? std::max(result.allocs, allocs) : allocs;
        measured[b] = true;
        // One repetition with a wrong count marks the result for good: later ones do not clear
        // error.
        if (run.commandsSent != benchmarks[b].expectedCommands * run.rounds()) {
            result.error = "the host did not receive the expected commands";
        }
        std::printf("%-28s %12.1f ns/op %8.2f allocs/op  (%llu rounds)\n", result.name.c_str(), ns,
                    allocs, static_cast<unsigned long long>(run.rounds()));
        std::fflush(stdout);
    }
    return results;
}

} // namespace kova_bench
