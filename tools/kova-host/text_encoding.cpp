// The characters of a text: UTF-8 where it is well-formed, else the ANSI code page or U+FFFD.
#include "text_encoding.h"

#include "platform.h"

#include <cstdio>
#include <vector>

namespace kova_host {

namespace {

// Given once for each byte of a run that is neither UTF-8 nor convertible from the code page, so
// no byte vanishes silently.
constexpr std::uint32_t replacementCharacter = 0xFFFD;

// The length of the well-formed UTF-8 sequence that starts at text[at], with its code point in
// codePoint; 0 when none starts there.
std::size_t wellFormed(const std::string& text, std::size_t at, std::uint32_t& codePoint) {
    // As unsigned char, bytes from 0x80 up compare as 128 to 255 even where char is signed.
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length = 0;
    std::uint32_t value = 0;
    std::uint32_t least = 0; // the smallest code point of that length: below it, overlong
    // C0 and C1 could only start overlong forms, 80 to BF are continuation bytes, and F5 and up
    // would pass U+10FFFF; all of these end in the return of 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1Fu;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0Fu;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07u;
        least = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text counts as not well-formed, which also keeps the
    // loop below inside the text.
    if (text.size() - at < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        if ((next & 0xC0u) != 0x80u) {
            return 0;
        }
        // Each continuation byte adds six bits: for C3 A9, 3 shifted by six and joined with 0x29
        // gives U+00E9.
        value = (value << 6) | (next & 0x3Fu);
    }
    // Catches what the lead byte alone does not rule out: E0 80 80 is overlong, F4 90 80 80 gives
    // 0x110000, and ED A0 80 gives the surrogate U+D800.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    codePoint = value;
    return length;
}

} // namespace

// Uses the platform's own code page, so a text that is not UTF-8 may read differently on another
// machine; the overload below fixes the page.
void forEachCharacter(const std::string& text, const std::function<void(std::uint32_t)>& take) {
    forEachCharacter(text, ansiCodePage(), take);
}

void forEachCharacter(const std::string& text, unsigned codePage,
                      const std::function<void(std::uint32_t)>& take) {
    std::size_t at = 0;
    std::vector<std::uint32_t> characters;
    while (at < text.size()) {
        std::uint32_t codePoint = 0;
        const std::size_t length = wellFormed(text, at, codePoint);
        if (length > 0) {
            take(codePoint);
            at += length;
            continue;
        }
        // A run of bytes none of which starts a well-formed sequence, each lead byte of the code
        // page with the byte after it.
        std::size_t end = at;
        // The first byte is already known to start no sequence, so the body runs before the test
        // and each run takes at least one byte.
        do {
            const bool lead = codePageLeadByte(codePage, static_cast<unsigned char>(text[end]));
            // The byte after a lead byte is taken along even if it looks like ASCII: in code page
            // 932, 83 41 is one character, not a stray byte and an A. A lead byte at the very end
            // stands alone.
            end += lead && end + 1 < text.size() ? 2 : 1;
        } while (end < text.size() && wellFormed(text, end, codePoint) == 0);
        // The run converts as a whole or not at all: if it fails, three bytes give three
        // replacement characters.
        if (codePageCharacters(codePage, text.data() + at, end - at, characters)) {
            for (const std::uint32_t character : characters) {
                take(character);
            }
        } else {
            for (std::size_t i = at; i < end; ++i) {
                take(replacementCharacter);
            }
        }
        at = end;
    }
}

// Does not check its input, so the caller must pass a valid code point. U+20AC becomes E2 82 AC.
void appendUtf8(std::string& out, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

bool isControlCharacter(std::uint32_t codePoint) {
    return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

// Escapes printable characters too, so the caller decides which ones to send here: A gives \x41,
// and U+00E9 gives \xc3\xa9, or \xC3\xA9 with capitals.
void appendEscapedUtf8(std::string& out, std::uint32_t codePoint, bool capitals) {
    std::string bytes;
    appendUtf8(bytes, codePoint);
    for (const char byte : bytes) {
        char hex[8];
        std::snprintf(hex, sizeof hex, capitals ? "\\x%02X" : "\\x%02x",
                      static_cast<unsigned char>(byte));
        out += hex;
    }
}

} // namespace kova_host
