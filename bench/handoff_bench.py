#!/usr/bin/env python3
"""Hand-off latency of the single instance: a first copy runs under a private Xvfb against the
stand-in web application; later copies are launched one after another, each with its own
shop-return link. For every launch it measures
  - exec -> exit: the wall time of the later copy, from just before its exec to its exit;
  - exec -> navigation: from the same moment to the stand-in app receiving the first copy's
    request for that link's target (navigation start plus one loopback request).
and prints medians and the 90th percentiles. The later copy's stdout/stderr are discarded.

Usage: handoff_bench.py --program build/dev/src/app/velmaris-desktop [--runs 40] [--port 3000]
"""

import argparse
import pathlib
import statistics
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "e2e"))
import harness  # noqa: E402
from webapp.server import StandInApp  # noqa: E402

LOAD_TIMEOUT = 120
RUN_TIMEOUT = 30
TARGET_PATH = "/dashboard/shop/return"


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(fraction * (len(ordered) - 1))))]


def report(name, seconds):
    ms = [s * 1000 for s in seconds]
    print(f"{name:<22} median {statistics.median(ms):8.1f} ms   p90 {percentile(ms, 0.9):8.1f} ms"
          f"   min {min(ms):8.1f} ms   ({len(ms)} runs)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--runs", type=int, default=40)
    parser.add_argument("--port", type=int, default=3000)
    options = parser.parse_args()
    options.program = str(pathlib.Path(options.program).resolve())

    with harness.XServer(start_timeout=60) as xserver, \
            StandInApp(port=options.port, bind_timeout=600) as app:
        folders = harness.UserFolders()
        first = harness.Shell(options.program, xserver, folders)
        try:
            first.start()
            app.wait_for("loads", lambda load: load["page"] == "/dashboard", LOAD_TIMEOUT)
            env = first.environment()
            to_exit, to_navigation = [], []
            for run in range(options.runs):
                order = f"bench{run}"
                started_wall = time.time()
                started = time.perf_counter()
                later = subprocess.run([options.program, f"velmaris://shop/return?order={order}"],
                                       env=env, cwd=folders.home, stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                       timeout=RUN_TIMEOUT)
                to_exit.append(time.perf_counter() - started)
                if later.returncode != 0:
                    raise SystemExit(f"run {run}: the later copy exited with {later.returncode}")
                request = app.wait_for(
                    "requests",
                    lambda r: r["path"] == TARGET_PATH and r["query"] == f"order={order}",
                    RUN_TIMEOUT)
                to_navigation.append(request["time"] - started_wall)
                # Let the page settle so that runs do not overlap.
                app.wait_for("loads", lambda load: load["page"].endswith(f"order={order}"),
                             RUN_TIMEOUT)
            print(f"hand-off of a later launch to the running copy, {options.runs} runs")
            report("exec -> exit", to_exit)
            report("exec -> navigation", to_navigation)
        finally:
            first.kill()
            folders.cleanup()


if __name__ == "__main__":
    main()
