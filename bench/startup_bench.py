#!/usr/bin/env python3
"""Start-up of the shell and of two bare Qt WebEngine windows (bench/startup.sh).

All programs load the shell's start address (--address, by default
http://localhost:3000/dashboard) from the stand-in web application, by
default its realistic page (an HTML shell, a stylesheet of about 60 rules with a CSS grid and a
50 KB script rendering a table of cards: webapp/realistic_page.py), with --page plain its small
page. Two yardsticks: the bare window (a persistent profile and its own user agent, nothing
else: what the engine itself costs) and the embedder window (the bare window with one
document-creation script and a navigation check, as any embedding program has). Every run has a
private X screen of 1440x900 and fresh, private user folders; the programs take turns, each
going first in its turn of rounds. Per program, medians of:
  - exec → its first window mapped on the X server (the window manager lists it);
  - exec → the first request of the page (the engine asks for it);
  - exec → the page's load beacon (its load handler's fetch arrives at the stand-in);
  - the page's own performance.now() at its load event (time inside the page);
  - PSS of the process and every helper in its session when the beacon arrives (proportional
    sets: shared pages shared out);
  - CPU used by the process and its helpers while idle, over --idle seconds after the beacon,
    in percent of one core.
Beside the shell's ratio to each yardstick it prints that ratio's bootstrap 95 % interval and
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
import subprocess
import sys
import threading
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


def cpu_ticks(pid):
    """utime + stime of one process in clock ticks; zero when it has gone."""
    try:
        stat = pathlib.Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return 0
    fields = stat[stat.rindex(")") + 2:].split()
    return int(fields[11]) + int(fields[12])


def idle_cpu_percent(session_id, seconds):
    """CPU time of the session's processes over `seconds`, in percent of one core. A process
    that ends meanwhile takes its ticks along, which only lowers the figure."""
    before = {pid: cpu_ticks(pid) for pid in session_members(session_id)}
    time.sleep(seconds)
    after = {pid: cpu_ticks(pid) for pid in session_members(session_id)}
    used = sum(ticks - before.get(pid, 0) for pid, ticks in after.items())
    return used / os.sysconf("SC_CLK_TCK") / seconds * 100


class MapWatch:
    """The time the window manager first lists a window on the screen (_NET_CLIENT_LIST):
    `xprop -spy` prints the root's list at once and again on every change, so nothing polls."""

    def __init__(self, xserver):
        self.mapped = None
        self._process = subprocess.Popen(
            ["xprop", "-spy", "-root", "_NET_CLIENT_LIST"], env=xserver.env(),
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self._first_line = threading.Event()
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()
        # The first line is the empty list: from then on every change is seen.
        self._first_line.wait(20)

    def _read(self):
        for line in self._process.stdout:
            self._first_line.set()
            if self.mapped is None and "0x" in line:
                self.mapped = time.time()

    def stop(self):
        self._process.kill()
        self._process.wait()


def one_run(app, program, args, path, idle_seconds):
    folders = harness.UserFolders()
    # A screen of its own: nothing of the previous run's windows or X resources remains.
    xserver = harness.XServer(width=1440, height=900).start()
    watch = MapWatch(xserver)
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
        idle = idle_cpu_percent(shell.pid, idle_seconds) if idle_seconds else 0.0
        window_id, _, _ = shell.wait_for_window(LOAD_TIMEOUT)
        shell.close_window(window_id)
        shell.wait(30)
        request = next(r for r in app.requests[requests_before:] if r["path"] == path)
        return {"mapped": (watch.mapped - started) * 1000,
                "request": (request["time"] - started) * 1000,
                "beacon": (load["time"] - started) * 1000,
                "in_page": load["in_page"],
                "pss": pss,
                "idle_cpu": idle}
    finally:
        watch.stop()
        shell.kill()
        xserver.stop()
        folders.cleanup()


COLUMNS = (("mapped", "window mapped (ms)"), ("request", "→ request (ms)"),
           ("beacon", "→ load beacon (ms)"), ("in_page", "in-page load (ms)"),
           ("pss", "PSS at load (MiB)"), ("idle_cpu", "idle CPU (%)"))
WIDTH = 20


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--shell", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--page", choices=("realistic", "plain"), default="realistic")
    parser.add_argument("--address", default=ADDRESS,
                        help="the shell's start address, which the bare windows load too")
    parser.add_argument("--idle", type=float, default=15,
                        help="seconds of idle CPU measured after the load (0: none)")
    parser.add_argument("--against-itself", action="store_true",
                        help="the bare window in the shell's place: the noise of the machine")
    options = parser.parse_args()
    address = urllib.parse.urlsplit(options.address)
    bare_program = str(pathlib.Path(options.bare).resolve())
    bare = (bare_program, [options.address])
    embedder = (bare_program, ["--embedder", options.address])
    if options.against_itself:
        programs = {"bare again": bare, "bare window": bare, "embedder": embedder}
    else:
        programs = {"shell": (str(pathlib.Path(options.shell).resolve()), []),
                    "bare window": bare, "embedder": embedder}
    measured, *yardsticks = programs
    results = {name: [] for name in programs}
    with StandInApp(port=address.port, bind_timeout=120, page=options.page) as app:
        # One unmeasured run each warms the system's file cache.
        for name, (program, args) in programs.items():
            one_run(app, program, args, address.path, 0)
        names = list(programs)
        for run in range(options.runs):
            # Interleaved, and in turns going first, so that drift in the machine's load and
            # the previous run's exit hit every program alike.
            shift = run % len(names)
            for name in names[shift:] + names[:shift]:
                program, args = programs[name]
                time.sleep(SETTLE)
                figures = one_run(app, program, args, address.path, options.idle)
                results[name].append(figures)
                print(f"run {run + 1} {name:12s} " + "   ".join(
                    f"{key} {figures[key]:6.{2 if key == 'idle_cpu' else 0}f}"
                    for key, _ in COLUMNS) + f"   (load {os.getloadavg()[0]:.2f})", flush=True)

    def median(name, key):
        return statistics.median(figures[key] for figures in results[name])

    def row(label, cells):
        print(f"{label:22s}" + "".join(f" {cell:>{WIDTH}s}" for cell in cells))

    print(f"\nmedians over {options.runs} alternating rounds, {options.page} page "
          f"(load average {os.getloadavg()[0]:.2f})")
    row("", [title for _, title in COLUMNS])
    for name in programs:
        row(name, [f"{median(name, key):.{2 if key == 'idle_cpu' else 0}f}" for key, _ in COLUMNS])
    # Single runs spread by a fifth on a small machine, so the ratio alone hides how far it can
    # be trusted: a bootstrap over the rounds gives its 95 % interval, and the median of each
    # round's own ratio is a second estimate that the machine's drift touches less.
    for yardstick in yardsticks:
        print()
        row(f"{measured} / {yardstick}",
            [ratio_text(median(measured, key), median(yardstick, key)) for key, _ in COLUMNS])
        row("  95 % interval", ["{}–{}".format(*interval)
                                for interval in (ratio_interval(results[measured],
                                                                results[yardstick], key)
                                                 for key, _ in COLUMNS)])
        row("  paired", [paired_ratio(results[measured], results[yardstick], key)
                         for key, _ in COLUMNS])
    return 0


def ratio_text(one, other):
    return f"{one / other:.2f}" if other else "–"


def ratio_interval(measured, yardstick, key, resamples=2000):
    measured = [figures[key] for figures in measured]
    yardstick = [figures[key] for figures in yardstick]
    draw = random.Random(1)  # the same figures always give the same interval
    ratios = []
    for _ in range(resamples):
        below = statistics.median(draw.choices(yardstick, k=len(yardstick)))
        if below:
            ratios.append(statistics.median(draw.choices(measured, k=len(measured))) / below)
    if not ratios:
        return "–", "–"
    ratios.sort()
    return (f"{ratios[int(len(ratios) * 0.025)]:.2f}",
            f"{ratios[max(int(len(ratios) * 0.975) - 1, 0)]:.2f}")


def paired_ratio(measured, yardstick, key):
    pairs = [one[key] / other[key] for one, other in zip(measured, yardstick) if other[key]]
    return f"{statistics.median(pairs):.2f}" if pairs else "–"


if __name__ == "__main__":
    sys.exit(main())
