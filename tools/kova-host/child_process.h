// Running kova-host again as a child process, for one check of validate or one trial of a
// reproducer, safe from what the component module in the child does.
//
// - The child reports its result on a channel of its own (a pipe that is not standard output,
//   named to the child by --result-channel N as the first words of its command line), so a
//   module that prints a result line itself counts for nothing.
// - What the child writes to standard output is the module's: it is kept up to outputCap bytes
//   and counted beyond that, so a module that floods it costs the parent no memory.
// - The child runs in a process group of its own (a job object on Windows); when it ends, or at
//   the time limit, the whole group is ended, so a module that starts processes of its own
//   leaves none behind, and their hold on the pipes does not keep the parent waiting. When
//   kova-host itself is ended meanwhile (Ctrl-C, SIGTERM, SIGHUP; on Windows in any way, since
//   the job ends with its last handle), the group is ended with it.
//
// child_process.cpp holds a native branch (posix_spawn) and a Windows branch (CreateProcess).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace kova_host {

// The most kept of a child's standard output, and of its result channel.
constexpr std::size_t outputCap = 64 * 1024;

// How a child process ended.
struct child_outcome {
    enum class ending { exited, crashed, timed_out, not_started };
    ending how = ending::not_started;
    int exitCode = 0;              // for exited
    std::string crash;             // for crashed: the signal or exception, in words, and on
                                   // Windows its place: "... at Corvane.dll+0x1a2b"
    std::string result;            // what the child wrote on its result channel
    std::string output;            // the first outputCap bytes it wrote to standard output
    std::uint64_t outputBytes = 0; // how many it wrote there in all
    double seconds = 0;            // how long it ran
};

// A crash as child_outcome::crash says it, without its place on Windows: the signal or the
// exception alone, which stays the same from one run to the next wherever the crash happens.
std::string crashCause(const std::string& crash);

// Runs the program at path exe with "--result-channel N" and then args, its standard output
// captured, and waits at most timeoutSeconds for it; a child still running then is killed.
child_outcome runChild(const std::string& exe, const std::vector<std::string>& args,
                       double timeoutSeconds);

// The same for this executable.
child_outcome runSelf(const std::vector<std::string>& args, double timeoutSeconds);

// The child's side. Takes the channel named by --result-channel (false for a bad value), and
// keeps it from the processes that the module may start.
bool openResultChannel(const std::string& value);
// Writes text on the result channel (nothing when there is none).
void writeResult(const std::string& text);

// The parent's side: the last line of what a child wrote on its result channel that starts with
// one of words, without its line end; empty when there is none. A line cut short by the end of
// the child counts for nothing.
std::string lastLine(const std::string& channel, std::initializer_list<const char*> words);

// Called first in a child process: a crash there must end the process at once with its cause,
// without any crash dialog or debugger. On Windows the child first names the crash's place on
// its result channel (the module and the offset in it), which the parent adds to the crash.
void prepareChild();

// Called before a session runs in the foreground: on Windows a crash writes one line naming its
// exception and its place, "kova-host: the session crashed: exception 0xC0000005 (access
// violation) at Corvane.dll+0x1a2b" (the module that holds the address and the offset from its
// base, or the bare address when no module holds it), and ends the process with the exception's
// code, instead of starting a debugger (whose exit code Wine does not keep).
void reportCrashes();

} // namespace kova_host
