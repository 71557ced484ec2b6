#!/usr/bin/env python3
"""Start-up time and peak memory of the shell and of a bare Qt WebEngine window (bench/startup.sh).

Both programs run in the same private Xvfb with fresh, private user folders each run, and load
http://localhost:3000/dashboard from the stand-in web application. The load counts as finished
when the page's load event has fired: the page then reports to the stand-in app ("/__loaded"),
the same way for both programs. Memory is sampled every 50 ms over the process and every helper
process in its session, until 3 s after the load: the sum of resident sets (RSS, counts shared
pages once per process) and the sum of proportional sets (PSS, shares them out). The time of the
page's own request shows how much of the difference lies before the engine asks for the page.
"""

import argparse
import os
import pathlib
import statistics
import sys
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "e2e"))
import harness  # noqa: E402
from webapp.server import StandInApp  # noqa: E402

LOAD_TIMEOUT = 120
AFTER_LOAD = 3.0
SETTLE = 1.0  # between runs, for the previous run's helper processes to go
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


class MemorySampler(threading.Thread):
    def __init__(self, session_id):
        super().__init__(daemon=True)
        self.session_id = session_id
        self.peak_rss = 0
        self.peak_pss = 0
        self.stop_event = threading.Event()

    def run(self):
        while not self.stop_event.is_set():
            totals = [memory_kib(pid) for pid in session_members(self.session_id)]
            self.peak_rss = max(self.peak_rss, sum(t[0] for t in totals))
            self.peak_pss = max(self.peak_pss, sum(t[1] for t in totals))
            self.stop_event.wait(0.05)


def one_run(app, xserver, program, args):
    folders = harness.UserFolders()
    shell = harness.Shell(program, xserver, folders, args=args)
    try:
        loads_before = len(app.loads)
        requests_before = len(app.requests)
        started = time.time()
        shell.start()
        sampler = MemorySampler(shell.pid)
        sampler.start()
        load = harness.wait_until(lambda: app.loads[loads_before] if len(app.loads) > loads_before
                                  else None, LOAD_TIMEOUT, "the page load", interval=0.01)
        time.sleep(AFTER_LOAD)
        sampler.stop_event.set()
        sampler.join(timeout=5)
        window_id, _, _ = shell.wait_for_window(LOAD_TIMEOUT)
        shell.close_window(window_id)
        shell.wait(30)
        request = next(r for r in app.requests[requests_before:] if r["path"] == "/dashboard")
        return (load["time"] - started, sampler.peak_rss / 1024, sampler.peak_pss / 1024,
                request["time"] - started)
    finally:
        shell.kill()
        folders.cleanup()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--shell", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--runs", type=int, default=5)
    options = parser.parse_args()
    programs = {
        "shell": (str(pathlib.Path(options.shell).resolve()), []),
        "bare window": (str(pathlib.Path(options.bare).resolve()), [ADDRESS]),
    }
    results = {name: [] for name in programs}
    with StandInApp(port=3000, bind_timeout=120) as app, harness.XServer() as xserver:
        # One unmeasured run each warms the system's file cache.
        for name, (program, args) in programs.items():
            one_run(app, xserver, program, args)
        names = list(programs)
        for run in range(options.runs):
            # Interleaved, and in turns going first, so that drift in the machine's load and
            # the previous run's exit hit both programs alike.
            for name in names if run % 2 == 0 else reversed(names):
                program, args = programs[name]
                time.sleep(SETTLE)
                seconds, rss, pss, request = one_run(app, xserver, program, args)
                results[name].append((seconds, rss, pss, request))
                print(f"run {run + 1} {name:12s} request {request * 1000:6.0f} ms   "
                      f"load {seconds * 1000:6.0f} ms   "
                      f"peak RSS {rss:6.0f} MiB   peak PSS {pss:6.0f} MiB", flush=True)

    def medians(name):
        rows = results[name]
        return tuple(statistics.median(r[i] for r in rows) for i in range(4))

    print(f"\nmedians over {options.runs} runs (fresh profile each run)")
    print(f"{'':12s} {'load (ms)':>10s} {'peak RSS (MiB)':>15s} {'peak PSS (MiB)':>15s}"
          f" {'first request (ms)':>19s}")
    for name in programs:
        seconds, rss, pss, request = medians(name)
        print(f"{name:12s} {seconds * 1000:10.0f} {rss:15.0f} {pss:15.0f} {request * 1000:19.0f}")
    shell, bare = medians("shell"), medians("bare window")
    print(f"{'ratio':12s} {shell[0] / bare[0]:10.2f} {shell[1] / bare[1]:15.2f} "
          f"{shell[2] / bare[2]:15.2f} {shell[3] / bare[3]:19.2f}")
    print("(ratio: shell / bare window; the target is 1.10 or less for load and memory)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
