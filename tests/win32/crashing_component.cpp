// A component that crashes on every button press, writing through a null pointer in
// writeThroughNull on the line marked below: the test of reading a crash line back into a
// function and a source line (crash_symbolization_test.cmake) looks for that name and line. On
// a timer it calls a null function pointer instead, a crash at an address in no module.
#include "kova_entry.h"
#include "kova_script_helper.h"

#include <new>

namespace {

int* volatile nowhere = nullptr;         // volatile, so that the store through it is really made
void (*volatile noFunction)() = nullptr; // and the call through this one

void writeThroughNull(int value) {
    *nowhere = value; // the crash
}

class crashing_component : public kova_script_helper {
public:
    crashing_component(kova_client_callback* host, const char* path)
        : kova_script_helper(host, path) {}

protected:
    void onButton(buttonEvent*) override { writeThroughNull(2); }
    int onHostEvent1(hostEventRef*) override { return 0; }
    kova_string onHostCommand(commandEvent*) override { return kova_string(); }
    void onTimer(int) override { noFunction(); }
};

} // namespace

kova_client_callback* KOVA_CDECL load_kova_client_script(kova_client_callback* host,
                                                         const char* path) {
    return new (std::nothrow) crashing_component(host, path);
}
