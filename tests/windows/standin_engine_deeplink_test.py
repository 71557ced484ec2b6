#!/usr/bin/env python3
"""Deep links in the real velmaris-desktop under Wine with a real engine behind the stand-in
WebView2 runtime: launched with a sign-in hand-off link, the program shows the hand-off page
of the stand-in app, whose own script reads the link through the page bridge; a later copy
started through the association the program registered (Wine's `start`) hands its link over
and exits 0, and the first copy's page shows it and reads it, as on Linux
(tests/e2e/test_page_bridge.py, test_deep_links.py).

One program start and one engine. Every wait has a hard timeout.
"""
import argparse
import sys
import unittest

import engine_shell
import wine_shell
from engine_shell import APP_ORIGIN, Engine, StandInApp
from webapp import page_scenarios

OPTIONS = None
PAGE_TIMEOUT = 120
# (link, the page it shows)
LINKS = [
    ("velmaris://auth?code=ab12", "/api/auth/desktop/handoff?code=ab12"),
    ("velmaris://shop/return?order=A-1", "/dashboard/shop/return?order=A-1"),
]


class EngineDeepLinks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = wine_shell.Session(OPTIONS)
        cls.app = StandInApp(port=engine_shell.APP_PORT, bind_timeout=600).start()
        cls.engine = Engine(OPTIONS.engine, cls.session.display.name)
        cls.app.every_page(page_scenarios.get_current())
        wine = cls.session.wine
        cls.shell = cls.session.program.start(
            args=[LINKS[0][0]], knobs={"VELMARIS_STANDIN_ENGINE": cls.engine.address})
        try:
            cls.app.wait_for("reports", lambda r: r["kind"] == "get_current", PAGE_TIMEOUT)
            # What the program registered for the scheme, as Windows would find it.
            root = r"HKEY_CURRENT_USER\Software\Classes\velmaris"
            keys = wine.reg_query(root)
            registered = {path[len(root) + 1:]: {name: data for name, (_, data) in values.items()}
                          for path, values in keys.items()}
            with wine_shell.UserClasses(wine, {"velmaris": registered}, write_user=False):
                cls.later = wine.run(["start", "/wait", LINKS[1][0]],
                                     timeout=wine_shell.START_TIMEOUT)
            cls.app.wait_for("reports", lambda r: r["kind"] == "get_current" and
                             r["page"] == APP_ORIGIN + LINKS[1][1], PAGE_TIMEOUT)
            cls.status = cls.shell.close_window()
        except BaseException:
            engine_shell.print_failure(cls.engine, cls.app, cls.shell)
            raise
        finally:
            cls.shell.stop()

    @classmethod
    def tearDownClass(cls):
        cls.engine.stop()
        cls.app.stop()
        cls.session.close()

    def test_each_link_shows_its_page_which_reads_the_link(self):
        reports = [(r["page"], r["value"]) for r in self.app.reports_of("get_current")]
        self.assertEqual(reports, [(APP_ORIGIN + page, {"ok": [link]}) for link, page in LINKS])

    def test_only_the_link_pages_load(self):
        paths = [r["path"] + "?" + r["query"] for r in self.app.page_requests()
                 if r["path"] != "/favicon.ico"]
        self.assertEqual(paths, [page for _, page in LINKS])

    def test_later_launch_hands_over_and_exits_0(self):
        self.assertEqual(self.later.returncode, 0, self.later.stderr)
        environments = self.shell.transcript.calls("CreateCoreWebView2EnvironmentWithOptions")
        self.assertEqual(len(environments), 1, "the later copy never started a web view")

    def test_the_program_closes_with_status_0(self):
        self.assertEqual(self.status, 0, self.shell.output())


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", required=True)
    OPTIONS, rest = wine_shell.parse_arguments(parser)
    unittest.main(argv=[sys.argv[0], "-v", *rest])
