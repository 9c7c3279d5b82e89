// Child processes of kova-host: a result channel of their own, capped output, and a process
// group (a job object on Windows) that is ended whole.
#include "child_process.h"

#include "component_module.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace kova_host {

namespace {

// What puts a crash's place after its cause: "exception 0xC0000005 (access violation) at
// Corvane.dll+0x1a2b".
const char* const placeMark = " at ";

// Keeps bytes up to the cap and counts them all.
void keep(std::string& kept, std::uint64_t& count, const char* bytes, std::size_t size) {
    count += size;
    if (kept.size() < outputCap) {
        kept.append(bytes, std::min(size, outputCap - kept.size()));
    }
}

} // namespace

#if defined(_WIN32)

namespace {

HANDLE resultChannel = INVALID_HANDLE_VALUE;

// One argument for a command line that the C runtime splits again the usual way.
std::string quoteArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
        return argument;
    }
    std::string quoted = "\"";
    std::string::size_type backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        quoted += c;
        backslashes = 0;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

std::string describeException(DWORD code) {
    const char* name = nullptr;
    switch (code) {
    case 0xC0000005:
        name = "access violation";
        break;
    case 0xC00000FD:
        name = "stack overflow";
        break;
    case 0xC0000094:
        name = "integer division by zero";
        break;
    case 0xC000001D:
        name = "illegal instruction";
        break;
    case 0xC0000409:
        name = "fast fail";
        break;
    case 0x80000003:
        name = "breakpoint";
        break;
    default:
        break;
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
    return std::string("exception ") + hex +
           (name != nullptr ? std::string(" (") + name + ")" : "");
}

// Reads what a pipe holds now, without waiting; false once the pipe is closed at the other end.
bool drain(HANDLE pipe, std::string& kept, std::uint64_t& count) {
    char buffer[65536];
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) {
            return false;
        }
        if (available == 0) {
            return true;
        }
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr)) {
            return false;
        }
        keep(kept, count, buffer, got);
    }
}

// What a crashing child writes on its result channel before it ends: the place of the crash,
// which its exit code (the exception's code) cannot carry.
const char crashPlaceLine[] = "CRASHED at ";

// Whether a loaded module's image, as its headers in memory give its size, holds the address.
bool holds(HMODULE module, std::uintptr_t address) {
    const auto base = reinterpret_cast<std::uintptr_t>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return address >= base && address - base < nt->OptionalHeader.SizeOfImage;
}

// Where an address lies, into text: "Corvane.dll+0x1a2b", the file name of the module that holds
// it and the offset from the module's base (an RVA, which the module's PDB knows), or "0x..."
// when it lies in no module. No allocation: it runs in a process that has crashed. The module's
// size is checked too: Wine gives the program's own module for the address 0.
void describePlace(const void* address, char* text, std::size_t size) {
    const auto value = reinterpret_cast<std::uintptr_t>(address);
    HMODULE module = nullptr;
    char path[MAX_PATH];
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(address), &module) &&
        module != nullptr && holds(module, value)) {
        const DWORD length = GetModuleFileNameA(module, path, sizeof path);
        if (length > 0 && length < sizeof path) {
            const char* name = path;
            for (const char* at = path; *at != '\0'; ++at) {
                if (*at == '\\' || *at == '/') {
                    name = at + 1;
                }
            }
            std::snprintf(
                text, size, "%s+0x%lx", name,
                static_cast<unsigned long>(value - reinterpret_cast<std::uintptr_t>(module)));
            return;
        }
    }
    std::snprintf(text, size, "0x%lx", static_cast<unsigned long>(value));
}

// The place a crashed child named on its result channel, as " at PLACE"; empty when it named none.
std::string reportedPlace(const std::string& channel) {
    const std::string line = lastLine(channel, {crashPlaceLine});
    return line.empty() ? line : placeMark + line.substr(sizeof crashPlaceLine - 1, 300);
}

