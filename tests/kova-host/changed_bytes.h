// Changing a module file's bytes one at a time, for the tests of the module readers.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// A part of a file: [first, second).
using byte_range = std::pair<std::size_t, std::size_t>;

// Sets each byte of bytes in ranges, one at a time, to its complement and then to 0x80, calls
// read() after each change and puts the byte back. Ranges must lie within bytes. Returns the
// number of reads.
template <typename Read>
std::size_t readWithEachByteChanged(std::vector<unsigned char>& bytes,
                                    const std::vector<byte_range>& ranges, Read read) {
    std::size_t reads = 0;
    for (const byte_range& range : ranges) {
        for (std::size_t at = range.first; at < range.second && at < bytes.size(); ++at) {
            const unsigned char kept = bytes[at];
            for (const unsigned char changed :
                 {static_cast<unsigned char>(kept ^ 0xFF), static_cast<unsigned char>(0x80)}) {
                bytes[at] = changed;
                read();
                ++reads;
            }
            bytes[at] = kept;
        }
    }
    return reads;
}
