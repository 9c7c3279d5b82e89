// The operating system's side of kova-host: the standard streams, reading input files, the ANSI
// code page.
#include "platform.h"

#include <cerrno>
#include <climits>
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

bool ansiCodePageCharacters(const char* bytes, std::size_t count,
                            std::vector<std::uint32_t>& characters) {
    characters.clear();
    if (count == 0 || count > INT_MAX) {
        return false;
    }
    const int size = static_cast<int>(count);
    const int units = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, size, nullptr, 0);
    if (units <= 0) {
        return false;
    }
    std::vector<wchar_t> wide(static_cast<std::size_t>(units));
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, size, wide.data(), units) !=
        units) {
        return false;
    }
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const std::uint32_t unit = static_cast<std::uint16_t>(wide[i]);
        const std::uint32_t next =
            i + 1 < wide.size() ? static_cast<std::uint16_t>(wide[i + 1]) : 0;
        if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            characters.push_back(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
            ++i;
        } else {
            characters.push_back(unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
        }
    }
    return true;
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

bool ansiCodePageCharacters(const char*, std::size_t, std::vector<std::uint32_t>& characters) {
    characters.clear();
    return false;
}

#endif

} // namespace kova_host
