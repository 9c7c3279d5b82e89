// The operations kova-bench measures, in one table.
//
// Each operation is one host call into the lights component (or one creation and destruction),
// with two runs on a bench_fixture: through the component, as the host calls it, and through
// the hand-written floor (floors.h), which sends the same bytes to the same host. An entry also
// holds the host commands one run sends and the operation's goals. Timing, the allocation check
// and profiling all take their operations from this table, so an operation is added here and
// nowhere else.
//
// The runs are inline, and the table is constexpr, so that a loop over operations[I] compiles
// to the run's own code with no call through a pointer in between.
#pragma once

#include "fast_host.h"
#include "floors.h"
#include "kova_entry.h"
#include "kova_script_helper.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace kova_bench {

// Keeps the compiler from dropping a result or from keeping memory in registers across a run.
template <typename T> inline void keep(const T& value) {
    asm volatile("" : : "r,m"(value) : "memory");
}
inline void clobberMemory() {
    asm volatile("" : : : "memory");
}

inline constexpr const char* hostPath = "panels";

// A component that has the helper answer ActionAll and AckAll, and does nothing else.
class alarm_panel : public kova_script_helper {
public:
    explicit alarm_panel(kova_client_callback* host) : kova_script_helper(host, hostPath) {
        alarmActions = true;
    }

protected:
    void onButton(buttonEvent*) override {}
    int onHostEvent1(hostEventRef*) override { return 0; }
    kova_string onHostCommand(commandEvent*) override { return kova_string(); }
    void onTimer(int) override {}
};

// The XI answer for count alarm controls: alm_000000,alm_000001,... (every id the same length,
// so that each control costs the same at every count).
inline std::string alarmIds(int count) {
    std::string ids;
    char id[16];
    for (int i = 0; i < count; ++i) {
        std::snprintf(id, sizeof id, "%salm_%06d", i == 0 ? "" : ",", i);
        ids += id;
    }
    return ids;
}

inline void* timerData(int id) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(id));
}

// The host's message of a button: not read by the lights component.
inline parsedMessage& pressMessage() {
    static parsedMessage message("press");
    return message;
}

inline buttonRecord buttonAt(const char* panel, const char* id) {
    return buttonRecord{nullptr, nullptr, panel, id, &pressMessage()};
}

inline char roundTripText[] = "return=myParam";
inline char setParamText[] = "myParam=level";

// What the runs work on, made before any timing starts: a host, a lights component and a floor
// created on it, both with myParam set to level (and the host's command count back at 0); for
// a count of alarm controls, the host's XI answer listing them; and a component with the alarm
// actions on.
class bench_fixture {
public:
    explicit bench_fixture(int controls = 0)
        : ids(alarmIds(controls)), lights(load_kova_client_script(&host, hostPath)),
          floor(floor_create(&host, hostPath)), panel(&host) {
        host.xiAnswer = controls > 0 ? ids.c_str() : nullptr;
        lights->callback(setParamText, kova_host_command);
        floor_command(floor, setParamText);
        host.commands = 0;
    }
    ~bench_fixture() {
        delete lights;
        floor_destroy(floor);
    }
    bench_fixture(const bench_fixture&) = delete;
    bench_fixture& operator=(const bench_fixture&) = delete;

    fast_host host;
    std::string ids;
    kova_client_callback* lights;
    floor_lights* floor;
    alarm_panel panel;
    buttonRecord press = buttonAt("1", "SW3");
    buttonRecord ack = buttonAt("1", "AckAll");
};

// ---- the runs

// Button press: SW3 on panel 1, through callback(record, 2), up to GS reaching the host.
inline void buttonPress(bench_fixture& f) {
    keep(f.lights->callback(&f.press, kova_host_button));
}
inline void buttonPressFloor(bench_fixture& f) {
    floor_button(f.floor, &f.press);
    clobberMemory();
}

