// The host's steps shared by the components' expectations.
#include "host_steps.h"

#include "msvc_runtime.h"

namespace {

// Calls the entry point the way the host does, and returns how far the stack pointer moved
// across the call: a __cdecl function leaves its two arguments (8 bytes) for the caller to pop.
kova_client_callback* callEntry(load_kova_client_script_fn entry, kova_client_callback* host,
                                const char* path, int* stackLeft) {
    kova_client_callback* result;
    int left;
    // The call may change edx, so the operand is both read and written and needs a variable of its
    // own.
    const char* pathArgument = path;
    // esi keeps the old stack pointer because a called function must preserve it. path is pushed
    // before host, as __cdecl pushes from right to left. The old esp minus the one after the call
    // gives 8 when both arguments are still there and 0 when the callee popped them; esp is then
    // restored from esi, so the stack is right in either case.
    __asm__ volatile("movl %%esp, %%esi\n\t"
                     "pushl %%edx\n\t"
                     "pushl %%edi\n\t"
                     "calll *%%ebx\n\t"
                     "movl %%esi, %%ecx\n\t"
                     "subl %%esp, %%ecx\n\t"
                     "movl %%esi, %%esp\n\t"
                     : "=a"(result), "=c"(left), "+d"(pathArgument)
                     : "b"(entry), "D"(host)
                     : "esi", "memory", "cc");
    *stackLeft = left;
    return result;
}

} // namespace

kova_client_callback* createComponent(load_kova_client_script_fn entry, kova_client_callback* host,
                                      const char* path) {
    int stackLeft = 0;
    kova_client_callback* component = callEntry(entry, host, path, &stackLeft);
    check(component != nullptr, "load_kova_client_script returns a component");
    check(stackLeft == 8, "load_kova_client_script is __cdecl (leaves its arguments)");
    return component;
}

void pressButton(kova_client_callback* component, const char* panel, const char* id,
                 const char* message) {
    // The host's own record of the control's message: command, '=' and value in one buffer.
    char text[64];
    const size_t length = strlen(message);
    check(length < sizeof text, "a button message fits the host's buffer");
    memcpy(text, message, length < sizeof text ? length + 1 : 1);
    parsedMessage record;
    memset(&record, 0, sizeof record);
    record.command = text;
    // Without an '=' the value stays at the terminator, an empty text and not null, and hasValue
    // stays false from the memset.
    record.value = text + strlen(text);
    for (size_t i = 0; text[i] != 0; ++i) {
        // The first '=' ends the command and the rest is left whole: "a=b=c" gives command "a" and
        // value "b=c".
        if (text[i] == '=') {
            text[i] = 0;
            record.value = text + i + 1;
            record.hasValue = true;
            break;
        }
    }
    // Each sub points at the value's terminator, so a component that reads one finds an empty
    // text, while subCount stays 0.
    for (const char*& sub : record.sub) {
        sub = record.value + strlen(record.value);
    }
    record.buffer = text;
    // The button, its record and the text live in this stack frame, so their pointers hold only
    // until pressButton returns.
    buttonRecord button = {nullptr, nullptr, panel, id, &record};
    char* result = component->callback(&button, 2);
    check(result == nullptr, "a button returns null");
}

void property(kova_client_callback* component, const char* command, const char* expected) {
    // callback takes a pointer to writable data, hence the copy. The command may have at most 63
    // characters, as nothing here cuts it.
    char text[64];
    memcpy(text, command, strlen(command) + 1);
    char* answer = component->callback(text, 3);
    checkText(answer, expected, command);
    // The answer is compared before it goes back, since the component may release it on code 5. A
    // null answer isn't handed back.
    if (answer != nullptr) {
        check(component->callback(answer, 5) == nullptr, "a hand-back returns null");
    }
}

void sendIgnoredCodes(kova_client_callback* component, TestHost& host) {
    static const int ignored[] = {0, 1, 6, 7, 8, -1};
    for (int code : ignored) {
        // The data is address 1, not null, so a component that used it for these codes would fault
        // instead of passing unnoticed.
        check(component->callback(reinterpret_cast<void*>(1), code) == nullptr,
              "codes 0, 1, 6, 7 and others return null");
    }
    host.expectNothing("codes 0, 1, 6, 7 and others send nothing");
}

void destroyComponent(kova_client_callback* component, TestHost& host) {
    // The component's destructor still calls the host, so host must outlive it, and the checks
    // below have to follow the delete to cover that last traffic.
    delete component;
    const char* const closing[] = {"AS"};
    host.expect(closing, 1, "delete through the interface: the helper's destructor sends AS");
    check(host.handBacksSound() && host.otherCodes() == 0,
          "no stray hand-backs or codes over the whole life");
}
