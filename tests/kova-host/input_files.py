#!/usr/bin/env python3
"""kova-host's input files as an editor or an attacker writes them.

  input_files.py -- KOVA-HOST-COMMAND...

Writes each input into the working directory and runs kova-host on it:
- a session line that nests `on` thousands deep (a line of 30 KB and one of 120 KB): refused
  with FILE:LINE and exit code 2, as a shallow one is, never a crash of the stack.
"""
import subprocess
import sys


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


def main():
    args = sys.argv[1:]
    if args[:1] != ["--"] or len(args) < 2:
        sys.exit(__doc__)
    host = args[1:]
    check_deep_on(host)


if __name__ == "__main__":
    main()
