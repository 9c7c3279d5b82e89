// The floors: the benchmarked paths written as plain C would write them.
//
// Fixed buffers, strcmp, a hand-rolled number read, snprintf where the component formats with it,
// and no string objects. Each floor sends the host exactly the bytes the component sends for the
// same input and reads the host's answers the same way, so the difference in time between the two
// is what the component's structure costs. The floors make the heap copies that the contract
// demands of any implementation (the parser's own copy of a command text, the tokenizer's own
// copy of an SD answer, the code-3 answer, the object itself) and nothing more; what they leave
// out of the component's work is said in the table of operations (operations.h).
#pragma once

#include "kova_client_callback.h"
#include "kova_records.h"

// The state of one hand-written lights panel.
struct floor_lights {
    kova_client_callback* host;
    int device;
    int pcrHouse;
    int pcrProd;
    int scrHouse;
    int scrProd;
    char path[256];
    char myParam[256];
    char instance[256];
};

// Creation: four SD lookups and the PS for panel 1. Null when out of memory.
floor_lights* floor_create(kova_client_callback* host, const char* path);
// Destruction: AS.
void floor_destroy(floor_lights* lights);
// Code 2: SW1 to SW8 on panel 1 send GS.
void floor_button(floor_lights* lights, const buttonRecord* record);
// Code 4: ET.
void floor_timer(floor_lights* lights, int id);
// Code 3: the property rules; a new answer text, or null for an empty answer.
char* floor_command(floor_lights* lights, const char* text);
// Code 5: frees an answer of floor_command.
void floor_release(char* answer);
// Code 2 on an alarm panel: AckAll acknowledges every alarm control of panel 1.
void floor_alarm_button(kova_client_callback* host, const buttonRecord* record);
