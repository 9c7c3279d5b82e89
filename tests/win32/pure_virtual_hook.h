// An object whose destructor makes a pure virtual call, for the tests of what such a call does in
// a Win32 module of either ABI (tests/win32/pure_virtual_call_test.cpp, GCC's;
// tests/msvc/pure_virtual_call.cpp, the Microsoft one). The base's destructor calls a hook through
// the table while only the base part is left, the way a destructor that calls its own virtual
// functions does by mistake.
#pragma once

// Not in an anonymous namespace: there the optimiser would know every class derived from
// hooked_base, and call hooked_derived::hook directly.
class hooked_base;
void callHook(hooked_base* object);

class hooked_base {
public:
    virtual ~hooked_base() { callHook(this); }
    virtual void hook() = 0;
};

// The object is hidden from the optimiser, so that the call goes through the table as it stands.
inline __attribute__((noinline)) void callHook(hooked_base* object) {
    __asm__("" : "+r"(object));
    object->hook();
}

class hooked_derived : public hooked_base {
public:
    void hook() override {}
};
