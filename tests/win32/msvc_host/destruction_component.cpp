// Two components as small as the contract allows, built in the host's ABI (the MSVC one), for
// the test of how kova-host destroys a component (tests/win32): each sends nothing but AS, from
// its destruction, and answers every code with null.
//
// Built with DESTROYED_AT_SLOT_ZERO, the table is the one the host's compiler makes: slot 0 the
// scalar deleting destructor, slot 1 callback. Two more slots follow where a GCC-built class
// has its destructors: a host that destroyed through those would end the process instead.
//
// Built without it, only GCC's own destructor slots destroy it: slot 0 does nothing, slot 2
// destroys and slot 3 destroys and frees, as in a class of GCC's. A host that destroys as the
// host does never gets AS from it.
#include "msvc_interface.h"
#include "msvc_runtime.h"

void* operator new(size_t size) {
    return malloc(size);
}

namespace {

void announceClose(kova_client_callback* host) {
    if (host != nullptr) {
        char text[] = "AS";
        host->callback(text, 0);
    }
}

#if defined(DESTROYED_AT_SLOT_ZERO)

// What a call of a slot that no host may call ends the process with.
constexpr unsigned wrongSlotStatus = 9;

class component : public kova_client_callback {
public:
    explicit component(kova_client_callback* host) : host_(host) {}
    ~component() override { announceClose(host_); }
    char* callback(void*, int) override { return nullptr; }
    virtual void gccCompleteDestructor() { ExitProcess(wrongSlotStatus); }
    virtual void gccDeletingDestructor() { ExitProcess(wrongSlotStatus); }

private:
    kova_client_callback* host_;
};

kova_client_callback* make(kova_client_callback* host) {
    return new component(host);
}

#else

class component {
public:
    explicit component(kova_client_callback* host) : host_(host) {}
    virtual component* slotZero(unsigned) { return this; }
    virtual char* callback(void*, int) { return nullptr; }
    virtual void gccCompleteDestructor() { announceClose(host_); }
    virtual void gccDeletingDestructor() {
        announceClose(host_);
        free(this);
    }

private:
    kova_client_callback* host_;
};

kova_client_callback* make(kova_client_callback* host) {
    return reinterpret_cast<kova_client_callback*>(new component(host));
}

#endif

} // namespace

extern "C" __declspec(dllexport)
    kova_client_callback* __cdecl load_kova_client_script(kova_client_callback* host, const char*) {
    return make(host);
}
