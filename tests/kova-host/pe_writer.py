"""Writes 32-bit PE DLLs for the tests of kova-host inspect, laid out as a linker lays them out:
headers, then each section's data at a file offset aligned to 512 bytes and an address aligned
to 4 KiB. Nothing in them runs (no entry point, no code), so the loader can load them too.

  image = PeImage()
  rdata = image.section(".rdata", size)          # a section of that much data, zeros to begin
  rdata.put(offset, data)                         # bytes at an offset in the section
  image.directory(IMPORT, rdata.rva + offset, n)  # a data directory
  image.write(path)

imports() and exports() build the usual tables into a section; hostile layouts put their own.
"""
import struct

EXPORT, IMPORT, RESOURCE = 0, 1, 2
FILE_ALIGNMENT = 0x200
SECTION_ALIGNMENT = 0x1000
HEADERS_SIZE = 0x400
IMAGE_BASE = 0x30000000
READ_WRITE = 0xC0000040  # initialised data, readable, writable


def align(value, to):
    return (value + to - 1) // to * to


class Section:
    def __init__(self, name, rva, size, virtual_size):
        self.name = name
        self.rva = rva
        self.data = bytearray(size)
        self.virtual_size = virtual_size

    def put(self, offset, data):
        if offset + len(data) > len(self.data):
            self.data.extend(bytes(offset + len(data) - len(self.data)))
        self.data[offset:offset + len(data)] = data


class PeImage:
    def __init__(self):
        self.sections = []
        self.directories = [(0, 0)] * 16

    def section(self, name, size, virtual_size=None):
        """A new section after the others; virtual_size beyond its data is zeros when loaded."""
        rva = SECTION_ALIGNMENT
        if self.sections:
            last = self.sections[-1]
            rva = align(last.rva + max(len(last.data), last.virtual_size), SECTION_ALIGNMENT)
        section = Section(name, rva, size, virtual_size if virtual_size is not None else size)
        self.sections.append(section)
        return section

    def directory(self, index, rva, size):
        self.directories[index] = (rva, size)

    def bytes(self):
        sections = b""
        body = bytearray()
        offset = HEADERS_SIZE
        end = SECTION_ALIGNMENT
        for section in self.sections:
            raw = align(len(section.data), FILE_ALIGNMENT)
            virtual = max(section.virtual_size, 1)
            sections += struct.pack("<8sIIIIIIHHI", section.name.encode(), virtual, section.rva,
                                    raw, offset if raw else 0, 0, 0, 0, 0, READ_WRITE)
            body += section.data + bytes(raw - len(section.data))
            offset += raw
            end = align(section.rva + virtual, SECTION_ALIGNMENT)
        dos = b"MZ" + bytes(0x3A) + struct.pack("<I", 0x40)
        file_header = struct.pack("<HHIIIHH", 0x14C, len(self.sections), 0, 0, 0, 0xE0,
                                  0x2102)  # i386; executable, 32-bit, DLL
        optional = struct.pack("<HBBIIIIIIIIIHHHHHHIIIIHHIIIIII", 0x10B, 2, 38, 0, 0, 0, 0,
                               SECTION_ALIGNMENT, 0, IMAGE_BASE, SECTION_ALIGNMENT,
                               FILE_ALIGNMENT, 4, 0, 0, 0, 4, 0, 0, end, HEADERS_SIZE, 0, 3, 0,
                               0x100000, 0x1000, 0x100000, 0x1000, 0, 16)
        optional += b"".join(struct.pack("<II", rva, size) for rva, size in self.directories)
        headers = dos + b"PE\0\0" + file_header + optional + sections
        assert len(headers) <= HEADERS_SIZE
        return headers + bytes(HEADERS_SIZE - len(headers)) + bytes(body)

    def write(self, path):
        with open(path, "wb") as out:
            out.write(self.bytes())


def text(name):
    return name.encode("latin-1") + b"\0"


def imports(image, libraries):
    """An import directory for libraries, a list of (DLL name, [names]), in a section of its
    own: the descriptors, then each DLL's lookup table, address table, names and hint/names."""
    descriptors = 20 * (len(libraries) + 1)
    tables = bytearray()
    places = []
    for dll, names in libraries:
        strings = bytearray()
        name_at = len(strings)
        strings += text(dll)
        hints = []
        for name in names:
            if len(strings) % 2:
                strings += b"\0"
            hints.append(len(strings))
            strings += b"\0\0" + text(name)
        strings += bytes(-len(strings) % 4)
        places.append((len(tables), len(names), name_at, hints, strings))
        tables += bytes(8 * (len(names) + 1)) + strings
    section = image.section(".idata", descriptors + len(tables))
    base = section.rva + descriptors
    for index, (start, count, name_at, hints, strings) in enumerate(places):
        lookup = base + start
        address = lookup + 4 * (count + 1)
        strings_at = address + 4 * (count + 1)
        thunks = b"".join(struct.pack("<I", strings_at + hint) for hint in hints) + bytes(4)
        section.put(descriptors + start, thunks + thunks + strings)
        section.put(20 * index, struct.pack("<IIIII", lookup, 0, 0, strings_at + name_at,
                                            address))
    image.directory(IMPORT, section.rva, descriptors)
    return section


def exports(image, dll, names):
    """An export directory naming each of names (sorted, as the loader searches them), each a
    function at the same address just after the directory, in a section of its own."""
    names = sorted(names, key=lambda name: name.encode("latin-1"))
    count = len(names)
    strings = bytearray(text(dll))
    offsets = []
    for name in names:
        offsets.append(len(strings))
        strings += text(name)
    tables = 40 + 4 * count + 4 * count + 2 * count
    section = image.section(".edata", tables + len(strings) + 16)
    rva = section.rva
    code = rva + tables + len(strings)
    functions, name_table, ordinals = rva + 40, rva + 40 + 4 * count, rva + 40 + 8 * count
    strings_at = rva + tables
    section.put(0, struct.pack("<IIHHIIIIIII", 0, 0, 0, 0, strings_at, 1, count, count,
                               functions, name_table, ordinals))
    section.put(40, struct.pack(f"<{count}I", *([code] * count)))
    section.put(40 + 4 * count,
                struct.pack(f"<{count}I", *(strings_at + offset for offset in offsets)))
    section.put(40 + 8 * count, struct.pack(f"<{count}H", *range(count)))
    section.put(tables, strings)
    image.directory(EXPORT, rva, tables + len(strings))
    return section
