// The library that faulty_missing_import imports from on Windows, built into a folder of its
// own where the loader never looks: the module is linked against it and cannot be loaded.
#include "kova_platform.h"

extern "C" KOVA_EXPORT void kova_absent_function() {}
