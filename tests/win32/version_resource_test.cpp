// Reads the version resources of Corvane.dll, kova_string.dll and kova-host.exe back through the
// platform's version API, the way the host's file properties do. The test program sits beside
// them in bin/. All three carry the project's version, KOVA_VERSION_MAJOR to KOVA_VERSION_TWEAK.
// A module built with texts that are not ASCII, kova_resource_texts.dll, shows them as written.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

std::string besideMe(const char* file) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, length);
    return dir.substr(0, dir.find_last_of("\\/") + 1) + file;
}

struct Module {
    const char* file;
    const char* name;        // InternalName and OriginalFilename
    const char* description; // FileDescription, which tells our files from others of that name
    DWORD type;              // VFT_DLL or VFT_APP
};

void PrintTo(const Module& module, std::ostream* out) {
    *out << module.file;
}

const Module modules[] = {
    {"Corvane.dll", "Corvane", "Corvane studio lighting panel script component", VFT_DLL},
    {"kova_string.dll", "kova_string", "String library of the Corvane script components", VFT_DLL},
    {"kova-host.exe", "kova-host",
     "Panel host for checking Corvane script components (inspect, validate)", VFT_APP},
};

class VersionResource : public ::testing::TestWithParam<Module> {
protected:
    void SetUp() override {
        const std::string dll = besideMe(GetParam().file);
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

TEST_P(VersionResource, FixedPartNamesTheProjectVersionAndTheFileType) {
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(info->dwSignature, 0xFEEF04BDu);
    const DWORD high = KOVA_VERSION_MAJOR << 16 | KOVA_VERSION_MINOR;
    const DWORD low = KOVA_VERSION_PATCH << 16 | KOVA_VERSION_TWEAK;
    EXPECT_EQ(info->dwFileVersionMS, high);
    EXPECT_EQ(info->dwFileVersionLS, low);
    EXPECT_EQ(info->dwProductVersionMS, high);
    EXPECT_EQ(info->dwProductVersionLS, low);
    EXPECT_EQ(info->dwFileType, GetParam().type);
    EXPECT_EQ(info->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
}

TEST_P(VersionResource, OneTranslationEnglishUnitedKingdomUnicode) {
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    WORD translation[2];
    std::memcpy(translation, value, sizeof translation);
    EXPECT_EQ(translation[0], 0x0809);
    EXPECT_EQ(translation[1], 1200);
}

TEST_P(VersionResource, StringTableTexts) {
    struct Expected {
        const char* name;
        std::string value;
    };
    // The version as a text: "1, 0, 0, 1".
    const std::string version =
        std::to_string(KOVA_VERSION_MAJOR) + ", " + std::to_string(KOVA_VERSION_MINOR) + ", " +
        std::to_string(KOVA_VERSION_PATCH) + ", " + std::to_string(KOVA_VERSION_TWEAK);
    const Expected fixed[] = {
        {"FileVersion", version},
        {"ProductVersion", version},
        {"InternalName", GetParam().name},
        {"OriginalFilename", GetParam().name},
        {"FileDescription", GetParam().description},
    };
    for (const Expected& expected : fixed) {
        const char* value = text(expected.name);
        ASSERT_NE(value, nullptr) << expected.name;
        EXPECT_EQ(value, expected.value) << expected.name;
    }
    for (const char* name : {"CompanyName", "ProductName", "LegalCopyright"}) {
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

TEST_P(VersionResource, ExactlyOneStringTable) {
    EXPECT_EQ(stringTables(block), std::vector<std::string>{"080904b0"});
}

INSTANTIATE_TEST_SUITE_P(OurFiles, VersionResource, ::testing::ValuesIn(modules));

// A UTF-16 text as its code units, "0043 00c3 00a9", for a failure's message.
std::string codeUnits(const std::wstring& text) {
    std::string units;
    char unit[8];
    for (const wchar_t c : text) {
        std::snprintf(unit, sizeof unit, "%04x ", static_cast<unsigned>(c));
        units += unit;
    }
    return units;
}

// The texts of tests/win32/CMakeLists.txt's kova_resource_texts, read as UTF-16, the resource's
// own form: each character as CMake read it from UTF-8, not each of its bytes as a character of
// another code page ("Ã©" for "é").
TEST(VersionResourceTexts, ArriveAsWritten) {
    const std::string file = besideMe("kova_resource_texts.dll");
    const std::wstring dll(file.begin(), file.end());
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(dll.c_str(), &ignored);
    ASSERT_NE(size, 0u) << "no version resource in " << file;
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(dll.c_str(), 0, size, block.data()));
    struct Expected {
        const wchar_t* name;
        const wchar_t* value;
    };
    const Expected texts[] = {
        {L"FileDescription", L"Corvane \u00e9dition sp\u00e9ciale \U0001F4A1"},
        {L"ProductName", L"\u00c9clairage \"studio\" \u2014 C:\\panels \u2713"},
        {L"CompanyName", L"Soci\u00e9t\u00e9 \U0001F4A1 Corvane"},
        {L"LegalCopyright", L"Copyright (C) Soci\u00e9t\u00e9 \U0001F4A1 Corvane"},
    };
    for (const Expected& expected : texts) {
        const std::wstring key = std::wstring(L"\\StringFileInfo\\080904b0\\") + expected.name;
        void* value = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(block.data(), key.c_str(), &value, &length) && value != nullptr)
            << file << " has no " << std::string(key.begin(), key.end());
        const std::wstring text(static_cast<const wchar_t*>(value));
        EXPECT_EQ(codeUnits(text), codeUnits(expected.value))
            << std::string(key.begin(), key.end());
    }
}

} // namespace
