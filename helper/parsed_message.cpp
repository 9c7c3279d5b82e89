// parsedMessage: cuts a command text into command, dot-separated sub-fields and value.
#include "kova_records.h"

#include "kova_platform.h"
#include "owned_text.h"

#include <cstdlib>
#include <cstring>

parsedMessage::parsedMessage(const char* text)
    : command(kova_empty_text), value(kova_empty_text), subCount(0), hasValue(false),
      buffer(nullptr) {
    // Unrolled, so that the stores go out two or four at a time.
    KOVA_UNROLL(32)
    for (const char*& field : sub) {
        field = kova_empty_text;
    }
    std::size_t length = 0;
    buffer = kova_copy_text(text, &length);
    if (buffer == nullptr) {
        return;
    }

    // Each '.' and the first '=' end the text before them. The scan stops at the '=' or once
    // all sub-fields are taken, so further dots and '=' stay in the last field unchanged. The
    // copy's NUL ends the scan too.
    command = buffer;
    for (char* p = buffer + std::strcspn(buffer, ".="); *p != '\0';
         p += 1 + std::strcspn(p + 1, ".=")) {
        const bool equals = *p == '=';
        *p = '\0';
        if (equals) {
            hasValue = true;
            value = p + 1;
            break;
        }
        sub[subCount] = p + 1;
        if (++subCount == maxSubFields) {
            break;
        }
    }
}

parsedMessage::~parsedMessage() {
    std::free(buffer);
}
