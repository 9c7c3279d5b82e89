// decodeKOVAString: splits a host answer into space-separated words.
//
// A word may be enclosed in the quote character given at construction: spaces inside it stay
// part of the word, and an empty quoted word still counts. Only the space (code 32) separates
// words; tabs and other white space are ordinary characters. The object keeps its own copy of the
// text, cut into words in place, so the words live exactly as long as the object. At most 32 words
// are kept; the walk stops where a 33rd would start. token[0] always starts at the first character,
// so a text that begins with a space or a quote has an empty first word. When there is
// no memory for the copy, the object reads as one built from an empty text: a null buffer for a
// non-empty text says that it was not read.
#pragma once

class decodeKOVAString {
public:
    static constexpr int maxTokens = 32;

    decodeKOVAString(const char* text, char quote);
    virtual ~decodeKOVAString();
    decodeKOVAString(const decodeKOVAString&) = delete;
    decodeKOVAString& operator=(const decodeKOVAString&) = delete;

    // The words, in order; entries at and beyond count point at one shared empty text.
    const char* token[maxTokens];
    // Words found; 0 for a null or empty text.
    int count;
    // The object's own copy of the text, or null for a null or empty text.
    char* buffer;
    char quote;
};
