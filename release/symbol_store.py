#!/usr/bin/env python3
"""Lays out modules and their PDBs as a symbol store, the folders that Windows debuggers search.

    symbol_store.py add STORE MODULE PDB
    symbol_store.py pdb-path MODULE
    symbol_store.py code-section MODULE OFFSET

add copies MODULE to STORE/NAME/<TIME><SIZE>/NAME and PDB to STORE/PDB-NAME/<GUID><AGE>/PDB-NAME,
first removing whatever STORE held under NAME and PDB-NAME. NAME is the module's file name and
PDB-NAME the one its debug directory gives its PDB (Corvane.dll, Corvane.pdb). <TIME> is the
module's TimeDateStamp as 8 hexadecimal digits and <SIZE> its SizeOfImage in hexadecimal without
leading zeros; <GUID> is the PDB's GUID as 32 hexadecimal digits in the order of its written form
({00112233-4455-6677-8899-AABBCCDDEEFF} gives 00112233445566778899AABBCCDDEEFF) and <AGE> its age
in hexadecimal without leading zeros; the digits are upper-case, except those of <SIZE>. It
refuses a PDB whose GUID and age are not the ones the module names.

pdb-path prints PDB-NAME/<GUID><AGE>/PDB-NAME for MODULE: where its PDB lies in such a store.

code-section prints the name of the section of MODULE that holds OFFSET (an offset from the
module's start, as the loader maps it, in hexadecimal: 0x1a2b) when that section holds code (it
is executable); otherwise it says where OFFSET lies instead (in a section of data, in the headers,
between sections or past the module's end) and exits with 1. A place in no such section is in no
function, whatever the nearest symbol before it is.

Exit code 0 on success, 1 when a file is not what it must be (or OFFSET is not in code), 2 on
wrong usage.
"""
import os
import re
import shutil
import struct
import sys

CODEVIEW = 2  # IMAGE_DEBUG_TYPE_CODEVIEW
MSF_MAGIC = b"Microsoft C/C++ MSF 7.00\r\n\x1aDS\0\0\0"


class BadFile(Exception):
    pass


def unpack(data, offset, form):
    size = struct.calcsize(form)
    if offset < 0 or offset + size > len(data):
        raise BadFile("ends before offset %d" % (offset + size))
    return struct.unpack_from(form, data, offset)


def guid_text(raw):
    first, second, third = struct.unpack_from("<IHH", raw)
    return "%08X%04X%04X" % (first, second, third) + raw[8:16].hex().upper()


def read_file(path, reader):
    """What reader makes of the file's bytes; a BadFile error names the file."""
    with open(path, "rb") as source:
        data = source.read()
    try:
        return reader(data)
    except BadFile as error:
        raise BadFile("%s %s" % (path, error)) from None


class Headers:
    """What a PE module's headers say: the file header's and optional header's fields used here,
    and the section table."""

    def __init__(self, data):
        if data[:2] != b"MZ":
            raise BadFile("is not a PE module")
        (pe,) = unpack(data, 0x3C, "<I")
        if data[pe:pe + 4] != b"PE\0\0":
            raise BadFile("is not a PE module")
        count, self.stamp, optional_size = (unpack(data, pe + 6, "<H")[0],
                                            unpack(data, pe + 8, "<I")[0],
                                            unpack(data, pe + 20, "<H")[0])
        self.optional = pe + 24
        (self.magic,) = unpack(data, self.optional, "<H")
        if self.magic not in (0x10B, 0x20B):
            raise BadFile("has an optional header of unknown kind 0x%x" % self.magic)
        (self.image_size,) = unpack(data, self.optional + 56, "<I")
        # (name, RVA, virtual size, raw size, file offset of the raw data, characteristics)
        self.sections = []
        table = self.optional + optional_size
        for index in range(count):
            at = table + index * 40
            name = unpack(data, at, "8s")[0].split(b"\0", 1)[0]
            size, address, raw_size, raw = unpack(data, at + 8, "<IIII")
            (flags,) = unpack(data, at + 36, "<I")
            text = "".join(chr(c) if 0x20 < c < 0x7F else "\\x%02x" % c for c in name)
            self.sections.append((text, address, size, raw_size, raw, flags))


EXECUTABLE = 0x20000000  # IMAGE_SCN_MEM_EXECUTE
CODE = 0x20  # IMAGE_SCN_CNT_CODE


def code_section(data, offset):
    """The name of the executable section holding offset (an RVA); BadFile says where it lies
    otherwise."""
    headers = Headers(data)
    for name, address, size, raw_size, _, flags in headers.sections:
        # The loader maps a section's virtual size; a size of 0 stands for its raw size.
        if address <= offset < address + (size or raw_size):
            if flags & (EXECUTABLE | CODE):
                return name
            raise BadFile("has 0x%x in %s, which holds no code" % (offset, name))
    if offset >= headers.image_size:
        raise BadFile("ends at 0x%x, before 0x%x" % (headers.image_size, offset))
    starts = [address for _, address, _, _, _, _ in headers.sections]
    if not starts or offset < min(starts):
        raise BadFile("has 0x%x in its headers, which hold no code" % offset)
    raise BadFile("has 0x%x between its sections, in no code" % offset)


