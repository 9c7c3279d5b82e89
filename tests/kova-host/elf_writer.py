"""Writes 64-bit little-endian ELF shared objects for the tests of kova-host inspect: the header,
the section table and the sections that its reader reads (a dynamic symbol table, its string
table and a dynamic section). They have no program headers, so the dynamic loader refuses them;
the reader and its limits are what they test.

  elf = ElfObject()
  names = elf.strings(b"\\0libc.so.6\\0")           # a string table: its section index
  elf.section(SHT_DYNSYM, symbols, link=names, entsize=24)
  elf.write(path)
"""
import struct

SHT_STRTAB, SHT_DYNAMIC, SHT_DYNSYM = 3, 6, 11
DT_NULL, DT_NEEDED = 0, 1
STB_GLOBAL, STT_FUNC = 1, 2


def symbol(name_offset, defined=False):
    """One Elf64_Sym: a global function, defined in section 1 or undefined."""
    return struct.pack("<IBBHQQ", name_offset, STB_GLOBAL << 4 | STT_FUNC, 0,
                       1 if defined else 0, 0, 0)


def dynamic(tag, value):
    return struct.pack("<qQ", tag, value)


class ElfObject:
    def __init__(self):
        self.sections = [None]  # index 0: the null section
        self.data = bytearray()

    def section(self, kind, data=b"", link=0, entsize=0, offset=None, size=None):
        """A section of its own data, or one that names bytes already written (offset, size)."""
        if offset is None:
            offset = 64 + len(self.data)
            self.data += data
            size = len(data)
        self.sections.append((kind, offset, size, link, entsize))
        return len(self.sections) - 1

    def strings(self, data):
        return self.section(SHT_STRTAB, data)

    def bytes(self):
        table = 64 + len(self.data)
        table += -table % 8
        header = b"\x7fELF" + bytes([2, 1, 1]) + bytes(9)  # 64-bit, little-endian, version 1
        header += struct.pack("<HHIQQQIHHHHHH", 3, 62, 1, 0, 0, table, 0, 64, 0, 0, 64,
                              len(self.sections), 0)  # ET_DYN for x86-64
        entries = bytes(64)
        for kind, offset, size, link, entsize in self.sections[1:]:
            entries += struct.pack("<IIQQQQIIQQ", 0, kind, 0, 0, offset, size, link, 0, 1,
                                   entsize)
        body = bytes(self.data) + bytes(table - 64 - len(self.data))
        return header + body + entries

    def write(self, path):
        with open(path, "wb") as out:
            out.write(self.bytes())
