/*
 * Does the work of a lights panel and of an alarm acknowledgement with C strings and direct host
 * callbacks, as a baseline for the component's timings. floor_create allocates the floor_lights
 * record and fills its device and four indexes from host lookups; the button, timer and command
 * functions then work from that record until floor_destroy frees it. Commands are built in local
 * buffers and passed to the host's callback, and lookup answers go back to the host once read.
 * Answers of floor_command are heap blocks of their own, which the caller returns through
 * floor_release. floor_alarm_button needs no record, only the host.
 */
#include "floors.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Optional spaces or tabs, an optional sign, then decimal digits up to the first other character.
int readInt(const char* text) {
    while (*text == ' ' || *text == '\t') {
        ++text;
    }
    bool negative = false;
    if (*text == '-' || *text == '+') {
        negative = *text == '-';
        ++text;
    }
    // Unsigned arithmetic wraps on too many digits where int would be undefined. "-12" gathers 12
    // and returns -12, "12 3" stops at the blank with 12, and a text without digits gives 0.
    unsigned value = 0;
    while (*text >= '0' && *text <= '9') {
        value = value * 10u + static_cast<unsigned>(*text - '0');
        ++text;
    }
    return static_cast<int>(negative ? 0u - value : value);
}

// Copies text into a buffer of size bytes, cut short when it does not fit.
void copyText(char* buffer, std::size_t size, const char* text) {
    std::size_t length = std::strlen(text);
    // Size must be at least 1, since the terminator always takes a byte: 300 characters into a
    // 256-byte buffer keep the first 255.
    if (length >= size) {
        length = size - 1;
    }
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

// A new text holding left then right, for the host to hand back.
char* joined(const char* left, const char* right) {
    const std::size_t leftLength = std::strlen(left);
    const std::size_t rightLength = std::strlen(right);
    char* answer = static_cast<char*>(std::malloc(leftLength + rightLength + 1));
    if (answer != nullptr) {
        std::memcpy(answer, left, leftLength);
        // The extra byte brings right's terminator along: "myParam=" and "on" need 8 + 2 + 1 = 11
        // bytes.
        std::memcpy(answer + leftLength, right, rightLength + 1);
    }
    return answer;
}

// A copy of text in a block of its own, as the parser and the tokenizer must keep; null for an
// empty text or when memory runs out.
char* ownCopy(const char* text, std::size_t* length) {
    *length = std::strlen(text);
    // The length is already stored here, so a caller can rely on it being 0 for an empty text.
    if (*length == 0) {
        return nullptr;
    }
    char* copy = static_cast<char*>(std::malloc(*length + 1));
    if (copy != nullptr) {
        std::memcpy(copy, text, *length + 1);
    }
    return copy;
}

// The first word and the word after it of an SD answer made of two unquoted numbers, read from
// the tokenizer's own copy.
void readLookup(const char* answer, int* device, int* index) {
    std::size_t length;
    char* words = ownCopy(answer, &length);
    // Both outputs keep their earlier values here, which is why floor_create clears them before
    // each lookup.
    if (words == nullptr) {
        return;
    }
    *device = readInt(words);
    // "12 3" gives device 12 and index 3; "12" alone gives index 0.
    const char* blank = std::strchr(words, ' ');
    *index = blank != nullptr ? readInt(blank + 1) : 0;
    std::free(words);
}

} // namespace

