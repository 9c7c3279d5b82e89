// The characters of a text, for kova-host's outputs that are Unicode: JSON (the --json trace and
// validate's JSON lines), the JUnit XML file and inspect's report, all UTF-8.
//
// A text is bytes, from a script, the command line, the system or the component. Where they form
// well-formed UTF-8 they are read as UTF-8. Any other run of bytes is read, on Windows, in the
// system's ANSI code page, as the system's own A functions read it (a path typed in cmd, a system
// message); natively, or where that code page has no character for them, each of those bytes is
// U+FFFD, the replacement character. In a code page of two-byte characters (932, 936, 949, 950)
// such a run takes the byte after each lead byte with it, for that byte may be one of ASCII's
// (Shift-JIS writes U+30BD as 83 5C). Overlong forms, surrogates and code points above U+10FFFF
// are not well-formed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kova_host {

// Calls take with each character of text in turn.
void forEachCharacter(const std::string& text, const std::function<void(std::uint32_t)>& take);
// The same with the bytes that are not UTF-8 read in codePage (0: none) rather than the system's.
void forEachCharacter(const std::string& text, unsigned codePage,
                      const std::function<void(std::uint32_t)>& take);

// Appends the UTF-8 bytes of a code point (at most U+10FFFF) to out.
void appendUtf8(std::string& out, std::uint32_t codePoint);

// Whether a code point is a control character: C0 (below U+0020), DEL (U+007F) or C1 (U+0080 to
// U+009F), which a terminal may take as a command.
bool isControlCharacter(std::uint32_t codePoint);

// Appends \xHH to out for each UTF-8 byte of a code point, its hex digits in capitals or not.
void appendEscapedUtf8(std::string& out, std::uint32_t codePoint, bool capitals);

} // namespace kova_host
