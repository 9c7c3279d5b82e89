// Reading an ELF shared object (a native module) through the structures of <elf.h>: the
// libraries it needs, its search path and its dynamic symbols.
//
// The file is untrusted data: every offset, count and size in it is checked against the bytes
// before it is used, every text kept is taken from a read_budget, and nothing in it is run.
// Native builds only.
#pragma once

#include "inspect/read_budget.h"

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

// Reads the shared object in data[0, size), keeping its texts within budget. Returns false, with
// error, when the bytes are not a well-formed ELF shared object of this machine's byte order
// (one with two dynamic sections or two dynamic symbol tables is not), when a table has more
// entries than any module (65,536 sections, 1,024 needed libraries, 2^20 dynamic symbols), or
// when the texts it names go over the budget (then budget.met()).
bool readElfImage(const unsigned char* data, std::size_t size, elf_image& image, std::string& error,
                  read_budget& budget);
// The same within a budget of its own, for the file of size bytes alone.
bool readElfImage(const unsigned char* data, std::size_t size, elf_image& image,
                  std::string& error);

} // namespace kova_host
