#!/usr/bin/env python3
"""validate's machine-readable reports, read with real parsers.

  validate_reports.py MODULE NULL-HOST -- KOVA-HOST-COMMAND...

Runs validate on MODULE (faulty_misbehaves: a crash on code 2, a result for code 6, a hang on
code 9) for a few checks, one excluded on the command line and one in a file, with --json and
--junit, in the working directory. Checks each JSON line and the JUnit file: the elements and
attributes that the common JUnit schema requires, and that both say what the text report would.
Then runs null-host on NULL-HOST (faulty_null_host, which fails it) with --reproducers: a check
that no session says names the command that runs it again, as "replay" in its JSON line and on
a line "replay: ..." of its JUnit error.
"""
import json
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

EXPECTED = {
    "load": "PASS",
    "event-1": "SKIPPED",
    "event-2": "CRASHED",
    "event-6": "FAIL",
    "event-7": "SKIPPED",
    "event-unknown": "TIMEOUT",
    "command-null": "PASS",
}
REASONS = {"event-1": "excluded on the command line", "event-7": "excluded # in a file"}


def fail(message):
    sys.exit(f"validate_reports: {message}")


def check_json(lines):
    records = [json.loads(line) for line in lines if line.strip()]
    checks, summary = records[:-1], records[-1]
    if [c["name"] for c in checks] != list(EXPECTED):
        fail(f"JSON checks {[c['name'] for c in checks]}, expected {list(EXPECTED)}")
    for check in checks:
        for field, kind in (("name", str), ("status", str), ("seconds", float),
                            ("message", str), ("seed", int)):
            if not isinstance(check.get(field), kind):
                fail(f"JSON {check}: no {field} of type {kind.__name__}")
        if check["status"] != EXPECTED[check["name"]]:
            fail(f"JSON {check['name']} is {check['status']}, expected {EXPECTED[check['name']]}")
        if check["name"] in REASONS and check["message"] != REASONS[check["name"]]:
            fail(f"JSON {check['name']} gives the reason {check['message']!r}")
        if check["seed"] != 42:
            fail(f"JSON {check['name']} has seed {check['seed']}")
        if "replay" in check:
            fail(f"JSON {check['name']} names a replay without --reproducers")
    wanted = {"summary": True, "passed": 2, "failed": 3, "skipped": 2, "seed": 42}
    if any(summary.get(key) != value for key, value in wanted.items()):
        fail(f"JSON summary {summary}, expected {wanted}")


def check_junit(path):
    root = ElementTree.parse(path).getroot()
    if root.tag != "testsuites":
        fail(f"JUnit root is {root.tag}")
    suites = root.findall("testsuite")
    if len(suites) != 1:
        fail(f"JUnit has {len(suites)} testsuites")
    suite = suites[0]
    for attribute in ("name", "tests", "failures", "errors", "skipped", "time", "timestamp",
                      "hostname"):
        if attribute not in suite.attrib:
            fail(f"testsuite has no {attribute}")
    if not re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d", suite.get("timestamp")):
        fail(f"testsuite timestamp {suite.get('timestamp')}")
    float(suite.get("time"))
    children = [child.tag for child in suite]
    if children[0] != "properties" or children[-2:] != ["system-out", "system-err"]:
        fail(f"testsuite elements in the order {children}")
    properties = {p.get("name"): p.get("value") for p in suite.find("properties")}
    if properties.get("seed") != "42" or "module" not in properties:
        fail(f"testsuite properties {properties}")

    cases = suite.findall("testcase")
    if [case.get("name") for case in cases] != list(EXPECTED):
        fail(f"testcases {[case.get('name') for case in cases]}")
    outcome = {"FAIL": "failure", "CRASHED": "error", "TIMEOUT": "error", "SKIPPED": "skipped"}
    for case in cases:
        name = case.get("name")
        if case.get("classname") is None:
            fail(f"testcase {name} has no classname")
        float(case.get("time"))
        inner = [child for child in case if child.tag != "system-out"]
        expected = outcome.get(EXPECTED[name])
        if expected is None:
            if inner:
                fail(f"testcase {name} passed but holds {[child.tag for child in inner]}")
            continue
        if len(inner) != 1 or inner[0].tag != expected:
            fail(f"testcase {name} holds {[child.tag for child in inner]}, expected {expected}")
        if not inner[0].get("message"):
            fail(f"testcase {name}: {expected} without a message")
        if expected != "skipped" and inner[0].get("type") != EXPECTED[name]:
            fail(f"testcase {name}: {expected} of type {inner[0].get('type')}")
        if name in REASONS and inner[0].get("message") != REASONS[name]:
            fail(f"testcase {name} gives the reason {inner[0].get('message')!r}")
    counts = {"tests": len(cases), "failures": 1, "errors": 2, "skipped": 2}
    for attribute, count in counts.items():
        for element in (suite, root):
            if element.get(attribute) != str(count):
                fail(f"{element.tag} {attribute}={element.get(attribute)}, expected {count}")


def check_replay(host, module):
    command = host + ["validate", "--seed", "42", "--only", "null-host", "--reproducers", "repro",
                      "--json", "--junit", "replay.xml", module]
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False,
                          timeout=120)
    if done.returncode != 1:
        fail(f"null-host: exit code {done.returncode}, expected 1: "
             f"{done.stderr.decode(errors='replace')}")
    replay = f"kova-host validate --only null-host --seed 42 {module}"
    records = [json.loads(line) for line in done.stdout.decode().splitlines() if line.strip()]
    check = next((record for record in records if record.get("name") == "null-host"), {})
    if check.get("replay") != replay or "reproducer" in check:
        fail(f"JSON null-host {check}, expected the replay {replay!r} and no reproducer")
    case = next(case for case in ElementTree.parse("replay.xml").getroot().iter("testcase")
                if case.get("name") == "null-host")
    error = case.find("error")
    if error is None or not error.text.endswith("\nreplay: " + replay):
        fail(f"JUnit null-host: {ElementTree.tostring(case)!r}, expected an error whose text ends "
             f"with the line 'replay: {replay}'")


def main():
    args = sys.argv[1:]
    if len(args) < 4 or args[2] != "--":
        sys.exit(__doc__)
    module, null_host, host = args[0], args[1], args[3:]
    with open("exclusions.txt", "w", encoding="ascii") as out:
        out.write("# known faults\n\n  event-7 = excluded # in a file\n")
    only = []
    for name in EXPECTED:
        only += ["--only", name]
    command = host + ["validate", "--seed", "42", "--timeout", "2", "--json", "--junit",
                      "report.xml", "--exclude", "event-1=excluded on the command line",
                      "--exclude-file", "exclusions.txt"] + only + [module]
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False,
                          timeout=120)
    if done.returncode != 1:
        fail(f"exit code {done.returncode}, expected 1: {done.stderr.decode(errors='replace')}")
    check_json(done.stdout.decode("ascii").splitlines())
    check_junit("report.xml")
    check_replay(host, null_host)
    print("validate_reports: the JSON lines and the JUnit file say what was expected")


if __name__ == "__main__":
    main()
