// The module's only export: the host calls it once for each lights component it creates.
#include "corvane.h"
#include "kova_entry.h"

#include <new>

// A new Corvane as the host's handle on it, or null when it cannot be allocated.
kova_client_callback* KOVA_CDECL load_kova_client_script(kova_client_callback* host,
                                                         const char* path) {
    return new (std::nothrow) Corvane(host, path);
}
