// The PE reader of kova-host inspect on the real Corvane.dll beside the test: what it reads from
// it (imports, exports, version, isolation manifest), and that copies cut short or with bytes
// changed are refused or read without leaving the data; which manifests count, and which
// certificate tables are signed data.
#include "changed_bytes.h"
#include "inspect/certificate_table.h"
#include "inspect/isolation_manifest.h"
#include "inspect/pe_image.h"
#include "inspect/version_resource.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace kova_host;

std::vector<unsigned char> moduleBytes() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string file(path, length);
    file = file.substr(0, file.find_last_of("\\/") + 1) + "Corvane.dll";
    std::ifstream in(file, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>());
}

bool read(const std::vector<unsigned char>& bytes, std::size_t size, pe_image& image) {
    std::string error;
    return readPeImage(bytes.data(), size, image, error);
}

const pe_import* importOf(const pe_image& image, const std::string& dll) {
    for (const pe_import& imported : image.imports) {
        if (imported.dll == dll) {
            return &imported;
        }
    }
    return nullptr;
}

TEST(PeImage, ReadsImportsExportsVersionAndManifest) {
    const std::vector<unsigned char> bytes = moduleBytes();
    pe_image image;
    std::string error;
    ASSERT_TRUE(readPeImage(bytes.data(), bytes.size(), image, error)) << error;
    EXPECT_TRUE(image.dll);
    EXPECT_EQ(image.exportName, "Corvane.dll");
    EXPECT_EQ(image.exports, std::vector<std::string>{"load_kova_client_script"});
    EXPECT_TRUE(peExports(image, "load_kova_client_script"));
    // The entry is ordinal 1, the first a module-definition file gives; lld counts from a base
    // of 0 and leaves ordinal 0 without a function.
    EXPECT_TRUE(peExports(image, "#1"));
    EXPECT_FALSE(peExports(image, "#0"));
    EXPECT_FALSE(peExports(image, "#2"));

    const pe_import* strings = importOf(image, "kova_string.dll");
    ASSERT_NE(strings, nullptr);
    EXPECT_NE(
        std::find(strings->names.begin(), strings->names.end(), "_ZN11kova_string7readIntEPKc"),
        strings->names.end());
    EXPECT_NE(importOf(image, "KERNEL32.dll"), nullptr);

    version_resource version;
    ASSERT_TRUE(readVersionResource(image.version, version));
    ASSERT_TRUE(version.hasFixed);
    EXPECT_EQ(versionText(version.fileVersion), KOVA_VERSION);
    EXPECT_EQ(versionText(version.productVersion), KOVA_VERSION);
    EXPECT_EQ(version.table, "080904b0");
    EXPECT_EQ(versionValue(version, "InternalName"), "Corvane");

    std::vector<std::string> files;
    std::string refused;
    EXPECT_TRUE(readManifestShape(image.manifest, files, refused)) << refused;
    EXPECT_EQ(files, std::vector<std::string>{"kova_string.dll"});
}

// The end of the last section's data in the file; what follows (the COFF symbol table) is not
// part of the image.
std::size_t sectionDataEnd(const std::vector<unsigned char>& bytes) {
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, bytes.data(), sizeof dos);
    IMAGE_NT_HEADERS32 nt;
    std::memcpy(&nt, bytes.data() + dos.e_lfanew, sizeof nt);
    std::size_t end = 0;
    for (WORD i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
        IMAGE_SECTION_HEADER section;
        std::memcpy(&section, bytes.data() + dos.e_lfanew + sizeof nt + i * sizeof section,
                    sizeof section);
        end = std::max<std::size_t>(end, section.PointerToRawData + section.SizeOfRawData);
    }
    return end;
}

TEST(PeImage, RefusesEveryCopyCutShortOfItsSections) {
    // Every section's data must lie in the file; a copy cut after them is read as a whole.
    const std::vector<unsigned char> bytes = moduleBytes();
    const std::size_t end = sectionDataEnd(bytes);
    ASSERT_LE(end, bytes.size());
    for (std::size_t size = 0; size < bytes.size(); size += size < 4096 ? 1 : 997) {
        std::vector<unsigned char> copy(bytes.begin(), bytes.begin() + static_cast<long>(size));
        pe_image image;
        EXPECT_EQ(read(copy, copy.size(), image), size >= end) << "cut to " << size << " bytes";
    }
}

