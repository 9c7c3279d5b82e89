// memory-flat: after a warm-up, 10,000 create and destroy cycles, and then 10,000 mixed events
// on one component, leave the process's memory flat within a small tolerance. The counter is
// the process's own (process_memory.h). A component that keeps one small block for each
// creation grows by about half a megabyte here.
//
// It drives the recording host directly, one host for the whole check and no records kept, so
// that the host itself grows by nothing; what it measures is not a session's failure, so it has
// no reproducer.
#include "validate/battery_checks.h"

#include "kova_records.h"
#include "recording_host.h"
#include "validate/process_memory.h"

#include <cstdint>

namespace kova_host {

namespace {

constexpr int warmUp = 200;
constexpr int cycles = 10000;
constexpr int events = 10000;
constexpr std::uint64_t tolerance = 64 * 1024;

// One event of a round of fourteen: the eight buttons, two property commands, a timer, codes 6
// and 7, and a result kept and handed back.
void mixedEvent(recording_host& host, kova_client_callback* component, int i) {
    static const char* const ids[] = {"SW1", "SW2", "SW3", "SW4", "SW5", "SW6", "SW7", "SW8"};
    const int which = i % 14;
    if (which < 8) {
        host.button(component, "1", ids[which], "");
        return;
    }
    switch (which) {
    case 8:
        host.command(component, "myParam=flat");
        break;
    case 9:
        host.command(component, "return=all");
        break;
    case 10:
        host.timer(component, 1);
        break;
    case 11:
        host.event(component, reinterpret_cast<void*>(0x1234), kova_host_event6);
        break;
    case 12:
        host.event(component, reinterpret_cast<void*>(0x1234), kova_host_event7);
        break;
    default:
        host.releaseResult(component, host.keep(component, "return=myParam"));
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
    const auto cycle = [&host, &context]() {
        kova_client_callback* component = host.create(context.entry, "panels");
        if (component != nullptr) {
            host.destroy(component);
        }
        return component != nullptr;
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
        return grewTooMuch(cyclesGrew, cycles, "create and destroy cycles");
    }

    kova_client_callback* component = host.create(context.entry, "panels");
    if (component == nullptr) {
        return "load_kova_client_script returned null";
    }
    for (int i = 0; i < warmUp; ++i) {
        mixedEvent(host, component, i);
    }
    processMemory(before);
    for (int i = 0; i < events; ++i) {
        mixedEvent(host, component, i);
    }
    processMemory(after);
    host.destroy(component);
    if (!firstBreach().empty()) {
        return firstBreach();
    }
    const std::uint64_t eventsGrew = growth(before, after);
    if (eventsGrew > tolerance) {
        return grewTooMuch(eventsGrew, events, "events on one component");
    }
    context.note = "grew " + bytesText(cyclesGrew) + " over " + std::to_string(cycles) +
                   " cycles, " + bytesText(eventsGrew) + " over " + std::to_string(events) +
                   " events; " + processMemoryCounter();
    return std::string();
}

} // namespace kova_host
