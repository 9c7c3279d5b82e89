// The scan of a manifest for its <file name="..."/> elements.
#include "inspect/isolation_manifest.h"

namespace kova_host {

namespace {

// The manifest as 8-bit text: UTF-16 little-endian with its byte-order mark is narrowed, any
// character above 127 read as '?'.
std::string narrow(const std::vector<unsigned char>& bytes) {
    std::string text;
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const unsigned c = bytes[i] | bytes[i + 1] << 8;
            text += c < 128 ? static_cast<char>(c) : '?';
        }
        return text;
    }
    text.assign(bytes.begin(), bytes.end());
    return text;
}

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The value of attribute name in the tag text, or empty.
std::string attribute(const std::string& tag, const std::string& name) {
    for (std::size_t at = tag.find(name); at != std::string::npos; at = tag.find(name, at + 1)) {
        if (at == 0 || !blank(tag[at - 1])) {
            continue;
        }
        std::size_t p = at + name.size();
        while (p < tag.size() && blank(tag[p])) {
            ++p;
        }
        if (p == tag.size() || tag[p] != '=') {
            continue;
        }
        ++p;
        while (p < tag.size() && blank(tag[p])) {
            ++p;
        }
        if (p == tag.size() || (tag[p] != '"' && tag[p] != '\'')) {
            continue;
        }
        const std::size_t close = tag.find(tag[p], p + 1);
        if (close == std::string::npos) {
            return std::string();
        }
        return tag.substr(p + 1, close - p - 1);
    }
    return std::string();
}

} // namespace

std::vector<std::string> manifestFiles(const std::vector<unsigned char>& manifest) {
    const std::string text = narrow(manifest);
    std::vector<std::string> files;
    std::size_t p = 0;
    while ((p = text.find('<', p)) != std::string::npos) {
        if (text.compare(p, 4, "<!--") == 0) {
            const std::size_t end = text.find("-->", p + 4);
            if (end == std::string::npos) {
                break;
            }
            p = end + 3;
            continue;
        }
        const std::size_t end = text.find('>', p);
        if (end == std::string::npos) {
            break;
        }
        const std::string tag = text.substr(p, end - p);
        if (tag.compare(0, 5, "<file") == 0 && tag.size() > 5 && (blank(tag[5]) || tag[5] == '/')) {
            const std::string name = attribute(tag, "name");
            if (!name.empty()) {
                files.push_back(name);
            }
        }
        p = end + 1;
    }
    return files;
}

} // namespace kova_host
