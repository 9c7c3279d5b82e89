#!/usr/bin/env python3
"""validate's JSON lines and JUnit file are UTF-8: paths and texts come out as they are.

  utf8_reports.py [--ansi CODEC] MODULE LIBRARY PRINTS -- KOVA-HOST-COMMAND...

MODULE is a component module and LIBRARY the string library it needs beside it; PRINTS is
hostile_prints, which writes UTF-8, bytes that are not UTF-8, control characters and markup to
standard output. CODEC is the ANSI code page kova-host reads bytes that are not UTF-8 in (on
Windows); without it each such byte is U+FFFD.

- The module copied into a folder named é and validated there: the module named in the JSON
  summary and in the JUnit file is that path, which exists.
- PRINTS validated: its output, in the JSON line and in the JUnit system-out, is its UTF-8 as it
  is, every other byte as U+FFFD (or read in CODEC), control characters escaped; both files are
  strict UTF-8 that JSON's and XML's parsers read.
"""
import json
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

PRINTED_GOOD = "caf\u00e9 \u20ac \U0001f39b | "
PRINTED_BAD = b"\xff\xc3"
PRINTED_REST = "( | "
PRINTED_CONTROLS = "\x01\x7f\x85\ufffe"
PRINTED_END = " | <&>\"'\n"


def fail(message):
    sys.exit(f"utf8_reports: {message}")


def validate(host, module, extra=()):
    if os.path.exists("report.xml"):
        os.remove("report.xml")
    command = host + ["validate", "--only", "event-1", "--json", "--junit", "report.xml",
                      *extra, module]
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False,
                          timeout=120)
    if done.returncode != 0:
        fail(f"{command}: exit code {done.returncode}: {done.stderr.decode(errors='replace')}")
    try:
        lines = done.stdout.decode("utf-8").splitlines()
        with open("report.xml", "rb") as junit:
            junit.read().decode("utf-8")
    except UnicodeDecodeError as error:
        fail(f"{command}: a report is not UTF-8: {error}")
    records = [json.loads(line) for line in lines if line.strip()]
    return done.stdout, records, ElementTree.parse("report.xml").getroot()


def check_module_path(host, module, library):
    os.makedirs("\u00e9", exist_ok=True)
    for file in (module, library):
        shutil.copy(file, "\u00e9")
    path = "\u00e9/" + os.path.basename(module)
    _, records, junit = validate(host, path)
    named = records[-1].get("module")
    suite = junit.find("testsuite")
    property_value = {p.get("name"): p.get("value") for p in suite.find("properties")}["module"]
    for where, value in (("the JSON summary", named), ("the JUnit property", property_value),
                         ("the JUnit suite's name", suite.get("name").split(" ")[-1])):
        if value != path or not os.path.exists(value):
            fail(f"{where} names the module {value!r}, expected {path!r}, which exists")
    print(f"the module {path}: named as it is in the JSON summary and the JUnit file")


def check_module_output(host, prints, ansi):
    raw, records, junit = validate(host, prints)
    bad = PRINTED_BAD.decode(ansi) if ansi else "\ufffd" * len(PRINTED_BAD)
    printed = PRINTED_GOOD + bad + PRINTED_REST + PRINTED_CONTROLS + PRINTED_END
    output = [r.get("output") for r in records if r.get("name") == "event-1"]
    if output != [printed]:
        fail(f"JSON output {output!r}, expected {printed!r}")
    if b"\\u0001\\u007f\\u0085" not in raw or any(byte < 32 and byte != 10 for byte in raw):
        fail(f"the JSON lines do not escape control characters: {raw!r}")
    system_out = [case.find("system-out").text for case in junit.iter("testcase")
                  if case.get("name") == "event-1"]
    escaped = "\\x01\\x7f\\xc2\\x85\\xef\\xbf\\xbe"
    expected = PRINTED_GOOD + bad + PRINTED_REST + escaped + PRINTED_END
    if system_out != [expected]:
        fail(f"JUnit system-out {system_out!r}, expected {expected!r}")
    print("the module's output: UTF-8 as it is, other bytes "
          + (f"read in {ansi}" if ansi else "as U+FFFD") + ", control characters escaped")


def main():
    args = sys.argv[1:]
    ansi = None
    if args[:1] == ["--ansi"] and len(args) > 1:
        ansi, args = args[1], args[2:]
    if len(args) < 5 or args[3] != "--":
        sys.exit(__doc__)
    module, library, prints, host = args[0], args[1], args[2], args[4:]
    check_module_path(host, module, library)
    check_module_output(host, prints, ansi)


if __name__ == "__main__":
    main()
