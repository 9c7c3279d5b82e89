// One life of the lights panel component as the host sees it: four lookups and the panel at
// creation, the eight buttons, the property commands, timers, ignored codes and AS at the end.
#include "component_expectations.h"

#include "host_steps.h"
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

} // namespace

// Each expected list holds only the texts of the step just before it, so a new step that sends
// something needs its own check before the next one.
void runComponentLife(load_kova_client_script_fn entry, int round) {
    say("round %d", round);
    TestHost host(answers, sizeof answers / sizeof answers[0]);

    kova_client_callback* component = createComponent(entry, &host, "panels");
    if (component == nullptr) {
        return;
    }
    // Each answer goes back before the next lookup starts: four pairs and the PS make 9 texts. The
    // PS path begins with the "panels" given at creation.
    const char* const construction[] = {
        "SD 'StA PCR House Lights'",  "back:12 3", "SD 'StA PCR Prod Lights'", "back:12 4",
        "SD 'StA SCR House Lights'",  "back:12 5", "SD 'StA SCR Prod Lights'", "back:12 6",
        "PS '1' 'panels/p1.kova_ui'",
    };
    host.expect(construction, 9, "construction: four lookups, each answer handed back, then PS");
    check(host.handBacksSound(), "every SD answer, and only those, handed back at once");

    static const char* const ids[] = {"SW1", "SW2", "SW3", "SW4", "SW5", "SW6", "SW7", "SW8"};
    for (const char* id : ids) {
        pressButton(component, "1", id, "press");
    }
    // Buttons work in pairs, one pair for each lookup answer in order: SW1 sends "12 3" with 1 0
    // and SW2 sends it with 0 0, up to SW7 and SW8 for "12 6". The answers were handed back during
    // construction, so the component must have kept their values itself.
    const char* const switches[] = {
        "GS 12 3 1 0", "GS 12 3 0 0", "GS 12 4 1 0", "GS 12 4 0 0",
        "GS 12 5 1 0", "GS 12 5 0 0", "GS 12 6 1 0", "GS 12 6 0 0",
    };
    host.expect(switches, 8, "buttons SW1 to SW8 on panel 1 switch the four circuits");
    // Each press breaks one condition: a valid button on another panel, a number past 8, and a
    // different prefix.
    pressButton(component, "2", "SW3", "press");
    pressButton(component, "1", "SW9", "press");
    pressButton(component, "1", "XY1", "press");
    host.expectNothing("buttons off panel 1 or outside SW1 to SW8 send nothing");

    property(component, "myParam=hello", nullptr);
    property(component, "return=myParam", "myParam=hello");
    property(component, "return=all", "myParam=hello");
    property(component, "instance=A", nullptr);
    // Stays null although instance was set just before; only myParam can be read back, and its
    // answer repeats the name.
    property(component, "return=instance", nullptr);
    property(component, "_events", "notify=*");
    property(component, "_commands", "myParam=[value]");
    property(component, "colour=red", nullptr);
    check(component->callback(nullptr, 3) == nullptr, "a null property command answers null");
    check(component->callback(nullptr, 5) == nullptr, "a null hand-back is ignored");
    host.expectNothing("property commands send nothing to the host");

    // The timer number travels in the pointer value itself and is not an address; -7 checks that
    // the sign survives.
    component->callback(reinterpret_cast<void*>(5), 4);
    component->callback(reinterpret_cast<void*>(-7), 4);
    const char* const timers[] = {"ET 5", "ET -7"};
    host.expect(timers, 2, "each timer tick ends its timer");

    sendIgnoredCodes(component, host);
    // The component still sends AS to the host while it is destroyed, so this must come before
    // host goes out of scope.
    destroyComponent(component, host);
}
