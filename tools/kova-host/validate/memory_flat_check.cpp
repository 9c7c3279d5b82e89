// memory-flat: after a warm-up, 10,000 create and destroy cycles, and then 10,000 mixed events
// on one component, leave the process's memory flat within a small tolerance. The counter is
// the process's own (process_memory.h). A component that keeps one small block for each
// creation grows by about half a megabyte here.
//
// It drives the recording host directly, one host for the whole check and no records kept, so
// that the host itself grows by nothing. Each of its operations is a session step all the same,
// written down for a reproducer (session_log.h), so a crash, a hang or a breach replays as a
// session; memory that grows is what no session says, and gives the reason instead.
#include "validate/battery_checks.h"

#include "kova_records.h"
#include "recording_host.h"
#include "validate/check_session.h"
#include "validate/process_memory.h"
#include "validate/session_log.h"

#include <cstdint>
#include <memory>

namespace kova_host {

namespace {

constexpr int warmUp = 200;
constexpr int cycles = 10000;
constexpr int events = 10000;
constexpr std::uint64_t tolerance = 64 * 1024;

// One event of a round of fourteen: the eight buttons, two property commands, a timer, codes 6
// and 7, and a result kept and handed back.
// Each is written to the log, if any, before it runs.
void mixedEvent(recording_host& host, kova_client_callback* component, int i, session_log* log) {
    static const char* const ids[] = {"SW1", "SW2", "SW3", "SW4", "SW5", "SW6", "SW7", "SW8"};
    const int which = i % 14;
    if (which < 8) {
        if (log != nullptr) {
            log->step(buttonStep("1", ids[which]));
        }
        host.button(component, "1", ids[which], "");
        return;
    }
    const char* const commands[] = {"myParam=flat", "return=all"};
    switch (which) {
    case 8:
    case 9:
        if (log != nullptr) {
            log->step(commandStep(commands[which - 8]));
        }
        host.command(component, commands[which - 8]);
        break;
    case 10:
        if (log != nullptr) {
            log->step(timerStep(1));
        }
        host.timer(component, 1);
        break;
    case 11:
    case 12: {
        const int code = which == 11 ? kova_host_event6 : kova_host_event7;
        if (log != nullptr) {
            log->step(eventStep(code, 0x1234));
        }
        host.event(component, reinterpret_cast<void*>(0x1234), code);
        break;
    }
    default:
        if (log != nullptr) {
            log->step(keepStep("return=myParam"));
        }
        char* kept = host.keep(component, "return=myParam");
        if (log != nullptr) {
            log->step(releaseStep());
        }
        host.releaseResult(component, kept);
        break;
    }
}

std::string bytesText(std::uint64_t bytes) {
    return bytes < 10 * 1024 ? std::to_string(bytes) + " bytes"
                             : std::to_string(bytes / 1024) + " KiB";
}

std::uint64_t growth(std::uint64_t before, std::uint64_t after) {
    return after > before ? after - before : 0;
}

std::string grewTooMuch(std::uint64_t grew, int count, const char* what) {
    return "the process's memory grew by " + bytesText(grew) + " over " + std::to_string(count) +
           " " + what + " (about " + std::to_string(grew / static_cast<std::uint64_t>(count)) +
           " bytes each), more than the " + bytesText(tolerance) + " allowed (" +
           processMemoryCounter() + ")";
}

} // namespace

std::string memoryFlat(check_context& context) {
    recording_host host;
    host.keepRecords = false;
    defaultAnswers().applyTo(host);
    const std::unique_ptr<session_log> log = session_log::take(context, defaultAnswers());
    const auto create = [&host, &context, &log]() {
        if (log) {
            log->step(createStep("panels"));
        }
        return host.create(context.entry, "panels");
    };
    const auto destroy = [&host, &log](kova_client_callback* component) {
        if (log) {
            log->step(destroyStep());
        }
        host.destroy(component);
    };
    const auto cycle = [&create, &destroy]() {
        kova_client_callback* component = create();
        if (component != nullptr) {
            destroy(component);
        }
        return component != nullptr;
    };
    const auto grew = [&log](const std::string& reason) {
        if (log) {
            log->offScript("what it measures is the process's memory, which a session does not "
                           "report");
        }
        return reason;
    };
    const auto firstBreach = [&host]() {
        return host.breaches().empty() ? std::string() : host.breaches().front();
    };

    std::uint64_t before = 0;
    std::uint64_t after = 0;
    if (!processMemory(before)) {
        return std::string("the process's memory cannot be read (") + processMemoryCounter() + ")";
    }
    for (int i = 0; i < warmUp; ++i) {
        if (!cycle()) {
            return "load_kova_client_script returned null";
        }
    }
    processMemory(before);
    for (int i = 0; i < cycles; ++i) {
        cycle();
    }
    processMemory(after);
    if (!firstBreach().empty()) {
        return firstBreach();
    }
    const std::uint64_t cyclesGrew = growth(before, after);
    if (cyclesGrew > tolerance) {
        return grew(grewTooMuch(cyclesGrew, cycles, "create and destroy cycles"));
    }

    kova_client_callback* component = create();
    if (component == nullptr) {
        return "load_kova_client_script returned null";
    }
    for (int i = 0; i < warmUp; ++i) {
        mixedEvent(host, component, i, log.get());
    }
    processMemory(before);
    for (int i = 0; i < events; ++i) {
        mixedEvent(host, component, i, log.get());
    }
    processMemory(after);
    destroy(component);
    if (!firstBreach().empty()) {
        return firstBreach();
    }
    const std::uint64_t eventsGrew = growth(before, after);
    if (eventsGrew > tolerance) {
        return grew(grewTooMuch(eventsGrew, events, "events on one component"));
    }
    context.note = "grew " + bytesText(cyclesGrew) + " over " + std::to_string(cycles) +
                   " cycles, " + bytesText(eventsGrew) + " over " + std::to_string(events) +
                   " events; " + processMemoryCounter();
    return std::string();
}

} // namespace kova_host
