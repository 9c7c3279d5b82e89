// decodeKOVAString: splits a host answer into space-separated, optionally quoted words.
#include "decodeKOVAString.h"

#include "owned_text.h"

#include <cstdlib>

namespace {

// The one character that separates words outside quotes.
constexpr char wordSeparator = ' ';

} // namespace

decodeKOVAString::decodeKOVAString(const char* text, char quoteChar)
    : count(0), buffer(nullptr), quote(quoteChar) {
    for (const char*& entry : token) {
        entry = kova_empty_text;
    }
    std::size_t length = 0;
    buffer = kova_copy_text(text, &length);
    if (buffer == nullptr) {
        return;
    }

    // Separators and quotes are overwritten with NUL as they are met; a word starts wherever
    // the character before it was just cut off. count numbers the words after token[0], which
    // always starts at the first character, and is raised by one at the end to include it.
    token[0] = buffer;
    bool inQuote = false;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = buffer[i];
        const bool afterCut = i != 0 && buffer[i - 1] == '\0';
        if (!inQuote && c == quote) {
            buffer[i] = '\0';
            inQuote = true;
            continue;
        }
        if (!inQuote && c == wordSeparator) {
            buffer[i] = '\0';
            continue;
        }
        if (inQuote && c == quote) {
            // The closing quote; right after the opening one it starts an empty word.
            buffer[i] = '\0';
            inQuote = false;
        }
        if (!afterCut) {
            continue;
        }
        // A new word starts at i, unless all words are already held: then the walk ends here.
        if (count + 1 == maxTokens) {
            break;
        }
        ++count;
        token[count] = buffer + i;
    }
    ++count;
}

decodeKOVAString::~decodeKOVAString() {
    std::free(buffer);
}
