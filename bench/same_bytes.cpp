// The floors' bytes: for the same inputs, each floor must send the host exactly what the
// component sends, and answer property commands with the same texts.
#include "same_bytes.h"

#include "operations.h"

#include <cstdio>
#include <string>
#include <vector>

namespace kova_bench {

namespace {

// One scenario: the text each side produced, which must come out equal.
struct byte_check {
    const char* what;
    std::string component;
    std::string floor;
};

// Each block fills a local check from both sides, then copies it into checks once both strings are
// complete.
std::vector<byte_check> checkSameBytes() {
    std::vector<byte_check> checks;

    {
        byte_check check{"creation, buttons, timers and destruction", {}, {}};
        fast_host host;
        host.log = &check.component;
        kova_client_callback* lights = load_kova_client_script(&host, hostPath);
        // SW0, SW9 and XW3 fail the range or prefix test in Corvane::onButton, so the floor must
        // stay silent for them too.
        const char* ids[] = {"SW1", "SW2", "SW3", "SW4", "SW5",  "SW6",
                             "SW7", "SW8", "SW0", "SW9", "SW12", "XW3"};
        for (const char* id : ids) {
            buttonRecord record = buttonAt("1", id);
            lights->callback(&record, kova_host_button);
        }
        buttonRecord otherPanel = buttonAt("2", "SW3");
        lights->callback(&otherPanel, kova_host_button);
        lights->callback(timerData(5), kova_host_timer);
        // The lowest 32-bit int, written as a subtraction because 2147483648 does not fit in an
        // int to be negated.
        lights->callback(timerData(-2147483647 - 1), kova_host_timer);
        delete lights;

        // The component is already deleted, so its destruction commands stay in its own text; from
        // here the host records the floor.
        host.log = &check.floor;
        floor_lights* floor = floor_create(&host, hostPath);
        for (const char* id : ids) {
            buttonRecord record = buttonAt("1", id);
            floor_button(floor, &record);
        }
        floor_button(floor, &otherPanel);
        floor_timer(floor, 5);
        floor_timer(floor, -2147483647 - 1);
        floor_destroy(floor);
        checks.push_back(check);
    }

    {
        byte_check check{"property answers", {}, {}};
        // Order matters: return=myParam is asked before myParam is set, while it holds level, and
        // after the bare myParam, so carried state is compared too.
        char texts[][32] = {"return=myParam",  "myParam=level", "return=myParam", "return=all",
                            "return=instance", "instance=A",    "_events",        "_commands",
                            "colour=red",      "myParam",       "return=myParam"};
        fast_host host;
        kova_client_callback* lights = load_kova_client_script(&host, hostPath);
        floor_lights* floor = floor_create(&host, hostPath);
        for (char* text : texts) {
            char* answer = lights->callback(text, kova_host_command);
            // A null answer is spelled out to differ from an empty one, and copied before the
            // release.
            check.component += answer != nullptr ? answer : "(null)";
            check.component += '\n';
            lights->callback(answer, kova_host_release);
            answer = floor_command(floor, text);
            check.floor += answer != nullptr ? answer : "(null)";
            check.floor += '\n';
            floor_release(answer);
        }
        delete lights;
        floor_destroy(floor);
        checks.push_back(check);
    }

    {
        byte_check check{"alarm acknowledge", {}, {}};
        const std::string ids = alarmIds(10);
        fast_host host;
        host.xiAnswer = ids.c_str();
        buttonRecord record = buttonAt("1", "AckAll");
        {
            alarm_panel panel(&host);
            // Logged only between construction and destruction, as floor_alarm_button works
            // without an object and has neither to match.
            host.log = &check.component;
            panel.callback(&record, kova_host_button);
            host.tgAnswer = "value=3";
            panel.callback(&record, kova_host_button);
            host.log = nullptr;
        }
        // The second press left value=3 in place, so the floor's first needs value=1 set again.
        host.tgAnswer = "value=1";
        host.log = &check.floor;
        floor_alarm_button(&host, &record);
        host.tgAnswer = "value=3";
        floor_alarm_button(&host, &record);
        checks.push_back(check);
    }
    return checks;
}

} // namespace

bool reportSameBytes() {
    bool same = true;
    for (const byte_check& check : checkSameBytes()) {
        // Order and count matter as well, since whole texts are compared; the loop goes on past a
        // mismatch.
        if (check.component != check.floor) {
            std::printf("floor differs from the component: %s\n--- component\n%s--- floor\n%s",
                        check.what, check.component.c_str(), check.floor.c_str());
            same = false;
        }
    }
    return same;
}

} // namespace kova_bench
