#!/usr/bin/env python3
"""Start-up of the shell and of a bare Qt WebEngine window (bench/startup.sh).

Both programs load the shell's start address (--address, by default
http://localhost:3000/dashboard) from the stand-in web application, by
default its realistic page (an HTML shell, a stylesheet of about 60 rules with a CSS grid and a
50 KB script rendering a table of cards: webapp/realistic_page.py), with --page plain its small
page. Every run has a private X screen of 1440x900 and fresh, private user folders; the two
programs take turns, each going first in every other round. Per program, medians of:
  - exec → the first request of the page (the engine asks for it);
  - exec → the page's load beacon (its load handler's fetch arrives at the stand-in);
  - the page's own performance.now() at its load event (time inside the page);
  - PSS of the process and every helper in its session when the beacon arrives (proportional
    sets: shared pages shared out).
Beside the shell's ratio to the bare window it prints that ratio's bootstrap 95 % interval and
the median of the rounds' own ratios. With --against-itself the bare window runs against a
second copy of itself instead of the shell: the ratios it prints then come from the machine
alone, which shows how small a difference between the shell and the bare window this machine
can tell at all.
Figures only: nothing here passes or fails.
"""

import argparse
import os
import pathlib
import random
import statistics
import sys
import time
import urllib.parse

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "e2e"))
import harness  # noqa: E402
from webapp.server import StandInApp  # noqa: E402

LOAD_TIMEOUT = 120
SETTLE = 1.0  # between runs, for the previous run's helper processes to go
# The shell's start address, compiled in (VELMARIS_DEVELOPMENT_ADDRESS of a dev-like build).
ADDRESS = "http://localhost:3000/dashboard"


def session_members(session_id):
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = pathlib.Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        # Fields after the parenthesised command name: state ppid pgrp session ...
        fields = stat[stat.rindex(")") + 2:].split()
        if int(fields[3]) == session_id:
            members.append(int(entry))
    return members


def memory_kib(pid):
    """(rss, pss) of one process in KiB; zeros when it has gone."""
    try:
        rollup = pathlib.Path(f"/proc/{pid}/smaps_rollup").read_text()
    except OSError:
        return 0, 0
    values = {}
    for line in rollup.splitlines():
        name, _, rest = line.partition(":")
        if name in ("Rss", "Pss"):
            values[name] = int(rest.split()[0])
    return values.get("Rss", 0), values.get("Pss", 0)


def tree_pss_mib(session_id):
    return sum(memory_kib(pid)[1] for pid in session_members(session_id)) / 1024


def one_run(app, program, args, path):
    folders = harness.UserFolders()
    # A screen of its own: nothing of the previous run's windows or X resources remains.
    xserver = harness.XServer(width=1440, height=900).start()
    shell = harness.Shell(program, xserver, folders, args=args)
    try:
        loads_before = len(app.loads)
        requests_before = len(app.requests)
        started = time.time()
        shell.start()
        load = harness.wait_until(lambda: app.loads[loads_before] if len(app.loads) > loads_before
                                  else None, LOAD_TIMEOUT, "the page's load beacon",
                                  interval=0.005)
        pss = tree_pss_mib(shell.pid)
        window_id, _, _ = shell.wait_for_window(LOAD_TIMEOUT)
        shell.close_window(window_id)
        shell.wait(30)
        request = next(r for r in app.requests[requests_before:] if r["path"] == path)
        return {"request": (request["time"] - started) * 1000,
                "beacon": (load["time"] - started) * 1000,
                "in_page": load["in_page"],
                "pss": pss}
    finally:
        shell.kill()
        xserver.stop()
        folders.cleanup()


COLUMNS = (("request", "exec → request (ms)"), ("beacon", "exec → load beacon (ms)"),
           ("in_page", "performance.now() at load (ms)"), ("pss", "PSS at load (MiB)"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--shell", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--page", choices=("realistic", "plain"), default="realistic")
    parser.add_argument("--address", default=ADDRESS,
                        help="the shell's start address, which the bare window loads too")
    parser.add_argument("--against-itself", action="store_true",
                        help="the bare window in the shell's place: the noise of the machine")
    options = parser.parse_args()
    address = urllib.parse.urlsplit(options.address)
    bare = (str(pathlib.Path(options.bare).resolve()), [options.address])
    if options.against_itself:
        programs = {"bare again": bare, "bare window": bare}
    else:
        programs = {"shell": (str(pathlib.Path(options.shell).resolve()), []), "bare window": bare}
    first, second = programs
    results = {name: [] for name in programs}
    with StandInApp(port=address.port, bind_timeout=120, page=options.page) as app:
        # One unmeasured run each warms the system's file cache.
        for name, (program, args) in programs.items():
            one_run(app, program, args, address.path)
        names = list(programs)
        for run in range(options.runs):
            # Interleaved, and in turns going first, so that drift in the machine's load and
            # the previous run's exit hit both programs alike.
            for name in names if run % 2 == 0 else reversed(names):
                program, args = programs[name]
                time.sleep(SETTLE)
                figures = one_run(app, program, args, address.path)
                results[name].append(figures)
                print(f"run {run + 1} {name:12s} " + "   ".join(
                    f"{key} {figures[key]:6.0f}" for key, _ in COLUMNS) +
                    f"   (load {os.getloadavg()[0]:.2f})", flush=True)

    def median(name, key):
        return statistics.median(figures[key] for figures in results[name])

    print(f"\nmedians over {options.runs} alternating runs, {options.page} page "
          f"(load average {os.getloadavg()[0]:.2f})")
    print(f"{'':12s}" + "".join(f" {title:>31s}" for _, title in COLUMNS))
    for name in programs:
        print(f"{name:12s}" + "".join(f" {median(name, key):31.0f}" for key, _ in COLUMNS))
    print(f"{first.split()[0] + ' / bare':12s}" + "".join(
        f" {median(first, key) / median(second, key):31.2f}" for key, _ in COLUMNS))
    # Single runs spread by a fifth on a small machine, so the ratio alone hides how far it can
    # be trusted: a bootstrap over the rounds gives its 95 % interval, and the median of each
    # round's own ratio is a second estimate that the machine's drift touches less.
    print(f"{'95 % interval':12s}" + "".join(
        " {:>31s}".format("{:.2f}–{:.2f}".format(
            *ratio_interval(results[first], results[second], key)))
        for key, _ in COLUMNS))
    print(f"{'paired':12s}" + "".join(
        f" {paired_ratio(results[first], results[second], key):31.2f}" for key, _ in COLUMNS))
    return 0


def ratio_interval(measured, yardstick, key, resamples=2000):
    measured = [figures[key] for figures in measured]
    yardstick = [figures[key] for figures in yardstick]
    draw = random.Random(1)  # the same figures always give the same interval
    ratios = sorted(
        statistics.median(draw.choices(measured, k=len(measured))) /
        statistics.median(draw.choices(yardstick, k=len(yardstick))) for _ in range(resamples))
    return ratios[int(resamples * 0.025)], ratios[int(resamples * 0.975) - 1]


def paired_ratio(measured, yardstick, key):
    return statistics.median(one[key] / other[key] for one, other in zip(measured, yardstick))


if __name__ == "__main__":
    sys.exit(main())
