// Reading an isolation manifest (the XML of a module's RT_MANIFEST resource): the DLLs it names
// as files of the module's private assembly, which the loader takes from beside the module.
// Untrusted text: it is only scanned, never interpreted beyond that.
#pragma once

#include <string>
#include <vector>

namespace kova_host {

// The name attributes of the <file> elements, in order; comments are skipped. A manifest in
// UTF-16 (with its byte-order mark) is read as well as one in UTF-8.
std::vector<std::string> manifestFiles(const std::vector<unsigned char>& manifest);

} // namespace kova_host