floor_lights* floor_create(kova_client_callback* host, const char* path) {
    // Zeroed memory makes myParam and instance start as empty strings.
    floor_lights* lights = static_cast<floor_lights*>(std::calloc(1, sizeof(floor_lights)));
    if (lights == nullptr) {
        return nullptr;
    }
    lights->host = host;
    copyText(lights->path, sizeof lights->path, path != nullptr ? path : "");

    static const char* const names[4] = {"StA PCR House Lights", "StA PCR Prod Lights",
                                         "StA SCR House Lights", "StA SCR Prod Lights"};
    // Paired by position with names, so the two lists must keep the same order.
    int* const indexes[4] = {&lights->pcrHouse, &lights->pcrProd, &lights->scrHouse,
                             &lights->scrProd};
    char text[64];
    for (int i = 0; i < 4; ++i) {
        std::snprintf(text, sizeof text, "SD '%s'", names[i]);
        // All four lookups write this one field, so the device that floor_button sends comes from
        // the last of them. Clearing it first leaves 0 when no answer comes.
        lights->device = 0;
        *indexes[i] = 0;
        char* answer = host->callback(text, kova_component_command);
        if (answer != nullptr) {
            readLookup(answer, &lights->device, indexes[i]);
            // readLookup works on its own copy, so nothing points into the answer once the host
            // has it back.
            host->callback(answer, kova_component_release);
        }
    }

    // Large enough for any stored path: 255 characters, 20 of fixed text and the terminator make
    // 276 bytes.
    char panel[300];
    if (lights->path[0] != '\0') {
        std::snprintf(panel, sizeof panel, "PS '1' '%s/p1.kova_ui'", lights->path);
    } else {
        std::snprintf(panel, sizeof panel, "PS '1' 'p1.kova_ui'");
    }
    host->callback(panel, kova_component_command);
    return lights;
}

void floor_destroy(floor_lights* lights) {
    // The callback takes a non-const pointer, so the text sits in a writable array instead of a
    // literal.
    char close[] = "AS";
    lights->host->callback(close, kova_component_command);
    std::free(lights);
}

void floor_button(floor_lights* lights, const buttonRecord* record) {
    if (std::strcmp(record->panel, "1") != 0) {
        return;
    }
    const char* id = record->id;
    if (id[0] != 'S' || id[1] != 'W') {
        return;
    }
    const char* digit = id + 2;
    // Other characters may stand between SW and the number, so "SW_3" is button 3.
    while (*digit != '\0' && (*digit < '0' || *digit > '9')) {
        ++digit;
    }
    // A minus sign right before the first digit rules the id out, so "SW-3" is not taken for
    // button 3. Looking one back is valid because digit starts two characters into id.
    if (*digit == '\0' || digit[-1] == '-') {
        return;
    }
    int n = 0;
    // Stopping once n passes 8 keeps a long number from overflowing: "SW100" ends at 10, which the
    // switch rejects, while "SW007" still gives 7.
    while (*digit >= '0' && *digit <= '9' && n <= 8) {
        n = n * 10 + (*digit - '0');
        ++digit;
    }
    int index;
    // Two buttons share each light, and n % 2 below tells them apart: the odd one sends 1, the
    // even one 0. With device 12 and pcrProd 3, SW3 sends "GS 12 3 1 0" and SW4 "GS 12 3 0 0".
    switch (n) {
    case 1:
    case 2:
        index = lights->pcrHouse;
        break;
    case 3:
    case 4:
        index = lights->pcrProd;
        break;
    case 5:
    case 6:
        index = lights->scrHouse;
        break;
    case 7:
    case 8:
        index = lights->scrProd;
        break;
    default:
        return;
    }
    // The longest text, with two 11-character negative numbers, takes 31 bytes with its
    // terminator.
    char text[32];
    std::snprintf(text, sizeof text, "GS %d %d %d %d", lights->device, index, n % 2, 0);
    lights->host->callback(text, kova_component_command);
}

void floor_timer(floor_lights* lights, int id) {
    char text[32];
    std::snprintf(text, sizeof text, "ET %d", id);
    lights->host->callback(text, kova_component_command);
}

namespace {

// Declared ahead because floor_command calls it before its definition below.
char* commandAnswer(floor_lights* lights, char* buffer, std::size_t length);

} // namespace

char* floor_command(floor_lights* lights, const char* text) {
    // The parser's own copy of the text, cut up in place and freed once the answer is made.
    std::size_t length;
    char* buffer = ownCopy(text != nullptr ? text : "", &length);
    char empty[] = "";
    // An empty text has no copy, so a local empty string stands in and the parser still gets a
    // terminated text.
    char* answer = commandAnswer(lights, buffer != nullptr ? buffer : empty, length);
    // An answer never points into the buffer, since joined builds a new block, so the buffer can
    // go first.
    std::free(buffer);
    return answer;
}

