// The budget of what inspect keeps from a file.
#include "inspect/read_budget.h"

namespace kova_host {

namespace {

constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20;
// Texts up to this long live inside their std::string, longer ones in a block of their own.
constexpr std::size_t inPlace = 15;
// A heap block's own cost beyond its bytes: the allocator's header and its rounding.
constexpr std::size_t blockCost = 32;

std::string inMebibytes(std::uint64_t bytes) {
    const std::uint64_t tenths = (bytes * 10 + mebibyte / 2) / mebibyte;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MiB";
}

} // namespace

read_budget::read_budget(std::uint64_t left) : left_(left), limit_(left) {}

void read_budget::forFile(std::uint64_t fileSize) {
    const std::uint64_t allowance = 2 * fileSize + mebibyte;
    ceilingFirst_ = left_ < allowance;
    limit_ = ceilingFirst_ ? left_ : allowance;
}

bool read_budget::take(std::size_t length) {
    // A vector holds up to twice the strings it has, as it grows.
    const std::uint64_t cost =
        2 * sizeof(std::string) + (length > inPlace ? std::uint64_t{length} + blockCost : 0);
    if (met_ || cost > limit_ - used_) {
        met_ = true;
        return false;
    }
    used_ += cost;
    return true;
}

std::string read_budget::exceeded() const {
    return "it names more than inspect keeps (" + inMebibytes(limit_) +
           (ceilingFirst_
                ? ", what is left of the " + inMebibytes(inspectCeiling) + " it keeps in all"
                : ", twice the file's size and 1 MiB") +
           "): its tables name the same texts over and over, or far more of them than a module "
           "of its size holds";
}

} // namespace kova_host
