// What kova-host needs from the operating system beyond loading a component module (see
// component_module.h): running itself again, or another program, as a child process with a
// time limit, and the standard streams.
//
// platform.cpp is the one file of kova-host that differs between the native build (posix_spawn)
// and the Windows build (CreateProcess).
#pragma once

#include "component_module.h"

#include <string>
#include <vector>

namespace kova_host {

// How a child process ended.
struct child_outcome {
    enum class ending { exited, crashed, timed_out, not_started };
    ending how = ending::not_started;
    int exitCode = 0;   // for exited
    std::string crash;  // for crashed: the signal or exception, in words
    std::string output; // everything the child wrote to its standard output
};

// Runs this executable again with args, its standard output captured, and waits at most
// timeoutSeconds for it; a child still running then is killed.
child_outcome runSelf(const std::vector<std::string>& args, double timeoutSeconds);

// The same for the program at path exe.
child_outcome runProgram(const std::string& exe, const std::vector<std::string>& args,
                         double timeoutSeconds);

// Called first in a child process: a crash there must end the process at once with its cause,
// without any crash dialog or debugger.
void prepareChild();

// Standard output carries exactly the bytes written (no line-end translation).
void useBinaryOutput();

bool standardInputIsTerminal();

} // namespace kova_host
