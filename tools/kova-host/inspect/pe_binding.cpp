// kova-host inspect on Windows: which file the loader binds for each DLL a module imports, and
// whether each imported name is among that file's exports.
//
// The model of the loader's search for a DLL that a module imports by base name, for a host
// that loads the module with LoadLibrary:
//   1. a DLL the module's isolation manifest names as a file of its assembly: the file beside
//      the module (side-by-side redirection comes before everything below); only a manifest
//      that counts (isolation_manifest.h) does this;
//   2. a known DLL of the system (the KnownDLLs list), which nothing can replace;
//   3. a module of that name already loaded in the process: for a host, normally the one in
//      its own folder, which is also where the search looks next;
//   4. the application's folder: the host's, given with --host-dir;
//   5. the system folder;
//   6. beside the module, which only a host that loads its components with their own folder
//      searched (LOAD_WITH_ALTERED_SEARCH_PATH) reaches.
// The Windows folder, the current folder and PATH come after these and are not looked at.
#include "inspect/module_inspection.h"

#include "inspect/isolation_manifest.h"
#include "inspect/module_file.h"
#include "inspect/pe_image.h"
#include "inspect/version_resource.h"

#include <windows.h>

namespace kova_host {

namespace {

bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()),
                          b.data(), static_cast<int>(b.size())) == CSTR_EQUAL;
}

std::string fullPath(const std::string& path) {
    char full[MAX_PATH * 4];
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return length > 0 && length < sizeof full ? std::string(full, length) : path;
}

std::string folderOf(const std::string& path) {
    const std::string::size_type slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string inFolder(const std::string& folder, const std::string& file) {
    if (folder.empty()) {
        return file;
    }
    const char last = folder.back();
    return folder + (last == '\\' || last == '/' ? "" : "\\") + file;
}

bool isFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool readModule(const std::string& path, pe_image& image, std::string& error) {
    std::vector<unsigned char> bytes;
    return readModuleFile(path, bytes, error) &&
           readPeImage(bytes.data(), bytes.size(), image, error);
}

std::string systemFolder() {
    char folder[MAX_PATH];
    const UINT length = GetSystemDirectoryA(folder, sizeof folder);
    return length > 0 && length < sizeof folder ? std::string(folder, length) : std::string();
}

// The DLL names of the system's KnownDLLs list.
std::vector<std::string> knownDlls() {
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                      "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\KnownDLLs", 0, KEY_READ,
                      &key) != ERROR_SUCCESS) {
        return names;
    }
    for (DWORD index = 0;; ++index) {
        char valueName[256];
        DWORD nameLength = sizeof valueName;
        char data[MAX_PATH];
        DWORD dataLength = sizeof data - 1;
        DWORD type = 0;
        const LONG status = RegEnumValueA(key, index, valueName, &nameLength, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data), &dataLength);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (status == ERROR_SUCCESS && type == REG_SZ) {
            data[dataLength] = 0;
            names.emplace_back(data);
        }
    }
    RegCloseKey(key);
    return names;
}

bool listed(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& entry : names) {
        if (sameName(entry, name)) {
            return true;
        }
    }
    return false;
}

// What a module's version resource says, in one line; or that there is none.
std::string identityOf(const pe_image& image) {
    version_resource version;
    if (image.version.empty() || !readVersionResource(image.version, version) ||
        !version.hasFixed) {
        return "no version resource";
    }
    std::string line = "version " + versionText(version.fileVersion);
    for (const char* name : {"InternalName", "FileDescription", "CompanyName"}) {
        const std::string value = versionValue(version, name);
        if (!value.empty()) {
            line += std::string(", ") + name + " " + value;
        }
    }
    return line;
}

