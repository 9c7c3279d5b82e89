// The VS_VERSIONINFO tree: each node a length, a value length, a type, a UTF-16 key and, each
// aligned to 4 bytes, its value and then its children, all within the node's length.
#include "inspect/version_resource.h"

#include "text_encoding.h"

#include <windows.h>

#include <cstring>

namespace kova_host {

namespace {

struct node {
    std::size_t end = 0;       // offset after the node
    std::string key;           // 8-bit reading of the UTF-16 key
    std::size_t value = 0;     // offset of the value
    std::size_t valueSize = 0; // in bytes
    bool text = false;         // the value is UTF-16 text
    std::size_t children = 0;  // offset of the first child
};

std::size_t aligned(std::size_t offset) {
    return (offset + 3) & ~std::size_t{3};
}

// Reads the node at offset, which must lie within [offset, limit).
bool readNode(const std::vector<unsigned char>& data, std::size_t offset, std::size_t limit,
              node& out) {
    WORD words[3];
    if (limit > data.size() || offset > limit || limit - offset < sizeof words) {
        return false;
    }
    std::memcpy(words, data.data() + offset, sizeof words);
    if (words[0] < sizeof words || words[0] > limit - offset) {
        return false;
    }
    out.end = offset + words[0];
    out.key.clear();
    std::size_t p = offset + sizeof words;
    for (;; p += 2) {
        if (out.end - p < 2) {
            return false;
        }
        const unsigned c = data[p] | data[p + 1] << 8;
        if (c == 0) {
            break;
        }
        out.key += c < 128 ? static_cast<char>(c) : '?';
    }
    out.text = words[2] == 1;
    out.valueSize = out.text ? std::size_t{words[1]} * 2 : words[1];
    out.value = aligned(p + 2);
    if (out.value > out.end || out.end - out.value < out.valueSize) {
        // Some writers count a text value's length in bytes: take what fits.
        out.valueSize = out.value <= out.end ? out.end - out.value : 0;
        out.value = out.value <= out.end ? out.value : out.end;
    }
    out.children = aligned(out.value + out.valueSize);
    return true;
}

// A text value, UTF-16 in the resource, as UTF-8; a surrogate without its partner is U+FFFD.
std::string textOf(const std::vector<unsigned char>& data, const node& n) {
    std::string text;
    const std::size_t end = n.value + n.valueSize;
    const auto unitAt = [&data](std::size_t p) -> std::uint32_t {
        return data[p] | data[p + 1] << 8;
    };
    for (std::size_t p = n.value; p + 1 < end; p += 2) {
        std::uint32_t c = unitAt(p);
        if (c == 0) {
            break;
        }
        if (c >= 0xD800 && c <= 0xDBFF && p + 3 < end && unitAt(p + 2) >= 0xDC00 &&
            unitAt(p + 2) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unitAt(p + 2) - 0xDC00);
            p += 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        appendUtf8(text, c);
    }
    return text;
}

} // namespace

bool readVersionResource(const std::vector<unsigned char>& data, version_resource& out) {
    out = version_resource();
    node root;
    if (!readNode(data, 0, data.size(), root) || root.key != "VS_VERSION_INFO") {
        return false;
    }
    VS_FIXEDFILEINFO fixed;
    if (root.valueSize >= sizeof fixed) {
        std::memcpy(&fixed, data.data() + root.value, sizeof fixed);
        if (fixed.dwSignature == 0xFEEF04BD) {
            out.hasFixed = true;
            const DWORD words[] = {fixed.dwFileVersionMS, fixed.dwFileVersionLS,
                                   fixed.dwProductVersionMS, fixed.dwProductVersionLS};
            for (int i = 0; i < 2; ++i) {
                out.fileVersion[2 * i] = HIWORD(words[i]);
                out.fileVersion[2 * i + 1] = LOWORD(words[i]);
                out.productVersion[2 * i] = HIWORD(words[2 + i]);
                out.productVersion[2 * i + 1] = LOWORD(words[2 + i]);
            }
        }
    }
    // Every node is at least 6 bytes long, so each loop ends.
    for (std::size_t p = root.children; p < root.end;) {
        node child;
        if (!readNode(data, p, root.end, child)) {
            return false;
        }
        if (child.key == "StringFileInfo" && out.table.empty()) {
            node table;
            if (child.children < child.end && readNode(data, child.children, child.end, table)) {
                out.table = table.key;
                for (std::size_t q = table.children; q < table.end;) {
                    node value;
                    if (!readNode(data, q, table.end, value)) {
                        return false;
                    }
                    out.texts.emplace_back(value.key, textOf(data, value));
                    q = aligned(value.end);
                }
            }
        }
        p = aligned(child.end);
    }
    return true;
}

std::string versionText(const std::uint16_t (&parts)[4]) {
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." +
           std::to_string(parts[2]) + "." + std::to_string(parts[3]);
}

std::string versionValue(const version_resource& version, const std::string& name) {
    for (const auto& text : version.texts) {
        if (text.first == name) {
            return text.second;
        }
    }
    return std::string();
}

} // namespace kova_host