TEST(PeImage, ReadsChangedHeadersAndDirectoriesWithinTheData) {
    std::vector<unsigned char> bytes = moduleBytes();
    IMAGE_DOS_HEADER dos;
    std::memcpy(&dos, bytes.data(), sizeof dos);
    IMAGE_NT_HEADERS32 nt;
    std::memcpy(&nt, bytes.data() + dos.e_lfanew, sizeof nt);
    const std::size_t sectionsAt = dos.e_lfanew + sizeof nt;
    // The headers with the section table, and the sections holding the directories read (the
    // imports, the exports and the resources; a linker may put two of them in one section).
    std::vector<byte_range> ranges{
        {0, sectionsAt + nt.FileHeader.NumberOfSections * sizeof(IMAGE_SECTION_HEADER)}};
    std::size_t found = 0;
    for (WORD i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
        IMAGE_SECTION_HEADER section;
        std::memcpy(&section, bytes.data() + sectionsAt + i * sizeof section, sizeof section);
        bool holdsOne = false;
        for (const int entry : {IMAGE_DIRECTORY_ENTRY_IMPORT, IMAGE_DIRECTORY_ENTRY_EXPORT,
                                IMAGE_DIRECTORY_ENTRY_RESOURCE}) {
            const DWORD rva = nt.OptionalHeader.DataDirectory[entry].VirtualAddress;
            if (rva != 0 && rva >= section.VirtualAddress &&
                rva - section.VirtualAddress < section.SizeOfRawData) {
                holdsOne = true;
                ++found;
            }
        }
        if (holdsOne) {
            ranges.emplace_back(section.PointerToRawData,
                                section.PointerToRawData + section.SizeOfRawData);
        }
    }
    ASSERT_EQ(found, 3u);
    for (const byte_range& range : ranges) {
        ASSERT_LE(range.second, bytes.size());
    }
    const std::size_t reads = readWithEachByteChanged(bytes, ranges, [&bytes] {
        pe_image image;
        if (read(bytes, bytes.size(), image)) {
            version_resource version;
            readVersionResource(image.version, version);
            std::vector<std::string> files;
            std::string refused;
            readManifestShape(image.manifest, files, refused);
        }
    });
    EXPECT_GT(reads, 1000u);
}

TEST(PeImage, VersionResourceCutShortIsRefused) {
    const std::vector<unsigned char> bytes = moduleBytes();
    pe_image image;
    ASSERT_TRUE(read(bytes, bytes.size(), image));
    for (std::size_t size = 0; size < image.version.size(); ++size) {
        std::vector<unsigned char> cut(image.version.begin(),
                                       image.version.begin() + static_cast<long>(size));
        version_resource version;
        EXPECT_FALSE(readVersionResource(cut, version)) << "cut to " << size << " bytes";
    }
}