// Timer tick: callback(id, 4) up to ET reaching the host.
inline void timerTick(bench_fixture& f) {
    keep(f.lights->callback(timerData(5), kova_host_timer));
}
inline void timerTickFloor(bench_fixture& f) {
    floor_timer(f.floor, 5);
    clobberMemory();
}

// Property round trip: code 3 return=myParam, then code 5 with the answer.
inline void propertyRoundTrip(bench_fixture& f) {
    char* answer = f.lights->callback(roundTripText, kova_host_command);
    keep(answer);
    f.lights->callback(answer, kova_host_release);
}
inline void propertyRoundTripFloor(bench_fixture& f) {
    char* answer = floor_command(f.floor, roundTripText);
    keep(answer);
    floor_release(answer);
}

// Creation and destruction: four SD, PS, then AS.
inline void createDestroy(bench_fixture& f) {
    kova_client_callback* lights = load_kova_client_script(&f.host, hostPath);
    keep(lights);
    delete lights;
}
inline void createDestroyFloor(bench_fixture& f) {
    floor_lights* lights = floor_create(&f.host, hostPath);
    keep(lights);
    floor_destroy(lights);
}

// Alarm acknowledge: AckAll over the fixture's alarm controls, which read 1, so each gets
// TP alarm=4, TG value and TP value=4.
inline void alarmAck(bench_fixture& f) {
    keep(f.panel.callback(&f.ack, kova_host_button));
}
inline void alarmAckFloor(bench_fixture& f) {
    floor_alarm_button(&f.host, &f.ack);
    clobberMemory();
}

// ---- the table

using run_fn = void (*)(bench_fixture&);

struct operation {
    const char* name; // the benchmark's name; the floor's is name_floor
    run_fn component;
    run_fn floor;
    // The goals. Allocations: at most maxAllocs heap allocations a run (negative: no goal),
    // exactly that many when exactAllocs, and for a count of alarm controls log2 of the count
    // more (the amortised growth of the id list). maxRatio: at most that many times the floor's
    // time and instructions (0: no goal). maxFlatness: over counts of alarm controls, the cost
    // per control at the largest count within that factor of the one at the count before it,
    // either way (0: no goal).
    double maxAllocs;
    bool exactAllocs;
    double maxRatio;
    double maxFlatness;
    // Host commands one run sends: commands, and commandsPerControl more per alarm control.
    unsigned long commands;
    unsigned long commandsPerControl;
    // The counts of alarm controls to run at, one benchmark each; none (all 0) for one benchmark
    // without a count.
    int controls[3];
    // What the floor leaves out of the component's work. Every floor makes the heap copies the
    // contract demands (the parser's and the tokenizer's own copies, the code-3 answer, the
    // object), so the ratio is what the rest of the component's structure costs.
    const char* floorLeavesOut;
};

inline constexpr operation operations[] = {
    {"button_press",
     buttonPress,
     buttonPressFloor,
     0,
     false,
     1.15,
     0,
     1,
     0,
     {},
     "the event view and the copies of the panel and button ids"},
    {"timer_tick", timerTick, timerTickFloor, 0, false, 1.1, 0, 1, 0, {}, "the dispatch"},
    {"property_round_trip",
     propertyRoundTrip,
     propertyRoundTripFloor,
     2,
     true,
     1.5,
     0,
     0,
     0,
     {},
     "the copies of command and value, the record of answers handed out"},
    {"create_destroy",
     createDestroy,
     createDestroyFloor,
     5,
     false,
     1.5,
     0,
     6,
     0,
     {},
     "the string objects (path, names, command texts), the failure checks"},
    {"alarm_ack",
     alarmAck,
     alarmAckFloor,
     2,
     false,
     1.5,
     1.5,
     1,
     3,
     {10, 1000, 100000},
     "the list of ids as strings, the copy of each TG answer"},
};

inline constexpr std::size_t operationCount = sizeof operations / sizeof operations[0];

} // namespace kova_bench
