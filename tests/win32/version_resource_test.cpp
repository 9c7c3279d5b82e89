// Reads Corvane.dll's version resource back through the platform's version API, the way the
// host's file properties do. The test program sits beside the DLL in bin/.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string besideMe(const char* file) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, length);
    return dir.substr(0, dir.find_last_of("\\/") + 1) + file;
}

class VersionResource : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string dll = besideMe("Corvane.dll");
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(dll.c_str(), &ignored);
        ASSERT_NE(size, 0u) << "no version resource in " << dll;
        block.resize(size);
        ASSERT_TRUE(GetFileVersionInfoA(dll.c_str(), 0, size, block.data()));
    }

    // The text of a value of the 080904b0 string table, or null when there is none.
    const char* text(const char* name) {
        const std::string key = std::string("\\StringFileInfo\\080904b0\\") + name;
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueA(block.data(), key.c_str(), &value, &length) || value == nullptr) {
            return nullptr;
        }
        return static_cast<const char*>(value);
    }

    std::vector<char> block;
};

TEST_F(VersionResource, FixedPartNamesVersionOneZeroZeroOneOfADll) {
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(info->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(info->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(info->dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(info->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(info->dwProductVersionLS, 0x00000001u);
    EXPECT_EQ(info->dwFileType, static_cast<DWORD>(VFT_DLL));
    EXPECT_EQ(info->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
}

TEST_F(VersionResource, OneTranslationEnglishUnitedKingdomUnicode) {
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    WORD translation[2];
    std::memcpy(translation, value, sizeof translation);
    EXPECT_EQ(translation[0], 0x0809);
    EXPECT_EQ(translation[1], 1200);
}

TEST_F(VersionResource, StringTableTexts) {
    struct Expected {
        const char* name;
        const char* value;
    };
    const Expected fixed[] = {
        {"FileVersion", "1, 0, 0, 1"},
        {"ProductVersion", "1, 0, 0, 1"},
        {"InternalName", "Corvane"},
        {"OriginalFilename", "Corvane"},
    };
    for (const Expected& expected : fixed) {
        const char* value = text(expected.name);
        ASSERT_NE(value, nullptr) << expected.name;
        EXPECT_STREQ(value, expected.value) << expected.name;
    }
    for (const char* name : {"CompanyName", "FileDescription", "ProductName", "LegalCopyright"}) {
        const char* value = text(name);
        ASSERT_NE(value, nullptr) << name;
        EXPECT_GT(std::strlen(value), 0u) << name;
    }
}

// Walks the raw resource (VS_VERSIONINFO: a tree of nodes, each a length, a value length, a
// type, a UTF-16 key and, aligned to 4 bytes, its value and then its children) and lists the
// keys of the string tables.
std::vector<std::string> stringTables(const std::vector<char>& block) {
    struct Node {
        bool whole; // the node's length fits the block and covers its header
        const char* end;
        std::string key;
        const char* children;
    };
    const char* const blockEnd = block.data() + block.size();
    auto align = [&](const char* p) {
        const auto offset = static_cast<size_t>(p - block.data());
        return block.data() + ((offset + 3) & ~size_t{3});
    };
    auto read = [&](const char* at) {
        Node node{false, at, std::string(), at};
        WORD words[3];
        if (blockEnd - at < static_cast<std::ptrdiff_t>(sizeof words)) {
            return node;
        }
        std::memcpy(words, at, sizeof words);
        if (words[0] < sizeof words || blockEnd - at < words[0]) {
            return node;
        }
        node.whole = true;
        node.end = at + words[0];
        const char* p = at + sizeof words;
        for (; p + 1 < node.end && (p[0] != 0 || p[1] != 0); p += 2) {
            node.key += p[0];
        }
        p = align(p + 2);
        const size_t valueBytes = words[2] == 1 ? words[1] * 2u : words[1];
        node.children = align(p + valueBytes);
        return node;
    };
    // A node that does not fit ends the walk with a marker, so that a broken resource fails
    // the test instead of looping.
    const std::vector<std::string> broken{"(malformed resource)"};
    std::vector<std::string> tables;
    const Node root = read(block.data());
    if (!root.whole) {
        return broken;
    }
    for (const char* p = root.children; p < root.end;) {
        const Node child = read(p);
        if (!child.whole) {
            return broken;
        }
        if (child.key == "StringFileInfo") {
            for (const char* q = child.children; q < child.end;) {
                const Node table = read(q);
                if (!table.whole) {
                    return broken;
                }
                tables.push_back(table.key);
                q = align(table.end);
            }
        }
        p = align(child.end);
    }
    return tables;
}

TEST_F(VersionResource, ExactlyOneStringTable) {
    EXPECT_EQ(stringTables(block), std::vector<std::string>{"080904b0"});
}

} // namespace