// In a child: names the place on the result channel, then ends the process with the exception's
// code, which the parent reads as its exit code.
LONG WINAPI endOnException(EXCEPTION_POINTERS* info) {
    if (resultChannel != INVALID_HANDLE_VALUE) {
        char line[MAX_PATH + 64];
        const int length = std::snprintf(line, sizeof line, "%s", crashPlaceLine);
        if (length > 0) {
            describePlace(info->ExceptionRecord->ExceptionAddress, line + length,
                          sizeof line - static_cast<std::size_t>(length) - 1);
            std::strcat(line, "\n");
            DWORD written = 0;
            WriteFile(resultChannel, line, static_cast<DWORD>(std::strlen(line)), &written,
                      nullptr);
        }
    }
    TerminateProcess(GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// In the foreground: the same end, after one line on standard error that names the exception
// and its place. The line is built on the stack and written with the system's call: the C
// runtime may be what broke.
LONG WINAPI reportAndEndOnException(EXCEPTION_POINTERS* info) {
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    char place[MAX_PATH + 32];
    describePlace(info->ExceptionRecord->ExceptionAddress, place, sizeof place);
    char line[MAX_PATH + 128];
    const int length =
        std::snprintf(line, sizeof line, "kova-host: the session crashed: %s at %s\n",
                      describeException(code).c_str(), place);
    DWORD written = 0;
    if (length > 0) {
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), line,
                  static_cast<DWORD>(std::min<int>(length, sizeof line - 1)), &written, nullptr);
    }
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

// A pipe whose write end the child inherits; the read end stays with the parent.
bool inheritedPipe(HANDLE& readEnd, HANDLE& writeEnd) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        return false;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    return true;
}

// A job that ends every process in it when it is closed.
HANDLE killingJob() {
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    if (job == nullptr) {
        return nullptr;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    return job;
}

} // namespace

child_outcome runChild(const std::string& exe, const std::vector<std::string>& args,
                       double timeoutSeconds) {
    child_outcome outcome;
    HANDLE outRead = nullptr;
    HANDLE outWrite = nullptr;
    HANDLE resultRead = nullptr;
    HANDLE resultWrite = nullptr;
    if (!inheritedPipe(outRead, outWrite)) {
        return outcome;
    }
    if (!inheritedPipe(resultRead, resultWrite)) {
        CloseHandle(outRead);
        CloseHandle(outWrite);
        return outcome;
    }
    std::string commandLine = quoteArgument(exe) + " --result-channel " +
                              std::to_string(reinterpret_cast<std::uintptr_t>(resultWrite));
    for (const std::string& arg : args) {
        commandLine += " " + quoteArgument(arg);
    }

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = outWrite;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const ULONGLONG started = GetTickCount64();
    // Suspended until it is in its job, so that nothing it starts can escape the job.
    const BOOL created =
        CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, TRUE,
                       CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &startup, &process);
    CloseHandle(outWrite);
    CloseHandle(resultWrite);
    if (!created) {
        CloseHandle(outRead);
        CloseHandle(resultRead);
        return outcome;
    }
    HANDLE job = killingJob();
    if (job != nullptr && !AssignProcessToJobObject(job, process.hProcess)) {
        CloseHandle(job); // kova-host in a job that allows none inside: the child alone, then
        job = nullptr;
    }
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);

    const ULONGLONG deadline = started + static_cast<ULONGLONG>(timeoutSeconds * 1000.0 + 0.5);
    std::uint64_t resultBytes = 0;
    bool finished = false;
    while (!finished) {
        drain(outRead, outcome.output, outcome.outputBytes);
        drain(resultRead, outcome.result, resultBytes);
        if (WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0) {
            finished = true;
        } else if (GetTickCount64() >= deadline) {
            break;
        }
    }
    // The whole job: the child, if it still runs, and every process it started.
    if (job != nullptr) {
        TerminateJobObject(job, 1);
    } else if (!finished) {
        TerminateProcess(process.hProcess, 1);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    outcome.seconds = static_cast<double>(GetTickCount64() - started) / 1000.0;
    // What is left in the pipes; a process outside the job may still hold them, so no waiting.
    drain(outRead, outcome.output, outcome.outputBytes);
    drain(resultRead, outcome.result, resultBytes);
    if (!finished) {
        outcome.how = child_outcome::ending::timed_out;
    } else {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        if (code >= 0x80000000u) {
            outcome.how = child_outcome::ending::crashed;
            outcome.crash = describeException(code) + reportedPlace(outcome.result);
        } else {
            outcome.how = child_outcome::ending::exited;
            outcome.exitCode = static_cast<int>(code);
        }
    }
    if (job != nullptr) {
        CloseHandle(job);
    }
    CloseHandle(outRead);
    CloseHandle(resultRead);
    CloseHandle(process.hProcess);
    return outcome;
}

