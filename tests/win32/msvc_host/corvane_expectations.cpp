// One life of the lights panel component as the host sees it: four lookups and the panel at
// creation, the eight buttons, the property commands, timers, ignored codes and AS at the end.
#include "component_expectations.h"

#include "msvc_runtime.h"
#include "test_host.h"

const char* const componentModuleName = "Corvane.dll";

namespace {

// Each SD answer is a fresh allocation that must come back; the PS answer stays the host's.
const host_answer answers[] = {
    {"SD 'StA PCR House Lights'", "12 3", true},
    {"SD 'StA PCR Prod Lights'", "12 4", true},
    {"SD 'StA SCR House Lights'", "12 5", true},
    {"SD 'StA SCR Prod Lights'", "12 6", true},
    {"PS", "ok", false},
};

// Calls the entry point the way the host does, and returns how far the stack pointer moved
// across the call: a __cdecl function leaves its two arguments (8 bytes) for the caller to pop.
kova_client_callback* create(load_kova_client_script_fn entry, kova_client_callback* host,
                             const char* path, int* stackLeft) {
    kova_client_callback* result;
    int left;
    const char* pathArgument = path;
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

void pressButton(kova_client_callback* component, const char* panel, const char* id) {
    // The host's own record of the control's message; the lights component does not read it.
    char text[] = "press";
    parsedMessage message;
    memset(&message, 0, sizeof message);
    message.command = text;
    message.value = text + 5;
    for (const char*& sub : message.sub) {
        sub = text + 5;
    }
    message.buffer = text;
    buttonRecord record = {nullptr, nullptr, panel, id, &message};
    char* result = component->callback(&record, 2);
    check(result == nullptr, "a button returns null");
}

// Sends a property command; its answer must be the expected text (null for none), and goes
// back to the component with code 5.
void property(kova_client_callback* component, const char* command, const char* expected) {
    char text[64];
    memcpy(text, command, strlen(command) + 1);
    char* answer = component->callback(text, 3);
    checkText(answer, expected, command);
    if (answer != nullptr) {
        check(component->callback(answer, 5) == nullptr, "a hand-back returns null");
    }
}

} // namespace

void runComponentLife(load_kova_client_script_fn entry, int round) {
    say("round %d", round);
    TestHost host(answers, sizeof answers / sizeof answers[0]);

    int stackLeft = 0;
    kova_client_callback* component = create(entry, &host, "panels", &stackLeft);
    check(component != nullptr, "load_kova_client_script returns a component");
    check(stackLeft == 8, "load_kova_client_script is __cdecl (leaves its arguments)");
    if (component == nullptr) {
        return;
    }
    const char* const construction[] = {
        "SD 'StA PCR House Lights'",  "back:12 3", "SD 'StA PCR Prod Lights'", "back:12 4",
        "SD 'StA SCR House Lights'",  "back:12 5", "SD 'StA SCR Prod Lights'", "back:12 6",
        "PS '1' 'panels/p1.kova_ui'",
    };
    host.expect(construction, 9, "construction: four lookups, each answer handed back, then PS");
    check(host.handBacksSound(), "every SD answer, and only those, handed back at once");

    static const char* const ids[] = {"SW1", "SW2", "SW3", "SW4", "SW5", "SW6", "SW7", "SW8"};
    for (const char* id : ids) {
        pressButton(component, "1", id);
    }
    const char* const switches[] = {
        "GS 12 3 1 0", "GS 12 3 0 0", "GS 12 4 1 0", "GS 12 4 0 0",
        "GS 12 5 1 0", "GS 12 5 0 0", "GS 12 6 1 0", "GS 12 6 0 0",
    };
    host.expect(switches, 8, "buttons SW1 to SW8 on panel 1 switch the four circuits");
    pressButton(component, "2", "SW3");
    pressButton(component, "1", "SW9");
    pressButton(component, "1", "XY1");
    host.expectNothing("buttons off panel 1 or outside SW1 to SW8 send nothing");

    property(component, "myParam=hello", nullptr);
    property(component, "return=myParam", "myParam=hello");
    property(component, "return=all", "myParam=hello");
    property(component, "instance=A", nullptr);
    property(component, "return=instance", nullptr);
    property(component, "_events", "notify=*");
    property(component, "_commands", "myParam=[value]");
    property(component, "colour=red", nullptr);
    check(component->callback(nullptr, 3) == nullptr, "a null property command answers null");
    check(component->callback(nullptr, 5) == nullptr, "a null hand-back is ignored");
    host.expectNothing("property commands send nothing to the host");

    component->callback(reinterpret_cast<void*>(5), 4);
    component->callback(reinterpret_cast<void*>(-7), 4);
    const char* const timers[] = {"ET 5", "ET -7"};
    host.expect(timers, 2, "each timer tick ends its timer");

    static const int ignored[] = {0, 1, 6, 7, 8, -1};
    for (int code : ignored) {
        check(component->callback(reinterpret_cast<void*>(1), code) == nullptr,
              "codes 0, 1, 6, 7 and others return null");
    }
    host.expectNothing("codes 0, 1, 6, 7 and others send nothing");

    // Slot 0 of the host's table, with bit 0 set: the component's destructors, then its memory.
    delete component;
    const char* const closing[] = {"AS"};
    host.expect(closing, 1, "delete through the interface: the helper's destructor sends AS");
    check(host.handBacksSound() && host.otherCodes() == 0,
          "no stray hand-backs or codes over the whole life");
}
