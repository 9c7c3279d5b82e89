// What the MSVC-ABI test programs have instead of a C++ runtime.
//
// They are freestanding: there are no MSVC headers or runtime here, so the few kernel32 and
// msvcrt functions they call are declared below and come from import libraries made from
// kernel32.def and msvcrt.def. Nothing in them may need static initialisation, which no runtime
// would run. say() writes one line to standard output; check() counts a check and prints a
// FAIL line for a failed one.
#pragma once

typedef unsigned int size_t;
typedef char* va_list;

extern "C" {
__declspec(dllimport) void* __stdcall LoadLibraryA(const char* name);
__declspec(dllimport) void* __stdcall GetProcAddress(void* module, const char* name);
__declspec(dllimport) int __stdcall FreeLibrary(void* module);
__declspec(dllimport) int __stdcall GetModuleHandleExA(unsigned long flags, const void* name,
                                                       void** module);
__declspec(dllimport) unsigned long __stdcall GetModuleFileNameA(void* module, char* path,
                                                                 unsigned long size);
__declspec(dllimport) unsigned long __stdcall GetFileAttributesA(const char* path);
__declspec(dllimport) unsigned long __stdcall GetLastError();
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned code);

__declspec(dllimport) int __cdecl __getmainargs(int* argc, char*** argv, char*** env,
                                                int expandWildcards, void* startInfo);
__declspec(dllimport) int __cdecl _vsnprintf(char* out, size_t size, const char* format,
                                             va_list args);
__declspec(dllimport) int __cdecl _stricmp(const char* a, const char* b);
__declspec(dllimport) void* __cdecl malloc(size_t size);
__declspec(dllimport) void __cdecl free(void* block);
__declspec(dllimport) int __cdecl memcmp(const void* a, const void* b, size_t size);
__declspec(dllimport) void* __cdecl memcpy(void* to, const void* from, size_t size);
__declspec(dllimport) void* __cdecl memset(void* to, int value, size_t size);
__declspec(dllimport) int __cdecl strcmp(const char* a, const char* b);
__declspec(dllimport) size_t __cdecl strlen(const char* text);
}

void say(const char* format, ...);
// printf into out, cut to size - 1 bytes and always terminated.
void format(char* out, size_t size, const char* pattern, ...);
void check(bool ok, const char* what);
// Checks two texts for equality; either may be null, and two nulls are equal.
void checkText(const char* actual, const char* expected, const char* what);
int checksPassed();
int checksFailed();
