// The PE reader of kova-host inspect on the real Corvane.dll beside the test: what it reads from
// it (imports, exports, version, isolation manifest), and that copies cut short or with bytes
// changed are refused or read without leaving the data.
#include "changed_bytes.h"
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

    EXPECT_EQ(manifestFiles(image.manifest), std::vector<std::string>{"kova_string.dll"});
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
            manifestFiles(image.manifest);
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

TEST(IsolationManifest, FileNamesOfTheAssembly) {
    struct Case {
        const char* manifest;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"<assembly><file name=\"kova_string.dll\"/><file name='other.dll'></file></assembly>",
         {"kova_string.dll", "other.dll"}},
        {"<file\n    name = \"spaced.dll\"\n/>", {"spaced.dll"}},
        {"<!-- <file name=\"commented.dll\"/> --><file name=\"real.dll\"/>", {"real.dll"}},
        {"<filename name=\"not.dll\"/><file hash=\"x\" name=\"after.dll\"/>", {"after.dll"}},
        {"<file filename=\"not.dll\"/>", {}},
        {"<file name=\"unterminated.dll/>", {}},
        {"<file name=\"cut.dll\"", {}},
        {"<!-- unterminated comment <file name=\"x.dll\"/>", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> bytes(c.manifest, c.manifest + std::strlen(c.manifest));
        EXPECT_EQ(manifestFiles(bytes), c.files) << c.manifest;
    }
    // UTF-16 with its byte-order mark.
    const std::string text = "<file name=\"wide.dll\"/>";
    std::vector<unsigned char> wide{0xFF, 0xFE};
    for (const char c : text) {
        wide.push_back(static_cast<unsigned char>(c));
        wide.push_back(0);
    }
    EXPECT_EQ(manifestFiles(wide), std::vector<std::string>{"wide.dll"});
}

} // namespace
