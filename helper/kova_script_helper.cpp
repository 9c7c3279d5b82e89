// kova_script_helper: construction, destruction and the dispatcher.
#include "kova_script_helper.h"

#include "debug_output.h"
#include "kova_records.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The helper library's signature. No code reads it; it sits in the static data of every module
// the helper is linked into. It lives in this file because the dispatcher is always linked, and
// KOVA_KEEP (or, for the MSVC linker, the /INCLUDE below) keeps it through optimisation;
// stripping removes only its symbol, not the text. The array starts with a NUL of its own, the
// text at its second byte, so that the text reads as one of its own whatever comes before it:
// clang put it right after the dispatcher's jump table, whose addresses end in printable bytes,
// and an alignment would not do, since the data before it may end right on the boundary.
#if defined(_MSC_VER) && defined(_M_IX86)
#pragma comment(linker, "/INCLUDE:_kova_script_helper_signature")
#elif defined(_MSC_VER)
#pragma comment(linker, "/INCLUDE:kova_script_helper_signature")
#endif
extern "C" KOVA_KEEP const char kova_script_helper_signature[] =
    "\0"
    "KOVA_SIG,name=kova_script_helper,type=LIB,version=4.8.6.0,date=16/06/2017,"
    "author=Corvane team";

kova_script_helper::kova_script_helper(kova_client_callback* hostCallback, const char* path)
    : host(hostCallback), panelPath(path != nullptr ? path : ""), alarmActions(false),
      closing_(false), outOfMemory_(false) {}

kova_script_helper::~kova_script_helper() {
    // The component's own part is gone: from here on no host event may reach a hook.
    closing_ = true;
    if (host != nullptr) {
        announceClose();
    }
}

void kova_script_helper::onHostEvent7(hostEventRef*) {}

void kova_script_helper::onHostEvent6(hostEventRef*) {}

char* kova_script_helper::callback(void* data, int code) {
    if (closing_ && code != kova_host_release) {
        return nullptr; // a host calling back while it answers AS: the hooks are gone
    }
    // The frequent codes first, each with a test of its own: a table of jumps would cost an
    // indirect jump on every call.
    if (code == kova_host_button) {
        buttonEvent event(static_cast<const buttonRecord*>(data));
        if (alarmActions) {
            onAlarmButton(&event);
        } else {
            onButton(&event);
        }
        return nullptr;
    }
    if (code == kova_host_command) {
        return onCommandText(static_cast<const char*>(data));
    }
    if (code == kova_host_release) {
        releaseAnswer(data);
        return nullptr;
    }
    if (code == kova_host_timer) {
        // The host carries the 32-bit id in the pointer itself.
        onTimer(static_cast<int>(reinterpret_cast<std::intptr_t>(data)));
        return nullptr;
    }
    switch (code) {
    case kova_host_event1: {
        hostEventRef event(data);
        (void)onHostEvent1(&event);
        return nullptr;
    }
    case kova_host_event6: {
        hostEventRef event(data);
        onHostEvent6(&event);
        return nullptr;
    }
    case kova_host_event7: {
        hostEventRef event(data);
        onHostEvent7(&event);
        return nullptr;
    }
    default:
        return nullptr;
    }
}

void kova_script_helper::onAlarmButton(buttonEvent* event) {
    const kova_string id = event->id();
    const kova_string command = event->command();
    if (id.failed() || command.failed()) {
        return; // which button it is cannot be told, so nothing is done with it
    }
    if (id == "ActionAll" && command == "alarm") {
        applyAlarmAction(event->value());
        return;
    }
    if (id == "AckAll") {
        applyAlarmAction(kova_string(4, 0, 0, 10));
        return;
    }
    onButton(event);
}

char* kova_script_helper::onCommandText(const char* text) {
    // The copy is made while both are alive; on return the hook's answer goes first, then the
    // parsed record (locals end in reverse order), so the result never points into either.
    parsedMessage message(text);
    if (message.buffer == nullptr && text != nullptr && text[0] != '\0') {
        return nullptr; // no memory for the record's copy: the hook would read another command
    }
    commandEvent event(&message);
    const kova_string answer = onHostCommand(&event);
    const unsigned length = answer.length();
    if (length == 0 || answer.failed()) {
        return nullptr;
    }
    char* result = static_cast<char*>(std::malloc(static_cast<std::size_t>(length) + 1));
    if (result == nullptr) {
        return nullptr;
    }
    std::memcpy(result, answer.c_str(), static_cast<std::size_t>(length) + 1);
    if (!answers_.add(result)) {
        std::free(result); // an answer that could not be kept track of could not be freed
        return nullptr;
    }
    return result;
}

void kova_script_helper::releaseAnswer(void* answer) {
    if (answer == nullptr) {
        return;
    }
    if (answers_.remove(answer)) {
        std::free(answer); // allocated with malloc in onCommandText
        return;
    }
    // Freeing it would corrupt the host's heap; it is only compared, never read.
    char line[128];
    std::snprintf(line, sizeof line,
                  "kova_script_helper: code 5 with %p, which is no answer of this component's "
                  "that the host still holds: ignored\n",
                  answer);
    kova_debug_output(line);
}
