// Reading the frame of a PE module's certificate table.
#include "inspect/certificate_table.h"

#include "inspect/module_file.h"

#include <cstdio>

namespace kova_host {

namespace {

// Walks the chain of entries in a certificate table and decides between none, signed data and
// malformed. The position and size are checked against the file first; then each entry's header is
// read and tested before its length is used to reach the next. The first test that fails ends the
// walk with a fresh table that holds only the reason, so no count of earlier entries gets out.
// describe turns the result into words.
constexpr std::uint16_t revision2 = 0x0200; // WIN_CERT_REVISION_2_0
constexpr std::uint16_t pkcsSignedData = 2; // WIN_CERT_TYPE_PKCS_SIGNED_DATA
constexpr std::uint64_t entryHeader = 8;    // dwLength, wRevision, wCertificateType

certificate_table malformed(const std::string& why) {
    certificate_table table;
    table.what = certificate_table::kind::malformed;
    table.malformed = why;
    return table;
}

std::string hex(std::uint64_t value, int digits) {
    char text[24];
    // digits is the least width, filled with zeros: 0x200 with 4 gives 0x0200, and with 1 an
    // offset gets no padding. The longest result, 0x and 16 digits, fits in the buffer.
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

} // namespace

certificate_table readCertificateTable(const unsigned char* data, std::size_t fileSize,
                                       std::uint32_t offset, std::uint32_t size) {
    if (offset == 0 && size == 0) {
        return certificate_table();
    }
    if (offset == 0 || size == 0) {
        return malformed(offset == 0 ? "a size of " + std::to_string(size) + " bytes at offset 0"
                                     : "no size at offset " + hex(offset, 1));
    }
    // Added in 64 bits, since two 32-bit values could wrap around and pass the test below.
    const std::uint64_t end = std::uint64_t{offset} + size;
    if (end > fileSize) {
        return malformed("its " + std::to_string(size) + " bytes at offset " + hex(offset, 1) +
                         " run past the end of the file (" + std::to_string(fileSize) + " bytes)");
    }
    if (offset % 8 != 0) {
        return malformed("it starts at offset " + hex(offset, 1) + ", not on an 8-byte boundary");
    }
    certificate_table table;
    for (std::uint64_t at = offset; at < end;) {
        std::uint32_t length = 0;
        std::uint16_t revision = 0;
        std::uint16_t type = 0;
        if (end - at < entryHeader || !copyFrom(data, fileSize, at, length) ||
            !copyFrom(data, fileSize, at + 4, revision) ||
            !copyFrom(data, fileSize, at + 6, type)) {
            return malformed(std::to_string(end - at) + " bytes after its last entry, too few for "
                                                        "another");
        }
        const std::string entry = "its entry at offset " + hex(at, 1);
        // A length of at least 8 also makes sure that the walk moves forward.
        if (length < entryHeader || length > end - at) {
            return malformed(
                entry + " is " + std::to_string(length) + " bytes long, " +
                (length < entryHeader ? "shorter than its header" : "past the end of the table"));
        }
        if (revision != revision2) {
            return malformed(entry + " is of revision " + hex(revision, 4) + ", not 0x0200");
        }
        if (type != pkcsSignedData) {
            return malformed(entry + " is of type " + std::to_string(type) +
                             ", not PKCS signed data (2)");
        }
        ++table.entries;
        // Rounds up to the next multiple of 8: a length of 1301 moves on by 1304. The last entry's
        // padding may lead past end, which simply ends the loop.
        at += (std::uint64_t{length} + 7) / 8 * 8;
    }
    table.what = certificate_table::kind::signed_data;
    return table;
}

std::string describe(const certificate_table& table) {
    switch (table.what) {
    case certificate_table::kind::signed_data:
        return "signed";
    case certificate_table::kind::malformed:
        return "certificate table malformed: " + table.malformed;
    case certificate_table::kind::none:
        break;
    }
    return "not signed";
}

} // namespace kova_host
