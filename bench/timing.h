// The timing of kova-bench: each benchmark in repetitions, interleaved at random with the
// others', so that a burst of load elsewhere on the machine falls on a component run and its
// floor alike; the fastest repetition is the figure least disturbed by anything but the code.
//
// It is kova-bench's own, rather than a benchmark library's, so that the very same program
// builds for Win32 and runs under Wine with the same table.
#pragma once

#include "counting_allocator.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kova_bench {

struct timing_settings {
    int repetitions = 9;
    double minSeconds = 0.05; // per repetition

    // For a look at the figures (under Wine, say), not for figures to quote.
    static timing_settings quick() { return {3, 0.01}; }
};

// One repetition of one benchmark: rounds of its body, timed and counted.
class timed_rounds {
public:
    explicit timed_rounds(std::uint64_t rounds) : rounds_(rounds) {}

    // Runs body rounds times; commands is the host's command count, read once they have run.
    template <typename Body> void measure(Body body, const unsigned long& commands) {
        const std::uint64_t allocationsBefore = allocationCount();
        const unsigned long commandsBefore = commands;
        const auto start = std::chrono::steady_clock::now();
        for (std::uint64_t i = 0; i < rounds_; ++i) {
            body();
        }
        const auto end = std::chrono::steady_clock::now();
        seconds = std::chrono::duration<double>(end - start).count();
        allocations = allocationCount() - allocationsBefore;
        commandsSent = commands - commandsBefore;
    }

    std::uint64_t rounds() const { return rounds_; }

    double seconds = 0;
    std::uint64_t allocations = 0;
    unsigned long commandsSent = 0;

private:
    std::uint64_t rounds_;
};

struct timed_benchmark {
    std::string name;
    std::string operation; // the name of its operation, the same for the floor's
    int controls = 0;
    unsigned long expectedCommands = 0; // per round
    // Makes what the benchmark works on and calls measure once.
    std::function<void(timed_rounds&)> run;
};

struct timed_result {
    std::string name;
    double ns = 0;     // per round: the fastest repetition
    double allocs = 0; // per round: the most of any repetition
    std::string error; // what went wrong, or empty
};

// Calibrates each benchmark to settings.minSeconds a repetition, then runs every repetition of
// every benchmark in a shuffled order (the same order on every run). One result per benchmark,
// in the order given.
std::vector<timed_result> runInterleaved(const std::vector<timed_benchmark>& benchmarks,
                                         const timing_settings& settings);

} // namespace kova_bench
