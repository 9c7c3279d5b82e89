// The module's only export: the host calls it once for each lights component it creates.
#include "corvane.h"
#include "kova_export.h"

#include <new>

// Returns the new component as the host's handle on it, or null when it cannot be allocated.
// The host destroys it through the interface's virtual destructor.
extern "C" KOVA_EXPORT kova_client_callback* load_kova_client_script(kova_client_callback* host,
                                                                     const char* path) {
    return new (std::nothrow) Corvane(host, path);
}
