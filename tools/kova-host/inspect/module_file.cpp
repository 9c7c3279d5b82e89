// Reading a module file whole.
#include "inspect/module_file.h"

#include <fstream>

namespace kova_host {

namespace {

constexpr std::uint64_t maxModuleSize = std::uint64_t{256} << 20;

} // namespace

bool readModuleFile(const std::string& path, std::vector<unsigned char>& bytes,
                    std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the file";
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<std::uint64_t>(size) > maxModuleSize) {
        error = size < 0 ? "cannot read the file" : "too large for a module";
        return false;
    }
    in.seekg(0, std::ios::beg);
    bytes.resize(static_cast<std::size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        error = "cannot read the file";
        return false;
    }
    return true;
}

} // namespace kova_host
