// Reading a module's version resource (VS_VERSIONINFO, winver.h) from its raw bytes, as
// pe_image.h finds them. Untrusted data: every length is checked. Windows builds only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kova_host {

struct version_resource {
    bool hasFixed = false;          // the VS_FIXEDFILEINFO part is there and well-formed
    std::uint16_t fileVersion[4]{}; // a.b.c.d
    std::uint16_t productVersion[4]{};
    std::string table; // the key of the first string table, such as 080904b0
    std::vector<std::pair<std::string, std::string>> texts; // its values, in UTF-8
};

// Reads data. Returns false when it is not a well-formed VS_VERSIONINFO block.
bool readVersionResource(const std::vector<unsigned char>& data, version_resource& out);

// "1.0.0.1"
std::string versionText(const std::uint16_t (&parts)[4]);

// The value of text name in the first string table, or empty.
std::string versionValue(const version_resource& version, const std::string& name);

} // namespace kova_host
