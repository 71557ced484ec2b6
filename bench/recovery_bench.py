#!/usr/bin/env python3
"""How fast the window comes back by itself, on the real program under a private Xvfb against
the stand-in web application. Each run is a fresh program (so each recovery is the first of
its backoff):
  - render process killed: from SIGKILL to the stand-in app receiving the reload's request,
    and to that page's load event;
  - app back: the program started while the app is down; the app comes back --down seconds
    after the program's first failed load; from its return to /dashboard's load event.
Prints medians, minima and maxima.

Usage: recovery_bench.py --program build/dev/src/app/velmaris-desktop [--runs 5] [--down 10]
                         [--port 3000]
"""

import argparse
import os
import pathlib
import signal
import statistics
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "e2e"))
import harness  # noqa: E402
from webapp import scenarios  # noqa: E402
from webapp.server import StandInApp  # noqa: E402

LOAD_TIMEOUT = 120


def report(name, seconds):
    ms = [s * 1000 for s in seconds]
    print(f"{name:<32} median {statistics.median(ms):8.1f} ms   min {min(ms):8.1f} ms"
          f"   max {max(ms):8.1f} ms   ({len(ms)} runs)", flush=True)


def loaded(app, page, after, timeout=LOAD_TIMEOUT):
    return app.wait_for("loads", lambda l: l["page"] == page and l["time"] > after, timeout)


def kill_once(options, xserver, app):
    folders = harness.UserFolders()
    shell = harness.Shell(options.program, xserver, folders)
    try:
        app.next_page(scenarios.navigate("/dashboard/shop"))
        # The app outlives the runs: only this run's load counts.
        started = time.time()
        shell.start()
        loaded(app, "/dashboard/shop", started)
        pids = harness.wait_until(lambda: harness.renderer_pids(shell.pid), LOAD_TIMEOUT,
                                  "a render process")
        killed = time.time()
        for pid in pids:
            os.kill(pid, signal.SIGKILL)
        request = app.wait_for("requests", lambda r: r["path"] == "/dashboard/shop"
                               and r["time"] > killed, LOAD_TIMEOUT)
        load = loaded(app, "/dashboard/shop", killed)
        return request["time"] - killed, load["time"] - killed
    finally:
        shell.kill()
        folders.cleanup()


def app_back_once(options, xserver, app):
    folders = harness.UserFolders()
    shell = harness.Shell(options.program, xserver, folders)
    try:
        app.go_down()
        shell.start()
        harness.wait_until(lambda: "recovery: could not reach" in shell.stderr(), LOAD_TIMEOUT,
                           "the first failed load")
        time.sleep(options.down)
        back = time.time()
        app.come_back()
        return loaded(app, "/dashboard", back)["time"] - back
    finally:
        app.come_back()
        shell.kill()
        folders.cleanup()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--down", type=float, default=10.0)
    parser.add_argument("--port", type=int, default=3000)
    options = parser.parse_args()
    options.program = str(pathlib.Path(options.program).resolve())

    with harness.XServer(start_timeout=60) as xserver, \
            StandInApp(port=options.port, bind_timeout=600) as app:
        to_request, to_load = [], []
        for _ in range(options.runs):
            request, load = kill_once(options, xserver, app)
            to_request.append(request)
            to_load.append(load)
        report("kill -> reload request", to_request)
        report("kill -> page loaded", to_load)
        back = [app_back_once(options, xserver, app) for _ in range(options.runs)]
        report(f"app back ({options.down:g} s down) -> loaded", back)


if __name__ == "__main__":
    main()
