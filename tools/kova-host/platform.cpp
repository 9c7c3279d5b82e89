// The operating system's side of kova-host: the standard streams and reading input files.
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
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kova_host {

#if defined(_WIN32)

void useBinaryOutput() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool standardInputIsTerminal() {
    return _isatty(_fileno(stdin)) != 0;
}

std::string hostName() {
    char name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = sizeof name;
    return GetComputerNameA(name, &size) ? std::string(name, size) : std::string("localhost");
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

void useBinaryOutput() {}

bool standardInputIsTerminal() {
    return isatty(STDIN_FILENO) != 0;
}

std::string hostName() {
    char name[256] = {};
    return gethostname(name, sizeof name - 1) == 0 && name[0] != '\0' ? std::string(name)
                                                                      : std::string("localhost");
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

} // namespace kova_host
