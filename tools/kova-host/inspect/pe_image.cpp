// The PE reader: headers, sections, the import and export directories and the resource tree.
#include "inspect/pe_image.h"

#include "inspect/module_file.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace kova_host {

namespace {

// Limits far above any real module, which keep a hostile file from making the reader work long.
constexpr std::size_t maxSections = 96;
constexpr std::size_t maxImportedDlls = 1024;
constexpr std::size_t maxNamesPerDll = 65536;
constexpr std::size_t maxExports = 65536;
constexpr std::size_t maxResourceEntries = 4096;
// Checked before the output buffer is sized, so a resource entry can't ask for more than 1 MiB of
// memory.
constexpr std::size_t maxResourceSize = 1 << 20;
// The terminating NUL must fall within this many bytes, so the longest name accepted is 4095
// characters.
constexpr std::size_t maxNameLength = 4096;

// Reads one module in one pass. headers() must succeed first, because it fills headersSize_,
// directories_ and sections_, on which every later address lookup depends. A reader serves a
// single read(): the section list is only appended to, never cleared.
class pe_reader {
public:
    pe_reader(const unsigned char* data, std::size_t size, read_budget& budget)
        : data_(data), size_(size), budget_(budget) {}

    // Stops at the first step that fails, with error set by that step. The image then keeps
    // whatever earlier steps stored, for example the imports when the exports turn out broken, so
    // its contents are complete only when true is returned.
    bool read(pe_image& image, std::string& error) {
        if (!headers(image, error)) {
            return false;
        }
        // A file offset and a size, not an address.
        const IMAGE_DATA_DIRECTORY certificates = directory(IMAGE_DIRECTORY_ENTRY_SECURITY);
        image.certificates =
            readCertificateTable(data_, size_, certificates.VirtualAddress, certificates.Size);
        return imports(image, error) && exports(image, error) && resources(image, error);
    }

private:
    // Copies a structure from the file at offset, when all of it lies inside.
    template <typename T> bool copyAt(std::uint64_t offset, T& out) const {
        return copyFrom(data_, size_, offset, out);
    }

    // What lies at an address: inFile bytes of the file from offset, then zeros more bytes of
    // zeros, in the headers or in one section.
    struct span {
        // Meaningful only while inFile is not zero; a span made purely of zeros leaves it at 0.
        std::uint64_t offset = 0;
        std::uint64_t inFile = 0;
        std::uint64_t zeros = 0;
    };

    // Turns an address into a span that runs to the end of the headers or of the first section, in
    // table order, that holds it. It never continues into the next section, so callers can't read
    // a structure that straddles two. False means the address is not mapped at all.
    bool spanAt(std::uint64_t rva, span& out) const {
        // SizeOfHeaders comes straight from the file, so it is cut to the real file size here
        // before anything relies on it.
        const std::uint64_t headers = std::min<std::uint64_t>(headersSize_, size_);
        if (rva < headers) {
            out = span{rva, headers - rva, 0};
            return true;
        }
        for (const IMAGE_SECTION_HEADER& section : sections_) {
            // Each section's data was checked to lie inside the file. The loader maps its
            // virtual size, and fills what the file's data does not cover with zeros.
            const std::uint64_t start = section.VirtualAddress;
            const std::uint64_t inFile = section.SizeOfRawData;
            const std::uint64_t mapped = std::max<std::uint64_t>(inFile, section.Misc.VirtualSize);
            // The first test keeps the unsigned subtraction from wrapping for addresses below the
            // section.
            if (rva >= start && rva - start < mapped) {
                const std::uint64_t at = rva - start;
                // With 0x200 bytes in the file and a virtual size of 0x1000, an address 0x180 into
                // the section gives 0x80 file bytes and 0xE00 zeros; one 0x300 into it gives no
                // file bytes and 0xD00 zeros.
                out = at < inFile
                          ? span{section.PointerToRawData + at, inFile - at, mapped - inFile}
                          : span{0, 0, mapped - at};
                return true;
            }
        }
        return false;
    }

