#!/usr/bin/env python3
"""The page bridge of the real velmaris-desktop under Wine with a real engine behind the
stand-in WebView2 runtime, from the real page script, held to the Linux program's expectations
(tests/e2e/test_page_bridge.py) through the same page scenarios and the same checks
(webapp/bridge_answers.py): a request without the run's key never answered; requests past the
size or the nesting limit refused with the limit's text, the next one answered, one just
inside both answered; a frame of another origin inside an app page gets no bridge, and its
window.chrome.webview.postMessage, even with the run's key, reaches nothing on the host. Then
the page's permission requests (the Linux program's, tests/e2e/test_window_offers.py, through
webapp/permission_answers.py): each is the host's PermissionRequested, and the page sees the
state the host left, as a page of the Linux program does.

One program start and one engine: each page's script ends by going to the next. Every wait
has a hard timeout.
"""
import argparse
import sys
import unittest

import engine_shell
import wine_shell
from engine_shell import APP_ORIGIN, OTHER_ORIGIN, START_ADDRESS, Engine, StandInApp
from webapp import bridge_answers, page_scenarios, permission_answers
from webapp.bridge_answers import MAX_REQUEST_BYTES, MAX_REQUEST_DEPTH, OPEN_URL_REFUSED

OPTIONS = None
PAGE_TIMEOUT = 180
FRAME = f"{OTHER_ORIGIN}/elsewhere/frame"
PERMISSION_FRAME = f"{OTHER_ORIGIN}/elsewhere/permission-frame"


def go(address):
    return f"location.href = {page_scenarios._js(address)};"


class EngineBridge(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = wine_shell.Session(OPTIONS)
        # Another run may hold the port for a while: wait for it.
        cls.app = StandInApp(port=engine_shell.APP_PORT, bind_timeout=600).start()
        cls.engine = Engine(OPTIONS.engine, cls.session.display.name,
                            chromium_flags=permission_answers.FAKE_MEDIA_DEVICES)
        try:
            cls.app.next_page(page_scenarios.bridge_checks(then=go("/dashboard?limits=1")))
            cls.app.next_page(page_scenarios.bridge_limits(
                MAX_REQUEST_BYTES, MAX_REQUEST_DEPTH, then=go("/dashboard?frame=1")))
            cls.app.next_page(page_scenarios.foreign_frame(
                FRAME, then=go("/dashboard?permissions=1")))
            cls.app.next_page(page_scenarios.frame_probe())
            cls.app.next_page(page_scenarios.permission_requests(PERMISSION_FRAME))
            cls.app.next_page(page_scenarios.frame_permission_requests())
            cls.shell = cls.session.program.start(
                knobs={"VELMARIS_STANDIN_ENGINE": cls.engine.address})
            try:
                cls.framed = cls.app.wait_for_report("framed", PAGE_TIMEOUT)["value"]
                cls.probe = cls.app.wait_for_report("frame", PAGE_TIMEOUT)
                # The runtime's own record that the frame's message came, and went to the
                # frame's event, which the host does not subscribe to.
                cls.shell.wait_for(lambda line: line.get("event") == "FrameWebMessageReceived",
                                   "the frame's message", PAGE_TIMEOUT)
                cls.app_origin = cls.app.wait_for_report("app-origin", PAGE_TIMEOUT)["value"]
                cls.permission_frame = cls.app.wait_for_report("foreign-frame", PAGE_TIMEOUT)
                cls.running_at_end = cls.shell.process.poll() is None
                cls.status = cls.shell.close_window()
            finally:
                cls.shell.stop()
        except BaseException:
            engine_shell.print_failure(cls.engine, cls.app, getattr(cls, "shell", None))
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.engine.stop()
        cls.app.stop()
        cls.session.close()

    def report(self, kind):
        reports = self.app.reports_of(kind)
        self.assertEqual(len(reports), 1, f"one {kind} report: {reports}")
        return reports[0]["value"]

    def test_a_request_without_the_key_is_never_answered(self):
        report = self.report("bridge")
        self.assertEqual(report["get_current"], {"ok": None})
        self.assertEqual(report["open_url"], {"error": OPEN_URL_REFUSED})
        bridge_answers.check_replays(self, report)

    def test_requests_past_a_limit_are_refused_and_the_shell_keeps_answering(self):
        bridge_answers.check_limits(self, self.report("limits"), self.shell.output())
        self.assertTrue(self.running_at_end, "the program still ran")

    def test_a_frame_of_another_origin_gets_no_capability(self):
        self.assertEqual(self.probe["page"], FRAME)
        bridge_answers.check_foreign_frame(self, self.probe["value"], self.framed)
        # WebView2 gives frames window.chrome.webview too; what a frame posts raises its own
        # frame's WebMessageReceived, never the web view's.
        self.assertIs(self.probe["value"]["webview"], True)
        frames = self.shell.transcript.events("FrameWebMessageReceived")
        self.assertEqual([line["source"] for line in frames], [FRAME])
        sources = {line["source"] for line in self.shell.transcript.events("WebMessageReceived")}
        self.assertEqual(sources, {START_ADDRESS, f"{APP_ORIGIN}/dashboard?limits=1",
                                   f"{APP_ORIGIN}/dashboard?frame=1"})
        replies = [call["message"] for call in self.shell.transcript.calls("PostWebMessageAsString")]
        self.assertFalse([r for r in replies if f'"id":{page_scenarios.FRAME_REQUEST_ID}' in r],
                         "the frame's request was never answered")

    def test_permission_answers_as_the_page_sees_them(self):
        self.assertEqual(self.permission_frame["page"], PERMISSION_FRAME)
        permission_answers.check(self, self.app_origin, self.permission_frame["value"])

    def test_each_permission_request_is_the_hosts_question(self):
        # The engine's requests, raised as PermissionRequested with the requesting origin (as
        # the engine writes an origin: with its root path) and the state the host left, which
        # is what the page then saw.
        asked = {(line["uri"], line["kind"], line["state"])
                 for line in self.shell.transcript.events("PermissionRequested")}
        app, other = APP_ORIGIN + "/", OTHER_ORIGIN + "/"
        self.assertEqual(asked, {(app, "Notifications", "allow"), (app, "Geolocation", "deny"),
                                 (app, "Camera", "deny"), (app, "Microphone", "deny"),
                                 (other, "Notifications", "deny")}, self.shell.transcript.lines())

    def test_the_program_closes_with_status_0(self):
        self.assertEqual(self.status, 0, self.shell.output())


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", required=True)
    OPTIONS, rest = wine_shell.parse_arguments(parser)
    unittest.main(argv=[sys.argv[0], "-v", *rest])
