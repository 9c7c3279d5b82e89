#!/usr/bin/env python3
"""kova-host inspect stays small and fast on hostile module files.

  inspect_bounds.py --format pe|elf [--limit-seconds S] [--peak-memory-mb N] -- KOVA-HOST...

Writes module files into the working directory whose tables name the same texts over and over
(a few hundred KB that would name gigabytes), files of 64 MiB that fill what inspect keeps, and
a module that imports 65,535 long names from a DLL that exports them, and runs inspect on each:
each run must end within S seconds (10) and, with --peak-memory-mb, its peak resident memory
(measured on a process of its own, children and all) must stay within N MiB. A file that names
more than inspect keeps is refused with exit code 2, saying so; the rest are read whole.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import time

import elf_writer
import pe_writer

MIB = 1 << 20
LONG = 4093  # a name of 4 KiB with its hint and terminator


def pe_import_product(path, size=0):
    """1,023 DLLs that share one lookup table of 65,535 entries, each the same long name."""
    dlls, names = 1023, 65535
    image = pe_writer.PeImage()
    descriptors, table = 20 * (dlls + 1), 4 * (names + 1)
    section = image.section(".idata", max(descriptors + table + LONG + 32, size - 4096))
    dll_at, name_at = descriptors + table, descriptors + table + 16
    section.put(dll_at, pe_writer.text("KERNEL32.dll"))
    section.put(name_at, b"\0\0" + b"x" * LONG + b"\0")
    section.put(descriptors, struct.pack(f"<{names}I", *([section.rva + name_at] * names)))
    for index in range(dlls):
        section.put(20 * index, struct.pack("<IIIII", section.rva + descriptors, 0, 0,
                                            section.rva + dll_at, section.rva + descriptors))
    image.directory(pe_writer.IMPORT, section.rva, descriptors)
    image.write(path)


def pe_export_product(path):
    """65,536 exported names, each the same long name."""
    count = 65536
    image = pe_writer.PeImage()
    section = image.section(".edata", 40 + 4 * count + LONG + 1)
    name_at = 40 + 4 * count
    section.put(0, struct.pack("<IIHHIIIIIII", 0, 0, 0, 0, 0, 1, 0, count, 0, section.rva + 40,
                               0))
    section.put(40, struct.pack(f"<{count}I", *([section.rva + name_at] * count)))
    section.put(name_at, b"y" * LONG + b"\0")
    image.directory(pe_writer.EXPORT, section.rva, 40)
    image.write(path)


def long_names(count, length, tag):
    # One long common stem: each comparison of two names reads most of them.
    return [f"_ZN{'k' * (length - 12)}{tag}{index:08d}" for index in range(count)]


def pe_matching(path, exported_tag):
    """A module importing 65,535 long names from wide.dll beside it, which exports 65,535 names:
    the same ones, or (another tag) none of them."""
    image = pe_writer.PeImage()
    pe_writer.imports(image, [("wide.dll", long_names(65535, 400, "a"))])
    image.write(path)
    image = pe_writer.PeImage()
    pe_writer.exports(image, "wide.dll", long_names(65535, 400, exported_tag))
    image.write(os.path.join(os.path.dirname(path), "wide.dll"))


def elf_symbol_product(path, size=0):
    """A dynamic symbol table of 150,000 symbols, each the same long name."""
    elf = elf_writer.ElfObject()
    strings = elf.strings(b"\0" + b"y" * LONG + b"\0")
    symbols = elf_writer.symbol(0) + elf_writer.symbol(1) * 150000
    elf.section(elf_writer.SHT_DYNSYM, symbols, link=strings, entsize=24)
    if size:
        elf.section(0, bytes(size - len(elf.bytes()) - 128))
    elf.write(path)


def elf_table_product(path):
    """4,000 dynamic symbol tables over the same 1,000 symbols."""
    elf = elf_writer.ElfObject()
    strings = elf.strings(b"\0" + b"y" * LONG + b"\0")
    first = elf.section(elf_writer.SHT_DYNSYM, elf_writer.symbol(0) + elf_writer.symbol(1) * 1000,
                        link=strings, entsize=24)
    _, offset, size, _, _ = elf.sections[first]
    for _ in range(3999):
        elf.section(elf_writer.SHT_DYNSYM, link=strings, entsize=24, offset=offset, size=size)
    elf.write(path)


def elf_needed_product(path):
    """A dynamic section of 100,000 needed libraries, each the same long name."""
    elf = elf_writer.ElfObject()
    strings = elf.strings(b"\0" + b"l" * LONG + b"\0")
    entries = elf_writer.dynamic(elf_writer.DT_NEEDED, 1) * 100000
    elf.section(elf_writer.SHT_DYNAMIC, entries + elf_writer.dynamic(elf_writer.DT_NULL, 0),
                link=strings, entsize=16)
    elf.write(path)


def elf_many_symbols(path):
    """64 MiB: a dynamic symbol table of 2^20 - 1 defined symbols with short names of their own,
    which inspect reads whole."""
    count = (1 << 20) - 1
    elf = elf_writer.ElfObject()
    names = b"\0" + b"".join(b"s%07x\0" % index for index in range(count))
    strings = elf.strings(names)
    symbols = elf_writer.symbol(0) + b"".join(
        elf_writer.symbol(1 + 9 * index, defined=True) for index in range(count))
    elf.section(elf_writer.SHT_DYNSYM, symbols, link=strings, entsize=24)
    elf.section(0, bytes(64 * MIB - len(elf.bytes()) - 128))
    elf.write(path)


REFUSED = r"^kova-host inspect: [^\n]*module[.](dll|so): it names more than inspect keeps \([0-9.]+ MiB, "


def pe_cases():
    yield ("1,023 DLLs sharing 65,535 imports of one long name",
           pe_import_product, 2,
           REFUSED + r"twice the file's size and 1 MiB\)")
    yield ("64 MiB of 1,023 DLLs sharing 65,535 imports of one long name",
           lambda path: pe_import_product(path, 64 * MIB), 2,
           REFUSED + r"what is left of the 96.0 MiB it keeps in all\)")
    yield ("65,536 exports of one long name",
           pe_export_product, 2, REFUSED)
    yield ("65,535 long imports, all among 65,535 long exports",
           lambda path: pe_matching(path, "a"), 0,
           r"\n    names  65535 imported, all found\nevery import resolves\n$")
    yield ("65,535 long imports, none among 65,535 long exports",
           lambda path: pe_matching(path, "b"), 1,
           r"\n    names  65535 imported, 65535 missing there:\n(      _ZNk+a[0-9]{8}\n){65535}"
           r"65535 imported names do not resolve")


def elf_cases():
    yield ("150,000 symbols of one long name",
           elf_symbol_product, 2,
           REFUSED + r"twice the file's size and 1 MiB\)")
    yield ("64 MiB of symbols of one long name",
           lambda path: elf_symbol_product(path, 64 * MIB), 2,
           REFUSED + r"what is left of the 96.0 MiB it keeps in all\)")
    yield ("4,000 dynamic symbol tables over the same symbols",
           elf_table_product, 2,
           r"^kova-host inspect: [^\n]*: a broken ELF file: two dynamic symbol tables\n$")
    yield ("100,000 needed libraries of one long name",
           elf_needed_product, 2,
           r"^kova-host inspect: [^\n]*: (it names more than inspect keeps|a dynamic section of "
           r"more than 1024 needed libraries)")
    yield ("64 MiB of 2^20 - 1 symbols", elf_many_symbols, 1,
           r"\nexports +s0000000, s0000001, [^\n]* and 1048567 more\n")


def measure(command, limit):
    """Runs command in a child of this process's own child, and returns its exit code, output,
    seconds and peak resident memory in MiB (the peak of that child's processes)."""
    # The run in a session of its own, ended whole at the time limit (under Wine the program is
    # a grandchild).
    probe = ("import os, resource, signal, subprocess, sys, time\n"
             "started = time.monotonic()\n"
             "with open('inspect.out', 'wb') as out:\n"
             f"    run = subprocess.Popen({command!r}, stdout=out, stderr=subprocess.STDOUT,"
             " start_new_session=True)\n"
             "    try:\n"
             f"        code = run.wait(timeout={limit})\n"
             "    except subprocess.TimeoutExpired:\n"
             "        os.killpg(run.pid, signal.SIGKILL)\n"
             "        run.wait()\n"
             "        code = None\n"
             "peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024\n"
             "print(code, time.monotonic() - started, peak)\n")
    done = subprocess.run([sys.executable, "-c", probe], capture_output=True, text=True,
                          check=True)
    code, seconds, peak = done.stdout.split()
    if code == "None":
        return None, "", limit, 0
    with open("inspect.out", "rb") as out:
        output = out.read().decode("utf-8", "replace").replace("\r\n", "\n")
    return int(code), output, float(seconds), float(peak)


def main():
    args = sys.argv[1:]
    limit, peak_mb, file_format = 10.0, None, None
    while len(args) > 1 and args[0] in ("--limit-seconds", "--peak-memory-mb", "--format"):
        if args[0] == "--limit-seconds":
            limit = float(args[1])
        elif args[0] == "--peak-memory-mb":
            peak_mb = float(args[1])
        else:
            file_format = args[1]
        args = args[2:]
    if args[:1] != ["--"] or len(args) < 2 or file_format not in ("pe", "elf"):
        sys.exit(__doc__)
    host = args[1:]

    failures = []
    cases = pe_cases() if file_format == "pe" else elf_cases()
    for number, (what, write, code, pattern) in enumerate(cases):
        # Each case in a folder of its own, removed after it: some files are large.
        folder = f"case{number}"
        shutil.rmtree(folder, ignore_errors=True)
        os.mkdir(folder)
        module = os.path.join(folder, "module." + ("dll" if file_format == "pe" else "so"))
        write(module)
        size = os.path.getsize(module) / MIB
        got, output, seconds, peak = measure(host + ["inspect", module], limit)
        print(f"{what}: {size:.1f} MiB, exit code {got}, {seconds:.2f} s, peak {peak:.1f} MiB")
        if got is None:
            failures.append(f"{what}: not done within {limit} s")
            continue
        if got != code or not re.search(pattern, output):
            shown = output if len(output) < 2000 else output[:1000] + "..." + output[-1000:]
            failures.append(f"{what}: exit code {got}, expected {code} and output matching "
                            f"{pattern!r}:\n{shown}")
        if seconds > limit:
            failures.append(f"{what}: {seconds:.2f} s, over {limit} s")
        if peak_mb is not None and peak > peak_mb:
            failures.append(f"{what}: peak resident memory {peak:.1f} MiB, over {peak_mb} MiB")
        shutil.rmtree(folder)
    if failures:
        sys.exit("inspect_bounds: " + "\n".join(failures))


if __name__ == "__main__":
    main()
