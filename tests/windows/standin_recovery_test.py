#!/usr/bin/env python3
"""The window recovers by itself, in the real velmaris-desktop.exe under Wine on the stand-in
WebView2 runtime: failed processes (ProcessFailed) and failed navigations (NavigationCompleted
without success) raised from the script, and what the program does about them in the
transcript: which Navigate calls follow and how long after, and a new environment and
controller on the same profile after the browser process ends.

The checks time the transcript's lines as they appear (polled every 50 ms).
Every wait has a hard timeout.
"""
import argparse
import sys
import time
import unittest

import wine_shell
from wine_shell import APP_ORIGIN, START_ADDRESS, START_TIMEOUT

OPTIONS = None
SHOP = APP_ORIGIN + "/dashboard/shop"
COURSES = APP_ORIGIN + "/dashboard/courses"
HANDOFF = APP_ORIGIN + "/api/auth/desktop/handoff?code=ab12"
SHOP_RETURN = APP_ORIGIN + "/dashboard/shop/return?order=B-2"
# After the step that should have no follow-up, how long a Navigate call gets to show up.
QUIET_TIME = 3
# Slack for a busy machine and Wine's timers around a promised delay: the lower bound tells
# the delays apart, the upper one only catches a retry gone missing for its step.
EARLY = 0.3
LATE = 4


def navigations(shell):
    return [line["uri"] for line in shell.transcript.calls("Navigate")]


def loads(shell):
    """Addresses of the navigations that completed, with whether they loaded."""
    return [(line["uri"], line["isSuccess"]) for line in shell.transcript.events(
        "NavigationCompleted") if "uri" in line]


class Run:
    """One program with a page shown, and its script driven step by step."""

    def __init__(self, session, name, first_page=None):
        self.shell = session.program.start(name=name)
        self.events = 0
        self.shell.wait_for(lambda line: line.get("event") == "NavigationCompleted",
                            "the first load", START_TIMEOUT)
        if first_page:
            self.raise_and_wait({"event": "NavigationStarting", "uri": first_page})

    def raise_and_wait(self, event):
        """Appends one event; returns the time its outcome showed in the transcript."""
        self.shell.append_script(event)
        self.events += 1
        self.shell.wait_for_script(self.events)
        return time.monotonic()

    def next_navigate(self, count, timeout=wine_shell.EVENT_TIMEOUT):
        """Waits for the `count`-th Navigate call; returns its address and the time it showed."""
        self.shell.wait_for(lambda line: len(self.shell.transcript.calls("Navigate")) >= count,
                            f"Navigate call {count}", timeout)
        return navigations(self.shell)[count - 1], time.monotonic()

    def wait_for_load(self, uri):
        self.shell.wait_for(lambda line: line.get("event") == "NavigationCompleted"
                            and line.get("uri") == uri and line["isSuccess"], f"{uri} loaded")


class RecoveryCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = wine_shell.Session(OPTIONS)

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def start(self, name, first_page=None):
        run = Run(self.session, name, first_page)
        self.addCleanup(run.shell.stop)
        return run

    def assert_delay(self, delay, promised):
        self.assertGreaterEqual(delay, promised - EARLY)
        self.assertLess(delay, promised + LATE)


class ProcessFailures(RecoveryCase):
    def test_render_process_exits_reload_the_page_shown_with_growing_delays(self):
        run = self.start("render", SHOP)
        count = len(navigations(run.shell))
        for promised in (1, 2, 4):
            failed = run.raise_and_wait({"event": "ProcessFailed", "kind": "RenderProcessExited"})
            count += 1
            uri, reloaded = run.next_navigate(count)
            self.assertEqual(uri, SHOP)
            self.assert_delay(reloaded - failed, promised)
            run.wait_for_load(SHOP)
        lines = [l for l in run.shell.stderr.text().splitlines() if l.startswith("recovery: ")]
        self.assertIn("recovery: the page's process crashed; reloading "
                      f"{SHOP} in 4 s", lines)

    def test_an_unresponsive_page_is_reloaded_and_a_gpu_process_left_to_the_runtime(self):
        run = self.start("unresponsive", SHOP)
        count = len(navigations(run.shell))
        run.raise_and_wait({"event": "ProcessFailed", "kind": "GpuProcessExited"})
        run.raise_and_wait({"event": "ProcessFailed", "kind": "FrameRenderProcessExited"})
        time.sleep(QUIET_TIME)
        self.assertEqual(len(navigations(run.shell)), count, "nothing to do for these")
        failed = run.raise_and_wait({"event": "ProcessFailed",
                                     "kind": "RenderProcessUnresponsive"})
        uri, reloaded = run.next_navigate(count + 1)
        self.assertEqual(uri, SHOP)
        self.assert_delay(reloaded - failed, 1)

    def test_the_browser_process_ending_brings_a_new_web_view_on_the_same_profile(self):
        run = self.start("browser", SHOP)
        transcript = run.shell.transcript
        first = {name: transcript.calls(name) for name in (
            "CreateCoreWebView2EnvironmentWithOptions", "put_UserAgent",
            "AddScriptToExecuteOnDocumentCreated")}
        count = len(navigations(run.shell))
        failed = run.raise_and_wait({"event": "ProcessFailed", "kind": "BrowserProcessExited"})
        self.assertTrue(transcript.calls("Close"), "the lost controller is let go")
        uri, reloaded = run.next_navigate(count + 1)
        self.assertEqual(uri, SHOP)
        self.assert_delay(reloaded - failed, 1)
        run.wait_for_load(SHOP)

        environments = transcript.calls("CreateCoreWebView2EnvironmentWithOptions")
        self.assertEqual(len(environments), 2)
        self.assertEqual(environments[1], environments[0], "the same profile folder")
        self.assertEqual(len(transcript.calls("CreateCoreWebView2Controller")), 2)
        self.assertEqual(transcript.calls("put_UserAgent"), first["put_UserAgent"] * 2)
        self.assertEqual(transcript.calls("AddScriptToExecuteOnDocumentCreated"),
                         first["AddScriptToExecuteOnDocumentCreated"] * 2)
        # The new web view has the navigation policy: another origin is refused there.
        run.raise_and_wait({"event": "NavigationStarting", "uri": "https://example.com/"})
        refused = transcript.events("NavigationStarting")[-1]
        self.assertEqual((refused["uri"], refused["cancel"]), ("https://example.com/", True))