// What the loader would take from a manifest: its files when it is well-formed and of the shape
// the loader accepts, and why not otherwise.
TEST(IsolationManifest, CountsOnlyWellFormedAndOfTheLoadersShape) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" "
                             "manifestVersion=\"1.0\">\n"
                             "<assemblyIdentity type=\"win32\" name=\"Corvane\" "
                             "version=\"1.0.0.1\"/>\n";
    const std::string file = "<file name=\"kova_string.dll\"/>\n";
    struct Case {
        std::string manifest;
        std::vector<std::string> files; // when it counts
        const char* refused;            // part of the reason, when it does not
    };
    const Case cases[] = {
        {head + file + "</assembly>", {"kova_string.dll"}, nullptr},
        {head + file +
             "<!-- <file name=\"commented.dll\"/> -->\n<file name='other.dll'></file>\n"
             "<dependency><file name=\"nested.dll\"/></dependency></assembly>",
         {"kova_string.dll", "other.dll"},
         nullptr},
        {head + "</assembly>", {}, nullptr},
        // The damage that made the facility's case fail: the end of the assembly commented out.
        {head + file + "<!-- </assembly> -->", {}, "not well-formed"},
        {head + file + "</assembly><assembly/>", {}, "not well-formed"},
        {head + file, {}, "not well-formed"},
        {head + "<file name=\"cut.dll\"", {}, "not well-formed"},
        {"", {}, "not well-formed"},
        {"kova_string.dll", {}, "not well-formed"},
        {"<!DOCTYPE assembly [<!ENTITY x \"x\">]>" + head.substr(head.find('\n') + 1) + file +
             "</assembly>",
         {},
         "not well-formed"},
        {"<assembly xmlns=\"urn:schemas-microsoft-com:asm.v3\" manifestVersion=\"1.0\">"
         "<assemblyIdentity name=\"Corvane\"/>" +
             file + "</assembly>",
         {},
         "root element is not an assembly of urn:schemas-microsoft-com:asm.v1"},
        {"<assembly manifestVersion=\"1.0\"><assemblyIdentity name=\"Corvane\"/>" + file +
             "</assembly>",
         {},
         "root element is not an assembly"},
        {"<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"2.0\">"
         "<assemblyIdentity name=\"Corvane\"/>" +
             file + "</assembly>",
         {},
         "manifestVersion"},
        {"<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">" + file +
             "</assembly>",
         {},
         "no assemblyIdentity"},
        {head + "<file hash=\"x\"/>" + file + "</assembly>", {}, "a file element"},
        {head + "<file name=\"\"/></assembly>", {}, "a file element"},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> bytes(c.manifest.begin(), c.manifest.end());
        std::vector<std::string> files;
        std::string refused;
        const bool counts = readManifestShape(bytes, files, refused);
        EXPECT_EQ(counts, c.refused == nullptr) << c.manifest << "\n" << refused;
        EXPECT_EQ(files, c.files) << c.manifest;
        if (c.refused != nullptr) {
            EXPECT_NE(refused.find(c.refused), std::string::npos) << c.manifest << "\n" << refused;
        }
    }
    // UTF-16 with its byte-order mark, as some resource compilers write it.
    const std::string text = head + file + "</assembly>";
    std::vector<unsigned char> wide{0xFF, 0xFE};
    for (const char c : text.substr(text.find('\n') + 1)) {
        wide.push_back(static_cast<unsigned char>(c));
        wide.push_back(0);
    }
    std::vector<std::string> files;
    std::string refused;
    EXPECT_TRUE(readManifestShape(wide, files, refused)) << refused;
    EXPECT_EQ(files, std::vector<std::string>{"kova_string.dll"});
}

// The frame of a certificate table: WIN_CERTIFICATE entries (length, revision, type), each
// padded to 8 bytes. Only a table whose every entry is whole and of PKCS signed data is signed.
TEST(CertificateTable, SignedOnlyWhenEveryEntryIsWholeAndOfSignedData) {
    struct entry {
        std::uint32_t length;
        std::uint16_t revision;
        std::uint16_t type;
    };
    const entry good{12, 0x0200, 2};
    struct Case {
        const char* what;
        std::vector<entry> entries;
        std::uint32_t offset; // of the table, in a file of 64 bytes; the entries are written there
        std::uint32_t size;
        certificate_table::kind expected;
    };
    using kind = certificate_table::kind;
    const Case cases[] = {
        {"none", {}, 0, 0, kind::none},
        {"one entry", {good}, 16, 16, kind::signed_data},
        {"one entry, its padding left out of the table", {good}, 16, 12, kind::signed_data},
        {"two entries", {good, good}, 16, 32, kind::signed_data},
        {"an offset without a size", {good}, 16, 0, kind::malformed},
        {"a size without an offset", {}, 0, 16, kind::malformed},
        {"past the end of the file", {good}, 56, 16, kind::malformed},
        {"not on an 8-byte boundary", {good}, 20, 16, kind::malformed},
        {"an entry shorter than its header", {{4, 0x0200, 2}}, 16, 16, kind::malformed},
        {"an entry longer than the table", {{40, 0x0200, 2}}, 16, 16, kind::malformed},
        {"bytes after the last entry, too few for another", {good}, 16, 20, kind::malformed},
        {"another revision", {{12, 0x0100, 2}}, 16, 16, kind::malformed},
        {"another type", {{12, 0x0200, 1}}, 16, 16, kind::malformed},
        {"a good entry, then one of another type",
         {good, {12, 0x0200, 4}},
         16,
         32,
         kind::malformed},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> file(64, 0xEE);
        std::size_t at = c.offset;
        for (const entry& e : c.entries) {
            if (at + 8 <= file.size()) {
                std::memcpy(&file[at], &e.length, 4);
                std::memcpy(&file[at + 4], &e.revision, 2);
                std::memcpy(&file[at + 6], &e.type, 2);
            }
            at += (e.length + 7) / 8 * 8;
        }
        const certificate_table table =
            readCertificateTable(file.data(), file.size(), c.offset, c.size);
        EXPECT_EQ(table.what, c.expected) << c.what << ": " << describe(table);
        EXPECT_EQ(describe(table).compare(0, 6, "signed") == 0, c.expected == kind::signed_data)
            << c.what;
    }
}

} // namespace
