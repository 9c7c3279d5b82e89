// The ELF reader of kova-host inspect on the real module: what it reads from it, and that copies
// cut short or with bytes changed are refused or read without a read outside the data. Each
// copy is an allocation of exactly its size, so under the sanitizers (the asan preset) any
// stray read shows.
#include "changed_bytes.h"
#include "inspect/elf_image.h"

#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using kova_host::elf_image;
using kova_host::readElfImage;

std::vector<unsigned char> moduleBytes() {
    std::ifstream in(KOVA_COMPONENT_PATH, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>());
}

bool readPrefix(const std::vector<unsigned char>& bytes, std::size_t size) {
    std::vector<unsigned char> copy(bytes.begin(), bytes.begin() + static_cast<long>(size));
    copy.shrink_to_fit();
    elf_image image;
    std::string error;
    return readElfImage(copy.data(), copy.size(), image, error);
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(ElfImage, ReadsWhatTheModuleNeedsAndExports) {
    const std::vector<unsigned char> bytes = moduleBytes();
    ASSERT_GT(bytes.size(), sizeof(Elf64_Ehdr));
    elf_image image;
    std::string error;
    ASSERT_TRUE(readElfImage(bytes.data(), bytes.size(), image, error)) << error;
    EXPECT_TRUE(contains(image.needed, "libkova_string.so"));
    EXPECT_EQ(image.runpath, "$ORIGIN");
    EXPECT_EQ(image.exports, std::vector<std::string>{"load_kova_client_script"});
    EXPECT_TRUE(contains(image.undefined, "_ZN11kova_string7readIntEPKc"));
    EXPECT_FALSE(contains(image.undefined, "load_kova_client_script"));
}

TEST(ElfImage, RefusesEveryCopyCutShort) {
    // The section table comes last, so no copy cut short is whole.
    const std::vector<unsigned char> bytes = moduleBytes();
    for (std::size_t size = 0; size < bytes.size(); size += size < 4096 ? 1 : 61) {
        EXPECT_FALSE(readPrefix(bytes, size)) << "cut to " << size << " bytes";
    }
}

TEST(ElfImage, ReadsChangedTablesWithinTheData) {
    std::vector<unsigned char> bytes = moduleBytes();
    bytes.shrink_to_fit();
    Elf64_Ehdr header;
    ASSERT_GE(bytes.size(), sizeof header);
    std::memcpy(&header, bytes.data(), sizeof header);
    // The header, the section table and the sections the reader reads.
    std::vector<byte_range> ranges{
        {0, sizeof header}, {header.e_shoff, header.e_shoff + header.e_shnum * sizeof(Elf64_Shdr)}};
    for (std::size_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        std::memcpy(&section, bytes.data() + header.e_shoff + i * sizeof section, sizeof section);
        if (section.sh_type == SHT_DYNAMIC || section.sh_type == SHT_DYNSYM ||
            section.sh_type == SHT_STRTAB) {
            ranges.emplace_back(section.sh_offset, section.sh_offset + section.sh_size);
        }
    }
    for (const byte_range& range : ranges) {
        ASSERT_LE(range.second, bytes.size());
    }
    const std::size_t reads = readWithEachByteChanged(bytes, ranges, [&bytes] {
        elf_image image;
        std::string error;
        readElfImage(bytes.data(), bytes.size(), image, error);
    });
    EXPECT_GT(reads, 1000u);
}

} // namespace
