// The one place that knows how this module exports its entry point.
#pragma once

#if defined(_WIN32)
#define KOVA_EXPORT __declspec(dllexport)
#else
#define KOVA_EXPORT __attribute__((visibility("default")))
#endif
