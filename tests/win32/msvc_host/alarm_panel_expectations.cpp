// One life of the alarm panel component (examples/alarm_panel) as the host sees it: its panel
// at creation, AckAll and ActionAll answered by the helper for the alarm controls of panel 1,
// its own Summary button, the buttons and codes it leaves alone, and AS at the end.
#include "component_expectations.h"

#include "host_steps.h"
#include "msvc_runtime.h"
#include "test_host.h"

const char* const componentModuleName = "alarm_panel.dll";

namespace {

// Three alarm controls, reading 0, 1 and 6; the XI and TG answers must come back.
const host_answer answers[] = {
    {"XI '1' 'alm_'", "alm_1,alm_2,alm_3", true},
    {"TG '1' 'alm_1' 'value'", "value=0", true},
    {"TG '1' 'alm_2' 'value'", "value=1", true},
    {"TG '1' 'alm_3' 'value'", "value=6", true},
    {"PS", "ok", false},
};

} // namespace

void runComponentLife(load_kova_client_script_fn entry, int round) {
    say("round %d", round);
    TestHost host(answers, sizeof answers / sizeof answers[0]);

    kova_client_callback* component = createComponent(entry, &host, "panels");
    if (component == nullptr) {
        return;
    }
    const char* const construction[] = {"PS '1' 'panels/alarm_panel.kova_ui'"};
    host.expect(construction, 1, "construction: the alarm panel as panel 1");

    // AckAll, on any panel: alarm=4 to each control, and value=4 to those reading 1 and 6.
    pressButton(component, "2", "AckAll", "press");
    const char* const acknowledge[] = {
        "XI '1' 'alm_'",
        "back:alm_1,alm_2,alm_3",
        "TP 'alarm=4' '1' 'alm_1'",
        "TG '1' 'alm_1' 'value'",
        "back:value=0",
        "TP 'alarm=4' '1' 'alm_2'",
        "TG '1' 'alm_2' 'value'",
        "back:value=1",
        "TP 'value=4' '1' 'alm_2'",
        "TP 'alarm=4' '1' 'alm_3'",
        "TG '1' 'alm_3' 'value'",
        "back:value=6",
        "TP 'value=4' '1' 'alm_3'",
    };
    host.expect(acknowledge, 13, "AckAll acknowledges the alarm controls of panel 1");

    // ActionAll alarm=2: the state, then the value 2, to each control, unread.
    pressButton(component, "1", "ActionAll", "alarm=2");
    const char* const action[] = {
        "XI '1' 'alm_'",
        "back:alm_1,alm_2,alm_3",
        "TP 'alarm=2' '1' 'alm_1'",
        "TP 'value=2' '1' 'alm_1'",
        "TP 'alarm=2' '1' 'alm_2'",
        "TP 'value=2' '1' 'alm_2'",
        "TP 'alarm=2' '1' 'alm_3'",
        "TP 'value=2' '1' 'alm_3'",
    };
    host.expect(action, 8, "ActionAll alarm=2 sets every alarm control to 2");

    // The component's own button: two of the three controls read other than 0.
    pressButton(component, "1", "Summary", "press");
    const char* const summary[] = {
        "XI '1' 'alm_'",
        "back:alm_1,alm_2,alm_3",
        "TG '1' 'alm_1' 'value'",
        "back:value=0",
        "TG '1' 'alm_2' 'value'",
        "back:value=1",
        "TG '1' 'alm_3' 'value'",
        "back:value=6",
        "TP 'text=2 of 3 alarms active' '1' 'summary'",
    };
    host.expect(summary, 9, "Summary shows how many alarm controls are active");

    pressButton(component, "1", "ActionAll", "silence=1");
    pressButton(component, "2", "Summary", "press");
    pressButton(component, "1", "SW1", "press");
    host.expectNothing("other buttons, and Summary off panel 1, send nothing");

    property(component, "return=all", nullptr);
    check(component->callback(nullptr, 3) == nullptr, "a null property command answers null");
    check(component->callback(nullptr, 5) == nullptr, "a null hand-back is ignored");
    component->callback(reinterpret_cast<void*>(5), 4);
    host.expectNothing("property commands and timers send nothing");
    sendIgnoredCodes(component, host);
    destroyComponent(component, host);
}
