// The C++ name schemes of imported and exported names, for kova-host inspect to say plainly when
// a module and a library were built by different C++ compilers: GCC and clang on Linux and MinGW
// mangle names the Itanium way (_ZN11kova_stringC1EPKc), MSVC decorates them its own way
// (??0kova_string@@QAE@PBD@Z), and no name of one scheme can match a name of the other.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kova_host {

enum class name_scheme { other, itanium, msvc };

name_scheme schemeOf(const std::string& name);

// The C++ names of one or more lists, counted by scheme.
struct scheme_tally {
    std::size_t itanium = 0;
    std::size_t msvc = 0;
    void add(const std::vector<std::string>& names);
    // The scheme most of them use; other when there are none or as many of each.
    name_scheme main() const;
};

// The scheme most of names use, as scheme_tally::main.
name_scheme mainScheme(const std::vector<std::string>& names);

// "GCC-mangled C++ names (Itanium scheme, _Z...)" or "MSVC-decorated C++ names (?...)".
const char* describe(name_scheme scheme);

} // namespace kova_host
