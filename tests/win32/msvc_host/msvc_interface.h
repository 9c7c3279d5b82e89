// The component interface and the records as the host's compiler sees them.
#pragma once

// In this ABI the interface's table has two slots, both called with __thiscall: slot 0 the
// scalar deleting destructor (flags word; bit 0 frees the object; returns this), slot 1
// callback. A component built with GCC from a plain virtual-destructor interface would look for
// callback in slot 2, past the end of this table: this host then crashes on the component's
// first command (still inside load_kova_client_script), executing whatever lies behind the
// table.
class kova_client_callback {
public:
    virtual ~kova_client_callback() {}
    virtual char* callback(void* data, int code) = 0;
};

// The records the host hands a component, in the host's layout.
struct parsedMessage {
    const char* command;
    const char* sub[32];
    const char* value;
    int subCount;
    bool hasValue;
    char* buffer;
};
struct buttonRecord {
    const void* reserved0;
    const void* reserved1;
    const char* panel;
    const char* id;
    const parsedMessage* message;
};
static_assert(sizeof(void*) == 4, "a 32-bit host");
static_assert(__builtin_offsetof(parsedMessage, value) == 132, "parsedMessage layout");
static_assert(__builtin_offsetof(parsedMessage, subCount) == 136, "parsedMessage layout");
static_assert(__builtin_offsetof(parsedMessage, hasValue) == 140, "parsedMessage layout");
static_assert(__builtin_offsetof(parsedMessage, buffer) == 144, "parsedMessage layout");
static_assert(sizeof(parsedMessage) == 148, "parsedMessage layout");
static_assert(__builtin_offsetof(buttonRecord, panel) == 8, "buttonRecord layout");
static_assert(__builtin_offsetof(buttonRecord, id) == 12, "buttonRecord layout");
static_assert(__builtin_offsetof(buttonRecord, message) == 16, "buttonRecord layout");
static_assert(sizeof(buttonRecord) == 20, "buttonRecord layout");

// The module's export load_kova_client_script, __cdecl.
typedef kova_client_callback*(__cdecl* load_kova_client_script_fn)(kova_client_callback* host,
                                                                   const char* path);
