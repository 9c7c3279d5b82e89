#!/usr/bin/env python3
"""kova-host inspect on inputs that are not what they seem.

  inspect_inputs.py --format pe|elf [--missing-import MODULE] [--ansi CODEC]
                    -- KOVA-HOST-COMMAND...

Each case is made in the working directory and inspected within a time limit, and its exit code
and output are checked:
  - what is not a regular file (a folder, a FIFO, a device) is refused, named as what it is,
    and inspect does not wait on it;
  - names that hold control characters (an escape sequence, a line end that would print a
    verdict of its own, a C1 control in UTF-8) are printed escaped, as \\xHH of their bytes, and
    nothing of them raw: in a PE module's imports, and natively in the loader's message about a
    copy of MODULE (faulty_missing_import, whose missing import kova_absent_function gets such a
    name); the whole report is UTF-8, a PE name that is not UTF-8 read in the ANSI code page
    (CODEC, Wine's cp1252 here);
  - (PE) an import table whose terminator lies past its section's data in the file, but inside
    its virtual size, which the loader fills with zeros: the DLL loads, and inspect reads it.
"""
import os
import re
import struct
import subprocess
import sys

import pe_writer

# None but the line end and the tab; C1 controls as UTF-8.
CONTROL = re.compile(rb"[\x00-\x08\x0b-\x1f\x7f]|\xc2[\x80-\x9f]")
LIMIT = 20


def tail_import_table(path):
    """KERNEL32.dll's GetTickCount, the lookup table last in its section's 512 bytes of data,
    its terminating zero the first byte past them."""
    image = pe_writer.PeImage()
    section = image.section(".idata", 512, virtual_size=0x1000)
    rva = section.rva
    section.put(40, pe_writer.text("KERNEL32.dll"))
    section.put(56, b"\0\0" + pe_writer.text("GetTickCount"))
    section.put(80, struct.pack("<II", rva + 56, 0))  # the address table
    section.put(508, struct.pack("<I", rva + 56))  # the lookup table, cut by the end of the data
    section.put(0, struct.pack("<IIIII", rva + 508, 0, 0, rva + 40, rva + 80))
    image.directory(pe_writer.IMPORT, rva, 40)
    image.write(path)


def control_names(path):
    image = pe_writer.PeImage()
    pe_writer.imports(image, [("KERNEL32.dll",
                               ["Get\x1b[2JTickCount", "Sleep\r\nevery import resolves",
                                "Beep\xc2\x9b2J", "Caf\xe9"])])
    image.write(path)


def patched_missing_import(source):
    def write(path):
        with open(source, "rb") as module:
            data = module.read()
        name = b"kova_absent_function"
        forged = b"\x1b[2J\n\xc2\x9bKevery import"
        assert len(forged) == len(name) and name in data
        with open(path, "wb") as out:
            out.write(data.replace(name, forged))
    return write


def run(command):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=LIMIT, check=False)
    return done.returncode, done.stdout.replace(b"\r\n", b"\n")


def main():
    args = sys.argv[1:]
    file_format, missing_import, ansi = None, None, "cp1252"
    while len(args) > 1 and args[0] in ("--format", "--missing-import", "--ansi"):
        if args[0] == "--format":
            file_format = args[1]
        elif args[0] == "--ansi":
            ansi = args[1]
        else:
            missing_import = args[1]
        args = args[2:]
    if args[:1] != ["--"] or len(args) < 2 or file_format not in ("pe", "elf"):
        sys.exit(__doc__)
    host = args[1:]

    if not os.path.exists("fifo"):
        os.mkfifo("fifo")
    os.makedirs("folder", exist_ok=True)
    # (name, what writes the file or None, the file to inspect, expected exit code, patterns of
    # the output)
    cases = [
        ("a folder", None, "folder", 2, [rb"^kova-host inspect: folder: a folder, not a module "
                                         rb"file\n$"]),
        ("a FIFO", None, "fifo", 2, [rb"^kova-host inspect: fifo: a (FIFO|pipe)[^\n]*, not a "
                                     rb"module file\n$"]),
    ]
    if file_format == "pe":
        cases += [
            ("a device", None, "NUL", 2, [rb"^kova-host inspect: NUL: a device, not a module "
                                          rb"file\n$"]),
            ("control bytes in import names", control_names, "control.dll", 1,
             [rb"\n    names  4 imported, 4 missing there:\n",
              rb"\n      Get\\x1B\[2JTickCount\n", rb"\n      Sleep\\x0D\\x0Aevery import resolves\n",
              rb"\n      Beep\\xC2\\x9B2J\n",
              b"\n      Caf" + "\xe9".encode("latin-1").decode(ansi).encode() + b"\n",
              rb"\n4 imported names do not resolve: the host cannot load this module\n$"]),
            ("an import table ending in the zeros of its section", tail_import_table,
             "tail.dll", 0,
             [rb"\n  KERNEL32.dll\n    binds  [^\n]*\n(    file   [^\n]*\n)+"
              rb"    names  1 imported, all found\nevery import resolves\n$"]),
        ]
    else:
        cases.append(("a device", None, "/dev/null", 2,
                      [rb"^kova-host inspect: /dev/null: a character device, not a module "
                       rb"file\n$"]))
        if missing_import:
            cases.append(("control bytes in a missing import's name",
                          patched_missing_import(missing_import), "control.so", 1,
                          [rb"\nnote +dlopen with RTLD_NOW fails: [^\n]*control.so: undefined "
                           rb"symbol: \\x1B\[2J\\x0A\\xC2\\x9BKevery import\n",
                           rb"\nnot every import resolves: the host cannot load this module\n$"]))

    failures = []
    for what, write, target, code, patterns in cases:
        if write:
            write(target)
        try:
            got, output = run(host + ["inspect", target])
        except subprocess.TimeoutExpired:
            failures.append(f"{what}: inspect {target} did not end within {LIMIT} s")
            continue
        print(f"{what}: exit code {got}")
        problems = [f"exit code {got}, expected {code}"] if got != code else []
        problems += [f"no match for {pattern!r}" for pattern in patterns
                     if not re.search(pattern, output)]
        if CONTROL.search(output):
            problems.append("a control character printed raw")
        try:
            output.decode("utf-8")
        except UnicodeDecodeError as error:
            problems.append(f"not UTF-8: {error}")
        if problems:
            failures.append(f"{what}: " + "; ".join(problems) + "\n" +
                            output.decode("utf-8", "replace"))
    if file_format == "pe":
        # The loader takes the DLL whose import table ends in zeros: it loads (and has no entry).
        got, output = run(host + ["--module", "tail.dll"])
        print(f"loading tail.dll: exit code {got}")
        if not re.search(rb"tail.dll\) loads, but it has no load_kova_client_script export\n$",
                         output):
            failures.append("tail.dll does not load: " + output.decode("utf-8", "replace"))
    if failures:
        sys.exit("inspect_inputs: " + "\n".join(failures))


if __name__ == "__main__":
    main()
