// What kova-host needs from the operating system beyond loading a component module (see
// component_module.h) and running child processes (child_process.h): the standard streams,
// reading its input files, writing its output files, and the system's ANSI code page.
//
// platform.cpp holds a native branch and a Windows branch of each of these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

// The identity of an existing file, the same through every name that reaches it (another case of
// the letters on Windows, a link, a ./): natively its device and inode; on Windows its volume's
// serial number and its file index (GetFileInformationByHandle).
struct file_identity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const file_identity& other) const {
        return volume == other.volume && index == other.index;
    }
};
// False when there is no file at path (or it cannot be opened to ask).
bool fileIdentity(const std::string& path, file_identity& identity);

// Output files are written whole or not at all: the bytes go into a new file in the same folder,
// which then takes the place of path in one rename (MoveFileExA with MOVEFILE_REPLACE_EXISTING
// on Windows), so that path holds what it held before or all of the bytes, never a part. A path
// that is a device or a pipe, where there is no file to replace, takes the bytes as they come.
// False with the system's reason when it fails; the new file is then gone.
bool writeWholeFile(const std::string& path, const std::string& bytes, std::string& error);
// Whether writeWholeFile can write path, before anything is written: a file can be made in its
// folder, and path is not a folder nor a file that may not be written. False with the reason.
bool checkWritable(const std::string& path, std::string& error);

// The folder that holds the file at path: what comes before its last separator ('/', and '\' on
// Windows), the root itself for a file in the root ("/", "C:\"), and "." for a bare file name
// ("C:" for "C:name" on Windows: the current folder of drive C).
std::string folderOf(const std::string& path);
// The path of the file name in folder: folder, a separator unless it ends in one, then name;
// name alone when folder is empty.
std::string inFolder(const std::string& folder, const std::string& name);

// The system's ANSI code page, the one its A functions use on Windows (GetACP: 1252, 932...);
// 0 natively, where there is no such code page.
unsigned ansiCodePage();
// The characters (code points) of count bytes in a code page (0: none). False when the code page
// has no characters for them, and always for code page 0.
bool codePageCharacters(unsigned codePage, const char* bytes, std::size_t count,
                        std::vector<std::uint32_t>& characters);
// Whether byte is the first of a character of two bytes in a code page of such characters (932,
// 936, 949, 950), whose second byte may be one of ASCII's; false otherwise.
bool codePageLeadByte(unsigned codePage, unsigned char byte);

} // namespace kova_host
