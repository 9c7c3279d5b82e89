// Reading a Windows module file, a 32-bit PE image, through the documented image structures of
// winnt.h: what it imports and exports, its version and manifest resources, and the frame of its
// certificate table.
//
// The file is untrusted data: every offset, count and size in it is checked against the bytes
// before it is used, every text kept is taken from a read_budget, and nothing in it is run. An
// address (RVA) is read as the loader maps it: a section's bytes beyond its data in the file, up
// to its virtual size, are zeros. Windows builds only.
#pragma once

#include "inspect/certificate_table.h"
#include "inspect/read_budget.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kova_host {

struct pe_import {
    std::string dll;                // as the module names it
    std::vector<std::string> names; // imported by name; by ordinal, "#" and the number
};

struct pe_image {
    bool dll = false;                 // a DLL rather than a program
    std::string exportName;           // the name in its export directory, if it has one
    std::vector<std::string> exports; // the names it exports, sorted (byte by byte)
    std::uint32_t ordinalBase = 0;
    std::vector<bool> ordinals; // for each ordinal from ordinalBase: something is exported there
    std::vector<pe_import> imports;
    std::vector<unsigned char> version;  // the VS_VERSIONINFO resource (type RT_VERSION), if any
    std::vector<unsigned char> manifest; // its manifest resource (type RT_MANIFEST), if any
    unsigned manifestId = 0;        // the ID the loader takes it from: 2 for a DLL, 1 for a program
    certificate_table certificates; // whether it carries Authenticode signatures
};

// Reads the image in data[0, size), keeping its texts within budget. Returns false, with error,
// when the bytes are not a well-formed 32-bit PE module, when a table has more entries than any
// module (1,024 imported DLLs, 65,536 names a DLL, 65,536 exports), or when the texts it names
// go over the budget (then budget.met()).
bool readPeImage(const unsigned char* data, std::size_t size, pe_image& image, std::string& error,
                 read_budget& budget);
// The same within a budget of its own, for the file of size bytes alone.
bool readPeImage(const unsigned char* data, std::size_t size, pe_image& image, std::string& error);

// True when image exports name; "#N" asks for ordinal N. A search of the sorted exports.
bool peExports(const pe_image& image, const std::string& name);

} // namespace kova_host