    // Copies length bytes at rva into out, when all of them lie in one span.
    bool copyAtRva(std::uint64_t rva, void* out, std::uint64_t length) const {
        span at;
        if (!spanAt(rva, at) || at.inFile + at.zeros < length) {
            return false;
        }
        // The request may cross from the file's data into the zero fill, so it is split: the bytes
        // the file has are copied and the remainder is cleared, as the mapped section would look.
        const std::size_t fromFile = static_cast<std::size_t>(std::min(at.inFile, length));
        std::memcpy(out, data_ + at.offset, fromFile);
        std::memset(static_cast<unsigned char*>(out) + fromFile, 0,
                    static_cast<std::size_t>(length) - fromFile);
        return true;
    }

    // T must be a plain structure, as its bytes are overwritten directly.
    template <typename T> bool copyAtRva(std::uint64_t rva, T& out) const {
        return copyAtRva(rva, &out, sizeof(T));
    }

    // The NUL-terminated text at rva, which must end in the same span (a zero past the file's
    // data ends it too).
    bool textAt(std::uint64_t rva, std::string& out) const {
        span at;
        if (!spanAt(rva, at)) {
            return false;
        }
        // Only bytes really present in the file are searched; the zero fill has no bytes behind
        // data_ and is handled by the second branch below.
        const std::size_t limit =
            static_cast<std::size_t>(std::min<std::uint64_t>(at.inFile, maxNameLength));
        const void* end = std::memchr(data_ + at.offset, 0, limit);
        std::size_t length = 0;
        if (end != nullptr) {
            length = static_cast<std::size_t>(static_cast<const unsigned char*>(end) -
                                              (data_ + at.offset));
        } else if (at.inFile < maxNameLength && at.zeros > 0) {
            // No NUL among the file bytes, and the length test proves that all of them were
            // searched, so the first fill zero ends the text. If "a.dll" is the last 5 bytes of
            // the section's data, the length is 5. At an address wholly inside the fill the text
            // is empty.
            length = static_cast<std::size_t>(at.inFile);
        } else {
            return false;
        }
        out.assign(reinterpret_cast<const char*>(data_ + at.offset), length);
        return true;
    }

    // Keeps text at the end of list, within the budget.
    bool keep(std::vector<std::string>& list, std::string&& text, std::string& error) {
        // The budget is charged by text length before the text is stored, so a refused text never
        // reaches the list.
        if (!budget_.take(text.size())) {
            error = budget_.exceeded();
            return false;
        }
        list.push_back(std::move(text));
        return true;
    }

    // A data directory of the optional header; an empty one when the header has fewer.
    IMAGE_DATA_DIRECTORY directory(unsigned index) const {
        // Callers take a VirtualAddress of 0 as "not there", so a directory missing from a short
        // header and one left blank are treated alike.
        return index < directories_.size() ? directories_[index] : IMAGE_DATA_DIRECTORY{0, 0};
    }

    // Checks the file from the DOS header down to the section table, each step trusting only
    // offsets that the previous one established, and sets image.dll.
    bool headers(pe_image& image, std::string& error) {
        IMAGE_DOS_HEADER dos;
        if (!copyAt(0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE) {
            error = "not a module: no MZ header";
            return false;
        }
        // e_lfanew is signed. Comparing it as a LONG also rejects negative values, which would
        // become huge offsets once cast to 64 bits unsigned.
        if (dos.e_lfanew < static_cast<LONG>(sizeof dos)) {
            error = "not a module: no PE header";
            return false;
        }
        const std::uint64_t ntOffset = static_cast<std::uint64_t>(dos.e_lfanew);
        DWORD signature = 0;
        IMAGE_FILE_HEADER file;
        if (!copyAt(ntOffset, signature) || signature != IMAGE_NT_SIGNATURE ||
            !copyAt(ntOffset + sizeof signature, file)) {
            error = "not a module: no PE header";
            return false;
        }
        const std::uint64_t optionalOffset = ntOffset + sizeof signature + sizeof file;
        WORD magic = 0;
        if (!copyAt(optionalOffset, magic)) {
            error = "a damaged module: the PE header is cut short";
            return false;
        }
        // Both header formats start with the magic, so a 64-bit module is recognized before the
        // PE32 layout is applied and gets its own message.
        if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
            error = "a 64-bit module (PE32+): a 32-bit host cannot load it";
            return false;
        }
        IMAGE_OPTIONAL_HEADER32 optional;
        // The optional header may end early, inside its directory array. Everything before that
        // array is required.
        const std::size_t fixedPart = offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory);
        // The upper limit also protects the copy below, which writes SizeOfOptionalHeader bytes
        // into this one structure.
        if (magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC || file.SizeOfOptionalHeader < fixedPart ||
            file.SizeOfOptionalHeader > sizeof optional) {
            error = "not a 32-bit module: no PE32 optional header";
            return false;
        }
        std::memset(&optional, 0, sizeof optional);
        // The offset is compared with the size first, so that the subtraction can't wrap.
        if (optionalOffset > size_ || size_ - optionalOffset < file.SizeOfOptionalHeader) {
            error = "a damaged module: the PE header is cut short";
            return false;
        }
        std::memcpy(&optional, data_ + optionalOffset, file.SizeOfOptionalHeader);
        if (file.Machine != IMAGE_FILE_MACHINE_I386) {
            error = "not a 32-bit x86 module";
            return false;
        }
        // The directories that fit in the stated header size: 224 bytes less the 96 fixed ones, at
        // 8 bytes each, make 16, while a header of 112 bytes has room for 2.
        const std::size_t present =
            (file.SizeOfOptionalHeader - fixedPart) / sizeof(IMAGE_DATA_DIRECTORY);
        // The header's own count is only a claim, so the smallest of the claim, the room and the
        // array length is used.
        const std::size_t count = std::min<std::size_t>(
            {present, optional.NumberOfRvaAndSizes, IMAGE_NUMBEROF_DIRECTORY_ENTRIES});
        directories_.assign(optional.DataDirectory, optional.DataDirectory + count);
        headersSize_ = optional.SizeOfHeaders;

