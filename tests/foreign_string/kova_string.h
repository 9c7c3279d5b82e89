// Another maker's string library of the same file name as ours (kova_string.dll,
// libkova_string.so): the kind a facility's host keeps in its own folder and loads before any
// component. The class shares our name and nothing else: another layout, other operations.
//
// For Windows it is built with the MSVC C++ ABI (tests/win32/msvc_host), so its exports carry
// MSVC-decorated names (??0kova_string@@QAE@PBD@Z), where our modules import GCC-mangled ones
// (_ZN11kova_stringC1EPKc). A host that loads it at run time finds the members with
// GetProcAddress under the names below and calls them with __thiscall, the object as the first
// argument. Natively it is built by the platform's compiler, so a few of its names are the same
// as ours and most of ours are missing.
#pragma once

#if defined(FOREIGN_STRING_BUILDING) && defined(_WIN32)
#define FOREIGN_STRING_API __declspec(dllexport)
#elif defined(FOREIGN_STRING_BUILDING)
#define FOREIGN_STRING_API __attribute__((visibility("default")))
#else
#define FOREIGN_STRING_API
#endif

class FOREIGN_STRING_API kova_string {
public:
    // A copy of text, cut to 63 bytes.
    explicit kova_string(const char* text);
    ~kova_string();
    // Appends text, as far as it fits.
    kova_string& operator+=(const char* text);
    unsigned length() const;
    const char* c_str() const;

private:
    char text_[64];
    unsigned length_;
};

#define FOREIGN_STRING_CONSTRUCT "??0kova_string@@QAE@PBD@Z"
#define FOREIGN_STRING_DESTROY "??1kova_string@@QAE@XZ"
#define FOREIGN_STRING_APPEND "??Ykova_string@@QAEAAV0@PBD@Z"
#define FOREIGN_STRING_LENGTH "?length@kova_string@@QBEIXZ"
#define FOREIGN_STRING_TEXT "?c_str@kova_string@@QBEPBDXZ"
