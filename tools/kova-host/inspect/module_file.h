// A module file as untrusted bytes, for the readers of kova-host inspect (pe_image.cpp,
// elf_image.cpp) and their callers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kova_host {

// Reads the whole file at path into bytes. Returns false, with error, when it cannot be read
// (the system's reason), is larger than any module (256 MiB), or is not a regular file: a
// folder, a FIFO, a device or a socket is named as what it is, and never read, so that nothing
// waits on it.
bool readModuleFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& error);

// Copies a T from data at offset when all of it lies within the size bytes of data.
template <typename T>
bool copyFrom(const unsigned char* data, std::size_t size, std::uint64_t offset, T& out) {
    if (offset > size || size - offset < sizeof(T)) {
        return false;
    }
    std::memcpy(&out, data + offset, sizeof(T));
    return true;
}

} // namespace kova_host