        if (file.NumberOfSections > maxSections) {
            error = "a damaged module: too many sections";
            return false;
        }
        // The table starts after the stated header size, not after sizeof optional. With e_lfanew
        // at 0x80 and a 224-byte optional header, that is 0x80 + 4 + 20 + 224 = 0x178.
        const std::uint64_t sectionsOffset = optionalOffset + file.SizeOfOptionalHeader;
        for (WORD i = 0; i < file.NumberOfSections; ++i) {
            IMAGE_SECTION_HEADER section;
            if (!copyAt(sectionsOffset + i * sizeof section, section)) {
                error = "a damaged module: the section table is cut short";
                return false;
            }
            // This is the check that lets spanAt hand out file offsets without testing them again.
            // A section without file data skips it, since its pointer is never used: spanAt yields
            // only zeros for it.
            if (section.SizeOfRawData != 0 &&
                (section.PointerToRawData > size_ ||
                 size_ - section.PointerToRawData < section.SizeOfRawData)) {
                error = "a damaged module: a section lies beyond the end of the file";
                return false;
            }
            sections_.push_back(section);
        }
        image.dll = (file.Characteristics & IMAGE_FILE_DLL) != 0;
        return true;
    }

    // Walks the descriptors until one has no name. The directory's Size is not consulted, so the
    // walk ends at that terminator, at an unreadable address or at the limit.
    bool imports(pe_image& image, std::string& error) {
        const IMAGE_DATA_DIRECTORY entry = directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
        if (entry.VirtualAddress == 0) {
            return true;
        }
        for (std::size_t i = 0;; ++i) {
            IMAGE_IMPORT_DESCRIPTOR descriptor;
            if (i == maxImportedDlls) {
                error = "an import directory of more than " + std::to_string(maxImportedDlls) +
                        " DLLs, more than inspect reads";
                return false;
            }
            // The index is widened to 64 bits so that an address near the top of the 32-bit range
            // can't wrap round to a low one.
            if (!copyAtRva(entry.VirtualAddress + std::uint64_t{i} * sizeof descriptor,
                           descriptor)) {
                error = "a broken import directory";
                return false;
            }
            if (descriptor.Name == 0) {
                return true;
            }
            pe_import imported;
            if (!textAt(descriptor.Name, imported.dll)) {
                error = "a broken import directory: a DLL name outside the file";
                return false;
            }
            if (!budget_.take(imported.dll.size())) {
                error = budget_.exceeded();
                return false;
            }
            // The lookup table is preferred because FirstThunk is the table the loader overwrites
            // with addresses, which a module bound in advance may already hold on disk. Some
            // linkers leave the lookup table out, and then FirstThunk is the one with the names.
            const DWORD thunks = descriptor.OriginalFirstThunk != 0 ? descriptor.OriginalFirstThunk
                                                                    : descriptor.FirstThunk;
            for (std::size_t j = 0;; ++j) {
                DWORD thunk = 0;
                if (j == maxNamesPerDll) {
                    error = "an import table of more than " + std::to_string(maxNamesPerDll) +
                            " names for " + imported.dll + ", more than inspect reads";
                    return false;
                }
                if (!copyAtRva(thunks + std::uint64_t{j} * sizeof thunk, thunk)) {
                    error = "a broken import table for " + imported.dll;
                    return false;
                }
                if (thunk == 0) {
                    break;
                }
                std::string name;
                if (IMAGE_SNAP_BY_ORDINAL32(thunk)) {
                    // An import by ordinal has the top bit set and the number in the low 16 bits:
                    // 0x80000011 becomes "#17", the form peExports understands.
                    name = "#" + std::to_string(IMAGE_ORDINAL32(thunk));
                } else if (!textAt(std::uint64_t{thunk} + 2, name)) { // after the hint
                    error = "a broken import table for " + imported.dll;
                    return false;
                }
                if (!keep(imported.names, std::move(name), error)) {
                    return false;
                }
            }
            // Added only once its whole table has been read, so a failure leaves no DLL with a
            // partial list of names.
            image.imports.push_back(std::move(imported));
        }
    }

