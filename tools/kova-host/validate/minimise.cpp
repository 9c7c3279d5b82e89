// ddmin: split the failing set into n chunks; keep a chunk that fails alone, or else a
// complement that fails; otherwise split finer, until the chunks are single parts.
#include "validate/minimise.h"

#include <algorithm>
#include <map>

namespace kova_host {

// The full set is taken to fail and is not asked about here, so the caller has to establish that
// first. With a count of 0 or 1 fails is never called.
std::vector<std::size_t> minimise(std::size_t count,
                                  const std::function<bool(const std::vector<std::size_t>&)>& fails,
                                  std::size_t maxTests) {
    std::vector<std::size_t> current(count);
    for (std::size_t i = 0; i < count; ++i) {
        current[i] = i;
    }
    // The keys hold indices in ascending order, so equal sets compare equal. A remembered answer
    // costs no test.
    std::map<std::vector<std::size_t>, bool> asked;
    std::size_t tests = 0;
    bool exhausted = false;
    const auto test = [&](const std::vector<std::size_t>& parts) {
        const auto known = asked.find(parts);
        if (known != asked.end()) {
            return known->second;
        }
        // Past the budget an unknown set counts as passing, so it cannot replace current, and the
        // outer loop ends after this round.
        if (tests >= maxTests) {
            exhausted = true;
            return false;
        }
        ++tests;
        const bool failed = fails(parts);
        asked.emplace(parts, failed);
        return failed;
    };

    std::size_t n = 2;
    while (current.size() >= 2 && !exhausted) {
        n = std::min(n, current.size());
        // The chunks: n runs of nearly equal length.
        std::vector<std::vector<std::size_t>> chunks;
        for (std::size_t i = 0; i < n; ++i) {
            // Multiplying first spreads the remainder: 5 parts in 2 chunks give 0 to 2 and 2 to 5.
            // As n is at most the size, no chunk is empty.
            const std::size_t from = current.size() * i / n;
            const std::size_t to = current.size() * (i + 1) / n;
            chunks.emplace_back(current.begin() + static_cast<std::ptrdiff_t>(from),
                                current.begin() + static_cast<std::ptrdiff_t>(to));
        }
        bool reduced = false;
        for (const auto& chunk : chunks) {
            if (test(chunk)) {
                current = chunk;
                n = 2;
                reduced = true;
                break;
            }
        }
        // With two chunks each complement is the other chunk, which has just been tested.
        if (!reduced && n > 2) {
            for (std::size_t i = 0; i < n && !reduced; ++i) {
                std::vector<std::size_t> complement;
                for (std::size_t j = 0; j < n; ++j) {
                    if (j != i) {
                        complement.insert(complement.end(), chunks[j].begin(), chunks[j].end());
                    }
                }
                if (test(complement)) {
                    current = complement;
                    // The complement consists of n - 1 of the old chunks, so this keeps the chunk
                    // size about the same.
                    n = std::max<std::size_t>(n - 1, 2);
                    reduced = true;
                }
            }
        }
        if (!reduced) {
            if (n >= current.size()) {
                break; // every single part was tried away: 1-minimal
            }
            n = std::min(n * 2, current.size());
        }
    }
    return current;
}

} // namespace kova_host
