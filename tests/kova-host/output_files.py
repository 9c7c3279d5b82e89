#!/usr/bin/env python3
"""What validate writes never replaces one of its inputs, its JUnit file is written whole, and a
reproducer that cannot be written says why.

  output_files.py [--windows] PROGRAM MODULE LIBRARY HANGING SEQUENCE -- [EMULATOR...]

Copies kova-host (PROGRAM), a component MODULE and its LIBRARY into a component folder, as they
lie on site, and runs kova-host there (through EMULATOR, if any):
- a JUnit file or a reproducer that is the module (named plainly, through a link, or in other
  letters on Windows), kova-host itself, the library beside the module that it imports or an
  exclusion file: refused before any check runs, exit code 2, both named, and the input left as
  it was;
- a run stopped in the middle (HANGING hangs in a check; natively by SIGTERM, which must end the
  check's child too) leaves the JUnit file that was there as it was, and nothing beside it; a
  whole run replaces it with the report, and leaves nothing else;
- a reproducer folder that is full (its files lead to /dev/full), for the session the check's
  child writes and for a trial's, or read-only: the check of SEQUENCE that fails says which file
  and the system's reason, and a read-only folder is refused before any check runs.
"""
import filecmp
import os
import re
import shutil
import signal
import stat
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree

FOLDER = "component"


def fail(message):
    sys.exit(f"output_files: {message}")


def run(command):
    done = subprocess.run(command, cwd=FOLDER, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          check=False, timeout=120)
    return done.returncode, done.stdout.decode(errors="replace"), done.stderr.decode(
        errors="replace")


def stage(files):
    shutil.rmtree(FOLDER, ignore_errors=True)
    os.makedirs(os.path.join(FOLDER, "originals"))
    for file in files:
        shutil.copy(file, FOLDER)
        shutil.copy(file, os.path.join(FOLDER, "originals"))


def unchanged(name):
    return filecmp.cmp(os.path.join(FOLDER, name), os.path.join(FOLDER, "originals", name),
                       shallow=False)


def check_refusals(host, program, module, library, windows):
    with open(os.path.join(FOLDER, "event-2.session"), "w", encoding="ascii") as out:
        out.write("event-1 = known\n")
    shutil.copy(os.path.join(FOLDER, "event-2.session"), os.path.join(FOLDER, "originals"))
    if windows:
        other_name = module.upper()
    else:
        other_name = "report-link.xml"
        os.symlink(module, os.path.join(FOLDER, other_name))
    cases = [
        # arguments, the output named (a regular expression), the input it is, what that is
        (["--junit", module], "JUnit file '" + re.escape(module), module, "the module"),
        (["--junit", other_name], "JUnit file '" + re.escape(other_name), module, "the module"),
        (["--junit", "./" + program], "JUnit file '" + re.escape("./" + program), program,
         "kova-host's own program"),
        (["--junit", library], "JUnit file '" + re.escape(library), library,
         "a library the module imports"),
        (["--exclude-file", "event-2.session", "--reproducers", ".", "--only", "event-2"],
         r"reproducer file '\.[/\\]event-2\.session", "event-2.session", "the exclusion file"),
    ]
    for args, output, input_file, what in cases:
        rc, out, err = run(host + ["validate"] + args)
        expected = (f"kova-host: the {output}' is {re.escape(what)} '[^']*{re.escape(input_file)}': "
                    "kova-host never writes over one of its inputs\n$")
        if rc != 2 or out or not re.fullmatch(expected, err.replace("\r\n", "\n"), re.IGNORECASE):
            fail(f"validate {' '.join(args)}: exit code {rc}, output {out[:500]!r}, error {err!r}; "
                 f"expected 2, no output and an error matching {expected!r}")
        if not unchanged(input_file):
            fail(f"validate {' '.join(args)} changed {input_file}")
        print(f"validate {' '.join(args)}: refused, {what} left as it was")


def descendants(pid):
    """The processes started by pid, and by them, found through /proc."""
    parents = {}
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/stat", encoding="ascii", errors="replace") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            parents.setdefault(int(fields[1]), []).append(int(entry))
        except (OSError, ValueError, IndexError):
            continue
    found, waiting = [], [pid]
    while waiting:
        for child in parents.get(waiting.pop(), []):
            found.append(child)
            waiting.append(child)
    return found


def running_still(pid):
    """Whether process pid runs (it exists and is not a zombie)."""
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii", errors="replace") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def leftovers(before):
    return sorted(set(os.listdir(FOLDER)) - before)


