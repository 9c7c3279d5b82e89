// Fuzz target: the decodeKOVAString tokenizer.
//
// The first input byte is the quote character; the rest, up to its first NUL, is the text (an
// input of one byte or none stands for the null text). Besides the sanitizers, every result is
// checked against a model of the walk over a std::string copy, and against the object's rules:
// count stays within 0 to 32, every token points into the buffer or at the one shared empty
// text, never null, and tokens at and beyond count are that shared text.
#include "decodeKOVAString.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what, char quote, const std::string& text) {
    std::fprintf(stderr, "decodeKOVAString: %s, for quote %d and the text \"%s\"\n", what,
                 static_cast<int>(static_cast<unsigned char>(quote)), text.c_str());
    std::abort();
}

// The walk, on a copy whose separators and quotes become NUL; returns the words.
std::vector<std::string> model(const std::string& text, char quote) {
    std::vector<std::string> words;
    if (text.empty()) {
        return words;
    }
    std::string cut = text;
    std::vector<std::size_t> starts{0};
    bool inQuote = false;
    for (std::size_t i = 0; i < cut.size(); ++i) {
        bool startsWord = false;
        if (!inQuote && cut[i] == quote) {
            cut[i] = '\0';
            inQuote = true;
        } else if (!inQuote && cut[i] == ' ') {
            cut[i] = '\0';
        } else if (inQuote && cut[i] == quote) {
            cut[i] = '\0';
            inQuote = false;
            startsWord = i != 0 && cut[i - 1] == '\0';
        } else {
            startsWord = i != 0 && cut[i - 1] == '\0';
        }
        if (startsWord) {
            if (starts.size() == static_cast<std::size_t>(decodeKOVAString::maxTokens)) {
                break;
            }
            starts.push_back(i);
        }
    }
    for (std::size_t start : starts) {
        words.emplace_back(cut.c_str() + start);
    }
    return words;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char quote = size > 0 ? static_cast<char>(data[0]) : '\'';
    const char* rest = size > 1 ? reinterpret_cast<const char*>(data + 1) : nullptr;
    const std::string text(rest != nullptr ? rest : "",
                           rest != nullptr ? strnlen(rest, size - 1) : 0);
    const decodeKOVAString words(rest != nullptr ? text.c_str() : nullptr, quote);

    if (words.quote != quote) {
        fail("the quote character was not kept", quote, text);
    }
    if (words.count < 0 || words.count > decodeKOVAString::maxTokens) {
        fail("count is out of range", quote, text);
    }
    if (text.empty() != (words.buffer == nullptr) || text.empty() != (words.count == 0)) {
        fail("buffer and count disagree with the text's emptiness", quote, text);
    }
    if (!text.empty() && words.token[0] != words.buffer) {
        fail("token 0 does not start the buffer", quote, text);
    }
    const char* shared = nullptr;
    for (int i = 0; i < decodeKOVAString::maxTokens; ++i) {
        const char* token = words.token[i];
        if (token == nullptr) {
            fail("a token is null", quote, text);
        }
        if (i < words.count) {
            if (token < words.buffer || token > words.buffer + text.size()) {
                fail("a word lies outside the buffer", quote, text);
            }
            if (i > 0 && token <= words.token[i - 1]) {
                fail("the words are out of order", quote, text);
            }
        } else {
            if (*token != '\0' || (shared != nullptr && token != shared)) {
                fail("a token beyond count is not the shared empty text", quote, text);
            }
            shared = token;
        }
    }

    const std::vector<std::string> expected = model(text, quote);
    if (expected.size() != static_cast<std::size_t>(words.count)) {
        fail("wrong number of words", quote, text);
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != words.token[i]) {
            fail("wrong word", quote, text);
        }
    }
    return 0;
}
