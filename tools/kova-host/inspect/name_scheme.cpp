// Telling the C++ name schemes apart by their first characters.
#include "inspect/name_scheme.h"

namespace kova_host {

name_scheme schemeOf(const std::string& name) {
    // A name shorter than two characters is safe here: compare takes what there is, so "_" or an
    // empty name is simply unequal.
    if (name.compare(0, 2, "_Z") == 0) {
        return name_scheme::itanium;
    }
    if (!name.empty() && name[0] == '?') {
        return name_scheme::msvc;
    }
    return name_scheme::other;
}

void scheme_tally::add(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const name_scheme scheme = schemeOf(name);
        // Each comparison adds 1 or 0. Names of neither scheme are not counted, so a hundred plain
        // C names and one _Z name still make itanium the main scheme.
        itanium += scheme == name_scheme::itanium;
        msvc += scheme == name_scheme::msvc;
    }
}

name_scheme scheme_tally::main() const {
    return itanium > msvc   ? name_scheme::itanium
           : msvc > itanium ? name_scheme::msvc
                            : name_scheme::other;
}

name_scheme mainScheme(const std::vector<std::string>& names) {
    scheme_tally tally;
    tally.add(names);
    return tally.main();
}

const char* describe(name_scheme scheme) {
    return scheme == name_scheme::itanium ? "GCC-mangled C++ names (Itanium scheme, _Z...)"
                                          : "MSVC-decorated C++ names (?...)";
}

} // namespace kova_host
