// The operating system's side of kova-host: the standard streams, reading input files, writing
// output files, the ANSI code page.
#include "platform.h"

#include "component_module.h"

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
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kova_host {

#if defined(_WIN32)

void useBinaryOutput() {
    // Text mode would turn each "\n" written into "\r\n", so both streams are switched before
    // anything is printed.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool standardInputIsTerminal() {
    return _isatty(_fileno(stdin)) != 0;
}

std::string hostName() {
    char name[MAX_COMPUTERNAME_LENGTH + 1];
    // The call takes the size of the buffer and gives back the length of the name without its
    // final zero, which is why the string is built from name and size.
    DWORD size = sizeof name;
    return GetComputerNameA(name, &size) ? std::string(name, size) : std::string("localhost");
}

int openInput(const std::string& path, std::string& error) {
    if (path == "-") {
        // Binary mode keeps "\r\n" and a Ctrl-Z byte as they are; text mode would change the first
        // and take the second for the end of the input.
        _setmode(_fileno(stdin), _O_BINARY);
        return _fileno(stdin);
    }
    struct _stat64 info {};
    // _open refuses a folder with a mere permission error, so folders are picked out first to give
    // the clearer reason. When _stat64 itself fails, _open below finds and reports the cause.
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
    // One call asks for at most 65536 bytes, since _read gives its count as an int. A larger
    // request just comes back short, and the caller reads on until it gets 0.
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
    // Takes -1 as well, so the result of a failed openInput can be passed here without a test.
    if (input >= 0 && input != _fileno(stdin)) {
        _close(input);
    }
}

unsigned ansiCodePage() {
    return GetACP();
}

bool codePageLeadByte(unsigned codePage, unsigned char byte) {
    // Windows reads code page 0 as CP_ACP, the system's default, whereas here 0 means none; it
    // must be answered before the call.
    return codePage != 0 && IsDBCSLeadByteEx(codePage, byte) != FALSE;
}

bool codePageCharacters(unsigned codePage, const char* bytes, std::size_t count,
                        std::vector<std::uint32_t>& characters) {
    // Cleared before any test, so every false return before the conversion loop leaves an empty
    // list and no characters from an earlier call.
    characters.clear();
    // Code page 0 would be taken for the system's default, a count of 0 is an error to
    // MultiByteToWideChar, and its lengths are ints, hence the upper limit.
    if (codePage == 0 || count == 0 || count > INT_MAX) {
        return false;
    }
    const int size = static_cast<int>(count);
    // The first call only measures; the second fills a buffer of just that size.
    // MB_ERR_INVALID_CHARS makes bytes with no character in the code page fail the call instead of
    // being silently replaced.
    const int units = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, size, nullptr, 0);
    if (units <= 0) {
        return false;
    }
    std::vector<wchar_t> wide(static_cast<std::size_t>(units));
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, size, wide.data(), units) !=
        units) {
        return false;
    }
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const std::uint32_t unit = static_cast<std::uint16_t>(wide[i]);
        // The last unit gets 0 as its successor, which is no low surrogate, so a high surrogate at
        // the end counts as unpaired.
        const std::uint32_t next =
            i + 1 < wide.size() ? static_cast<std::uint16_t>(wide[i + 1]) : 0;
        if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600. The extra ++i skips the low half, which is already used.
            characters.push_back(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
            ++i;
        } else {
            // A surrogate without its partner is no character and becomes U+FFFD, the replacement
            // character; any other unit is its own code point.
            characters.push_back(unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
        }
    }
    return true;
}

namespace {

// The kind decides how a path is written: other takes the bytes directly, while none and file go
// through a temporary file and a rename. checkWritable refuses folder.
enum class path_kind { none, folder, file, other };

// What is at path: nothing, a folder, a file, or something else (a device such as NUL, a pipe).
path_kind kindOf(const std::string& path) {
    // Access 0 asks only for the file's attributes, so a file that may not be read can still be
    // classified. FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileA open a folder.
    HANDLE handle =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // Any other failure, such as denied access, means that something is there; it counts as a
        // file, and the later steps report why it cannot be written.
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? path_kind::none
                                                                            : path_kind::file;
    }
    path_kind kind = path_kind::other;
    BY_HANDLE_FILE_INFORMATION info{};
    // File information is asked only of disk handles. NUL or a pipe fails the first test and stays
    // other.
    if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info)) {
        kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? path_kind::folder
                                                                       : path_kind::file;
    }
    CloseHandle(handle);
    return kind;
}

std::string lastError() {
    return kova_system_message(GetLastError());
}

