// The platform macros of the component interface: how a module exports its entry, the entry's
// calling convention, and the calling convention of the interface's members; and the compiler
// attributes the helper's code needs, in the spelling of each compiler it is built with (GCC and
// clang, or cl.exe and clang-cl).
//
// Only the interface headers, code that declares or defines the entry, and the helper's own
// sources use them.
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

// KOVA_KEEP: data that no code reads but that must stay in the module through optimisation (the
// helper's signature). GCC and clang keep it by an attribute; with cl.exe the object file that
// defines it also tells the linker to keep the symbol (#pragma comment(linker, "/INCLUDE:...")),
// which clang-cl honours too.
#if defined(__GNUC__) || defined(__clang__)
#define KOVA_KEEP __attribute__((used))
#else
#define KOVA_KEEP
#endif

// KOVA_UNROLL(n): asks for the loop that follows to be unrolled n times, where the compiler
// has such a request; cl.exe has none and decides alone.
#define KOVA_PRAGMA(text) _Pragma(#text)
#if defined(__GNUC__)
#define KOVA_UNROLL(n) KOVA_PRAGMA(GCC unroll n)
#elif defined(__clang__)
#define KOVA_UNROLL(n) KOVA_PRAGMA(unroll n)
#else
#define KOVA_UNROLL(n)
#endif
