// The texts that parsed records and tokenizers own: a private copy to cut up in place, and one
// shared empty text for every field that holds no word.
#pragma once

#include <cstddef>

// What every unfilled text field points at.
extern const char kova_empty_text[];

// A copy of text in a new block of its length plus one bytes, to be released with std::free;
// its length goes to *length. Null for a null or empty text, and when memory runs out, so that
// the owner reads as one built from a null text.
char* kova_copy_text(const char* text, std::size_t* length);