    bool exports(pe_image& image, std::string& error) {
        const IMAGE_DATA_DIRECTORY entry = directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
        if (entry.VirtualAddress == 0) {
            return true;
        }
        IMAGE_EXPORT_DIRECTORY exported;
        if (!copyAtRva(entry.VirtualAddress, exported)) {
            error = "a broken export directory";
            return false;
        }
        // Both counts come from the file and drive the loops below, so they are limited before
        // either loop starts.
        if (exported.NumberOfNames > maxExports || exported.NumberOfFunctions > maxExports) {
            error = "an export directory of more than " + std::to_string(maxExports) +
                    " names or functions, more than inspect reads";
            return false;
        }
        if (exported.Name != 0 && !textAt(exported.Name, image.exportName)) {
            error = "a broken export directory: its name lies outside the file";
            return false;
        }
        for (DWORD i = 0; i < exported.NumberOfNames; ++i) {
            DWORD nameRva = 0;
            std::string name;
            if (!copyAtRva(exported.AddressOfNames + std::uint64_t{i} * 4, nameRva) ||
                !textAt(nameRva, name)) {
                error = "a broken export name table";
                return false;
            }
            if (!keep(image.exports, std::move(name), error)) {
                return false;
            }
        }
        // peExports uses a binary search, which needs this order; the order in the file is not
        // relied on.
        std::sort(image.exports.begin(), image.exports.end());
        image.ordinalBase = exported.Base;
        for (DWORD i = 0; i < exported.NumberOfFunctions; ++i) {
            DWORD functionRva = 0;
            if (!copyAtRva(exported.AddressOfFunctions + std::uint64_t{i} * 4, functionRva)) {
                error = "a broken export address table";
                return false;
            }
            // One flag per slot, where slot i stands for ordinal Base + i. A zero address marks a
            // gap: with Base 5 and addresses {x, 0, y}, ordinals 5 and 7 exist and 6 does not.
            image.ordinals.push_back(functionRva != 0);
        }
        return true;
    }

