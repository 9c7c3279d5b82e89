// The platform macros of the component interface: how a module exports its entry, the entry's
// calling convention, and the calling convention of the interface's members.
//
// Only the interface headers and code that declares or defines the entry use them.
#pragma once

// KOVA_EXPORT: makes a function an export of the module being built: dllexport on Windows,
// default visibility elsewhere (the project builds its modules with hidden visibility, so
// nothing else leaves them).
#if defined(_WIN32)
#define KOVA_EXPORT __declspec(dllexport)
#else
#define KOVA_EXPORT __attribute__((visibility("default")))
#endif

// KOVA_CDECL: the entry's calling convention. A 32-bit Windows host calls the entry as __cdecl
// whatever its own compiler's default is, so it is written out there; other platforms have one
// convention only.
#if defined(_WIN32) && !defined(_WIN64)
#define KOVA_CDECL __cdecl
#else
#define KOVA_CDECL
#endif

// KOVA_THISCALL: the convention of the interface's members. The host's compiler (the MSVC C++
// ABI) calls members with __thiscall; GCC for 32-bit Windows has to be told so, everywhere else
// the default is already the host's.
#if defined(_WIN32) && defined(__GNUC__) && !defined(_MSC_VER)
#define KOVA_THISCALL __attribute__((thiscall))
#else
#define KOVA_THISCALL
#endif
