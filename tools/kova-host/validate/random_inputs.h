// The random inputs of the validation battery: one generator, the same sequence on every
// platform, seeded for each check from the run's seed and the check's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kova_host {

// splitmix64: small, fast, and the same sequence on every platform.
class random_source {
public:
    explicit random_source(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // 0 to n - 1; 0 for n 0.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
    int anyInt() { return static_cast<int>(static_cast<std::uint32_t>(next())); }
    template <typename T> const T& pick(const std::vector<T>& items) {
        return items[below(items.size())];
    }

private:
    std::uint64_t state_;
};

// The generator of one check: the run's seed mixed with the check's name, so that a check gets
// the same inputs for a seed whichever other checks run.
random_source checkRandom(std::uint64_t seed, const std::string& checkName);

// A text of up to maxLength bytes, rich in the characters that mean something to parsers; never
// a NUL.
std::string randomText(random_source& random, std::size_t maxLength);

} // namespace kova_host