namespace {

char* commandAnswer(floor_lights* lights, char* buffer, std::size_t length) {
    // The command ends at the first '.' or '='; the value follows the first '=', unless 32
    // sub-fields were taken before it.
    const char* value = "";
    // Each separator becomes a terminator, so command ends at the first one. "a.b=c" gives command
    // "a" and value "c", while "myParam=on.x" stops at '=' and keeps "on.x" whole.
    int dots = 0;
    for (std::size_t i = 0; i < length && dots < 32; ++i) {
        if (buffer[i] == '.') {
            buffer[i] = '\0';
            ++dots;
        } else if (buffer[i] == '=') {
            buffer[i] = '\0';
            value = buffer + i + 1;
            break;
        }
    }
    const char* command = buffer;

    if (std::strcmp(command, "return") == 0) {
        if (std::strcmp(value, "all") == 0) {
            return joined("myParam=", lights->myParam);
        }
        if (std::strcmp(value, "myParam") == 0) {
            return joined("myParam=", lights->myParam);
        }
        return nullptr;
    }
    // An unchanged instance skips the copy, matches none of the names below and also ends in null.
    if (std::strcmp(command, "instance") == 0 && std::strcmp(value, lights->instance) != 0) {
        copyText(lights->instance, sizeof lights->instance, value);
        return nullptr;
    }
    if (std::strcmp(command, "myParam") == 0) {
        copyText(lights->myParam, sizeof lights->myParam, value);
        return nullptr;
    }
    if (std::strcmp(command, "_events") == 0) {
        // Joining with an empty text puts the constant in a heap block, because floor_release
        // frees whatever it is given.
        return joined("notify=*", "");
    }
    if (std::strcmp(command, "_commands") == 0) {
        return joined("myParam=[value]", "");
    }
    return nullptr;
}

} // namespace

void floor_release(char* answer) {
    std::free(answer);
}

void floor_alarm_button(kova_client_callback* host, const buttonRecord* record) {
    if (std::strcmp(record->id, "ActionAll") == 0 &&
        std::strcmp(record->message->command, "alarm") == 0) {
        return; // not benchmarked
    }
    if (std::strcmp(record->id, "AckAll") != 0) {
        return;
    }
    char list[] = "XI '1' 'alm_'";
    char* answer = host->callback(list, kova_component_command);
    if (answer == nullptr) {
        return;
    }
    const std::size_t length = std::strlen(answer);
    char* ids = static_cast<char*>(std::malloc(length + 1));
    if (ids == nullptr) {
        host->callback(answer, kova_component_release);
        return;
    }
    // The loop cuts the list up in place and sends more commands, so it works on a copy and the
    // host gets its answer back first.
    std::memcpy(ids, answer, length + 1);
    host->callback(answer, kova_component_release);

    char text[256];
    char* id = ids;
    // The length does not change, so this test only keeps an empty list from sending anything;
    // otherwise the loop ends at the break after the last id.
    while (length != 0) {
        char* comma = std::strchr(id, ',');
        if (comma != nullptr) {
            *comma = '\0';
        }
        std::snprintf(text, sizeof text, "TP 'alarm=4' '1' '%s'", id);
        host->callback(text, kova_component_command);

        std::snprintf(text, sizeof text, "TG '1' '%s' 'value'", id);
        char* read = host->callback(text, kova_component_command);
        int value = 0;
        if (read != nullptr) {
            const char* equals = std::strchr(read, '=');
            // The name before '=' must be exactly "value": "value=1" reads 1, whereas "xvalue=1"
            // has six characters there and leaves 0. Testing the length first keeps memcmp within
            // the answer.
            if (equals != nullptr && equals - read == 5 && std::memcmp(read, "value", 5) == 0) {
                value = readInt(equals + 1);
            }
            host->callback(read, kova_component_release);
        }
        // 0 and 2 to 5 are left alone; 1, 6 or a negative value gets the second TP. A missing or
        // different answer counts as 0.
        if (value != 0 && (value < 2 || value > 5)) {
            std::snprintf(text, sizeof text, "TP 'value=4' '1' '%s'", id);
            host->callback(text, kova_component_command);
        }
        if (comma == nullptr) {
            break;
        }
        id = comma + 1;
    }
    std::free(ids);
}