bool openResultChannel(const std::string& value) {
    char* end = nullptr;
    const unsigned long long handle = std::strtoull(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0') {
        return false;
    }
    resultChannel = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(handle));
    // Not passed on to the processes a module starts.
    SetHandleInformation(resultChannel, HANDLE_FLAG_INHERIT, 0);
    return true;
}

void writeResult(const std::string& text) {
    if (resultChannel == INVALID_HANDLE_VALUE) {
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
        return;
    }
    DWORD written = 0;
    WriteFile(resultChannel, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

void prepareChild() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(endOnException);
}

void reportCrashes() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(reportAndEndOnException);
}

#else

namespace {

// The child's end of the result channel.
const int resultDescriptor = 3;
int resultChannel = -1;

std::string describeSignal(int signal) {
    const char* name = nullptr;
    switch (signal) {
    case SIGSEGV:
        name = "SIGSEGV";
        break;
    case SIGABRT:
        name = "SIGABRT";
        break;
    case SIGBUS:
        name = "SIGBUS";
        break;
    case SIGFPE:
        name = "SIGFPE";
        break;
    case SIGILL:
        name = "SIGILL";
        break;
    case SIGTRAP:
        name = "SIGTRAP";
        break;
    case SIGKILL:
        name = "SIGKILL";
        break;
    case SIGTERM:
        name = "SIGTERM";
        break;
    default:
        break;
    }
    return "signal " + std::to_string(signal) +
           (name != nullptr ? std::string(" (") + name + ")" : std::string());
}

double now() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

void describeStatus(int status, child_outcome& outcome) {
    if (WIFSIGNALED(status)) {
        outcome.how = child_outcome::ending::crashed;
        outcome.crash = describeSignal(WTERMSIG(status));
    } else {
        outcome.how = child_outcome::ending::exited;
        outcome.exitCode = WEXITSTATUS(status);
    }
}

// A pipe whose ends sit above the standard descriptors, closed on exec (the child gets its end
// by a dup2 of the spawn), the parent's end not blocking.
bool makePipe(int ends[2]) {
    int raw[2];
    if (pipe(raw) != 0) {
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        ends[i] = fcntl(raw[i], F_DUPFD_CLOEXEC, 10);
        close(raw[i]);
    }
    if (ends[0] < 0 || ends[1] < 0) {
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    return true;
}

// Reads what a pipe holds now; false once it is closed at the other end.
bool drain(int pipe, std::string& kept, std::uint64_t& count) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(pipe, buffer, sizeof buffer);
        if (got > 0) {
            keep(kept, count, buffer, static_cast<std::size_t>(got));
        } else if (got == 0) {
            return false;
        } else if (errno != EINTR) {
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
    }
}

// Whether the child has ended, without reaping it: until it is reaped its process id, and so
// its group's id, cannot go to another process.
bool hasEnded(pid_t child) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == child;
}

// The process group of the child that runs now, or 0. A signal that ends kova-host (Ctrl-C,
// kill, a closed terminal) ends that group first: it is a group of its own, so the signal
// reaches only kova-host, and the check's child would run on without it.
volatile std::sig_atomic_t runningGroup = 0;
const int endingSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void endRunningGroup(int signal) {
    const pid_t group = static_cast<pid_t>(runningGroup);
    if (group > 0) {
        kill(-group, SIGKILL);
    }
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigaction(signal, &plain, nullptr);
    raise(signal);
}

// Installed once, for each of endingSignals that still has its default action (one that is
// ignored, as nohup ignores SIGHUP, stays ignored).
void endGroupOnSignals() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    for (const int signal : endingSignals) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            struct sigaction ending {};
            ending.sa_handler = endRunningGroup;
            sigemptyset(&ending.sa_mask);
            sigaction(signal, &ending, nullptr);
        }
    }
}

// The ending signals held back while a child starts, so that none arrives between its start and
// runningGroup naming it.
sigset_t blockEndingSignals() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal : endingSignals) {
        sigaddset(&blocked, signal);
    }
    sigset_t before;
    sigprocmask(SIG_BLOCK, &blocked, &before);
    return before;
}

} // namespace