def check_whole_report(host, module, hanging, windows):
    report = os.path.join(FOLDER, "report.xml")
    with open(report, "wb") as out:
        out.write(b"the report of the run before\n")
    before = set(os.listdir(FOLDER))
    # Stopped while a check hangs: the file that was there stays as it was.
    command = host + ["validate", "--junit", "report.xml", "--timeout", "60", "--only",
                      "event-unknown", hanging]
    running = subprocess.Popen(command, cwd=FOLDER, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL)
    line = running.stdout.readline()
    while line and not line.startswith(b"PASS     load"):
        line = running.stdout.readline()
    time.sleep(0.5)
    # The check's child runs in a process group of its own, which a signal to kova-host does not
    # reach: kova-host must end it. Under Wine the whole tree is ended, Wine's own processes
    # being in it.
    children = descendants(running.pid)
    for pid in children if windows else []:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    running.send_signal(signal.SIGKILL if windows else signal.SIGTERM)
    running.wait(timeout=60)
    running.stdout.close()
    if not line:
        fail("the stopped run never passed its load check")
    # A process killed a moment ago may still be on its way out.
    left = [] if windows else children
    deadline = time.monotonic() + 10
    while left and time.monotonic() < deadline:
        time.sleep(0.05)
        left = [pid for pid in left if running_still(pid)]
    for pid in left:
        os.kill(pid, signal.SIGKILL)
    if left:
        fail(f"kova-host ended by SIGTERM left its check's child running: {left}")
    with open(report, "rb") as kept:
        if kept.read() != b"the report of the run before\n":
            fail("a run stopped in the middle changed the JUnit file")
    if leftovers(before):
        fail(f"a run stopped in the middle left {leftovers(before)}")
    print("a run stopped in the middle: the JUnit file as it was, nothing beside it")

    rc, _, err = run(host + ["validate", "--junit", "report.xml", "--only", "event-1", module])
    if rc != 0:
        fail(f"a whole run: exit code {rc}: {err}")
    if ElementTree.parse(report).getroot().tag != "testsuites" or leftovers(before):
        fail(f"a whole run: no JUnit report, or it left {leftovers(before)}")
    print("a whole run: the JUnit file replaced by the report, nothing beside it")


def check_reproducer_folders(host, sequence, windows):
    failure = ("\nFAIL     random-session: expected a null result for code 4, got a non-null "
               r"pointer \(and 31 more\) \(no reproducer: cannot write full[/\\]{}: "
               r"No space left on device\)\n")
    for file in ("random-session.session", "random-session.trial.session"):
        folder = os.path.join(FOLDER, "full")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        os.symlink("/dev/full", os.path.join(folder, file))
        rc, out, err = run(host + ["validate", "--reproducers", "full", "--only", "random-session",
                                   sequence])
        expected = failure.format(re.escape(file))
        if rc != 1 or not re.search(expected, out.replace("\r\n", "\n")):
            fail(f"a full reproducer folder ({file}): exit code {rc}, expected 1 and a line "
                 f"matching {expected!r}:\n{out}{err}")
        print(f"a full reproducer folder ({file}): the check says so, with the system's reason")

    folder = os.path.join(FOLDER, "read-only")
    os.makedirs(folder, exist_ok=True)
    command = host + ["validate", "--reproducers", "read-only", "--only", "random-session",
                      sequence]
    if os.geteuid() != 0:
        os.chmod(folder, stat.S_IRUSR | stat.S_IXUSR)
        reason = "Permission denied"
    elif windows:
        # Wine's own server makes the files, outside a mount namespace of the test's.
        print("a read-only reproducer folder: not tried, root writes into any folder under Wine")
        return
    else:
        # Root writes into any folder that is not on a read-only file system.
        command = ["unshare", "--mount", "sh", "-c",
                   'mount -t tmpfs -o ro tmpfs read-only && exec "$@"', "sh"] + command
        reason = "Read-only file system"
    rc, out, err = run(command)
    if command[0] == "unshare" and rc != 2 and ("mount" in err or "unshare" in err):
        print(f"a read-only reproducer folder: not tried, no read-only mount here: {err.strip()}")
        return
    expected = (f"kova-host: cannot write in the reproducer directory 'read-only': {reason}\n")
    if rc != 2 or out or err.replace("\r\n", "\n") != expected:
        fail(f"a read-only reproducer folder: exit code {rc}, output {out!r}, error {err!r}; "
             f"expected 2 and {expected!r}")
    print(f"a read-only reproducer folder: refused before any check, {reason}")


def main():
    args = sys.argv[1:]
    windows = args[:1] == ["--windows"]
    if windows:
        args = args[1:]
    if len(args) < 6 or args[5] != "--":
        sys.exit(__doc__)
    program, module, library, hanging, sequence = args[:5]
    emulator = args[6:]
    stage([program, module, library])
    host = emulator + ["./" + os.path.basename(program)]
    check_refusals(host, os.path.basename(program), os.path.basename(module),
                   os.path.basename(library), windows)
    check_whole_report(host, os.path.basename(module), os.path.abspath(hanging), windows)
    check_reproducer_folders(host, os.path.abspath(sequence), windows)


if __name__ == "__main__":
    main()