void describeModule(const std::string& path, const pe_image& image,
                    const isolation_manifest& manifest, module_report& report) {
    report.identity.emplace_back("module", path);
    report.identity.emplace_back("type", image.dll ? "DLL (32-bit)" : "program (32-bit)");
    version_resource version;
    if (image.version.empty() || !readVersionResource(image.version, version) ||
        !version.hasFixed) {
        report.identity.emplace_back("version", "none: the module carries no version resource");
    } else {
        report.identity.emplace_back("version", "file " + versionText(version.fileVersion) +
                                                    ", product " +
                                                    versionText(version.productVersion));
        for (const char* name : {"InternalName", "OriginalFilename", "FileDescription"}) {
            const std::string value = versionValue(version, name);
            report.identity.emplace_back(name, value.empty() ? "(none)" : value);
        }
    }
    report.identity.emplace_back("exports", nameList(image.exports));
    report.identity.emplace_back(
        "isolated", !manifest.present ? "no isolation manifest"
                    : !manifest.refused.empty()
                        ? "none: the manifest does not count, for " + manifest.refused
                    : manifest.files.empty()
                        ? "a manifest naming no file"
                        : nameList(manifest.files) + " (from beside the module, through its "
                                                     "isolation manifest)");
}

// Finds the file the loader binds for dll, following the model at the top of this file. Returns
// false when that is no file that can be read (an API set).
bool locate(const std::string& dll, const std::string& moduleFolder,
            const std::vector<std::string>& isolated, const std::vector<std::string>& known,
            const std::string& hostDir, const std::string& system, bound_library& library) {
    if (dll.compare(0, 7, "api-ms-") == 0 || dll.compare(0, 7, "ext-ms-") == 0) {
        library.file = dll;
        library.how = "an API set of the system";
        return false;
    }
    const std::string beside = inFolder(moduleFolder, dll);
    if (listed(isolated, dll)) {
        if (isFile(beside)) {
            library.file = beside;
            library.how = "beside the module, through its isolation manifest";
        } else {
            library.how = "the module's isolation manifest names it, but it is not beside the "
                          "module";
        }
        return true;
    }
    if (listed(known, dll) && isFile(inFolder(system, dll))) {
        library.file = inFolder(system, dll);
        library.how = "a known DLL of the system, which no folder can replace";
        return true;
    }
    if (!hostDir.empty() && isFile(inFolder(hostDir, dll))) {
        library.file = fullPath(inFolder(hostDir, dll));
        library.how = "the host's folder: the host's own library of that name, which a running "
                      "host has likely loaded already";
        return true;
    }
    if (!system.empty() && isFile(inFolder(system, dll))) {
        library.file = inFolder(system, dll);
        library.how = "the system folder";
        return true;
    }
    if (isFile(beside)) {
        library.file = beside;
        library.how = std::string("beside the module, without isolation: only for a host that ") +
                      "searches its components' folders and has loaded no other " + dll +
                      (hostDir.empty() ? "; give --host-dir to check the host's folder" : "");
        return true;
    }
    library.how = "no file of that name beside the module, in the host's folder or in the "
                  "system folder";
    return true;
}

} // namespace

bool inspectModule(const std::string& module, const std::string& hostDir, module_report& report,
                   std::string& error) {
    pe_image image;
    if (!readModule(module, image, error)) {
        return false;
    }
    const std::string path = fullPath(module);
    const isolation_manifest manifest =
        readIsolationManifest(path, image.manifest, image.manifestId);
    describeModule(path, image, manifest, report);

    const std::vector<std::string>& isolated = manifest.files;
    const std::vector<std::string> known = knownDlls();
    const std::string system = systemFolder();
    if (!hostDir.empty() && GetFileAttributesA(hostDir.c_str()) == INVALID_FILE_ATTRIBUTES) {
        report.notes.push_back("the host's folder " + hostDir + " does not exist");
    }
    for (const pe_import& imported : image.imports) {
        bound_library library;
        library.name = imported.dll;
        library.imported = imported.names.size();
        const bool readable =
            locate(imported.dll, folderOf(path), isolated, known, hostDir, system, library);
        if (!readable || library.file.empty()) {
            report.libraries.push_back(library);
            continue;
        }
        pe_image bound;
        std::string reason;
        if (!readModule(library.file, bound, reason)) {
            library.identity.push_back("cannot be read as a module: " + reason);
            report.failed = true;
            report.libraries.push_back(library);
            continue;
        }
        library.identity.push_back(identityOf(bound));
        library.checked = true;
        for (const std::string& name : imported.names) {
            if (!peExports(bound, name)) {
                library.unresolved.push_back(name);
            }
        }
        library.exportNames = bound.exports;
        report.libraries.push_back(library);
    }
    return true;
}

} // namespace kova_host
