// kova_script_helper::debugMessage: fills in a diagnostic and writes it to the debug output.
#include "debug_output.h"
#include "kova_script_helper.h"

#include <cstring>

namespace {

constexpr int markerCount = 9;

// The number 1 to 9 of the marker at text, or 0 when text holds no marker there.
int markerAt(const char* text) {
    if (text[0] == '%' && text[1] >= '1' && text[1] <= '9') {
        return text[1] - '0';
    }
    return 0;
}

// Appends the n bytes at text to message: a diagnostic is mostly the format's own words, which
// go in runs rather than a character at a time.
void appendRun(kova_string& message, const char* text, std::size_t n) {
    char chunk[128];
    while (n > 0) {
        const std::size_t part = n < sizeof chunk - 1 ? n : sizeof chunk - 1;
        std::memcpy(chunk, text, part);
        chunk[part] = '\0';
        message += chunk;
        text += part;
        n -= part;
    }
}

} // namespace

// The result is what nine successive kova_string::arg calls with a1 to a9 give, as long as no
// argument holds a marker: each arg call replaces every occurrence of the lowest-numbered
// marker left, so the lowest marker number of the format takes a1, the next higher one a2, and
// so on (for the usual markers %1, %2, ... that is simply %k taking ak). With nine arguments
// and at most nine marker numbers, every marker of the format gets its argument.
//
// Unlike nine arg calls, the markers are replaced in one pass over the format, and the
// arguments are inserted without being scanned: a returned text that itself holds "%3" is
// written as it stands instead of taking a later argument.
void kova_script_helper::debugMessage(const kova_string& format, const kova_string& a1,
                                      const kova_string& a2, const kova_string& a3,
                                      const kova_string& a4, const kova_string& a5,
                                      const kova_string& a6, const kova_string& a7,
                                      const kova_string& a8, const kova_string& a9) {
    const kova_string* const arguments[markerCount] = {&a1, &a2, &a3, &a4, &a5, &a6, &a7, &a8, &a9};
    const char* const text = format.c_str();

    // Which marker numbers occur, then the argument each one takes: the n-th lowest number
    // present takes the n-th argument.
    bool present[markerCount + 1] = {};
    for (const char* p = std::strchr(text, '%'); p != nullptr; p = std::strchr(p + 1, '%')) {
        present[markerAt(p)] = true;
    }
    const kova_string* argumentFor[markerCount + 1] = {};
    int next = 0;
    for (int number = 1; number <= markerCount; ++number) {
        if (present[number]) {
            argumentFor[number] = arguments[next];
            ++next;
        }
    }

    // The text between markers goes in as it stands; each marker takes its argument.
    kova_string message;
    const char* run = text;
    for (const char* p = std::strchr(text, '%'); p != nullptr; p = std::strchr(p, '%')) {
        const int number = markerAt(p);
        if (number == 0) {
            ++p;
            continue;
        }
        appendRun(message, run, static_cast<std::size_t>(p - run));
        message += *argumentFor[number];
        p += 2; // past the digit
        run = p;
    }
    appendRun(message, run, std::strlen(run));
    // A failed format or argument, or memory running out part-way, leaves a diagnostic that
    // says something else: nothing is written then.
    if (!format.failed() && !message.failed()) {
        kova_debug_output(message.c_str());
    }
}
