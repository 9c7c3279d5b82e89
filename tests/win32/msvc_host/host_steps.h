// The host's steps that every component's expectations take: creating a component through its
// entry, pressing a button and sending a property command, each the way the host does it.
#pragma once

#include "msvc_interface.h"
#include "test_host.h"

// Calls the entry with host and path, and checks that it gave a component and was __cdecl.
kova_client_callback* createComponent(load_kova_client_script_fn entry, kova_client_callback* host,
                                      const char* path);

// Sends code 2 with a record of the host's own: the button id on panel, its message
// "command=value" (or "command" alone) parsed as the host parses it. Checks the null result.
void pressButton(kova_client_callback* component, const char* panel, const char* id,
                 const char* message);

// Sends a property command with code 3; its answer must be the expected text (null for none),
// and goes back to the component with code 5.
void property(kova_client_callback* component, const char* command, const char* expected);

// Sends codes 0, 1, 6, 7 and unknown ones, each of which must return null and send nothing.
void sendIgnoredCodes(kova_client_callback* component, TestHost& host);

// Deletes the component as the host does, through slot 0 of its table with bit 0 set (the
// component's destructors, then its memory), which must send AS; then checks the hand-backs
// and codes of the whole life.
void destroyComponent(kova_client_callback* component, TestHost& host);
