#!/usr/bin/env python3
"""Recovery of the real velmaris-desktop under Wine with a real engine behind the stand-in
WebView2 runtime, as the Linux program's (tests/e2e/test_recovery.py): started while the app
is unreachable, the program retries real failed loads until the app is back and shows it;
then the page's render process is killed for real, ProcessFailed follows, and the page it
showed comes back with its session.

One program start and one engine. Every wait has a hard timeout.
"""
import argparse
import os
import signal
import sys
import time
import unittest

import engine_shell
import harness
import wine_shell
from engine_shell import APP_ORIGIN, START_ADDRESS, Engine, StandInApp
from webapp import scenarios

OPTIONS = None
PAGE_TIMEOUT = 120
SHOP = APP_ORIGIN + "/dashboard/shop"
# What the program promises once the cause is gone (as the Linux checks hold it to). The kill
# is the third failure within the recovery's stable time (src/window/recovery.h), after the two
# unanswered loads: its reload waits 4 s.
RELOAD_AFTER_KILL = 4
LOAD_AFTER_APP_BACK = 35
# CoreWebView2WebErrorStatus of a connection the app resets at once: ConnectionAborted,
# ConnectionReset, or the empty answer Chromium makes of it.
UNREACHABLE = {8, 9, 10, 12}


class EngineRecovery(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = wine_shell.Session(OPTIONS)
        cls.app = StandInApp(port=engine_shell.APP_PORT, bind_timeout=600).start()
        cls.engine = Engine(OPTIONS.engine, cls.session.display.name)
        cls.shell = None

    @classmethod
    def tearDownClass(cls):
        if cls.shell is not None:
            cls.shell.stop()
        cls.engine.stop()
        cls.app.stop()
        cls.session.close()

    def wait_for_stderr(self, text, timeout=PAGE_TIMEOUT):
        harness.wait_until(lambda: text in self.shell.stderr.text(), timeout,
                           f"{text!r} on standard error")

    def failed_starts(self):
        return [line for line in self.shell.transcript.events("NavigationCompleted")
                if line.get("uri") == START_ADDRESS and not line["isSuccess"]]

    def diagnose(self):
        return (f"\nengine: {self.engine.errors()}\ntranscript: "
                f"{self.shell.transcript.lines()[-30:]}\n{self.shell.output()}")

    def test_unreachable_at_start_then_a_killed_renderer(self):
        # The first page that gets through keeps a session cookie and goes on to the shop.
        self.app.next_page(scenarios.set_cookie("velmaris_session", "s3cr3t") +
                           scenarios.navigate("/dashboard/shop"))
        self.app.go_down()
        type(self).shell = self.session.program.start(
            knobs={"VELMARIS_STANDIN_ENGINE": self.engine.address})
        try:
            harness.wait_until(lambda: len(self.failed_starts()) >= 2, PAGE_TIMEOUT,
                               "two failed loads of the start address")
            statuses = {line["webErrorStatus"] for line in self.failed_starts()}
            self.assertLessEqual(statuses, UNREACHABLE, self.failed_starts())
            up = time.time()
            self.app.come_back()
            self.app.wait_for("loads", lambda l: l["page"] == "/dashboard/shop" and
                              l["time"] > up, LOAD_AFTER_APP_BACK)
            # The start page goes on to the shop before it has loaded: the shop is what shows.
            self.wait_for_stderr(f"recovery: {SHOP} is showing again")

            pids = harness.wait_until(self.engine.renderer_pids, PAGE_TIMEOUT,
                                      "a render process")
            killed = time.time()
            for pid in pids:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            request = self.app.wait_for("requests", lambda r: r["path"] == "/dashboard/shop"
                                        and r["time"] > killed, RELOAD_AFTER_KILL + 5)
            self.assertIn("velmaris_session=s3cr3t", request["cookie"] or "",
                          "the session is kept")
            self.app.wait_for("loads", lambda l: l["page"] == "/dashboard/shop" and
                              l["time"] > killed, PAGE_TIMEOUT)
            self.assertEqual([line["kind"] for line in
                              self.shell.transcript.events("ProcessFailed")],
                             ["RenderProcessExited"])
            # NOTE: WebView2's RenderProcessExited does not say whether the process crashed or
            # was killed (ProcessFailedReason is not read), where Qt WebEngine does: Linux says
            # "killed" here.
            self.wait_for_stderr(f"recovery: the page's process crashed; reloading {SHOP} in "
                                 f"{RELOAD_AFTER_KILL} s")
            self.assertEqual(self.shell.close_window(), 0, self.shell.output())
        except BaseException:
            print(self.diagnose(), file=sys.stderr)
            raise


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", required=True)
    OPTIONS, rest = wine_shell.parse_arguments(parser)
    unittest.main(argv=[sys.argv[0], "-v", *rest])
