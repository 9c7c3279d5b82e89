// parsedMessage: cuts a command text into command, dot-separated sub-fields and value.
#include "kova_records.h"

#include "owned_text.h"

#include <cstdlib>

parsedMessage::parsedMessage(const char* text)
    : command(kova_empty_text), value(kova_empty_text), subCount(0), hasValue(false),
      buffer(nullptr) {
    for (const char*& field : sub) {
        field = kova_empty_text;
    }
    std::size_t length = 0;
    buffer = kova_copy_text(text, &length);
    if (buffer == nullptr) {
        return;
    }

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
