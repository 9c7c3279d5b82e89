// The debug-output channel: the one place that knows where diagnostics go.
//
// On Windows the text goes to OutputDebugStringA, where a debugger or a debug-output viewer
// sees it; elsewhere it goes to standard error. The text is written as it stands, no line end
// is added. A null text writes nothing.
#pragma once

void kova_debug_output(const char* text);
