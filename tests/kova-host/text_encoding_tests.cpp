// The characters of a text for kova-host's UTF-8 outputs (text_encoding.h): UTF-8 where it is
// well-formed, other bytes in a code page, and in a code page of two-byte characters each
// character whole, though its second byte is one of ASCII's.
#include "text_encoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace kova_host;

std::vector<std::uint32_t> characters(const std::string& text, unsigned codePage) {
    std::vector<std::uint32_t> found;
    forEachCharacter(text, codePage, [&found](std::uint32_t c) { found.push_back(c); });
    return found;
}

TEST(TextEncoding, UTF8AsItIsAndOtherBytesInTheCodePage) {
    struct Case {
        unsigned codePage;
        std::string text;
        std::vector<std::uint32_t> expected;
    };
    const std::uint32_t none = 0xFFFD;
    const Case cases[] = {
        // No code page (natively): each byte that is not UTF-8 is U+FFFD.
        {0, "caf\xc3\xa9", {'c', 'a', 'f', 0xE9}},
        {0,
         "\xff\xfe"
         "a",
         {none, none, 'a'}},
#if defined(_WIN32)
        {1252, "caf\xe9 \xc3\xa9", {'c', 'a', 'f', 0xE9, ' ', 0xE9}},
        // Shift-JIS: U+30BD is 83 5C, U+8868 is 95 5C, U+3042 is 82 A0.
        {932, "\x83\x5c", {0x30BD}},
        {932,
         "a\x95\x5c\x82\xa0"
         "b",
         {'a', 0x8868, 0x3042, 'b'}},
        {932, "\x83\x5c/\xc3\xa9", {0x30BD, '/', 0xE9}},
        {932, "\x83", {none}},
        // GBK (936), Unified Hangul (949) and Big5 (950), each with a second byte of ASCII's.
        {936, "\x81\x40", {0x4E02}},
        {949, "\x81\x41", {0xAC02}},
        {950, "\xa4\x40", {0x4E00}},
#endif
    };
    for (const Case& c : cases) {
        EXPECT_EQ(characters(c.text, c.codePage), c.expected)
            << "code page " << c.codePage << ": " << c.text;
    }
}

} // namespace
