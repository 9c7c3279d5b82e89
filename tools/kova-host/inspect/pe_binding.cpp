// kova-host inspect on Windows: which file the loader binds for each DLL a module imports,
// whether each imported name is among that file's exports, what the host's folder holds of
// those names, and whether the module and each file bound is signed.
//
// The model of the loader's search for a DLL that a module imports by base name, for a host
// that loads the module with LoadLibrary:
//   1. a DLL the module's isolation manifest names as a file of its assembly: the file beside
//      the module (side-by-side redirection comes before everything below); only a manifest
//      that counts (isolation_manifest.h) does this. A DLL whose manifest does not count Windows
//      does not load at all (error 14001); Wine loads it as if it had none, and the search
//      below is what Wine binds;
//   2. a known DLL of the system (the KnownDLLs list), which nothing can replace;
//   3. a module of that name already loaded in the process: for a host, normally the one in
//      its own folder, which is also where the search looks next;
//   4. the application's folder: the host's, given with --host-dir;
//   5. the system folder;
//   6. beside the module, which only a host that loads its components with their own folder
//      searched (LOAD_WITH_ALTERED_SEARCH_PATH) reaches.
// The Windows folder, the current folder and PATH come after these and are not looked at.
//
// Each file is read once however many imports name it, one at a time, and its exports are
// searched sorted, so the work grows with the names and the memory with the largest file.
#include "inspect/module_inspection.h"

#include "component_module.h"
#include "inspect/isolation_manifest.h"
#include "inspect/module_file.h"
#include "inspect/pe_image.h"
#include "inspect/read_budget.h"
#include "inspect/signature_trust.h"
#include "inspect/version_resource.h"
#include "platform.h"

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <map>

namespace kova_host {

namespace {

// What our string library's version resource says (strings/CMakeLists.txt).
const char* const ourLibraryName = "kova_string";
const char* const ourLibraryDescription = "String library of the Corvane script components";

bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()),
                          b.data(), static_cast<int>(b.size())) == CSTR_EQUAL;
}

// A path in capitals, so that one file named two ways is one key.
std::string fileKey(std::string path) {
    if (!path.empty()) {
        CharUpperBuffA(&path[0], static_cast<DWORD>(path.size()));
    }
    return path;
}

std::string fullPath(const std::string& path) {
    char full[MAX_PATH * 4];
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return length > 0 && length < sizeof full ? std::string(full, length) : path;
}

