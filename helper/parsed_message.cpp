// parsedMessage: cuts a command text into command, dot-separated sub-fields and value.
#include "kova_records.h"

#include <cstdlib>
#include <cstring>

namespace {

// What every field the parse does not fill points at.
const char emptyText[] = "";

} // namespace

parsedMessage::parsedMessage(const char* text)
    : command(emptyText), value(emptyText), subCount(0), hasValue(false), buffer(nullptr) {
    for (const char*& field : sub) {
        field = emptyText;
    }
    if (text == nullptr || text[0] == '\0') {
        return;
    }

    const std::size_t length = std::strlen(text);
    buffer = static_cast<char*>(std::malloc(length + 1));
    if (buffer == nullptr) {
        // Out of memory: the record reads like one built from a null text.
        return;
    }
    std::memcpy(buffer, text, length + 1);

    // Each '.' and the first '=' end the text before them. The scan stops at the '=' or once
    // all sub-fields are taken, so further dots and '=' stay in the last field unchanged.
    for (std::size_t i = 0; i < length && subCount < maxSubFields; ++i) {
        if (buffer[i] == '.') {
            buffer[i] = '\0';
            sub[subCount] = buffer + i + 1;
            ++subCount;
        } else if (buffer[i] == '=') {
            buffer[i] = '\0';
            hasValue = true;
            value = buffer + i + 1;
            break;
        }
    }
    // The command is always the text before the first '.' or '=' (or the whole text).
    command = buffer;
}

parsedMessage::~parsedMessage() {
    std::free(buffer);
}