    // The data of resource type/id (first language), copied into out; absent is no error.
    bool resource(WORD type, WORD id, std::vector<unsigned char>& out, std::string& error) const {
        // Goes down exactly three levels, type, ID and language, so a tree that points back into
        // itself can't keep the loop running. When a level has no match, out is left as it was.
        const IMAGE_DATA_DIRECTORY entry = directory(IMAGE_DIRECTORY_ENTRY_RESOURCE);
        if (entry.VirtualAddress == 0) {
            return true;
        }
        const DWORD root = entry.VirtualAddress;
        DWORD level = 0; // offset of the directory of this level, from the root
        // The third value is never compared, as the language level accepts its first entry.
        const WORD wanted[] = {type, id, 0};
        for (int depth = 0; depth < 3; ++depth) {
            IMAGE_RESOURCE_DIRECTORY dir;
            if (!copyAtRva(std::uint64_t{root} + level, dir)) {
                error = "a broken resource directory";
                return false;
            }
            const std::size_t count =
                static_cast<std::size_t>(dir.NumberOfNamedEntries) + dir.NumberOfIdEntries;
            if (count > maxResourceEntries) {
                error = "a broken resource directory";
                return false;
            }
            bool found = false;
            for (std::size_t i = 0; i < count && !found; ++i) {
                IMAGE_RESOURCE_DIRECTORY_ENTRY item;
                // Entries follow their directory header directly, named ones and numbered ones in
                // a single run. The level changes only when a match ends this loop, so the offset
                // stays valid throughout.
                if (!copyAtRva(std::uint64_t{root} + level + sizeof dir + i * sizeof item, item)) {
                    error = "a broken resource directory";
                    return false;
                }
                // Below the type and the ID, the first language is taken.
                const bool match = depth == 2 || (!item.NameIsString && item.Id == wanted[depth]);
                if (!match) {
                    continue;
                }
                // The two upper levels must lead to another directory and the last one to data;
                // anything else would make the next read take one structure for the other.
                if ((depth < 2) != (item.DataIsDirectory != 0)) {
                    error = "a broken resource directory";
                    return false;
                }
                found = true;
                // OffsetToDirectory leaves out the top flag bit, and for data that bit was just
                // found clear, so both are plain offsets from the root.
                level = depth < 2 ? item.OffsetToDirectory : item.OffsetToData;
            }
            if (!found) {
                return true;
            }
        }
        IMAGE_RESOURCE_DATA_ENTRY data;
        if (!copyAtRva(std::uint64_t{root} + level, data) || data.Size > maxResourceSize) {
            error = "a broken resource entry";
            return false;
        }
        out.resize(data.Size);
        // Unlike the offsets inside the tree, this one is an address in the module, so the root is
        // not added.
        if (!copyAtRva(data.OffsetToData, out.data(), data.Size)) {
            // Drops the buffer that was already sized, so a failed read doesn't pass for a
            // resource full of zeros.
            out.clear();
            error = "a broken resource entry";
            return false;
        }
        return true;
    }

    // Depends on image.dll from headers(). The manifest ID is recorded even when no such manifest
    // is found; an empty vector shows the absence.
    bool resources(pe_image& image, std::string& error) const {
        // ISOLATIONAWARE_MANIFEST_RESOURCE_ID, or a program's CREATEPROCESS_MANIFEST_RESOURCE_ID.
        image.manifestId = image.dll ? 2 : 1;
        return resource(16 /* RT_VERSION */, 1, image.version, error) &&
               resource(24 /* RT_MANIFEST */, static_cast<WORD>(image.manifestId), image.manifest,
                        error);
    }

    // The bytes and the budget belong to the caller and must outlive the reader.
    const unsigned char* data_;
    std::size_t size_;
    read_budget& budget_;
    std::uint32_t headersSize_ = 0;
    std::vector<IMAGE_DATA_DIRECTORY> directories_;
    std::vector<IMAGE_SECTION_HEADER> sections_;
};

} // namespace

// The image is reset first, so nothing from an earlier module survives, even when reading fails.
// The budget is not reset, which lets a caller spread one budget over several reads.
bool readPeImage(const unsigned char* data, std::size_t size, pe_image& image, std::string& error,
                 read_budget& budget) {
    image = pe_image();
    return pe_reader(data, size, budget).read(image, error);
}

// For a single module: the budget is set up from its size and used for this read alone.
bool readPeImage(const unsigned char* data, std::size_t size, pe_image& image, std::string& error) {
    read_budget budget;
    budget.forFile(size);
    return readPeImage(data, size, image, error, budget);
}

// Takes names in the form imports() produces, so an imported name can be looked up directly in
// another module's image. The name comparison is exact, including case.
bool peExports(const pe_image& image, const std::string& name) {
    if (!name.empty() && name[0] == '#') {
        const unsigned long ordinal = std::strtoul(name.c_str() + 1, nullptr, 10);
        // The base is tested first so that the subtraction can't wrap. With base 5 and flags
        // {true, false, true}, "#7" reads flag 2 and is found, "#6" hits the gap, and "#8" falls
        // past the end.
        return ordinal >= image.ordinalBase &&
               ordinal - image.ordinalBase < image.ordinals.size() &&
               image.ordinals[ordinal - image.ordinalBase];
    }
    return std::binary_search(image.exports.begin(), image.exports.end(), name);
}

} // namespace kova_host
