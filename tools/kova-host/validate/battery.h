// The validation battery: the checks that kova-host validate runs against a component module.
//
// A check is a function from its context to a reason: empty when the check passed, otherwise
// what went wrong (for most, the first contract breach that the recording host saw). It may
// leave a note for its PASS line. Each runs in a child process of its own (check_runner.h), so a
// check may make the component crash or hang. Most checks drive the component through a
// check_session (check_session.h), which a reproducer can write out as a session script.
// Adding a check is one entry in the list in battery.cpp, beside its function there or in a
// file of its own (battery_checks.h).
#pragma once

#include "kova_entry.h"
#include "validate/check_runner.h"
#include "validate/random_inputs.h"

#include <functional>
#include <string>
#include <vector>

namespace kova_host {

struct check_context {
    load_kova_client_script_fn entry; // the module's, looked up by name
    random_source random;             // this check's own inputs
    std::string note;                 // said after PASS
    check_settings settings;          // the call budget, where the reproducer goes
    bool reproducerTaken = false;     // a session of the check's has been written already
};

struct check_entry {
    std::string name;
    std::function<std::string(check_context&)> run;
    // Why the check cannot be written as a session script (it runs none); null for the checks
    // that can. The reproducer of such a check is the check itself, run again (reproducer.h).
    const char* noSession = nullptr;
    // Whether its session holds every call to the call budget (a reproducer is replayed so).
    bool timed = false;
};

// Every check, in the order they run. The first is "load", which passes once the module has
// loaded and exports the entry: when it fails, nothing else can run.
const std::vector<check_entry>& battery();

// The check of that name, or null.
const check_entry* findCheck(const std::string& name);

} // namespace kova_host