def module_fields(data):
    """The module's TimeDateStamp, SizeOfImage and its PDB's (name, GUID text, age)."""
    headers = Headers(data)
    optional, magic = headers.optional, headers.magic
    directories = optional + (96 if magic == 0x10B else 112)
    (count,) = unpack(data, directories - 4, "<I")
    if count <= 6:
        raise BadFile("has no debug directory")
    debug_rva, debug_size = unpack(data, directories + 6 * 8, "<II")

    def file_offset(rva):
        for _, address, size, raw_size, raw, _ in headers.sections:
            if address <= rva < address + max(size, raw_size) and rva - address < raw_size:
                return raw + rva - address
        raise BadFile("has no section holding RVA 0x%x" % rva)

    if debug_rva == 0:
        raise BadFile("has no debug directory")
    at = file_offset(debug_rva)
    for entry in range(debug_size // 28):
        kind, size, _, raw = unpack(data, at + entry * 28 + 12, "<IIII")
        if kind != CODEVIEW or size < 24 or data[raw:raw + 4] != b"RSDS":
            continue
        guid = guid_text(data[raw + 4:raw + 20])
        (age,) = unpack(data, raw + 20, "<I")
        name = data[raw + 24:raw + size].split(b"\0", 1)[0].decode("utf-8", "replace")
        return headers.stamp, headers.image_size, (name, guid, age)
    raise BadFile("names no PDB in its debug directory")


def pdb_fields(data):
    """The PDB's GUID text and age, from its PDB information stream (stream 1)."""
    if not data.startswith(MSF_MAGIC):
        raise BadFile("is not a PDB")
    block, _, _, directory_size, _, map_block = unpack(data, len(MSF_MAGIC), "<IIIIII")
    if block not in (512, 1024, 2048, 4096):
        raise BadFile("has a block size of %d" % block)

    def blocks(indices):
        return b"".join(data[index * block:(index + 1) * block] for index in indices)

    directory_blocks = -(-directory_size // block)
    directory = blocks(unpack(data, map_block * block, "<%dI" % directory_blocks))
    (streams,) = unpack(directory, 0, "<I")
    if streams < 2:
        raise BadFile("has no PDB information stream")
    sizes = unpack(directory, 4, "<%dI" % streams)
    at = 4 + 4 * streams + 4 * -(-sizes[0] // block)
    info = blocks(unpack(directory, at, "<%dI" % -(-sizes[1] // block)))[:sizes[1]]
    if len(info) < 28:
        raise BadFile("has a PDB information stream cut short")
    (age,) = unpack(info, 8, "<I")
    return guid_text(info[12:28]), age


def pdb_path(module):
    _, _, (name, guid, age) = read_file(module, module_fields)
    # The debug directory may name the PDB with a path (of the machine that linked it).
    name = name.replace("\\", "/").rsplit("/", 1)[-1]
    return "%s/%s%X/%s" % (name, guid, age, name)


def add(store, module, pdb):
    stamp, image_size, (_, guid, age) = read_file(module, module_fields)
    pdb_guid, pdb_age = read_file(pdb, pdb_fields)
    if (pdb_guid, pdb_age) != (guid, age):
        raise BadFile("%s is not the PDB that %s names: its GUID and age are %s %X, not %s %X"
                      % (pdb, module, pdb_guid, pdb_age, guid, age))
    name = os.path.basename(module)
    places = [(module, "%s/%08X%x/%s" % (name, stamp, image_size, name)), (pdb, pdb_path(module))]
    for _, place in places:
        shutil.rmtree(os.path.join(store, place.split("/", 1)[0]), ignore_errors=True)
    for source, place in places:
        target = os.path.join(store, *place.split("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(source, target)


def main(arguments):
    try:
        if len(arguments) == 4 and arguments[0] == "add":
            add(*arguments[1:])
        elif len(arguments) == 2 and arguments[0] == "pdb-path":
            print(pdb_path(arguments[1]))
        elif (len(arguments) == 3 and arguments[0] == "code-section"
              and re.fullmatch(r"0x[0-9a-fA-F]+", arguments[2])):
            offset = int(arguments[2], 16)
            print(read_file(arguments[1], lambda data: code_section(data, offset)))
        else:
            sys.stderr.write(__doc__)
            return 2
    except (OSError, BadFile, struct.error) as error:
        sys.stderr.write("symbol_store.py: %s\n" % error)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