bool isFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool readModule(const std::string& path, pe_image& image, std::string& error, read_budget& budget) {
    std::vector<unsigned char> bytes;
    if (!readModuleFile(path, bytes, error)) {
        return false;
    }
    budget.forFile(bytes.size());
    return readPeImage(bytes.data(), bytes.size(), image, error, budget);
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

bool readVersion(const pe_image& image, version_resource& version) {
    return !image.version.empty() && readVersionResource(image.version, version) &&
           version.hasFixed;
}

// What a module's version resource says, in one line; or that there is none.
std::string identityOf(const pe_image& image) {
    version_resource version;
    if (!readVersion(image, version)) {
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

// Whether the file at path carries a signature and, when it does, whether the system accepts it.
// The system's own DLLs are signed in its catalogs rather than in the file.
std::string signatureOf(const pe_image& image, const std::string& path, bool systemFile) {
    switch (image.certificates.what) {
    case certificate_table::kind::signed_data:
        return describe(image.certificates) + "; " + signatureVerdict(path);
    case certificate_table::kind::none:
        return describe(image.certificates) +
               (systemFile
                    ? " (the system's own DLLs are signed, if at all, in its catalogs, which "
                      "inspect does not read)"
                    : "");
    case certificate_table::kind::malformed:
        break;
    }
    return describe(image.certificates);
}

// Whether library is our string library, and of the module's version, by its version resource.
std::string whoseIs(const pe_image& library, const version_resource* moduleVersion) {
    version_resource version;
    if (!readVersion(library, version)) {
        return "not ours: it has no version resource";
    }
    const std::string internalName = versionValue(version, "InternalName");
    const std::string description = versionValue(version, "FileDescription");
    if (internalName != ourLibraryName) {
        return "not ours: its InternalName is " +
               (internalName.empty() ? std::string("empty") : internalName) + ", not " +
               ourLibraryName;
    }
    if (description != ourLibraryDescription) {
        return "not ours: its FileDescription is " +
               (description.empty() ? std::string("empty") : description);
    }
    const std::string found = versionText(version.fileVersion);
    if (moduleVersion == nullptr) {
        return "not known to be ours: our string library's name and description, version " + found +
               ", but the module has no version resource to compare it with";
    }
    if (std::equal(std::begin(version.fileVersion), std::end(version.fileVersion),
                   std::begin(moduleVersion->fileVersion))) {
        return "ours: our string library, version " + found + ", the module's";
    }
    // A component of its own version, built with the SDK, ships the SDK's library beside it: the
    // same name and description of another version may well be ours, of another build.
    return "ours by name and description, but version " + found + " where the module is " +
           versionText(moduleVersion->fileVersion) +
           ": not known to be the build this module was made with";
}

void describeModule(const std::string& path, const pe_image& image,
                    const isolation_manifest& manifest, module_report& report) {
    report.identity.emplace_back("module", path);
    report.identity.emplace_back("type", image.dll ? "DLL (32-bit)" : "program (32-bit)");
    version_resource version;
    if (!readVersion(image, version)) {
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
    report.identity.emplace_back("signature", signatureOf(image, path, false));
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

// The step of the search (at the top of this file) that binds a DLL.
enum class found_by { api_set, isolation, isolation_missing, known, host, system, beside, none };

// Finds the file the loader binds for dll, following the model at the top of this file.
found_by locate(const std::string& dll, const std::string& moduleFolder,
                const std::vector<std::string>& isolated, const std::vector<std::string>& known,
                const std::string& hostDir, const std::string& system, bound_library& library) {
    if (dll.compare(0, 7, "api-ms-") == 0 || dll.compare(0, 7, "ext-ms-") == 0) {
        library.file = dll;
        library.how = "an API set of the system";
        return found_by::api_set;
    }
    const std::string beside = inFolder(moduleFolder, dll);
    if (listed(isolated, dll)) {
        if (isFile(beside)) {
            library.file = beside;
            library.how = "beside the module, through its isolation manifest";
            return found_by::isolation;
        }
        library.how = "the module's isolation manifest names it, but it is not beside the module";
        return found_by::isolation_missing;
    }
    if (listed(known, dll) && isFile(inFolder(system, dll))) {
        library.file = inFolder(system, dll);
        library.how = "a known DLL of the system, which no folder can replace";
        return found_by::known;
    }
    if (!hostDir.empty() && isFile(inFolder(hostDir, dll))) {
        library.file = fullPath(inFolder(hostDir, dll));
        library.how = "the host's folder: the host's own library of that name, which a running "
                      "host has likely loaded already";
        return found_by::host;
    }
    if (!system.empty() && isFile(inFolder(system, dll))) {
        library.file = inFolder(system, dll);
        library.how = "the system folder";
        return found_by::system;
    }
    if (isFile(beside)) {
        library.file = beside;
        library.how = std::string("beside the module, without isolation: only for a host that ") +
                      "searches its components' folders and has loaded no other " + dll +
                      (hostDir.empty() ? "; give --host-dir to check the host's folder" : "");
        return found_by::beside;
    }
    library.how = "no file of that name beside the module, in the host's folder or in the "
                  "system folder";
    return found_by::none;
}

// Whether the host's library of a DLL's name is the one bound, by the step that binds the DLL,
// and when it is not, what binds instead and why.
std::string hostBinding(found_by step) {
    switch (step) {
    case found_by::isolation:
        return "not bound: the isolation manifest binds the one beside the module";
    case found_by::isolation_missing:
        return "not bound: the isolation manifest names the one beside the module, which is not "
               "there, so the load fails";
    case found_by::known:
        return "not bound: the system's own, a known DLL, binds instead, whatever the folders "
               "hold";
    case found_by::api_set:
        return "not bound: an API set of the system binds instead";
    default:
        return "bound: it is the file the loader binds";
    }
}

// A file that one or more imports bind, or that the host's folder holds under an imported name:
// the imports it serves each way.
struct file_use {
    std::string path;
    std::vector<std::size_t> boundBy;
    std::vector<std::size_t> hostOf;
    bool system = false; // bound as the system's own DLL
};

// Reads one file of the list and fills in what it tells the libraries that use it. Returns
// false, with error, when it names more than inspect reads.
bool readUse(const file_use& use, std::vector<pe_import>& imports,
             const version_resource* moduleVersion, std::uint64_t left, inspect_depth depth,
             module_report& report, std::string& error) {
    pe_image image;
    std::string reason;
    read_budget budget(left);
    const bool readable = readModule(use.path, image, reason, budget);
    if (budget.met()) {
        error = use.path + ": " + reason;
        return false;
    }
    for (const std::size_t index : use.hostOf) {
        report.libraries[index].host.whose =
            readable ? whoseIs(image, moduleVersion)
                     : "not ours: it cannot be read as a module: " + reason;
    }
    const bool whole = depth == inspect_depth::whole;
    std::string identity; // none at the depth of bindings
    if (!readable) {
        identity = "cannot be read as a module: " + reason;
    } else if (whole) {
        identity = identityOf(image);
    }
    const std::string signature =
        readable && whole && !use.boundBy.empty() ? signatureOf(image, use.path, use.system) : "";
    const name_scheme scheme = readable ? mainScheme(image.exports) : name_scheme::other;
    for (const std::size_t index : use.boundBy) {
        bound_library& library = report.libraries[index];
        if (!identity.empty()) {
            library.identity.push_back(identity);
        }
        if (!readable) {
            report.failed = true;
            continue;
        }
        if (!signature.empty()) {
            library.identity.push_back(signature);
        }
        library.checked = true;
        library.exportScheme = scheme;
        // The names found stay in front, those missing go to the report.
        std::vector<std::string>& names = imports[index].names;
        const auto missing =
            std::stable_partition(names.begin(), names.end(), [&image](const std::string& name) {
                return peExports(image, name);
            });
        library.unresolved.assign(std::make_move_iterator(missing),
                                  std::make_move_iterator(names.end()));
        names.erase(missing, names.end());
    }
    return true;
}

} // namespace

std::vector<std::string> importedLibraries(const std::string& module) {
    pe_image image;
    read_budget budget;
    std::string error;
    std::vector<std::string> names;
    if (readModule(module, image, error, budget)) {
        for (pe_import& imported : image.imports) {
            names.push_back(std::move(imported.dll));
        }
    }
    return names;
}

bool isHostFolder(const std::string& dir, std::string& error) {
    const DWORD attributes = GetFileAttributesA(dir.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        error = "error " + std::to_string(code) + ", " + kova_system_message(code);
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        error = "not a folder";
        return false;
    }
    return true;
}

bool inspectModule(const std::string& module, const std::string& hostDir, module_report& report,
                   std::string& error, inspect_depth depth) {
    pe_image image;
    read_budget moduleBudget;
    if (!readModule(module, image, error, moduleBudget)) {
        return false;
    }
    const std::string path = fullPath(module);
    const isolation_manifest manifest =
        readIsolationManifest(path, image.manifest, image.manifestId);
    const bool whole = depth == inspect_depth::whole;
    if (whole) {
        describeModule(path, image, manifest, report);
    }
    if (manifest.present && !manifest.refused.empty()) {
        // Wine loads such a module without the isolation; what it binds then is reported too.
        report.refused = "Windows does not load this module: LoadLibrary fails with error 14001 "
                         "(ERROR_SXS_CANT_GEN_ACTCTX, the side-by-side configuration is "
                         "incorrect), for its isolation manifest does not count; Wine loads it "
                         "without the isolation, binding the libraries named above";
    }
    version_resource moduleVersion;
    const bool versioned = readVersion(image, moduleVersion);

    const std::vector<std::string> known = knownDlls();
    const std::string system = systemFolder();
    std::vector<file_use> uses;
    std::map<std::string, std::size_t> useOf; // by fileKey
    const auto useFor = [&uses, &useOf](const std::string& file) -> file_use& {
        const auto found = useOf.emplace(fileKey(file), uses.size());
        if (found.second) {
            uses.push_back(file_use{file, {}, {}, false});
        }
        return uses[found.first->second];
    };
    for (std::size_t i = 0; i < image.imports.size(); ++i) {
        const pe_import& imported = image.imports[i];
        report.libraries.emplace_back();
        bound_library& library = report.libraries.back();
        library.name = imported.dll;
        library.imported = imported.names.size();
        const found_by step =
            locate(imported.dll, folderOf(path), manifest.files, known, hostDir, system, library);
        if (step != found_by::api_set && !library.file.empty()) {
            file_use& use = useFor(library.file);
            use.boundBy.push_back(i);
            use.system = use.system || step == found_by::known || step == found_by::system;
        }
        const std::string hostFile =
            hostDir.empty() || !whole ? std::string() : inFolder(hostDir, imported.dll);
        if (!hostFile.empty() && isFile(hostFile)) {
            library.host.file = fullPath(hostFile);
            library.host.binding = hostBinding(step);
            useFor(library.host.file).hostOf.push_back(i);
        }
    }
    const std::uint64_t left = inspectCeiling - moduleBudget.used();
    for (const file_use& use : uses) {
        if (!readUse(use, image.imports, versioned ? &moduleVersion : nullptr, left, depth, report,
                     error)) {
            return false;
        }
    }
    return true;
}

} // namespace kova_host