child_outcome runChild(const std::string& exe, const std::vector<std::string>& args,
                       double timeoutSeconds) {
    child_outcome outcome;
    endGroupOnSignals();
    int out[2];
    int result[2];
    if (!makePipe(out)) {
        return outcome;
    }
    if (!makePipe(result)) {
        close(out[0]);
        close(out[1]);
        return outcome;
    }
    std::vector<std::string> words = {exe, "--result-channel", std::to_string(resultDescriptor)};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(&word[0]);
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, result[1], resultDescriptor);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attributes, 0); // a group of its own, named by its process id
    const sigset_t unblocked = blockEndingSignals();
    posix_spawnattr_setsigmask(&attributes, &unblocked); // the child starts with kova-host's mask
    pid_t child = 0;
    const double started = now();
    const int failed =
        posix_spawn(&child, words[0].c_str(), &actions, &attributes, argv.data(), environ);
    runningGroup = failed == 0 ? static_cast<std::sig_atomic_t>(child) : 0;
    sigprocmask(SIG_SETMASK, &unblocked, nullptr);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(result[1]);
    if (failed != 0) {
        close(out[0]);
        close(result[0]);
        return outcome;
    }

    const double deadline = started + timeoutSeconds;
    std::uint64_t resultBytes = 0;
    bool outOpen = true;
    bool resultOpen = true;
    bool ended = false;
    for (;;) {
        if (hasEnded(child)) {
            ended = true;
            break;
        }
        const double left = deadline - now();
        if (left <= 0) {
            break;
        }
        const int wait = left > 0.01 ? 10 : static_cast<int>(left * 1000.0) + 1;
        pollfd open[2];
        nfds_t count = 0;
        if (outOpen) {
            open[count++] = pollfd{out[0], POLLIN, 0};
        }
        if (resultOpen) {
            open[count++] = pollfd{result[0], POLLIN, 0};
        }
        if (count == 0) {
            // Both pipes closed: the child is ending, or runs on without them.
            const timespec pause{0, 1000 * 1000};
            nanosleep(&pause, nullptr);
            continue;
        }
        if (poll(open, count, wait) > 0) {
            outOpen = outOpen && drain(out[0], outcome.output, outcome.outputBytes);
            resultOpen = resultOpen && drain(result[0], outcome.result, resultBytes);
        }
    }
    // The whole group: the child, if it still runs, and every process it started.
    kill(-child, SIGKILL);
    runningGroup = 0;
    int status = 0;
    waitpid(child, &status, 0);
    outcome.seconds = now() - started;
    // What is left in the pipes; a process that left the group may still hold them, so no
    // waiting.
    drain(out[0], outcome.output, outcome.outputBytes);
    drain(result[0], outcome.result, resultBytes);
    close(out[0]);
    close(result[0]);
    if (!ended) {
        outcome.how = child_outcome::ending::timed_out;
        return outcome;
    }
    describeStatus(status, outcome);
    return outcome;
}

bool openResultChannel(const std::string& value) {
    char* end = nullptr;
    const long descriptor = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || descriptor < 0 ||
        fcntl(static_cast<int>(descriptor), F_GETFD) < 0) {
        return false;
    }
    resultChannel = static_cast<int>(descriptor);
    // Not passed on to the programs a module runs.
    fcntl(resultChannel, F_SETFD, FD_CLOEXEC);
    return true;
}

void writeResult(const std::string& text) {
    if (resultChannel < 0) {
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
        return;
    }
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t wrote = write(resultChannel, text.data() + written, text.size() - written);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return;
        }
        written += static_cast<std::size_t>(wrote);
    }
}

void prepareChild() {
    // A crashing component is an expected result here; it leaves no core file behind.
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

void reportCrashes() {
    // The signal itself ends the process, and the shell names it.
}

#endif

std::string crashCause(const std::string& crash) {
    return crash.substr(0, crash.find(placeMark));
}

std::string lastLine(const std::string& channel, std::initializer_list<const char*> words) {
    std::string last;
    std::string::size_type at = 0;
    while (at < channel.size()) {
        const std::string::size_type end = channel.find('\n', at);
        if (end == std::string::npos) {
            break;
        }
        for (const char* word : words) {
            const std::size_t length = std::strlen(word);
            if (end - at >= length && channel.compare(at, length, word) == 0) {
                last = channel.substr(at, end - at);
            }
        }
        at = end + 1;
    }
    return last;
}

child_outcome runSelf(const std::vector<std::string>& args, double timeoutSeconds) {
    return runChild(kova_own_executable(), args, timeoutSeconds);
}

} // namespace kova_host
