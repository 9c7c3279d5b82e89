// host-call-budget: no single call of the host into the component (the creation, a callback,
// the destruction) takes longer than the call budget (--call-budget MS, 50 ms by default), the
// host's own time inside the call left out. A panel host makes these calls on its own thread;
// one that blocks stops the panel.
//
// The ordinary session runs up to three times: a component that blocks does so each time,
// while a machine busy with other work slows one call now and then, so one run without a slow
// call passes.
#include "validate/battery_checks.h"

#include <cstdio>

namespace kova_host {

std::string hostCallBudget(check_context& context) {
    std::string reason;
    recording_host::timed_call slowest;
    for (int run = 0; run < 3; ++run) {
        check_session session(context, defaultAnswers(), true);
        if (session.create()) {
            ordinarySession(session);
        }
        reason = session.finish();
        slowest = session.runner().slowestCall();
        if (reason.empty() || session.runner().slowCalls() == 0) {
            break; // passed, or failed for a reason that no rerun changes
        }
    }
    if (reason.empty()) {
        char note[96];
        std::snprintf(note, sizeof note, "slowest call %.1f ms: ", slowest.seconds * 1000.0);
        context.note = note + slowest.what;
    }
    return reason;
}

} // namespace kova_host
