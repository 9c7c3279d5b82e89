// What kova-host needs from the operating system beyond loading a component module (see
// component_module.h): running itself again, or another program, as a child process with a
// time limit, the standard streams, and reading its input files.
//
// platform.cpp is the one file of kova-host that differs between the native build (posix_spawn)
// and the Windows build (CreateProcess).
#pragma once

#include "component_module.h"

#include <cstddef>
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

// Input files, read with the system's own calls, so that a failed read is seen as a failure and
// never taken for the end of the file. "-" is standard input.
// Opens path for reading: a descriptor, or -1 with error set.
int openInput(const std::string& path, std::string& error);
// Reads up to size bytes: the count, 0 at the end of the input, or -1 with error set. On a
// terminal it returns as soon as a line has come.
long readInput(int input, char* buffer, std::size_t size, std::string& error);
// Back to the first byte; false for an input that cannot go back (a pipe, a terminal).
bool rewindInput(int input);
// Closes what openInput opened (standard input stays open).
void closeInput(int input);

} // namespace kova_host
