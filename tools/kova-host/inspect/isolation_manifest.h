// A module's isolation manifest (its RT_MANIFEST resource) as the Windows loader takes it: the
// DLLs it names as files of the module's private assembly, which the loader then takes from
// beside the module, before any other of that name.
//
// A manifest counts only when both of the system's own parsers accept it:
//   - XmlLite (xmllite.dll, the system's XML reader) reads it as well-formed XML of the shape the
//     loader accepts: the root element assembly in the namespace urn:schemas-microsoft-com:asm.v1
//     with manifestVersion="1.0", an assemblyIdentity element in it, and each file element in it
//     with a name; the files are those names;
//   - the system makes an activation context of it: CreateActCtx on the module file and the
//     manifest's resource ID, which reads the resource and runs nothing of the module.
// Windows builds only; natively there are no manifests (an ELF module's RUNPATH plays the part).
#pragma once

#include <string>
#include <vector>

namespace kova_host {

struct isolation_manifest {
    bool present = false;           // the module has a manifest resource
    std::string refused;            // why it does not count; empty when it counts
    std::vector<std::string> files; // the DLLs it names, when it counts
};

// The first check alone, on the bytes of a manifest (UTF-8, or UTF-16 with its byte-order
// mark): true with the files it names, or false with why it is not a manifest the loader takes.
bool readManifestShape(const std::vector<unsigned char>& manifest, std::vector<std::string>& files,
                       std::string& refused);

// Both checks, for the module file at path whose manifest resource (resourceId) holds manifest;
// an empty manifest is no manifest.
isolation_manifest readIsolationManifest(const std::string& path,
                                         const std::vector<unsigned char>& manifest,
                                         unsigned resourceId);

} // namespace kova_host
