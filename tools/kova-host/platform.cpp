// The operating system's side of kova-host: child processes with a time limit, crash handling in
// a child, and the standard streams.
#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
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

#if defined(_WIN32)

namespace {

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

void drain(HANDLE pipe, std::string& output, bool toTheEnd) {
    char buffer[4096];
    for (;;) {
        DWORD available = 0;
        if (!toTheEnd &&
            (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0)) {
            return;
        }
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) || got == 0) {
            return;
        }
        output.append(buffer, got);
    }
}

LONG WINAPI endOnException(EXCEPTION_POINTERS* info) {
    TerminateProcess(GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

child_outcome runProgram(const std::string& exe, const std::vector<std::string>& args,
                         double timeoutSeconds) {
    child_outcome outcome;
    std::string commandLine = quoteArgument(exe);
    for (const std::string& arg : args) {
        commandLine += " " + quoteArgument(arg);
    }

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        return outcome;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return outcome;
    }
    CloseHandle(process.hThread);

    const ULONGLONG deadline =
        GetTickCount64() + static_cast<ULONGLONG>(timeoutSeconds * 1000.0 + 0.5);
    bool finished = false;
    while (!finished) {
        drain(readEnd, outcome.output, false);
        if (WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0) {
            finished = true;
        } else if (GetTickCount64() >= deadline) {
            break;
        }
    }
    if (!finished) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        outcome.how = child_outcome::ending::timed_out;
    } else {
        drain(readEnd, outcome.output, true);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        if (code >= 0x80000000u) {
            outcome.how = child_outcome::ending::crashed;
            outcome.crash = describeException(code);
        } else {
            outcome.how = child_outcome::ending::exited;
            outcome.exitCode = static_cast<int>(code);
        }
    }
    CloseHandle(readEnd);
    CloseHandle(process.hProcess);
    return outcome;
}

void prepareChild() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(endOnException);
}

void useBinaryOutput() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool standardInputIsTerminal() {
    return _isatty(_fileno(stdin)) != 0;
}

int openInput(const std::string& path, std::string& error) {
    if (path == "-") {
        _setmode(_fileno(stdin), _O_BINARY);
        return _fileno(stdin);
    }
    struct _stat64 info {};
    if (_stat64(path.c_str(), &info) == 0 && (info.st_mode & _S_IFDIR) != 0) {
        error = "Is a directory"; // as a read of one says elsewhere
        return -1;
    }
    const int input = _open(path.c_str(), _O_RDONLY | _O_BINARY);
    if (input < 0) {
        error = std::strerror(errno);
    }
    return input;
}

long readInput(int input, char* buffer, std::size_t size, std::string& error) {
    const int got = _read(input, buffer, static_cast<unsigned>(size > 65536 ? 65536 : size));
    if (got < 0) {
        error = std::strerror(errno);
    }
    return got;
}

bool rewindInput(int input) {
    return _lseeki64(input, 0, SEEK_SET) == 0;
}

void closeInput(int input) {
    if (input >= 0 && input != _fileno(stdin)) {
        _close(input);
    }
}

#else

namespace {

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

} // namespace

child_outcome runProgram(const std::string& exe, const std::vector<std::string>& args,
                         double timeoutSeconds) {
    child_outcome outcome;
    std::vector<std::string> words;
    words.push_back(exe);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(&word[0]);
    }
    argv.push_back(nullptr);

    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return outcome;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    pid_t child = 0;
    const int failed = posix_spawn(&child, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (failed != 0) {
        close(pipeEnds[0]);
        return outcome;
    }

    const double deadline = now() + timeoutSeconds;
    bool endOfOutput = false;
    int status = 0;
    bool finished = false;
    while (!finished) {
        const double left = deadline - now();
        if (left <= 0) {
            break;
        }
        if (endOfOutput) {
            const pid_t done = waitpid(child, &status, WNOHANG);
            if (done == child) {
                finished = true;
            } else {
                const timespec pause{0, 5 * 1000 * 1000};
                nanosleep(&pause, nullptr);
            }
            continue;
        }
        pollfd readable{pipeEnds[0], POLLIN, 0};
        const int wait = left > 0.1 ? 100 : static_cast<int>(left * 1000.0) + 1;
        if (poll(&readable, 1, wait) > 0) {
            char buffer[4096];
            const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
            if (got > 0) {
                outcome.output.append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                endOfOutput = true;
            }
        }
    }
    close(pipeEnds[0]);
    if (!finished) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        outcome.how = child_outcome::ending::timed_out;
        return outcome;
    }
    describeStatus(status, outcome);
    return outcome;
}

void prepareChild() {
    // A crashing component is an expected result here; it leaves no core file behind.
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

void useBinaryOutput() {}

bool standardInputIsTerminal() {
    return isatty(STDIN_FILENO) != 0;
}

int openInput(const std::string& path, std::string& error) {
    if (path == "-") {
        return STDIN_FILENO;
    }
    // A directory opens here, and its first read fails.
    const int input = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0) {
        error = std::strerror(errno);
    }
    return input;
}

long readInput(int input, char* buffer, std::size_t size, std::string& error) {
    for (;;) {
        const ssize_t got = read(input, buffer, size);
        if (got >= 0) {
            return static_cast<long>(got);
        }
        if (errno != EINTR) {
            error = std::strerror(errno);
            return -1;
        }
    }
}

bool rewindInput(int input) {
    return lseek(input, 0, SEEK_SET) == 0;
}

void closeInput(int input) {
    if (input >= 0 && input != STDIN_FILENO) {
        close(input);
    }
}

#endif

child_outcome runSelf(const std::vector<std::string>& args, double timeoutSeconds) {
    return runProgram(kova_own_executable(), args, timeoutSeconds);
}

} // namespace kova_host
