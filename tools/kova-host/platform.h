// What kova-host needs from the operating system beyond loading a component module (see
// component_module.h) and running child processes (child_process.h): the standard streams, and
// reading its input files.
//
// platform.cpp is, with child_process.cpp, one of the two files of kova-host that differ between
// the native build and the Windows build.
#pragma once

#include <cstddef>
#include <string>

namespace kova_host {

// Standard output carries exactly the bytes written (no line-end translation).
void useBinaryOutput();

bool standardInputIsTerminal();

// The name of this machine, for reports; "localhost" when it cannot be found.
std::string hostName();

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
