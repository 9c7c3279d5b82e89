// Delta debugging: the smallest set of parts that still makes a test fail.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace kova_host {

// The parts to keep, by index in order, of count parts all of which make fails() hold: a set
// from which no single part can be removed and fails() still hold (ddmin, after Zeller). fails
// is asked about each set at most once, and at most maxTests times in all; when that runs out,
// the smallest failing set found so far is returned.
std::vector<std::size_t> minimise(std::size_t count,
                                  const std::function<bool(const std::vector<std::size_t>&)>& fails,
                                  std::size_t maxTests);

} // namespace kova_host
