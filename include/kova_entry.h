// The entry point of a component module: the one function a host looks up in it.
//
// A host loads the module (LoadLibrary, dlopen), finds load_kova_client_script by its plain,
// undecorated name (GetProcAddress, dlsym) as a load_kova_client_script_fn, and calls it once
// for each component it creates:
// - host is the host's side of the interface. It may be null, for a host that wants no commands;
//   otherwise it must outlive the component and already accept calls, since the component
//   usually sends its first commands (and hands their answers back) before the entry returns.
// - path is a NUL-terminated text (for Corvane, the folder of its panel files), valid only
//   during the call; the component keeps its own copy of what it needs.
// - The result is the new component, which the host drives through its callback and destroys
//   through the interface's virtual destructor (delete), never by freeing it; or null when no
//   component could be made (out of memory), which the host must accept.
// On 32-bit Windows the entry is __cdecl, whatever the host compiler's default convention.
//
// Exporting: the build of a component module defines KOVA_BUILDING_COMPONENT, and its one
// definition of the entry then carries KOVA_EXPORT from this declaration. Everywhere else (hosts,
// tools, programs that link a component's code directly) this is a plain declaration, which
// exports and imports nothing.
#pragma once

#include "kova_client_callback.h"
#include "kova_platform.h"

#if defined(KOVA_BUILDING_COMPONENT)
#define KOVA_ENTRY_EXPORT KOVA_EXPORT
#else
#define KOVA_ENTRY_EXPORT
#endif

extern "C" KOVA_ENTRY_EXPORT kova_client_callback* KOVA_CDECL
load_kova_client_script(kova_client_callback* host, const char* path);

// The entry as a host holds it after looking it up by name.
typedef kova_client_callback*(KOVA_CDECL* load_kova_client_script_fn)(kova_client_callback* host,
                                                                      const char* path);
