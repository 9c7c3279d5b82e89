// kova_script_helper: the command texts sent to the host, and the reading of its answers.
//
// Text arguments go into the command texts unchanged: the host's command language has no
// escapes. Each text is built once, in place, by kova_string::join rather than through arg(),
// so that a marker such as %2 inside an argument stays as it is; every one of them fits inside
// the string object, so building one takes no heap memory.
//
// The answers to SD, XI and TG are copied or read and then handed back at once with code 5;
// the answers to every other command belong to the host and are never handed back.
//
// Out of memory: each text is built in full and checked once, in send(): a failed one (see
// kova_string::failed) is not sent. Every operation that can run out of memory sets
// outOfMemory_ on its way out, so that ranOutOfMemory() describes the last one.
#include "decodeKOVAString.h"
#include "kova_script_helper.h"

#include <cstdio>

namespace {

// GS and ET are formatted here without a string object, so that a button press or a timer tick
// needs no heap memory. The longest GS text, "GS -2147483648 -2147483648 1 1", is 30 characters.
constexpr int numberCommandSize = 32;

// Sets out to text when that can be done whole, and to the empty text otherwise.
bool setWholeText(kova_string& out, const kova_string& text) {
    out = text;
    if (out.failed()) {
        out = "";
        return false;
    }
    return true;
}

// A piece of a command text that is there only when wanted.
kova_text_piece onlyIf(bool wanted, const kova_text_piece& piece) {
    return wanted ? piece : kova_text_piece("");
}

// True unless text is the empty text. A failed text that reads empty (a path or an argument
// that could not be copied) is not the empty text: appending it marks the command failed.
bool isGiven(const kova_string& text) {
    return text.length() != 0 || text.failed();
}

} // namespace

char* kova_script_helper::send(char* text) {
    if (host == nullptr) {
        return nullptr;
    }
    return host->callback(text, kova_component_command);
}

char* kova_script_helper::send(kova_string& text) {
    outOfMemory_ = text.failed();
    if (outOfMemory_) {
        return nullptr;
    }
    // The string's own buffer, writable like every other text the host is handed.
    return send(const_cast<char*>(text.c_str()));
}

void kova_script_helper::handBack(char* answer) {
    if (host != nullptr && answer != nullptr) {
        host->callback(answer, kova_component_release);
    }
}

bool kova_script_helper::showPanel(const kova_string& panel, const kova_string& file,
                                   const kova_string& extra) {
    outOfMemory_ = false;
    if (host == nullptr) {
        return true;
    }
    const bool withPath = isGiven(panelPath);
    const bool withExtra = isGiven(extra);
    kova_string text = kova_string::join({"PS '", panel, "' '", onlyIf(withPath, panelPath),
                                          onlyIf(withPath, "/"), file, "'", onlyIf(withExtra, " '"),
                                          onlyIf(withExtra, extra), onlyIf(withExtra, "'")});
    return send(text) != nullptr;
}

void kova_script_helper::textSet(const kova_string& name, const kova_string& value,
                                 const kova_string& panel, const kova_string& control) {
    outOfMemory_ = false;
    if (host == nullptr) {
        return;
    }
    kova_string text =
        kova_string::join({"TP '", name, "=", value, "' '", panel, "' '", control, "'"});
    send(text);
}

void kova_script_helper::textGet(const kova_string& name, const kova_string& panel,
                                 const kova_string& control, kova_string& out) {
    // out may be one of the other arguments, so it is written only once the text is sent.
    outOfMemory_ = false;
    if (host == nullptr) {
        out = "";
        return;
    }
    kova_string text = kova_string::join({"TG '", panel, "' '", control, "' '", name, "'"});
    char* answer = send(text);
    if (answer == nullptr) {
        out = "";
        return;
    }
    // A copy that failed fails the split below (or the copy into out) in turn.
    const kova_string whole(answer);
    handBack(answer);

    if (name == "all") {
        outOfMemory_ = !setWholeText(out, whole);
        return;
    }
    kova_string returnedName;
    kova_string returnedValue;
    whole.split('=', returnedName, returnedValue);
    if (returnedName.failed()) {
        outOfMemory_ = true; // split marks both parts
        out = "";
        return;
    }
    if (returnedName == name) {
        outOfMemory_ = !setWholeText(out, returnedValue);
        return;
    }
    const kova_string none;
    debugMessage("textGet: value returned \"%1\" was not the value requested \"%2\" (value "
                 "returned was \"%3\" from control \"%4\", on panel \"%5\")",
                 returnedName, name, whole, control, panel, none, none, none, none);
    out = "";
}

bool kova_script_helper::lookupDevice(kova_string name, int* device, int* index) {
    outOfMemory_ = false;
    if (device != nullptr) {
        *device = 0;
    }
    if (index != nullptr) {
        *index = 0;
    }
    if (host == nullptr) {
        return false;
    }
    kova_string text = kova_string::join({"SD '", name, "'"});
    char* answer = send(text);
    if (answer == nullptr) {
        return false;
    }
    bool read = true;
    {
        // The device is the first word and the index the second; a missing or empty word
        // reads as 0, and a number beyond 32 bits saturates. A tokenizer that could not copy a
        // non-empty answer holds no words at all: the answer is then not read.
        const decodeKOVAString words(answer, '\'');
        read = words.buffer != nullptr || answer[0] == '\0';
        if (read && device != nullptr) {
            *device = kova_string::readInt(words.token[0]);
        }
        if (read && index != nullptr) {
            *index = kova_string::readInt(words.token[1]);
        }
    }
    handBack(answer);
    outOfMemory_ = !read;
    return read;
}

kova_stringlist kova_script_helper::listIds(const kova_string& panel, const kova_string& match) {
    outOfMemory_ = false;
    if (host == nullptr) {
        return kova_stringlist();
    }
    kova_string text = kova_string::join({"XI '", panel, "' '", match, "'"});
    char* answer = send(text);
    if (answer == nullptr) {
        return kova_stringlist();
    }
    kova_stringlist ids(kova_string(answer), ',');
    handBack(answer);
    if (ids.failed()) {
        outOfMemory_ = true;
        return kova_stringlist(); // no part of a list: as if there had been no answer
    }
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
    // In writable storage like every other command text, not the read-only literal.
    char text[] = "AS";
    send(text);
}
