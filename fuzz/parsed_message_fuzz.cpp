// Fuzz target: the parsedMessage parser.
//
// The input up to its first NUL is the command text (an empty input stands for the null text).
// Besides the sanitizers, every record is checked against a model of the parse written with
// std::string, and against the record's own rules: every field points at a NUL-terminated text
// inside the record's buffer or at the one shared empty text, never null.
#include "kova_records.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "parsedMessage: %s, for the text \"%s\"\n", what, text.c_str());
    std::abort();
}

struct expected_parse {
    std::string command;
    std::vector<std::string> sub;
    std::string value;
    bool hasValue = false;
};

// The parse as a scan over the text: each '.' opens the next sub-field, the first '=' (met
// before 32 sub-fields are taken) ends the scan and opens the value.
expected_parse model(const std::string& text) {
    expected_parse parse;
    std::string* field = &parse.command;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (parse.sub.size() == static_cast<std::size_t>(parsedMessage::maxSubFields)) {
            *field += text.substr(i);
            break;
        }
        if (text[i] == '.') {
            parse.sub.emplace_back();
            field = &parse.sub.back();
        } else if (text[i] == '=') {
            parse.hasValue = true;
            parse.value = text.substr(i + 1);
            break;
        } else {
            *field += text[i];
        }
    }
    return parse;
}

bool inside(const char* field, const parsedMessage& message, std::size_t length) {
    return message.buffer != nullptr && field >= message.buffer && field <= message.buffer + length;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const bool null = size == 0;
    const std::string text(reinterpret_cast<const char*>(data),
                           strnlen(reinterpret_cast<const char*>(data), size));
    const parsedMessage message(null ? nullptr : text.c_str());

    if (text.empty()) {
        if (message.buffer != nullptr || message.subCount != 0 || message.hasValue) {
            fail("an empty text gave a buffer, sub-fields or a value", text);
        }
    } else if (message.command != message.buffer) {
        fail("the command does not start the buffer", text);
    }

    // Every field the parse did not fill must point at one and the same empty text.
    const char* shared = nullptr;
    const auto check = [&](const char* field, bool filled, const char* name) {
        if (field == nullptr) {
            fail(name, text);
        }
        if (filled) {
            if (!inside(field, message, text.size())) {
                fail(name, text);
            }
            return;
        }
        if (*field != '\0' || (shared != nullptr && field != shared)) {
            fail(name, text);
        }
        shared = field;
    };
    check(message.command, !text.empty(), "command is not in the buffer");
    check(message.value, message.hasValue, "value is not in the buffer");
    if (message.subCount < 0 || message.subCount > parsedMessage::maxSubFields) {
        fail("subCount is out of range", text);
    }
    for (int i = 0; i < parsedMessage::maxSubFields; ++i) {
        check(message.sub[i], i < message.subCount, "a sub-field is misplaced");
    }

    const expected_parse expected = model(text);
    if (expected.command != message.command) {
        fail("wrong command", text);
    }
    if (expected.sub.size() != static_cast<std::size_t>(message.subCount)) {
        fail("wrong number of sub-fields", text);
    }
    for (std::size_t i = 0; i < expected.sub.size(); ++i) {
        if (expected.sub[i] != message.sub[i]) {
            fail("wrong sub-field", text);
        }
    }
    if (expected.hasValue != message.hasValue || expected.value != message.value) {
        fail("wrong value", text);
    }
    return 0;
}
