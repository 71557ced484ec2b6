#!/usr/bin/env python3
"""The real velmaris-desktop.exe under Wine, where no WebView2 runtime exists: it shows the
"Error" task dialog before any window, and once the user dismisses it with Escape it writes
"Failed to setup app: ..." to standard error and exits with a failure status, without ever
writing the window-size line.

Runs on $DISPLAY when set (scripts/test gives Wine its own Xvfb), else on an Xvfb of its own.
Every wait has a hard timeout.
"""
import argparse
import os
import shutil
import subprocess
import sys
import threading
import time
import unittest

ARGS = None
DIALOG_TIMEOUT = 90  # a cold Wine prefix needs a while for its first window
EXIT_TIMEOUT = 60


def xdotool(*args, env):
    result = subprocess.run(
        ["xdotool", *args], env=env, capture_output=True, text=True, timeout=20
    )
    return [line for line in result.stdout.split() if line]


class Display:
    """$DISPLAY, or a private Xvfb that ends with the test."""

    def __init__(self):
        self.process = None
        self.name = os.environ.get("DISPLAY")
        if self.name:
            return
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
            pass_fds=(write_fd,),
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        os.close(write_fd)
        ready = threading.Event()
        number = []

        def read_number():
            with os.fdopen(read_fd) as pipe:
                number.append(pipe.readline().strip())
            ready.set()

        threading.Thread(target=read_number, daemon=True).start()
        if not ready.wait(30) or not number or not number[0]:
            self.close()
            raise RuntimeError("Xvfb did not start within 30 s")
        self.name = ":" + number[0]

    def close(self):
        if self.process is not None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)
            self.process = None


class Collector(threading.Thread):
    """Reads one output stream of the program to its end."""

    def __init__(self, stream):
        super().__init__(daemon=True)
        self.stream, self.data = stream, b""
        self.start()

    def run(self):
        self.data = self.stream.read()


class NoWebView2Runtime(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for tool in ("xdotool", "Xvfb"):
            if shutil.which(tool) is None:
                raise unittest.SkipTest(f"{tool} is not installed")
        cls.display = Display()
        cls.env = dict(os.environ, DISPLAY=cls.display.name)
        cls.program = subprocess.Popen(
            [*ARGS.wine_run, ARGS.program],
            env=cls.env,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            start_new_session=True,
        )
        cls.stdout, cls.stderr = Collector(cls.program.stdout), Collector(cls.program.stderr)
        cls.dialog, cls.main_windows_while_dialog = cls.wait_for_dialog()
        if cls.dialog:
            # Escape, typed by the "user" into the focused dialog.
            xdotool("windowfocus", "--sync", cls.dialog, env=cls.env)
            xdotool("key", "Escape", env=cls.env)
        try:
            cls.status = cls.program.wait(EXIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            cls.status = None
            os.killpg(cls.program.pid, 9)
            cls.program.wait(10)
        cls.stdout.join(10)
        cls.stderr.join(10)

    @classmethod
    def wait_for_dialog(cls):
        deadline = time.monotonic() + DIALOG_TIMEOUT
        while time.monotonic() < deadline and cls.program.poll() is None:
            found = xdotool("search", "--name", "^Error$", env=cls.env)
            if found:
                windows = xdotool("search", "--name", "^Velmaris$", env=cls.env)
                return found[0], windows
            time.sleep(0.2)
        return None, []

    @classmethod
    def tearDownClass(cls):
        if cls.program.poll() is None:
            os.killpg(cls.program.pid, 9)
            cls.program.wait(10)
        cls.display.close()

    def test_shows_the_error_dialog_before_any_window(self):
        self.assertIsNotNone(self.dialog, "no window titled Error appeared")
        self.assertEqual(self.main_windows_while_dialog, [])

    def test_escape_ends_the_program_with_a_failure_status(self):
        self.assertIsNotNone(self.status, f"still running {EXIT_TIMEOUT} s after Escape")
        self.assertNotEqual(self.status, 0)

    def test_writes_the_setup_failure_to_standard_error(self):
        lines = self.stderr.data.decode("utf-8", "replace").splitlines()
        failures = [line for line in lines if line.startswith("Failed to setup app: ")]
        self.assertEqual(len(failures), 1, lines)
        self.assertIn("WebView2 Runtime", failures[0])

    def test_never_writes_the_window_size_line(self):
        self.assertNotIn(b"window:", self.stdout.data)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--wine-run", required=True, nargs=2, metavar=("SCRIPT", "PREFIX"))
    ARGS = parser.parse_args()
    unittest.main(argv=sys.argv[:1], verbosity=2)
