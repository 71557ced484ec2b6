#!/usr/bin/env python3
"""The real velmaris-desktop.exe under Wine on a machine without a WebView2 runtime (the
stand-in's version query fails, VELMARIS_STANDIN_NO_RUNTIME=1): it shows the "Error" task
dialog before any window, and once the user dismisses it with Escape it writes
"Failed to setup app: ..." to standard error and exits with a failure status, without ever
writing the window-size line or starting an environment.

Runs on $DISPLAY when set (scripts/test gives Wine its own Xvfb), else on an Xvfb of its own.
Every wait has a hard timeout.
"""
import argparse
import shutil
import sys
import time
import unittest

import wine_shell
from wine_shell import xdotool

OPTIONS = None
DIALOG_TIMEOUT = 90  # a cold Wine prefix needs a while for its first window


class NoWebView2Runtime(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for tool in ("xdotool", "Xvfb"):
            if shutil.which(tool) is None:
                raise unittest.SkipTest(f"{tool} is not installed")
        cls.session = wine_shell.Session(OPTIONS)
        cls.env = cls.session.wine.env
        cls.shell = cls.session.program.start(knobs={"VELMARIS_STANDIN_NO_RUNTIME": "1"})
        cls.dialog, cls.main_windows_while_dialog = cls.wait_for_dialog()
        if cls.dialog:
            # Escape, typed by the "user" into the focused dialog.
            xdotool("windowfocus", "--sync", cls.dialog, env=cls.env)
            xdotool("key", "Escape", env=cls.env)
        try:
            cls.status = cls.shell.wait()
        except AssertionError:
            cls.status = None

    @classmethod
    def wait_for_dialog(cls):
        deadline = time.monotonic() + DIALOG_TIMEOUT
        while time.monotonic() < deadline and cls.shell.process.poll() is None:
            # Shown, and so active: a key typed into a dialog that is not shown yet is lost.
            found = wine_shell.windows_named("Error", cls.env, shown_only=True)
            if found:
                return found[0], wine_shell.windows_named(wine_shell.WINDOW_TITLE, cls.env)
            time.sleep(0.2)
        return None, []

    @classmethod
    def tearDownClass(cls):
        cls.shell.stop()
        cls.session.close()

    def test_shows_the_error_dialog_before_any_window(self):
        self.assertIsNotNone(self.dialog, "no window titled Error appeared")
        self.assertEqual(self.main_windows_while_dialog, [])

    def test_escape_ends_the_program_with_a_failure_status(self):
        self.assertIsNotNone(self.status, "still running after Escape")
        self.assertNotEqual(self.status, 0)

    def test_writes_the_setup_failure_to_standard_error(self):
        lines = self.shell.stderr.text().splitlines()
        failures = [line for line in lines if line.startswith("Failed to setup app: ")]
        self.assertEqual(len(failures), 1, lines)
        self.assertIn("WebView2 Runtime", failures[0])

    def test_never_writes_the_window_size_line(self):
        self.assertNotIn("window:", self.shell.stdout.text())

    def test_asked_the_stand_in_and_started_nothing(self):
        transcript = self.shell.transcript
        self.assertEqual(len(transcript.calls("GetAvailableCoreWebView2BrowserVersionString")), 1)
        self.assertEqual(transcript.calls("CreateCoreWebView2EnvironmentWithOptions"), [])


if __name__ == "__main__":
    OPTIONS, rest = wine_shell.parse_arguments(argparse.ArgumentParser())
    unittest.main(argv=[sys.argv[0], "-v", *rest])
