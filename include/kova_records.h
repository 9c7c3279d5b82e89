// The records the host hands a component, in the layout the host uses.
//
// The layouts are fixed for 32-bit Windows (pointers 4 bytes wide); a 32-bit Windows build checks
// every offset below. Other builds keep the same fields in the same order with native pointers.
#pragma once

#include <cstddef>

// A decoded command text: command, dot-separated sub-fields, '=' and value.
//
// The host builds one for every button message; the helper builds its own for each code-3
// command text. Every text field points at a NUL-terminated text, never null: fields the parse
// does not fill point at one shared empty text. A record built here owns buffer, its own copy
// of the text, and frees it when destroyed; the text fields point into it.
//
// Parsing: the text is scanned up to its first '=', and at most 32 sub-fields are taken. Each
// '.' or the '=' ends the text before it; command is the text before the first of them, sub[i]
// the text after each '.', value everything after the '=' (dots and further '=' included).
// Spaces, tabs and quotes are not special and nothing is trimmed. A null or empty text gives an
// empty command, no sub-fields and no value; so does a text the record had no memory to copy,
// which the null buffer of a non-empty text tells apart.
struct parsedMessage {
    static constexpr int maxSubFields = 32;

    const char* command;
    const char* sub[maxSubFields];
    const char* value;
    int subCount;
    bool hasValue; // an '=' was met (one after the 32nd sub-field is never looked at)
    char* buffer;  // the record's own copy of the text, or null

    explicit parsedMessage(const char* text);
    ~parsedMessage();
    parsedMessage(const parsedMessage&) = delete;
    parsedMessage& operator=(const parsedMessage&) = delete;
};

// The record that comes with code 2, owned by the host and valid only during that call.
struct buttonRecord {
    const void* reserved0; // not read by components
    const void* reserved1; // not read by components
    const char* panel;     // id text of the panel the button is on
    const char* id;        // id text of the button's control
    const parsedMessage* message;
};

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(void*) == 4, "the host's records are laid out for 32-bit pointers");
static_assert(offsetof(parsedMessage, command) == 0, "parsedMessage layout");
static_assert(offsetof(parsedMessage, sub) == 4, "parsedMessage layout");
static_assert(sizeof(parsedMessage::sub) == 128, "parsedMessage layout");
static_assert(offsetof(parsedMessage, value) == 132, "parsedMessage layout");
static_assert(offsetof(parsedMessage, subCount) == 136, "parsedMessage layout");
static_assert(offsetof(parsedMessage, hasValue) == 140, "parsedMessage layout");
static_assert(sizeof(bool) == 1, "parsedMessage layout");
static_assert(offsetof(parsedMessage, buffer) == 144, "parsedMessage layout");
static_assert(sizeof(parsedMessage) == 148, "parsedMessage layout");
static_assert(offsetof(buttonRecord, reserved0) == 0, "buttonRecord layout");
static_assert(offsetof(buttonRecord, reserved1) == 4, "buttonRecord layout");
static_assert(offsetof(buttonRecord, panel) == 8, "buttonRecord layout");
static_assert(offsetof(buttonRecord, id) == 12, "buttonRecord layout");
static_assert(offsetof(buttonRecord, message) == 16, "buttonRecord layout");
static_assert(sizeof(buttonRecord) == 20, "buttonRecord layout");
#endif
