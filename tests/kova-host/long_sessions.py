#!/usr/bin/env python3
"""Long sessions cost kova-host the same per step however long they run.

  long_sessions.py [--limit-seconds S] [--peak-memory-mb N] -- KOVA-HOST-COMMAND...

Writes sessions of 100,000 answer steps, 100,000 keep steps and an answer table of 100,000
lines into the working directory, and runs each under a time limit (10 s, or S) that a step
cost growing with the session's length would overrun by far. With --peak-memory-mb (natively)
it first runs 200,000 button steps and checks the peak resident memory of that run.
"""
import resource
import subprocess
import sys
import time

STEPS = 100_000


def write(name, lines):
    with open(name, "w", encoding="ascii") as out:
        out.write("create panels\n")
        out.writelines(lines)
        out.write("destroy\n")


def run(command, what, limit):
    started = time.monotonic()
    try:
        # The trace goes to a file: under Wine a device such as /dev/null leaves the C runtime's
        # output unbuffered, which alone costs more than the steps.
        with open("trace.out", "wb") as trace:
            done = subprocess.run(command, stdout=trace, stderr=subprocess.PIPE,
                                  timeout=limit, check=False)
    except subprocess.TimeoutExpired:
        sys.exit(f"{what}: not done within {limit} s")
    seconds = time.monotonic() - started
    if done.returncode != 0:
        sys.exit(f"{what}: exit code {done.returncode}: {done.stderr.decode(errors='replace')}")
    print(f"{what}: {seconds:.2f} s")


def main():
    args = sys.argv[1:]
    limit = 10
    peak_mb = None
    while args[:1] in (["--limit-seconds"], ["--peak-memory-mb"]) and len(args) > 1:
        if args[0] == "--limit-seconds":
            limit = float(args[1])
        else:
            peak_mb = float(args[1])
        args = args[2:]
    if args[:1] != ["--"] or len(args) < 2:
        sys.exit(__doc__)
    host = args[1:]

    if peak_mb is not None:
        # The first child of this process, so that its peak is the children's peak.
        write("buttons.session", (f"button 1 SW{i % 8 + 1}\n" for i in range(2 * STEPS)))
        run(host + ["buttons.session"], "200,000 button steps", limit)
        peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
        print(f"200,000 button steps: peak resident memory {peak:.1f} MB")
        if peak > peak_mb:
            sys.exit(f"200,000 button steps: peak resident memory {peak:.1f} MB, over {peak_mb} MB")

    write("answers.session", (f"answer K{i} = v{i}\n" for i in range(STEPS)))
    run(host + ["answers.session"], "100,000 answer steps", limit)
    write("keeps.session", ("keep return=all\n" for _ in range(STEPS)))
    run(host + ["keeps.session"], "100,000 keep steps", limit)
    with open("answers.table", "w", encoding="ascii") as out:
        out.writelines(f"K{i} = v{i}\n" for i in range(STEPS))
    write("empty.session", [])
    run(host + ["--answers", "answers.table", "empty.session"], "an answer table of 100,000 lines",
        limit)


if __name__ == "__main__":
    main()
