// kova_script_helper: the command texts sent to the host, and the reading of its answers.
//
// Text arguments go into the command texts unchanged: the host's command language has no
// escapes. They are joined by appending rather than through arg(), so that a marker such as %2
// inside an argument stays as it is.
//
// The answers to SD, XI and TG are copied or read and then handed back at once with code 5;
// the answers to every other command belong to the host and are never handed back.
#include "decodeKOVAString.h"
#include "kova_script_helper.h"

#include <cstdio>

namespace {

// GS and ET are formatted here without a string object, so that a button press or a timer tick
// needs no heap memory. The longest GS text, "GS -2147483648 -2147483648 1 1", is 30 characters.
constexpr int numberCommandSize = 32;

// Appends a space and then word between single quotes, as it stands.
void appendQuoted(kova_string& text, const kova_string& word) {
    text += " '";
    text += word;
    text += '\'';
}

} // namespace

char* kova_script_helper::send(const char* text) {
    if (host == nullptr) {
        return nullptr;
    }
    return host->callback(const_cast<char*>(text), kova_component_command);
}

void kova_script_helper::handBack(char* answer) {
    if (host != nullptr && answer != nullptr) {
        host->callback(answer, kova_component_release);
    }
}

bool kova_script_helper::showPanel(const kova_string& panel, const kova_string& file,
                                   const kova_string& extra) {
    if (host == nullptr) {
        return true;
    }
    kova_string text("PS");
    appendQuoted(text, panel);
    text += " '";
    if (panelPath.length() != 0) {
        text += panelPath;
        text += '/';
    }
    text += file;
    text += '\'';
    if (extra.length() != 0) {
        appendQuoted(text, extra);
    }
    return send(text) != nullptr;
}

void kova_script_helper::textSet(const kova_string& name, const kova_string& value,
                                 const kova_string& panel, const kova_string& control) {
    if (host == nullptr) {
        return;
    }
    kova_string text("TP '");
    text += name;
    text += '=';
    text += value;
    text += '\'';
    appendQuoted(text, panel);
    appendQuoted(text, control);
    send(text);
}

void kova_script_helper::textGet(const kova_string& name, const kova_string& panel,
                                 const kova_string& control, kova_string& out) {
    if (host == nullptr) {
        out = "";
        return;
    }
    kova_string text("TG");
    appendQuoted(text, panel);
    appendQuoted(text, control);
    appendQuoted(text, name);
    char* answer = send(text);
    if (answer == nullptr) {
        out = "";
        return;
    }
    const kova_string whole(answer);
    handBack(answer);

    if (name == "all") {
        out = whole;
        return;
    }
    kova_string returnedName;
    kova_string returnedValue;
    whole.split('=', returnedName, returnedValue);
    if (returnedName == name) {
        out = returnedValue;
        return;
    }
    const kova_string none;
    debugMessage("textGet: value returned \"%1\" was not the value requested \"%2\" (value "
                 "returned was \"%3\" from control \"%4\", on panel \"%5\")",
                 returnedName, name, whole, control, panel, none, none, none, none);
    out = "";
}

bool kova_script_helper::lookupDevice(kova_string name, int* device, int* index) {
    if (device != nullptr) {
        *device = 0;
    }
    if (index != nullptr) {
        *index = 0;
    }
    if (host == nullptr) {
        return false;
    }
    kova_string text("SD");
    appendQuoted(text, name);
    char* answer = send(text);
    if (answer == nullptr) {
        return false;
    }
    {
        // The device is the first word and the index the second; a missing or empty word
        // reads as 0, and a number beyond 32 bits saturates.
        const decodeKOVAString words(answer, '\'');
        if (device != nullptr) {
            *device = kova_string::readInt(words.token[0]);
        }
        if (index != nullptr) {
            *index = kova_string::readInt(words.token[1]);
        }
    }
    handBack(answer);
    return true;
}

kova_stringlist kova_script_helper::listIds(const kova_string& panel, const kova_string& match) {
    if (host == nullptr) {
        return kova_stringlist();
    }
    kova_string text("XI");
    appendQuoted(text, panel);
    appendQuoted(text, match);
    char* answer = send(text);
    if (answer == nullptr) {
        return kova_stringlist();
    }
    kova_stringlist ids(kova_string(answer), ',');
    handBack(answer);
    return ids;
}

void kova_script_helper::switchOutput(int device, bool state, int index, bool option) {
    if (host == nullptr) {
        return;
    }
    // The text puts the index before the state.
    char text[numberCommandSize];
    std::snprintf(text, sizeof text, "GS %d %d %d %d", device, index, state ? 1 : 0,
                  option ? 1 : 0);
    send(text);
}

void kova_script_helper::endTimer(int id) {
    if (host == nullptr) {
        return;
    }
    char text[numberCommandSize];
    std::snprintf(text, sizeof text, "ET %d", id);
    send(text);
}

void kova_script_helper::announceClose() {
    send("AS");
}