class NavigationFailures(RecoveryCase):
    def test_a_link_that_finds_no_server_brings_back_the_page_shown(self):
        run = self.start("unreachable", SHOP)
        count = len(navigations(run.shell))
        failed = run.raise_and_wait({"event": "NavigationCompleted", "uri": COURSES,
                                     "success": False, "webErrorStatus": "CannotConnect"})
        uri, retried = run.next_navigate(count + 1)
        self.assertEqual(uri, SHOP)
        self.assert_delay(retried - failed, 1)

    def test_the_app_gone_mid_session_retries_the_page_shown_with_growing_delays(self):
        run = self.start("gone", SHOP)
        run.raise_and_wait({"event": "NavigationCompleted", "success": False,
                            "webErrorStatus": "ConnectionReset"})
        failed = run.raise_and_wait({"event": "NavigationStarting", "uri": COURSES})
        count = len(navigations(run.shell))
        for promised in (1, 2, 4):
            count += 1
            uri, retried = run.next_navigate(count)
            self.assertEqual(uri, SHOP)
            self.assert_delay(retried - failed, promised)
            failed = retried
        # The application is back: the next retry (8 s on) loads the page.
        run.raise_and_wait({"event": "NavigationCompleted", "success": True})
        uri, retried = run.next_navigate(count + 1, timeout=8 + wine_shell.EVENT_TIMEOUT)
        self.assertEqual(uri, SHOP)
        self.assert_delay(retried - failed, 8)
        run.wait_for_load(SHOP)

    def test_the_apps_own_error_answer_is_left_alone(self):
        run = self.start("answered", SHOP)
        count = len(navigations(run.shell))
        for status in (404, 503):
            run.raise_and_wait({"event": "NavigationCompleted", "uri": APP_ORIGIN + "/missing",
                                "success": False, "webErrorStatus": "Unknown",
                                "httpStatusCode": status})
        run.raise_and_wait({"event": "NavigationCompleted", "uri": COURSES, "success": False,
                            "webErrorStatus": "OperationCanceled"})
        time.sleep(QUIET_TIME)
        self.assertEqual(len(navigations(run.shell)), count)

    def test_deep_links_while_the_app_is_down_the_newer_one_delivered_once(self):
        run = self.start("links")
        run.raise_and_wait({"event": "NavigationCompleted", "success": False,
                            "webErrorStatus": "HostNameNotResolved"})
        wine = self.session.wine
        exe = self.session.program.exe
        count = len(navigations(run.shell))
        self.assertEqual(wine.run([exe, "velmaris://auth?code=ab12"]).returncode, 0)
        self.assertEqual(run.next_navigate(count + 1)[0], HANDOFF)
        # Its retry fails too; then a newer link comes.
        self.assertEqual(run.next_navigate(count + 2)[0], HANDOFF)
        self.assertEqual(wine.run([exe, "velmaris://shop/return?order=B-2"]).returncode, 0)
        run.shell.wait_for(lambda line: line.get("call") == "Navigate"
                           and line["uri"] == SHOP_RETURN, "the newer link's navigation")
        # The application is back.
        run.raise_and_wait({"event": "NavigationCompleted", "success": True})
        run.wait_for_load(SHOP_RETURN)
        time.sleep(QUIET_TIME)

        completed = loads(run.shell)
        self.assertNotIn((HANDOFF, True), completed, "the older link is never delivered")
        self.assertEqual(completed.count((SHOP_RETURN, True)), 1, completed)
        self.assertEqual(navigations(run.shell)[-1], SHOP_RETURN, "nothing loads after it")
        self.assertNotIn("ab12", run.shell.stderr.text())


if __name__ == "__main__":
    OPTIONS, rest = wine_shell.parse_arguments(argparse.ArgumentParser())
    unittest.main(argv=[sys.argv[0], "-v", *rest])
