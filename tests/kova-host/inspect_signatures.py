#!/usr/bin/env python3
"""kova-host inspect says whether a module and the DLLs it binds are signed, and never calls a
malformed certificate table signed.

  inspect_signatures.py SIGNER MODULE LIBRARY -- KOVA-HOST-COMMAND...

SIGNER is tests/release/make_throwaway_signer.sh; MODULE imports LIBRARY (Corvane.dll and
kova_string.dll). In the working directory it makes a throwaway certificate, signs copies of
both with osslsigncode, and inspects the module in folders of its own beside the signed
library: signed, unsigned, with one byte changed after signing, and with its certificate table
made malformed (past the end of the file, not on an 8-byte boundary, an entry longer than the
table, another revision, another type).
"""
import os
import re
import shutil
import struct
import subprocess
import sys

# What the system says of a signature by a certificate it has never seen: Windows refuses the
# root, Wine's WinVerifyTrust checks the digest alone.
ACCEPTED = (r"(Wine's WinVerifyTrust accepts it, which under Wine says that the file is as it was "
            r"signed|the system does not accept it: 0x800B0109 \(CERT_E_UNTRUSTEDROOT)")


def certificate_directory(data):
    """The file offset of data directory 4 of a PE32 file, and what it holds."""
    header = struct.unpack_from("<I", data, 0x3C)[0]
    at = header + 24 + 96 + 8 * 4
    return (at,) + struct.unpack_from("<II", data, at)


def patched(data, change):
    data = bytearray(data)
    at, offset, size = certificate_directory(data)
    change(data, at, offset, size)
    return bytes(data)


def past_the_end(data, at, offset, size):
    struct.pack_into("<I", data, at + 4, size + 8)


def unaligned(data, at, offset, size):
    struct.pack_into("<II", data, at, offset + 4, size - 4)


def entry_too_long(data, at, offset, size):
    struct.pack_into("<I", data, offset, size + 8)


def other_revision(data, at, offset, size):
    struct.pack_into("<H", data, offset + 4, 0x0100)


def other_type(data, at, offset, size):
    struct.pack_into("<H", data, offset + 6, 1)  # WIN_CERT_TYPE_X509


def changed_byte(data, at, offset, size):
    data[len(data) // 3] ^= 0xFF


def main():
    args = sys.argv[1:]
    if len(args) < 5 or args[3] != "--":
        sys.exit(__doc__)
    signer, module, library, host = args[0], args[1], args[2], args[4:]
    for tool in ("openssl", "osslsigncode"):
        if shutil.which(tool) is None:
            sys.exit(f"inspect_signatures: {tool} is not installed (tools/setup.sh win32 "
                     "installs it)")
    shutil.rmtree("signer", ignore_errors=True)
    os.mkdir("signer")
    subprocess.run(["bash", signer, "signer"], check=True)
    signed = {}
    for name, path in (("module", module), ("library", library)):
        out = f"signer/{name}.signed"
        subprocess.run(["osslsigncode", "sign", "-pkcs12", "signer/secrets/key.p12", "-readpass",
                        "signer/secrets/password", "-h", "sha256", "-in", path, "-out", out],
                       check=True, stdout=subprocess.DEVNULL)
        with open(out, "rb") as built:
            signed[name] = built.read()
    with open(module, "rb") as built:
        unsigned = built.read()

    line = r"\nsignature +"
    library_line = r"\n  kova_string.dll\n(    [^\n]*\n)*?    file   "
    cases = [
        ("signed", signed["module"], [line + "signed; " + ACCEPTED,
                                      library_line + "signed; " + ACCEPTED]),
        ("unsigned", unsigned, [line + "not signed\n"]),
        ("a byte changed after signing", patched(signed["module"], changed_byte),
         [line + r"signed; (Wine's WinVerifyTrust|the system) does not accept it: 0x80096010 "
                 r"\(TRUST_E_BAD_DIGEST"]),
    ]
    malformed = line + "certificate table malformed: "
    cases += [
        ("a table past the end of the file", patched(signed["module"], past_the_end),
         [malformed + r"its [0-9]+ bytes at offset 0x[0-9A-F]+ run past the end of the file"]),
        ("a table not on an 8-byte boundary", patched(signed["module"], unaligned),
         [malformed + r"it starts at offset 0x[0-9A-F]+, not on an 8-byte boundary\n"]),
        ("an entry longer than the table", patched(signed["module"], entry_too_long),
         [malformed + r"its entry at offset 0x[0-9A-F]+ is [0-9]+ bytes long, past the end of "
                      r"the table\n"]),
        ("an entry of another revision", patched(signed["module"], other_revision),
         [malformed + r"its entry at offset 0x[0-9A-F]+ is of revision 0x0100, not 0x0200\n"]),
        ("an entry of another type", patched(signed["module"], other_type),
         [malformed + r"its entry at offset 0x[0-9A-F]+ is of type 1, not PKCS signed data"]),
    ]
    failures = []
    for number, (what, data, patterns) in enumerate(cases):
        folder = f"case{number}"
        shutil.rmtree(folder, ignore_errors=True)
        os.mkdir(folder)
        with open(f"{folder}/Corvane.dll", "wb") as out:
            out.write(data)
        with open(f"{folder}/kova_string.dll", "wb") as out:
            out.write(signed["library"])
        done = subprocess.run(host + ["inspect", f"{folder}/Corvane.dll"], capture_output=True,
                              timeout=60, check=False)
        output = done.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
        print(f"{what}: exit code {done.returncode}")
        problems = [f"no match for {pattern!r}" for pattern in patterns
                    if not re.search(pattern, output)]
        if what != "signed" and not what.startswith("a byte") and re.search(line + "signed",
                                                                              output):
            problems.append("the module is called signed")
        if done.returncode != 0:
            problems.append(f"exit code {done.returncode}")
        if problems:
            failures.append(f"{what}: " + "; ".join(problems) + "\n" + output)
    if failures:
        sys.exit("inspect_signatures: " + "\n".join(failures))


if __name__ == "__main__":
    main()
