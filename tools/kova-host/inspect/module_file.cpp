// Reading a module file whole, with the system's own calls: natively the file is opened without
// blocking and its type checked on the open descriptor, so that a FIFO (whose open would wait for
// a writer) or a file swapped in between cannot hold inspect up; on Windows the same through the
// handle's type.
#include "inspect/module_file.h"

#if defined(_WIN32)
#include "component_module.h"

#include <windows.h>

#include <algorithm>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kova_host {

namespace {

// The shift is done in 64 bits, giving 268435456 bytes. A file of exactly that size still passes,
// as both readers refuse only a larger one, and they do so before any memory is taken for it.
constexpr std::uint64_t maxModuleSize = std::uint64_t{256} << 20;
const char* const tooLarge = "too large for a module (over 256 MiB)";

std::string notAFile(const char* what) {
    return std::string(what) + ", not a module file";
}

} // namespace

#if defined(_WIN32)

bool readModuleFile(const std::string& path, std::vector<unsigned char>& bytes,
                    std::string& error) {
    // CreateFileA, called without backup semantics, fails on a folder with a plain access error,
    // so a folder is named here first. A path that does not exist passes this test and gets its
    // reason from the failed open below.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = notAFile("a folder");
        return false;
    }
    // Sharing all access lets a module be read while another process has it open, even for
    // writing. Its size can therefore change during the read, which the loop below allows for.
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot read the file: " + kova_system_message(GetLastError());
        return false;
    }
    const DWORD type = GetFileType(file);
    LARGE_INTEGER size{};
    bool read = false;
    // The type is settled before the size is asked for, because only a disk file has a size that
    // bounds the loop.
    if (type == FILE_TYPE_CHAR) {
        error = notAFile("a device");
    } else if (type == FILE_TYPE_PIPE) {
        error = notAFile("a pipe (a FIFO)");
    } else if (type != FILE_TYPE_DISK) {
        error = "not a regular file";
    } else if (!GetFileSizeEx(file, &size)) {
        error = "cannot read the file: " + kova_system_message(GetLastError());
    } else if (static_cast<std::uint64_t>(size.QuadPart) > maxModuleSize) {
        error = tooLarge;
    } else {
        // Until here bytes is untouched. After a failure further down it has the full size but
        // only part of the content, so it counts only when the result is true. An empty file skips
        // the loop and succeeds.
        bytes.resize(static_cast<std::size_t>(size.QuadPart));
        std::size_t done = 0;
        read = true;
        while (read && done < bytes.size()) {
            DWORD got = 0;
            // At most 1 MiB is asked for at a time, so the count fits a DWORD: a file of 2.5 MiB
            // takes at least three reads.
            const DWORD want =
                static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
            if (!ReadFile(file, bytes.data() + done, want, &got, nullptr)) {
                error = "cannot read the file: " + kova_system_message(GetLastError());
                read = false;
            } else if (got == 0) {
                // The end came before the size measured above. Accepting it would pass off the
                // zeros left by resize as file content.
                error = "cannot read the file: it became shorter while it was read";
                read = false;
            }
            done += got;
        }
    }
    // Closed only after the error texts are built, since this call may change what GetLastError
    // returns.
    CloseHandle(file);
    return read;
}

#else

namespace {

std::string kindOf(mode_t mode) {
    return S_ISDIR(mode)    ? notAFile("a folder")
           : S_ISFIFO(mode) ? notAFile("a FIFO (named pipe)")
           : S_ISCHR(mode)  ? notAFile("a character device")
           : S_ISBLK(mode)  ? notAFile("a block device")
           : S_ISSOCK(mode) ? notAFile("a socket")
                            : std::string("not a regular file");
}

} // namespace

bool readModuleFile(const std::string& path, std::vector<unsigned char>& bytes,
                    std::string& error) {
    // O_NONBLOCK: the open of a FIFO returns at once; a regular file reads the same with it.
    const int file = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file < 0) {
        error = std::string("cannot read the file: ") + std::strerror(errno);
        return false;
    }
    struct stat info {};
    bool read = false;
    if (fstat(file, &info) != 0) {
        error = std::string("cannot read the file: ") + std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        error = kindOf(info.st_mode);
    } else if (static_cast<std::uint64_t>(info.st_size) > maxModuleSize) {
        error = tooLarge;
    } else {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        read = true;
        while (read && done < bytes.size()) {
            const ssize_t got = ::read(file, bytes.data() + done, bytes.size() - done);
            // A signal interrupted the call before it read anything, so the same range is asked
            // for again.
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                error = std::string("cannot read the file: ") + std::strerror(errno);
                read = false;
            } else if (got == 0) {
                error = "cannot read the file: it became shorter while it was read";
                read = false;
            } else {
                // A read may return less than was asked for, so the next one starts where this one
                // stopped.
                done += static_cast<std::size_t>(got);
            }
        }
    }
    close(file);
    return read;
}

#endif

} // namespace kova_host
