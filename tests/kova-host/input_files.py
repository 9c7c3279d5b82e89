#!/usr/bin/env python3
"""kova-host's input files as an editor or an attacker writes them.

  input_files.py -- KOVA-HOST-COMMAND...

Writes each input into the working directory and runs kova-host on it:
- a session line that nests `on` thousands deep (a line of 30 KB and one of 120 KB): refused
  with FILE:LINE and exit code 2, as a shallow one is, never a crash of the stack;
- a session script, an answer table, an exclusion file and a session on standard input, each
  starting with a UTF-8 byte-order mark (as Notepad writes them): each reads as the same file
  without the mark does, its first line included.
"""
import re
import subprocess
import sys

BOM = b"\xef\xbb\xbf"


def fail(message):
    sys.exit(f"input_files: {message}")


def run(host, args, stdin=None):
    done = subprocess.run(host + args, input=stdin, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, check=False, timeout=120)
    return done.returncode, done.stdout.replace(b"\r\n", b"\n"), done.stderr.replace(b"\r\n", b"\n")


def write(name, data):
    with open(name, "wb") as out:
        out.write(data)
    return name


def check_deep_on(host):
    message = "on WORD takes a button, command, timer or event step"
    cases = [
        # depth, innermost step, error the line must get
        (1, b"button 1 SW1", None),
        (2, b"button 1 SW1", message),
        (3000, b"button 1 SW1", message),
        (5000, b"button 1 SW1", message),
        (20000, b"button 1 SW1", message),
        (20000, b"buton 1 SW1", "unknown command 'buton'"),
        (20000, b'on "SD" button 1 SW1', "usage: on WORD STEP"),
    ]
    for number, (depth, innermost, error) in enumerate(cases):
        name = write(f"on_{number}.session", b"create panels\n" + b"on SD " * depth + innermost
                     + b"\n")
        rc, out, err = run(host, [name])
        what = f"{depth} deep, innermost {innermost.decode()!r}"
        if error is None:
            if rc != 0:
                fail(f"{what}: exit code {rc}: {err.decode(errors='replace')}")
            continue
        expected = f"{name}:2: {error}"
        if rc != 2 or not err.decode(errors="replace").startswith(expected) or out:
            fail(f"{what}: exit code {rc}, error {err[:300]!r}; expected 2 and {expected!r}")
        print(f"on nested {depth} deep, {len(innermost) + 6 * depth} bytes: {error}")


def same_run(host, what, plain, marked):
    """Runs both argument lists (each with its standard input); their results must agree."""
    first = run(host, *plain)
    second = run(host, *marked)
    if first != second:
        fail(f"{what}: with a byte-order mark the run gives exit code {second[0]},\n"
             f"{second[1].decode(errors='replace')}{second[2].decode(errors='replace')}\n"
             f"without one exit code {first[0]},\n"
             f"{first[1].decode(errors='replace')}{first[2].decode(errors='replace')}")
    return first


def check_byte_order_marks(host):
    session = b"create panels\nbutton 1 SW1\ndestroy\n"
    table = b"PS = from the table\nSD = 9 9\n"
    for name, data in (("session", session), ("table", table)):
        write(f"plain.{name}", data)
        write(f"marked.{name}", BOM + data)

    rc, out, _ = same_run(host, "a session script", (["plain.session"],),
                          (["marked.session"],))
    if rc != 0 or b"-> button panel=\"1\" id=\"SW1\"" not in out:
        fail(f"a session script: exit code {rc}:\n{out.decode(errors='replace')}")
    print("a session script with a byte-order mark: the same trace as without")

    same_run(host, "a session on standard input", (["-"], session), (["-"], BOM + session))
    print("a session on standard input with a byte-order mark: the same trace as without")

    rc, out, _ = same_run(host, "an answer table",
                          (["--answers", "plain.table", "plain.session"],),
                          (["--answers", "marked.table", "plain.session"],))
    if rc != 0 or not re.search(rb"\n<- PS [^\n]* answer \"from the table\"\n", out):
        fail(f"an answer table: its first entry is not used:\n{out.decode(errors='replace')}")
    print("an answer table with a byte-order mark: its first entry answers")

    exclusions = b"event-1 = known fault\n"
    write("plain.exclusions", exclusions)
    write("marked.exclusions", BOM + exclusions)
    validate = ["validate", "--only", "event-1", "--exclude-file"]
    rc, out, _ = same_run(host, "an exclusion file", (validate + ["plain.exclusions"],),
                          (validate + ["marked.exclusions"],))
    if rc != 0 or b"\nSKIPPED  event-1: known fault\n" not in out:
        fail(f"an exclusion file: exit code {rc}:\n{out.decode(errors='replace')}")
    print("an exclusion file with a byte-order mark: its first line excludes")


def main():
    args = sys.argv[1:]
    if args[:1] != ["--"] or len(args) < 2:
        sys.exit(__doc__)
    host = args[1:]
    check_deep_on(host)
    check_byte_order_marks(host)


if __name__ == "__main__":
    main()
