#!/usr/bin/env python3
"""What scripts/demo runs once the program is built: the stand-in web application on
127.0.0.1:3000 and the shell showing it.

On a desktop (DISPLAY set) the shell runs until its window is closed. Without a display, or
with --headless, it runs under a private Xvfb: the window is photographed after it has loaded
and then closed, and the screenshot's path is printed.
"""

import argparse
import os
import pathlib
import subprocess
import sys
import time

import harness
from webapp.server import PortTaken, StandInApp

LOAD_TIMEOUT = 120


def run_on_desktop(program):
    env = dict(os.environ)
    if os.geteuid() == 0:
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"  # the engine refuses root with its sandbox
    return subprocess.run([program], env=env, check=False).returncode


def run_headless(program, screenshot, settle):
    folders = harness.UserFolders()
    try:
        with harness.XServer() as xserver:
            shell = harness.Shell(program, xserver, folders).start()
            try:
                window_id, _, _ = shell.wait_for_window(LOAD_TIMEOUT)
                print("window shown; waiting for the page to draw", flush=True)
                time.sleep(settle)
                xserver.screenshot(screenshot)
                shell.close_window(window_id)
                status = shell.wait(30)
            finally:
                shell.kill()
            print(shell.stdout(), end="")
            print(f"screenshot: {screenshot.resolve()}")
            return status
    finally:
        folders.cleanup()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, type=pathlib.Path)
    parser.add_argument("--screenshot", default="demo-screenshot.png", type=pathlib.Path)
    parser.add_argument("--headless", action="store_true", help="run under Xvfb even with a display")
    parser.add_argument("--settle", type=float, default=5.0, help="seconds before the screenshot")
    args = parser.parse_args()

    program = str(args.program.resolve())
    try:
        app = StandInApp(port=3000).start()
    except PortTaken as error:
        print(f"demo: {error}", file=sys.stderr)
        return 1
    print("stand-in web application on http://127.0.0.1:3000/dashboard", flush=True)
    try:
        if os.environ.get("DISPLAY") and not args.headless:
            return run_on_desktop(program)
        args.screenshot.parent.mkdir(parents=True, exist_ok=True)
        return run_headless(program, args.screenshot, args.settle)
    finally:
        app.stop()


if __name__ == "__main__":
    sys.exit(main())
