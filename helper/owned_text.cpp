/*
 * Duplicates a text with malloc, leaving the length at 0 whenever it returns null.
 */
#include "owned_text.h"

#include <cstdlib>
#include <cstring>

const char kova_empty_text[] = "";

char* kova_copy_text(const char* text, std::size_t* length) {
    *length = 0;
    if (text == nullptr || text[0] == '\0') {
        return nullptr;
    }
    const std::size_t size = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(size + 1));
    if (copy == nullptr) {
        return nullptr;
    }
    // The extra byte carries the NUL: "A=1" copies 4 bytes, reports 3.
    std::memcpy(copy, text, size + 1);
    *length = size;
    return copy;
}