// A new, empty file in path's folder (GetTempFileNameA makes it): its name, or false.
bool createTemporary(const std::string& path, std::string& name, std::string& error) {
    char made[MAX_PATH];
    // With 0 as the third argument the function picks a free name, creates the file and closes it.
    // The file therefore exists on return, and the caller has to delete or move it.
    if (GetTempFileNameA(folderOf(path).c_str(), "kvh", 0, made) == 0) {
        error = lastError();
        return false;
    }
    name = made;
    return true;
}

bool writeHandle(HANDLE handle, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t left = bytes.size() - done;
        DWORD wrote = 0;
        // WriteFile counts in a DWORD, so the bytes go in pieces of at most 1 MiB: 2.5 MiB takes
        // pieces of 1, 1 and 0.5 MiB. A write of 0 bytes counts as failure, or the loop would
        // never end.
        if (!WriteFile(handle, bytes.data() + done,
                       left > 1u << 20 ? 1u << 20 : static_cast<DWORD>(left), &wrote, nullptr) ||
            wrote == 0) {
            return false;
        }
        done += wrote;
    }
    return true;
}

} // namespace

bool fileIdentity(const std::string& path, file_identity& identity) {
    HANDLE handle =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (known) {
        identity.volume = info.dwVolumeSerialNumber;
        // The high half is widened before the shift, as shifting a 32-bit value by 32 is
        // undefined. High 1 and low 2 give 0x100000002.
        identity.index =
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    return known;
}

bool checkWritable(const std::string& path, std::string& error) {
    switch (kindOf(path)) {
    case path_kind::folder:
        error = "Is a directory";
        return false;
    case path_kind::other:
        return true;
    case path_kind::file: {
        const DWORD attributes = GetFileAttributesA(path.c_str());
        // The folder may well accept a new file while this attribute still blocks the replacement
        // of path, so the trial below would not notice it.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            error = kova_system_message(ERROR_ACCESS_DENIED);
            return false;
        }
        break;
    }
    case path_kind::none:
        break;
    }
    std::string name;
    // The trial makes a real file in the folder and deletes it at once, which tests the folder's
    // permissions without touching path.
    if (!createTemporary(path, name, error)) {
        return false;
    }
    DeleteFileA(name.c_str());
    return true;
}

bool writeWholeFile(const std::string& path, const std::string& bytes, std::string& error) {
    if (kindOf(path) == path_kind::other) {
        HANDLE device = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        const bool written = device != INVALID_HANDLE_VALUE && writeHandle(device, bytes);
        if (!written) {
            // The reason is fetched before CloseHandle, which could overwrite the last error.
            error = lastError();
        }
        if (device != INVALID_HANDLE_VALUE) {
            CloseHandle(device);
        }
        return written;
    }
    std::string name;
    if (!createTemporary(path, name, error)) {
        return false;
    }
    // The temporary file already exists and is empty, hence TRUNCATE_EXISTING. Sharing is 0, so
    // the handle must be closed before MoveFileExA can move the file.
    HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    bool done = file != INVALID_HANDLE_VALUE && writeHandle(file, bytes) && FlushFileBuffers(file);
    if (!done) {
        error = lastError();
    }
    // The handle is closed whether or not the writing worked, but a failed close is reported only
    // when done still holds, so that the first error is the one kept.
    if (file != INVALID_HANDLE_VALUE && !CloseHandle(file) && done) {
        done = false;
        error = lastError();
    }
    // Path changes only here, after the bytes are written, flushed and closed. Until then a
    // failure leaves its old contents alone, and the temporary file is deleted below.
    if (done && !MoveFileExA(name.c_str(), path.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        done = false;
        error = lastError();
    }
    if (!done) {
        DeleteFileA(name.c_str());
    }
    return done;
}

#else

void useBinaryOutput() {}

bool standardInputIsTerminal() {
    return isatty(STDIN_FILENO) != 0;
}

std::string hostName() {
    // A name cut short may come without a final zero. The array starts as zeros and its last byte
    // is kept out of the call, so the string always ends.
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
        // A signal that interrupts the read is no failure, so the call is made again. Any other
        // error ends the loop, and 0 is returned above as the end of the input.
        if (errno != EINTR) {
            error = std::strerror(errno);
            return -1;
        }
    }
}

bool rewindInput(int input) {
    // lseek fails on a pipe, and the false tells runSession to hold the script's text in memory
    // for its second reading.
    return lseek(input, 0, SEEK_SET) == 0;
}

void closeInput(int input) {
    if (input >= 0 && input != STDIN_FILENO) {
        close(input);
    }
}

unsigned ansiCodePage() {
    return 0;
}

bool codePageLeadByte(unsigned, unsigned char) {
    return false;
}

bool codePageCharacters(unsigned, const char*, std::size_t,
                        std::vector<std::uint32_t>& characters) {
    characters.clear();
    return false;
}

