// The debug-output channel: the one place that knows where diagnostics go.
//
// On Windows the text goes to OutputDebugStringA, where a debugger or a debug-output viewer
// sees it; elsewhere it goes to standard error. The text is written as it stands, no line end
// is added. A null text writes nothing.
//
// A program that links the helper's code into itself (a fuzz target, a test) can send the texts
// somewhere else instead, through kova_set_debug_output. A component module never calls it, so
// in a module the channel is always the one above.
#pragma once

void kova_debug_output(const char* text);

// Receives each non-null text in place of the channel.
using kova_debug_output_fn = void (*)(const char* text);

// From now on kova_debug_output hands its texts to output; null restores the channel. Meant for
// a program's start, before any component runs: nothing guards a change during a call.
void kova_set_debug_output(kova_debug_output_fn output);
