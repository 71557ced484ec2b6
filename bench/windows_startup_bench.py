#!/usr/bin/env python3
"""Start-up of the Windows program under Wine, on the stand-in WebView2 runtime, with the
runtime's environment and controller taking their time as a real runtime's do.

For each delay (given to both the environment and the controller, VELMARIS_STANDIN_DELAY), runs
alternate and each one measures, from the exec of the program's Wine process:
  - exec → the program asks for the environment (its CreateCoreWebView2EnvironmentWithOptions
    in the stand-in's transcript);
  - exec → the "window: " line on standard output (the window is built and shown);
  - exec → the first Navigate in the transcript (the web view starts loading the start page).
With the environment started ahead of the window, the Navigate figure grows by about the two
delays less the time the window takes, not by the two delays in full.

Wine's own start-up is in every figure alike. Figures only: nothing here passes or fails.

usage: windows_startup_bench.py [--build build/windows] [--program PROGRAM.exe] [--runs 7]
                                [--delays 0,300]
(--program: another build of the program, say an earlier one, on this build's stand-in.)
"""
import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "windows"))
import wine_shell  # noqa: E402

POLL = 0.002
RUN_TIMEOUT = 90
SETTLE = 0.5  # between runs, for the previous run's Wine process to go


def first_line_time(path, needle, start, process, deadline):
    """The time since `start` at which `needle` first shows in the file at `path`."""
    while True:
        try:
            with open(path, "rb") as f:
                if needle in f.read():
                    return time.monotonic() - start
        except FileNotFoundError:
            pass
        if process.poll() is not None:
            raise RuntimeError(f"the program ended ({process.returncode}) before {needle!r}")
        if time.monotonic() > deadline:
            raise RuntimeError(f"no {needle!r} within {RUN_TIMEOUT} s")
        time.sleep(POLL)


def one_run(wine, folder, exe, post_close, delay, number):
    transcript = os.path.join(folder, f"run-{number}.jsonl")
    stdout_path = os.path.join(folder, f"run-{number}.out")
    delays = (f"CreateCoreWebView2EnvironmentWithOptions={delay},"
              f"CreateCoreWebView2Controller={delay}")
    env = dict(wine.env, VELMARIS_STANDIN_TRANSCRIPT=wine_shell.Wine.windows_path(transcript),
               VELMARIS_STANDIN_DELAY=delays)
    with open(stdout_path, "wb") as out:
        start = time.monotonic()
        process = subprocess.Popen(wine.command([exe]), env=env, stdin=subprocess.DEVNULL,
                                   stdout=out, stderr=subprocess.DEVNULL,
                                   start_new_session=True)
    deadline = start + RUN_TIMEOUT
    try:
        environment = first_line_time(transcript, b'"call":"CreateCoreWebView2EnvironmentWith',
                                      start, process, deadline)
        window = first_line_time(stdout_path, b"window: ", start, process, deadline)
        navigate = first_line_time(transcript, b'"call":"Navigate"', start, process, deadline)
    finally:
        wine.run([post_close, wine_shell.WINDOW_CLASS, wine_shell.WINDOW_TITLE])
        try:
            process.wait(30)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(10)
    return {"environment": environment, "window": window, "navigate": navigate}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=str(ROOT / "build" / "windows"))
    parser.add_argument("--program", help="default: the build's own")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--delays", default="0,300", help="milliseconds, comma-separated")
    options = parser.parse_args()
    build = pathlib.Path(options.build).resolve()
    program = pathlib.Path(options.program or build / "src" / "app" / "velmaris-desktop.exe")
    standin = build / "tests" / "windows" / "standin" / "bin" / "WebView2Loader.dll"
    post_close = build / "tests" / "windows" / "post_close.exe"
    for path in (program, standin, post_close):
        if not path.exists():
            sys.exit(f"windows_startup_bench.py: {path} is missing; build the windows preset first")
    delays = [int(value) for value in options.delays.split(",")]

    display = wine_shell.Display()
    # A prefix of its own: the server is ended afterwards, with whatever runs in it.
    prefix = build / "wineprefix-bench"
    wine = wine_shell.Wine(str(ROOT / "cmake" / "wine-run"), str(prefix), display.name)
    server_env = dict(wine.env, WINEPREFIX=str(prefix))
    # One Wine server for every run, as a user's session has: a cold server per run would
    # swamp the figures.
    subprocess.run(["wineserver", "-p"], env=server_env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    folder = tempfile.mkdtemp(prefix="velmaris-windows-bench-")
    exe = os.path.join(folder, "velmaris-desktop.exe")
    shutil.copy(program, exe)
    shutil.copy(standin, os.path.join(folder, "WebView2Loader.dll"))
    results = {delay: [] for delay in delays}
    try:
        # One warm-up run: the first process of a server loads Wine's own DLLs from disk.
        one_run(wine, folder, exe, str(post_close), delays[0], "warm-up")
        number = 0
        for _ in range(options.runs):
            for delay in delays:
                time.sleep(SETTLE)
                number += 1
                results[delay].append(one_run(wine, folder, exe, str(post_close), delay, number))
    finally:
        subprocess.run(["wineserver", "-k"], env=server_env, timeout=60)
        shutil.rmtree(folder, ignore_errors=True)
        display.close()

    print(f"Windows program under Wine on the stand-in runtime; medians of {options.runs} "
          f"alternating runs, ms from exec (load: {os.getloadavg()[0]:.2f})")
    print("(\"environment → Navigate\" less both delays is what the program adds after the "
          "runtime has answered)")
    print(f"{'delay (env, controller)':>24} {'→ environment':>14} {'→ window line':>14} "
          f"{'→ Navigate':>11} {'min Navigate':>13} {'environment → Navigate':>23}")
    for delay in delays:
        runs = results[delay]

        def median(key, runs=runs):
            return statistics.median(run[key] for run in runs) * 1000

        between = statistics.median(run["navigate"] - run["environment"] for run in runs) * 1000
        print(f"{delay:>10} ms, {delay:>4} ms {median('environment'):>14.0f} "
              f"{median('window'):>14.0f} {median('navigate'):>11.0f} "
              f"{min(run['navigate'] for run in runs) * 1000:>13.0f} {between:>23.0f}")


if __name__ == "__main__":
    main()
