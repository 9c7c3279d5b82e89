// Checks that each floor of the benchmarks sends the same bytes as the component, over more
// inputs than the benchmarks use (every button id, odd timer ids, every property rule).
#pragma once

namespace kova_bench {

// Prints every difference; true when there is none.
bool reportSameBytes();

} // namespace kova_bench
