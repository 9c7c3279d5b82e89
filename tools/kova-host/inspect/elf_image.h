// Reading an ELF shared object (a native module) through the structures of <elf.h>: the
// libraries it needs, its search path and its dynamic symbols.
//
// The file is untrusted data: every offset, count and size in it is checked against the bytes
// before it is used, and nothing in it is run. Native builds only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kova_host {

struct elf_image {
    std::vector<std::string> needed;    // DT_NEEDED, in order
    std::string soname;                 // DT_SONAME, if any
    std::string runpath;                // DT_RUNPATH, or else DT_RPATH, as written ($ORIGIN...)
    std::vector<std::string> exports;   // defined dynamic symbols others can bind to
    std::vector<std::string> undefined; // dynamic symbols it needs from elsewhere (not weak)
};

// Reads the shared object in data[0, size). Returns false, with error, when the bytes are not a
// well-formed ELF shared object of this machine's byte order.
bool readElfImage(const unsigned char* data, std::size_t size, elf_image& image,
                  std::string& error);

} // namespace kova_host
