#!/usr/bin/env python3
"""The real velmaris-desktop under Wine with a real engine behind the stand-in WebView2 runtime:
its pages come from the stand-in web application and run there, so the page half of the
Windows program runs: the document scripts, the page bridge from the real page script, the
link-click script, and the navigation policy on real navigations (a link, a script, a form,
the sign-in path and a landing path). The same expectations as the Linux program's
(tests/e2e/test_navigation.py, test_page_bridge.py), from the same page scenarios.

One program start and one engine for the whole table. Every wait has a hard timeout.
"""
import argparse
import sys
import unittest

import engine_shell
import wine_shell
from engine_shell import OTHER_ORIGIN, START_ADDRESS, Engine, StandInApp
from webapp import page_scenarios, scenarios

OPTIONS = None
PAGE_TIMEOUT = 120
SIGN_IN = "/api/auth/google?next=%2Fdashboard"
LINK = f"{OTHER_ORIGIN}/elsewhere/link?x=1#part"
SCRIPT = f"{OTHER_ORIGIN}/elsewhere/script?y=%2F2"
FORM = f"{OTHER_ORIGIN}/elsewhere/form?z=3"
HANDED_ON = [LINK, SCRIPT, FORM, f"{engine_shell.APP_ORIGIN}{SIGN_IN}&desktop=1"]
OPEN_URL_REFUSED = "Command plugin:opener|open_url not allowed by ACL"


class EnginePages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = wine_shell.Session(OPTIONS)
        # Another run may hold the port for a while: wait for it, as the Linux checks' shared app
        # does.
        cls.app = StandInApp(port=engine_shell.APP_PORT, bind_timeout=600).start()
        cls.engine = Engine(OPTIONS.engine, cls.session.display.name)
        try:
            # The first page: the bridge, the user agent, then every way out of the page; once
            # it has stayed, a landing path, which shows the start address again.
            cls.app.next_page(
                page_scenarios.get_current() + scenarios.invoke(
                    "plugin:opener|open_url", {"url": "https://example.com/"}) +
                scenarios.report_user_agent() +
                page_scenarios.try_to_leave(LINK, SCRIPT, FORM, [SIGN_IN],
                                            then="location.href = '/en/pricing';"))
            cls.app.next_page(page_scenarios.report_location("landed"))
            cls.browser = cls.session.program.browser()
            with cls.browser:
                cls.shell = cls.session.program.start(
                    knobs={"VELMARIS_STANDIN_ENGINE": cls.engine.address})
                try:
                    cls.landed = cls.app.wait_for_report("landed", PAGE_TIMEOUT)
                    cls.opened = cls.browser.wait_for(len(HANDED_ON))
                    cls.status = cls.shell.close_window()
                finally:
                    cls.shell.stop()
        except BaseException:
            shell = getattr(cls, "shell", None)
            print(f"engine: {cls.engine.errors()}\nrequests: {cls.app.requests}\n"
                  f"reports: {cls.app.reports}\n"
                  f"transcript: {shell.transcript.lines()[-40:] if shell else None}\n"
                  f"{shell.output() if shell else ''}", file=sys.stderr)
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

    def test_the_bridge_answers_the_real_page_script(self):
        self.assertEqual(self.report("get_current"), {"ok": None})
        self.assertEqual(self.report("invoke"), {"error": OPEN_URL_REFUSED})

    def test_the_user_agent_is_the_programs_on_the_wire_and_in_the_page(self):
        set_by_program = self.shell.transcript.calls("put_UserAgent")[-1]["value"]
        self.assertEqual(self.report("user-agent"), set_by_program)
        first = next(r for r in self.app.page_requests() if r["path"] == "/dashboard")
        self.assertEqual(first["user_agent"], set_by_program)

    def test_other_origins_go_to_the_users_browser_once_each_and_the_page_stays(self):
        self.assertEqual(self.report("stayed"), START_ADDRESS)
        self.assertEqual(sorted(self.opened), sorted(HANDED_ON))
        paths = [r["path"] for r in self.app.page_requests()]
        self.assertFalse([p for p in paths if p.startswith("/elsewhere")], paths)
        self.assertNotIn("/api/auth/google", paths, "the sign-in path never reached the server")

    def test_a_landing_path_shows_the_start_address(self):
        self.assertEqual(self.landed["value"], START_ADDRESS)
        paths = [(r["path"], r["query"]) for r in self.app.page_requests()
                 if r["path"] != "/favicon.ico"]
        self.assertEqual(paths, [("/dashboard", None), ("/dashboard", None)])

    def test_each_navigation_completes_at_most_once_with_its_outcome(self):
        started = {line["navigationId"]: line
                   for line in self.shell.transcript.events("NavigationStarting")}
        completed = self.shell.transcript.events("NavigationCompleted")
        events = [line for line in self.shell.transcript.lines() if "event" in line]
        ids = [line["navigationId"] for line in completed]
        self.assertEqual(len(ids), len(set(ids)), events)
        # Every navigation the host cancelled completes. NOTE: the first page's own does not:
        # the page starts the first of its navigations while it is still loading, and Qt
        # WebEngine 6.4 stops that document's load when the host cancels the navigation, so
        # its load event never comes (a real runtime's document would go on loading).
        cancelled = {i for i, line in started.items() if line["cancel"]}
        self.assertLessEqual(cancelled, set(ids), events)
        for line in completed:
            with self.subTest(line["uri"]):
                # A cancelled navigation completes unsuccessfully, as OperationCanceled (14).
                if started[line["navigationId"]]["cancel"]:
                    self.assertEqual((line["isSuccess"], line["webErrorStatus"]), (False, 14))
                else:
                    self.assertTrue(line["isSuccess"], line)

    def test_the_program_closes_with_status_0(self):
        self.assertEqual(self.status, 0, self.shell.output())


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", required=True)
    OPTIONS, rest = wine_shell.parse_arguments(parser)
    unittest.main(argv=[sys.argv[0], "-v", *rest])