namespace {

std::string baseOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A new file beside path, opened for writing (with the mode that the umask leaves of 0666): its
// descriptor and its name, or -1.
int createTemporary(const std::string& path, std::string& name, std::string& error) {
    // The count runs on across calls and attempts, so a name that was taken is not tried again.
    // For "out/r.json" in process 42 the first name is "out/.r.json.kova-host-42-1".
    static unsigned made = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name =
            inFolder(folderOf(path), "." + baseOf(path) + ".kova-host-" + std::to_string(getpid()) +
                                         "-" + std::to_string(++made));
        // O_EXCL makes open fail with EEXIST when the name is taken, even by a link, so no
        // existing file is ever overwritten. Only that error leads to another attempt.
        const int file = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file >= 0) {
            return file;
        }
        if (errno != EEXIST) {
            error = std::strerror(errno);
            return -1;
        }
    }
    error = "no free name for a new file";
    return -1;
}

bool writeAll(int file, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take only part of the bytes, so each round goes on from done; an interrupted
        // call is repeated.
        const ssize_t wrote = write(file, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            if (wrote == 0) {
                // A write of 0 bytes sets no errno, yet the callers build their message from it,
                // so a value is given here.
                errno = EIO;
            }
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

} // namespace

bool fileIdentity(const std::string& path, file_identity& identity) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return false;
    }
    identity.volume = static_cast<std::uint64_t>(info.st_dev);
    identity.index = static_cast<std::uint64_t>(info.st_ino);
    return true;
}

bool checkWritable(const std::string& path, std::string& error) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            error = std::strerror(EISDIR);
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            return true; // a device or a pipe takes the bytes as they come
        }
        // rename asks for rights on the folder, not on the file it replaces, so the trial below
        // would let a write-protected file pass.
        if (access(path.c_str(), W_OK) != 0) {
            error = std::strerror(errno);
            return false;
        }
    }
    std::string name;
    const int file = createTemporary(path, name, error);
    if (file < 0) {
        return false;
    }
    close(file);
    unlink(name.c_str());
    return true;
}

bool writeWholeFile(const std::string& path, const std::string& bytes, std::string& error) {
    struct stat info {};
    // Folders are left out of this branch: they go on to the temporary file, and the rename onto a
    // folder then fails with the system's reason.
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        const int device = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        const bool written = device >= 0 && writeAll(device, bytes);
        if (!written) {
            error = std::strerror(errno);
        }
        if (device >= 0) {
            close(device);
        }
        return written;
    }
    std::string name;
    const int file = createTemporary(path, name, error);
    if (file < 0) {
        return false;
    }
    // fsync comes before the rename so that the contents are on the disk before the name points to
    // them; otherwise a crash could leave path with an empty or partial file.
    bool done = writeAll(file, bytes) && fsync(file) == 0;
    if (!done) {
        error = std::strerror(errno);
    }
    // close comes first in the test so that it runs in every case, while its error counts only if
    // nothing failed before it.
    if (close(file) != 0 && done) {
        done = false;
        error = std::strerror(errno);
    }
    if (done && rename(name.c_str(), path.c_str()) != 0) {
        done = false;
        error = std::strerror(errno);
    }
    if (!done) {
        unlink(name.c_str());
    }
    return done;
}

#endif

namespace {

#if defined(_WIN32)
const char* const separators = "/\\";
const char separator = '\\';
#else
const char* const separators = "/";
const char separator = '/';
#endif

} // namespace

std::string folderOf(const std::string& path) {
    const std::string::size_type slash = path.find_last_of(separators);
#if defined(_WIN32)
    // A drive prefix moves the root's separator from position 0 to 2, which the comparison below
    // depends on.
    const bool drive = path.size() >= 2 && path[1] == ':';
#else
    const bool drive = false;
#endif
    if (slash == std::string::npos) {
        return drive ? path.substr(0, 2) : std::string(".");
    }
    // A file in the root: the root keeps its separator ("/", "C:\\"); "C:" is another folder.
    const std::string::size_type root = drive ? 2 : 0;
    // "/etc/x" has its last separator at 4 and gives "/etc"; "/x" has it at 0, the root, and keeps
    // it as "/". On Windows "C:\x" has it at 2 and gives "C:\".
    return path.substr(0, slash == root ? slash + 1 : slash);
}

std::string inFolder(const std::string& folder, const std::string& name) {
    if (folder.empty()) {
        return name;
    }
    // back() needs a folder that is not empty, which the return above ensures. A root such as "/"
    // already ends in a separator and gets no second one.
    const bool ends = std::strchr(separators, folder.back()) != nullptr;
    return ends ? folder + name : folder + separator + name;
}

} // namespace kova_host
