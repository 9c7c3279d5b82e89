// The ELF reader: the header, the section table, the dynamic section and the dynamic symbols,
// for 32-bit and 64-bit objects alike.
#include "inspect/elf_image.h"

#include "inspect/module_file.h"

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace kova_host {

namespace {

// These caps bound what the file's own counts can make the reader do. A table of exactly 65,536
// sections still passes; one more is refused before the loop that copies them starts.
constexpr std::size_t maxSections = 65536;
constexpr std::size_t maxNeeded = 1024;
// 1,048,576 entries, counting the null symbol at index 0.
constexpr std::size_t maxSymbols = 1 << 20;
// The terminating NUL has to fall within this length, so the longest name read is 4,095 bytes.
constexpr std::size_t maxNameLength = 4096;

// The 32-bit layouts and bit fields. elf_reader reaches every class-dependent detail through these
// names, so whatever it needs here must exist in elf64 under the same name.
struct elf32 {
    using header = Elf32_Ehdr;
    using section = Elf32_Shdr;
    using symbol = Elf32_Sym;
    using dynamic = Elf32_Dyn;
    // st_info packs two values: the binding in the upper four bits, the type in the lower four.
    // 0x12 gives binding 1 (STB_GLOBAL) and type 2 (STT_FUNC).
    static unsigned char binding(const symbol& s) { return ELF32_ST_BIND(s.st_info); }
    static unsigned char type(const symbol& s) { return ELF32_ST_TYPE(s.st_info); }
    static unsigned char visibility(const symbol& s) { return ELF32_ST_VISIBILITY(s.st_other); }
};

struct elf64 {
    using header = Elf64_Ehdr;
    using section = Elf64_Shdr;
    using symbol = Elf64_Sym;
    using dynamic = Elf64_Dyn;
    static unsigned char binding(const symbol& s) { return ELF64_ST_BIND(s.st_info); }
    static unsigned char type(const symbol& s) { return ELF64_ST_TYPE(s.st_info); }
    static unsigned char visibility(const symbol& s) { return ELF64_ST_VISIBILITY(s.st_other); }
};

// Reads one object of either class. read copies the section table into sections_, then hands the
// dynamic section and the dynamic symbol table to dynamicSection and symbols, which find their
// string tables through sections_. Make a new reader for each file: read appends to sections_ and
// doesn't clear it.
template <typename elf> class elf_reader {
public:
    // Keeps the pointer and the reference, not copies, so the bytes and the budget must outlive
    // the reader.
    elf_reader(const unsigned char* data, std::size_t size, read_budget& budget)
        : data_(data), size_(size), budget_(budget) {}

    // Fills image as it goes, so after a false return it may hold part of the file's names.
    bool read(elf_image& image, std::string& error) {
        typename elf::header header;
        if (!copyAt(0, header)) {
            error = "a damaged module: the ELF header is cut short";
            return false;
        }
        // A position-independent program is ET_DYN as well, so this test lets it through;
        // dynamicSection turns it away by its DF_1_PIE flag.
        if (header.e_type != ET_DYN) {
            error = "an ELF file, but not a shared object";
            return false;
        }
        if (header.e_shoff == 0) {
            error = "an ELF shared object without a section table, which this reader needs";
            return false;
        }
        typename elf::section first;
        // The table is walked in steps of sizeof section, so any other entry size would misread
        // every entry after the first.
        if (header.e_shentsize != sizeof first || !copyAt(header.e_shoff, first)) {
            error = "a broken ELF section table";
            return false;
        }
        // More than SHN_LORESERVE sections: the count is in the first entry.
        const std::uint64_t count = header.e_shnum != 0 ? header.e_shnum : first.sh_size;
        if (count > maxSections) {
            error = "a broken ELF section table";
            return false;
        }
        // With count capped, the offset added to e_shoff stays small: 65,536 entries of 64 bytes
        // come to 4 MiB.
        for (std::uint64_t i = 0; i < count; ++i) {
            typename elf::section section;
            if (!copyAt(header.e_shoff + i * sizeof section, section)) {
                error = "a broken ELF section table";
                return false;
            }
            sections_.push_back(section);
        }
        // An object has one of each, which the dynamic loader finds through its program
        // headers; a second would be read all over again.
        const typename elf::section* dynamic = nullptr;
        const typename elf::section* symbolTable = nullptr;
        for (const typename elf::section& section : sections_) {
            if (section.sh_type != SHT_DYNAMIC && section.sh_type != SHT_DYNSYM) {
                continue;
            }
            // A reference to whichever pointer matches the type, so the duplicate test and the
            // assignment below serve both kinds.
            const typename elf::section*& one =
                section.sh_type == SHT_DYNAMIC ? dynamic : symbolTable;
            if (one != nullptr) {
                error = section.sh_type == SHT_DYNAMIC
                            ? "a broken ELF file: two dynamic sections"
                            : "a broken ELF file: two dynamic symbol tables";
                return false;
            }
            // The address stays valid because sections_ does not grow after the loop that filled
            // it.
            one = &section;
        }
        // Either section may be absent, which leaves its part of image empty. The symbols are read
        // only when the dynamic section was accepted.
        return (dynamic == nullptr || dynamicSection(*dynamic, image, error)) &&
               (symbolTable == nullptr || symbols(*symbolTable, image, error));
    }

private:
    template <typename T> bool copyAt(std::uint64_t offset, T& out) const {
        return copyFrom(data_, size_, offset, out);
    }

    // The section's bytes, when they lie inside the file.
    bool inFile(const typename elf::section& section) const {
        // The offset is compared first so that the subtraction cannot wrap, as adding sh_offset
        // and sh_size could. With 1,000 bytes, offset 900 and size 200, the 100 bytes left are too
        // few. A SHT_NOBITS section takes no room in the file, so its size says nothing about
        // bytes to read.
        return section.sh_type != SHT_NOBITS && section.sh_offset <= size_ &&
               size_ - section.sh_offset >= section.sh_size;
    }

    // The string table a section links to.
    bool linkedStrings(const typename elf::section& section, const typename elf::section*& out,
                       std::string& error) const {
        // The index is checked before it is used, and inFile here is what lets textAt read the
        // table without checking it against the file again.
        if (section.sh_link >= sections_.size() ||
            sections_[section.sh_link].sh_type != SHT_STRTAB ||
            !inFile(sections_[section.sh_link])) {
            error = "a broken ELF string table";
            return false;
        }
        out = &sections_[section.sh_link];
        return true;
    }

    // Keeps text in out, within the budget.
    bool keep(std::string& out, std::string&& text, std::string& error) const {
        // The budget is charged before the text is moved, so a refused text leaves out as it was.
        if (!budget_.take(text.size())) {
            error = budget_.exceeded();
            return false;
        }
        out = std::move(text);
        return true;
    }
    bool keep(std::vector<std::string>& list, std::string&& text, std::string& error) const {
        if (!budget_.take(text.size())) {
            error = budget_.exceeded();
            return false;
        }
        list.push_back(std::move(text));
        return true;
    }

    // The NUL-terminated text at offset of a string table, which must end inside it.
    bool textAt(const typename elf::section& strings, std::uint64_t offset,
                std::string& out) const {
        // Refusing an offset equal to the size leaves at least one byte to search. The caller must
        // pass a table that linkedStrings accepted.
        if (offset >= strings.sh_size) {
            return false;
        }
        const std::uint64_t left = strings.sh_size - offset;
        // The search stops at the end of the table or at the length cap, whichever is nearer:
        // offset 7 in a 10-byte table searches 3 bytes. A name over the cap therefore fails like
        // one with no end.
        const std::size_t limit =
            static_cast<std::size_t>(left < maxNameLength ? left : maxNameLength);
        const unsigned char* start = data_ + strings.sh_offset + offset;
        const void* end = std::memchr(start, 0, limit);
        if (end == nullptr) {
            return false;
        }
        out.assign(reinterpret_cast<const char*>(start),
                   static_cast<const unsigned char*>(end) - start);
        return true;
    }

    // Collects the names up to DT_NULL or the end of the section. DT_RPATH is held aside until the
    // loop ends, since a DT_RUNPATH may come after it.
    bool dynamicSection(const typename elf::section& section, elf_image& image,
                        std::string& error) const {
        const typename elf::section* strings = nullptr;
        if (!inFile(section) || !linkedStrings(section, strings, error)) {
            error = "a broken ELF dynamic section";
            return false;
        }
        std::string rpath;
        // A partial entry at the end is left out: of 40 bytes in 16-byte entries, those at 0 and
        // 16 are read, and 32 + 16 goes past the end.
        for (std::uint64_t at = 0; at + sizeof(typename elf::dynamic) <= section.sh_size;
             at += sizeof(typename elf::dynamic)) {
            typename elf::dynamic entry;
            copyAt(section.sh_offset + at, entry); // inside the section, which is in the file
            if (entry.d_tag == DT_NULL) {
                break;
            }
            std::string text;
            // Only for these tags is d_val used as a string table offset; other tags give it other
            // meanings, so it must not be looked up for them.
            const bool named = entry.d_tag == DT_NEEDED || entry.d_tag == DT_SONAME ||
                               entry.d_tag == DT_RUNPATH || entry.d_tag == DT_RPATH;
            if (named && !textAt(*strings, entry.d_un.d_val, text)) {
                error = "a broken ELF dynamic section: a name outside its string table";
                return false;
            }
            // Tested before the name is added, so 1,024 libraries are accepted and the next one is
            // refused.
            if (entry.d_tag == DT_NEEDED && image.needed.size() == maxNeeded) {
                error = "a dynamic section of more than " + std::to_string(maxNeeded) +
                        " needed libraries, more than inspect reads";
                return false;
            }
            // DT_NEEDED and the unnamed tags fall through to rpath here too, but the next
            // statement writes to kept only for the other three. A repeated tag replaces the
            // earlier text, and each text is charged to the budget.
            std::string& kept = entry.d_tag == DT_SONAME    ? image.soname
                                : entry.d_tag == DT_RUNPATH ? image.runpath
                                                            : rpath;
            if (named && !(entry.d_tag == DT_NEEDED ? keep(image.needed, std::move(text), error)
                                                    : keep(kept, std::move(text), error))) {
                return false;
            }
            if (entry.d_tag == DT_FLAGS_1 && (entry.d_un.d_val & DF_1_PIE) != 0) {
                error = "an ELF program, not a module";
                return false;
            }
        }
        // DT_RUNPATH wins whatever the order of the two entries; an empty one counts as absent.
        if (image.runpath.empty()) {
            image.runpath = rpath;
        }
        return true;
    }

    // Sorts the non-local named symbols into image.undefined and image.exports. An entry size of 0
    // is taken as unstated; any other must match the structure the loop steps by.
    bool symbols(const typename elf::section& section, elf_image& image, std::string& error) const {
        const typename elf::section* strings = nullptr;
        if (!inFile(section) || !linkedStrings(section, strings, error) ||
            (section.sh_entsize != 0 && section.sh_entsize != sizeof(typename elf::symbol)) ||
            section.sh_size / sizeof(typename elf::symbol) > maxSymbols) {
            error = "a broken ELF dynamic symbol table";
            return false;
        }
        const std::uint64_t count = section.sh_size / sizeof(typename elf::symbol);
        for (std::uint64_t i = 1; i < count; ++i) { // entry 0 is the null symbol
            typename elf::symbol symbol;
            copyAt(section.sh_offset + i * sizeof symbol, symbol);
            std::string name;
            // This comes before the symbol is filtered, so even a local symbol with a bad name
            // offset refuses the file.
            if (!textAt(*strings, symbol.st_name, name)) {
                error = "a broken ELF dynamic symbol table: a name outside its string table";
                return false;
            }
            const unsigned char binding = elf::binding(symbol);
            if (name.empty() || binding == STB_LOCAL) {
                continue;
            }
            if (symbol.st_shndx == SHN_UNDEF) {
                // A weak reference may stay unresolved without stopping a load, so it is passed
                // over rather than listed as needed.
                if (binding != STB_WEAK && !keep(image.undefined, std::move(name), error)) {
                    return false;
                }
                continue;
            }
            const unsigned char visibility = elf::visibility(symbol);
            const unsigned char type = elf::type(symbol);
            // Hidden and internal symbols cannot be bound from other objects, and section and file
            // symbols name no code or data. keep stands last so that only names really listed are
            // charged to the budget.
            if ((visibility == STV_DEFAULT || visibility == STV_PROTECTED) && type != STT_SECTION &&
                type != STT_FILE && !keep(image.exports, std::move(name), error)) {
                return false;
            }
        }
        return true;
    }

    const unsigned char* data_;
    std::size_t size_;
    read_budget& budget_;
    std::vector<typename elf::section> sections_;
};

} // namespace

bool readElfImage(const unsigned char* data, std::size_t size, elf_image& image,
                  std::string& error) {
    // The budget lasts only for this call, so a caller that needs to ask it afterwards whether it
    // was met must use the other overload.
    read_budget budget;
    budget.forFile(size);
    return readElfImage(data, size, image, error, budget);
}

bool readElfImage(const unsigned char* data, std::size_t size, elf_image& image, std::string& error,
                  read_budget& budget) {
    // Cleared before any check, so names from an earlier read never survive a failure.
    image = elf_image();
    // The size test comes first: it covers the memcmp and the reads of EI_DATA and EI_CLASS below,
    // which all lie in the first EI_NIDENT bytes.
    if (size < EI_NIDENT || std::memcmp(data, ELFMAG, SELFMAG) != 0) {
        error = "not a module: no ELF header";
        return false;
    }
    const unsigned char native =
        __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
    // The reader uses multi-byte fields just as they are copied, without swapping, so only the
    // native byte order can be read.
    if (data[EI_DATA] != native) {
        error = "an ELF file of the other byte order";
        return false;
    }
    if (data[EI_CLASS] == ELFCLASS64) {
        return elf_reader<elf64>(data, size, budget).read(image, error);
    }
    if (data[EI_CLASS] == ELFCLASS32) {
        return elf_reader<elf32>(data, size, budget).read(image, error);
    }
    error = "not a module: an unknown ELF class";
    return false;
}

} // namespace kova_host
