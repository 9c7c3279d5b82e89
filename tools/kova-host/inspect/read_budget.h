// How much of what module files name kova-host inspect keeps, so that a hostile file cannot make
// it use memory out of proportion to its size. A file's tables may name one text many times over
// (1,024 imported DLLs that share one table of 65,536 entries, each the same name of 4 KiB, fit
// in 300 KB and would come to 270 GB), so the readers take each text they keep from a budget.
//
// Each file may keep up to twice its size and 1 MiB, and one inspect run at most inspectCeiling
// in all, whatever its files: with the file's own bytes, which are read whole, memory stays below
// the file's size and 96 MiB plus what the program needs anyway. Real modules keep a small part
// of that: Corvane.dll names about 100 imports in 70 KB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kova_host {

// The most one inspect run keeps of all the files it reads.
constexpr std::uint64_t inspectCeiling = std::uint64_t{96} << 20;

class read_budget {
public:
    // Within left, what the run has left of inspectCeiling.
    explicit read_budget(std::uint64_t left = inspectCeiling);

    // Sets the file's own allowance, once its size is known: the limit becomes twice fileSize
    // and 1 MiB, or what is left of the run's, whichever is less.
    void forFile(std::uint64_t fileSize);

    // Takes what keeping a text of length bytes costs (the string, its place in a vector, its
    // block on the heap). Returns false, taking nothing, when that goes over the budget.
    bool take(std::size_t length);

    // Whether a take has failed: the file names more than a module of its size can.
    bool met() const { return met_; }
    std::uint64_t used() const { return used_; }

    // The error of a file that met it, in words: which limit, and how large.
    std::string exceeded() const;

private:
    std::uint64_t left_;
    std::uint64_t limit_;
    bool ceilingFirst_ = true; // what is left of the run's ceiling, not the file's allowance, sets
                               // the limit
    std::uint64_t used_ = 0;
    bool met_ = false;
};

} // namespace kova_host
