// The two-way interface between a panel host and a script component.
//
// Both sides implement kova_client_callback. The host creates a component with the module's
// entry load_kova_client_script(host, path) (kova_entry.h), holds it as a kova_client_callback*,
// and calls its callback(data, code) with the event codes below. The component calls the host's
// callback(text, 0) with a command text, and callback(answer, 5) to hand an answer back.
//
// Threads: the host makes every call into one component from one thread at a time, and the
// component calls the host back only from inside those calls, on the same thread.
//
// Calls from inside calls: the host may call a component from inside its own callback, that
// is while the component is waiting for the host's answer to a command. Two rules hold then:
// - The host must not destroy a component while the component is inside one of its own calls
//   to the host (while it sends SD, XI, TG or any other command, or hands an answer back): the
//   component continues with its own state once the host's callback returns. Destroy it only
//   from outside every such call.
// - Once the component's destruction has begun (while the host answers its AS, say), the
//   component ignores codes 1, 2, 3, 4, 6 and 7 and every unknown code, and returns null: the
//   parts of it those would reach are gone. Code 5 still frees.
//
// Ownership of every text that crosses:
// - Records and texts the host passes in belong to the host and are valid only during the call.
// - A command text the component sends with code 0 is valid only during that call.
// - An answer the host returns for code 0 belongs to the host. For SD, XI and TG the component
//   copies it and hands that same pointer back with code 5 before its operation returns (a null
//   answer is not handed back); the answers to every other command are never handed back.
// - An answer the component returns for code 3 is allocated by the component (length plus one
//   bytes) and belongs to the host until the host hands it back with code 5; the component then
//   frees it with the same allocator. Null handed back with code 5 is ignored, and so is any
//   pointer that is not an answer the host still holds (one handed back already, a pointer
//   into an answer, a text of the host's own): the component writes one line to the debug
//   output and leaves it alone. An answer still held when the component is destroyed stays
//   allocated: nothing frees it any more.
// - Every text the component hands the host (command texts with code 0) is writable storage of
//   the component's own, handed over as void*: the host may write into it during the call.
// - The host pointer given at creation must outlive the component: its destructor still calls
//   the host (AS).
// - The host destroys a component through the virtual destructor, never by freeing it directly:
//   kova_destroy_component below, whatever the host's compiler.
#pragma once

#include "kova_platform.h"

// Codes the host sends to a component's callback.
enum kova_host_code {
    kova_host_event1 = 1,  // data: a pointer-sized value of the host's; result null
    kova_host_button = 2,  // data: buttonRecord*; result null
    kova_host_command = 3, // data: command text or null; result a new answer text, or null
    kova_host_timer = 4,   // data: timer id, a 32-bit integer carried in the pointer; result null
    kova_host_release = 5, // data: a code-3 answer of this component's; freed (else ignored)
    kova_host_event6 = 6,  // data: a pointer-sized value of the host's; result null
    kova_host_event7 = 7,  // data: a pointer-sized value of the host's; result null
};

// Codes a component sends to the host's callback.
enum kova_component_code {
    kova_component_command = 0, // data: command text; result the host's answer, or null
    kova_component_release = 5, // data: an answer of the host's handed back; result ignored
};

#if defined(_WIN32) && defined(__GNUC__) && !defined(_MSC_VER)
// GCC for Windows meeting a host built with the platform's usual compiler (the MSVC C++ ABI).
//
// In the host's ABI this interface's vtable has exactly two slots, called with __thiscall:
//   slot 0: the scalar deleting destructor, taking a flags word; bit 0 set means free the
//           object after destroying it; it returns this.
//   slot 1: callback.
// GCC would give a virtual destructor two slots of its own (complete and deleting), moving
// callback to slot 2, and the component would call a slot that the host's table does not have.
// So here slot 0 is an ordinary virtual function with the host's signature, and GCC's own
// destructor pair comes after callback, in slots 2 and 3, which only code built by GCC calls.
// A delete through slot 0 runs the most derived class's whole destructor chain and frees the
// memory with the allocator of the module that built the object (operator delete there);
// a plain delete from GCC-built code does the same through slots 2 and 3. Slot 0 is final: a
// component that overrode it would break the host's delete.
class kova_client_callback {
public:
    virtual kova_client_callback* KOVA_THISCALL kova_deleting_destructor(unsigned flags) final {
        if (flags & 1u) {
            delete this;
        } else {
            this->~kova_client_callback();
        }
        return this;
    }
    virtual char* KOVA_THISCALL callback(void* data, int code) = 0;
    virtual ~kova_client_callback() = default;
};

// What a host does to destroy a component: a call of slot 0 with flags 1. A host built by GCC
// calls this rather than delete, which would go through GCC's own slots 2 and 3: a component
// built in the host's ABI has no such slots, and slot 3 of its table is one of its hooks.
//
// The call goes through the component's table as it stands. Called as a member, slot 0 would
// not be looked up at all: it is final, so GCC calls this class's own function directly, whose
// delete then goes through slot 3 after all. GCC takes __thiscall only on members, so the entry
// is called as __fastcall with an unused second argument: both pass the object in ECX and the
// flags on the stack, which the callee pops.
inline void kova_destroy_component(kova_client_callback* component) {
    if (component != nullptr) {
        using slot0 = void*(__attribute__((fastcall))*)(void* self, void* unused, unsigned flags);
        void* const entry = (*reinterpret_cast<void* const* const*>(component))[0];
        reinterpret_cast<slot0>(entry)(component, nullptr, 1u);
    }
}
#else
class kova_client_callback {
public:
    virtual ~kova_client_callback() = default;
    virtual char* callback(void* data, int code) = 0;
};

// What a host does to destroy a component: a delete through the virtual destructor, which in
// the MSVC C++ ABI is slot 0, the scalar deleting destructor called with flags 1.
inline void kova_destroy_component(kova_client_callback* component) {
    delete component;
}
#endif
