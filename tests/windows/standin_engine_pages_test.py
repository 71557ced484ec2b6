#!/usr/bin/env python3
"""The real velmaris-desktop under Wine with a real engine behind the stand-in WebView2 runtime:
its pages come from the stand-in web application and run there, so the page half of the
Windows program runs: the document scripts, the page bridge from the real page script, the
link-click script, and the navigation policy on real navigations (a link, a script, a form,
the sign-in path, real server redirects, a landing path) and new windows. The same
expectations as the Linux program's (tests/e2e/test_navigation.py, test_page_bridge.py), from
the same page scenarios.

One program start and one engine for the whole table: each page's script ends by going to the
next. Every wait has a hard timeout.
"""
import argparse
import os
import sys
import time
import unittest
import urllib.parse

import engine_shell
import wine_shell
from engine_shell import APP_ORIGIN, OTHER_ORIGIN, START_ADDRESS, Engine, StandInApp
from webapp import menu_offers, page_scenarios, scenarios
from webapp.bridge_answers import OPEN_URL_REFUSED

OPTIONS = None
PAGE_TIMEOUT = 120
MENU_TIMEOUT = 30
# The engine's window (tests/windows/standin/engine/session.cpp).
ENGINE_WINDOW = "velmaris-standin-engine"
SIGN_IN = "/api/auth/google"
# The Linux checks' ways out of the page (tests/e2e/test_navigation.py).
WAYS_OUT, WAYS_OUT_HANDED_ON = page_scenarios.ways_out(APP_ORIGIN, OTHER_ORIGIN)
POPUPS = ["/dashboard?popup=1", f"{OTHER_ORIGIN}/elsewhere/popup"]


def redirect(to):
    return "/__redirect?to=" + urllib.parse.quote(to, safe="")


# (name, address the page goes to, where the server redirects it, what reaches the user's
# browser or None, the page that loads or None): real server redirects, each raising
# NavigationStarting again with IsRedirected and the same navigation id.
REDIRECTS = [
    ("to_other_origin", redirect(f"{OTHER_ORIGIN}/landing?x=1"), f"{OTHER_ORIGIN}/landing?x=1",
     f"{OTHER_ORIGIN}/landing?x=1", None),
    ("to_sign_in", redirect(SIGN_IN), APP_ORIGIN + SIGN_IN, f"{APP_ORIGIN}{SIGN_IN}?desktop=1",
     None),
    ("to_landing", redirect("/en/pricing"), APP_ORIGIN + "/en/pricing", None, START_ADDRESS),
    ("within_origin", redirect("/courses/1"), APP_ORIGIN + "/courses/1", None,
     APP_ORIGIN + "/courses/1"),
]
HANDED_ON = [*WAYS_OUT_HANDED_ON, *(case[3] for case in REDIRECTS if case[3])]


def js(value):
    return page_scenarios._js(value)


class EnginePages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = wine_shell.Session(OPTIONS)
        # Another run may hold the port for a while: wait for it, as the Linux checks' shared
        # app does.
        cls.app = StandInApp(port=engine_shell.APP_PORT, bind_timeout=600).start()
        cls.engine = Engine(OPTIONS.engine, cls.session.display.name)
        try:
            # The first page: the bridge, the user agent, then every way out of the page; once
            # it has stayed, a redirect to a landing path, which shows the start address again.
            by_redirect = [case[1] for case in REDIRECTS if case[3]]
            cls.app.next_page(
                page_scenarios.get_current() + scenarios.invoke(
                    "plugin:opener|open_url", {"url": "https://example.com/"}) +
                scenarios.report_user_agent() +
                page_scenarios.try_to_leave(
                    *WAYS_OUT[:3], [WAYS_OUT[3], *by_redirect],
                    then=f"location.href = {js(REDIRECTS[2][1])};"))
            # The start address again: new windows, then a redirect within the origin.
            cls.app.next_page(
                "Promise.all([velmarisTest.report('landed', location.href),"
                f"  velmarisTest.report('window-open', {js(POPUPS)}.map(a => window.open(a))"
                "    .map(w => w === null ? null : 'window'))])"
                f".then(() => {{ location.href = {js(REDIRECTS[3][1])}; }});")
            # A link at the top; a right click on it, then on a plain spot below.
            cls.app.next_page(page_scenarios.report_location("redirected") +
                              menu_offers.LINK_PAGE)
            cls.browser = cls.session.program.browser()
            with cls.browser:
                cls.shell = cls.session.program.start(
                    knobs={"VELMARIS_STANDIN_ENGINE": cls.engine.address})
                try:
                    cls.app.wait_for_report("redirected", PAGE_TIMEOUT)
                    link = cls.app.wait_for_report("link", PAGE_TIMEOUT)["value"]
                    cls.menus = [cls.right_click(target, spot) for target, spot in
                                 (("link", link), ("plain", menu_offers.PLAIN_SPOT))]
                    cls.opened = cls.browser.wait_for(len(HANDED_ON))
                    cls.status = cls.shell.close_window()
                finally:
                    cls.shell.stop()
        except BaseException:
            engine_shell.print_failure(cls.engine, cls.app, getattr(cls, "shell", None))
            cls.tearDownClass()
            raise
        cls.events = [line for line in cls.shell.transcript.lines() if "event" in line]

    @classmethod
    def right_click(cls, target, spot):
        """What the engine's menu held on a right click at `spot` in its window, the host's
        ContextMenuRequested outcome, and what the engine then showed (None: nothing), once
        its menu has gone."""
        env = dict(os.environ, DISPLAY=cls.session.display.name)
        windows = wine_shell.windows_named(ENGINE_WINDOW, env, shown_only=True)
        if len(windows) != 1:
            raise AssertionError(f"one engine window, not {windows}")
        offered = cls.next_line(lambda line: line.get("engine") == "menuAsked")
        asked = cls.next_line(lambda line: line.get("event") == "ContextMenuRequested")
        shown = cls.next_line(lambda line: line.get("engine") == "menuShown")
        closed = cls.next_line(lambda line: line.get("engine") == "menuClosed")
        wine_shell.xdotool("mousemove", "--window", windows[0], str(spot["x"]), str(spot["y"]),
                           "click", "3", env=env)
        engine_menu = offered(f"the {target} menu's question")["items"]
        outcome = asked(f"the {target} menu's answer")
        if outcome["handled"] or not outcome["items"]:
            return target, engine_menu, outcome, None
        items = shown(f"the {target} menu")["items"]
        wine_shell.xdotool("key", "Escape", env=env)
        closed(f"the end of the {target} menu")
        return target, engine_menu, outcome, items

    @classmethod
    def next_line(cls, predicate):
        """A wait for the next transcript line for which `predicate` holds, after those there
        are now."""
        seen = len([line for line in cls.shell.transcript.lines() if predicate(line)])

        def wait(what):
            deadline = time.monotonic() + MENU_TIMEOUT
            while True:
                found = [line for line in cls.shell.transcript.lines() if predicate(line)]
                if len(found) > seen:
                    return found[seen]
                if cls.shell.process.poll() is not None:
                    raise AssertionError(f"the program ended before {what}")
                if time.monotonic() > deadline:
                    raise AssertionError(f"no {what} within {MENU_TIMEOUT} s")
                time.sleep(0.1)
        return wait

    @classmethod
    def tearDownClass(cls):
        cls.engine.stop()
        cls.app.stop()
        cls.session.close()

    def report(self, kind):
        reports = self.app.reports_of(kind)
        self.assertEqual(len(reports), 1, f"one {kind} report: {reports}")
        return reports[0]["value"]

    def navigation(self, uri):
        """The NavigationStarting lines of the navigation that started at `uri`, redirects
        included, and its NavigationCompleted lines."""
        starts = [line for line in self.events if line.get("event") == "NavigationStarting"]
        first = next(line for line in starts if line["uri"] == APP_ORIGIN + uri)
        same = [line for line in starts if line["navigationId"] == first["navigationId"]]
        done = [line for line in self.events if line.get("event") == "NavigationCompleted"
                and line["navigationId"] == first["navigationId"]]
        return same, done

    def test_the_bridge_answers_the_real_page_script(self):
        self.assertEqual(self.report("get_current"), {"ok": None})
        self.assertEqual(self.report("invoke"), {"error": OPEN_URL_REFUSED})

    def test_the_context_menu_keeps_what_the_linux_programs_menu_offers(self):
        # The program under test is a development build's (engine_shell.py).
        for target, engine_menu, outcome, shown in self.menus:
            with self.subTest(target):
                self.assertFalse(outcome["handled"], "the runtime shows what is left")
                menu_offers.check_names(self, target, "development", outcome["items"])
                self.assertLessEqual(set(outcome["items"]), set(engine_menu))
                # The engine's menu holds what the host left, and nothing else.
                left = [item for item in outcome["items"] if item != "-"]
                self.assertEqual([item for item in shown if item != "-"], left)
        # Qt's menu on a link offers what the shell does not: the host took it out.
        link_menu = self.menus[0][1]
        self.assertIn("openLinkInNewWindow", link_menu)
        late = [line for line in self.shell.transcript.lines() if line.get("engine") == "late"]
        self.assertEqual(late, [])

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
        self.assertNotIn(SIGN_IN, paths, "the sign-in path never reached the server")

    def test_only_the_start_address_and_the_redirect_within_the_origin_load(self):
        self.assertEqual(self.report("landed"), START_ADDRESS)
        self.assertEqual(self.report("redirected"), APP_ORIGIN + "/courses/1")
        paths = [(r["path"], r["query"]) for r in self.app.page_requests()
                 if r["path"] != "/favicon.ico"]
        self.assertEqual(paths, [("/dashboard", None), ("/dashboard", None),
                                 ("/courses/1", None)])

    def test_each_server_redirect_starts_again_with_the_same_navigation_id(self):
        for name, address, target, handed_on, loads in REDIRECTS:
            with self.subTest(name):
                starts, done = self.navigation(address)
                self.assertEqual([(line["uri"], line["redirected"]) for line in starts],
                                 [(APP_ORIGIN + address, False), (target, True)], self.events)
                self.assertFalse(starts[0]["cancel"])
                self.assertEqual(starts[1]["cancel"], loads != target)
                self.assertEqual(len(done), 1, self.events)
                self.assertEqual(done[0]["isSuccess"], loads == target, done)

    def test_new_windows_are_handled_and_open_nothing(self):
        self.assertEqual(len(self.report("window-open")), len(POPUPS))
        requests = self.shell.transcript.events("NewWindowRequested")
        self.assertEqual([(line["uri"], line["handled"], line["popup"]) for line in requests],
                         [(urllib.parse.urljoin(START_ADDRESS, address), True, False)
                          for address in POPUPS])

    def test_each_navigation_completes_once_with_its_outcome(self):
        started = {line["navigationId"]: line
                   for line in self.shell.transcript.events("NavigationStarting")}
        completed = self.shell.transcript.events("NavigationCompleted")
        self.assertEqual(sorted(line["navigationId"] for line in completed), sorted(started),
                         self.events)
        loading = [line["navigationId"] for line in self.events
                   if line.get("event") == "ContentLoading"]
        for line in completed:
            with self.subTest(line["uri"]):
                outcome = (line["isSuccess"], line.get("webErrorStatus"))
                if started[line["navigationId"]]["cancel"]:
                    # A cancelled navigation completes unsuccessfully: OperationCanceled (14).
                    self.assertEqual(outcome, (False, 14))
                elif line["navigationId"] == 1 and outcome != (True, None):
                    # NOTE: the first page starts its way out while it may still be loading.
                    # When its load has not ended by then, Qt WebEngine 6.4 stops it as the host
                    # cancels those navigations, so its load event never comes; it ends,
                    # OperationCanceled, when the next document replaces it. When its load
                    # ended first (which of the two happens first depends on how busy the
                    # machine is), it completes successfully, as a real runtime's document
                    # always would.
                    self.assertEqual(outcome, (False, 14))
                    self.assertGreater(len(loading), 1, "a later document replaced it")
                else:
                    self.assertEqual(outcome, (True, None))

    def test_the_program_closes_with_status_0(self):
        self.assertEqual(self.status, 0, self.shell.output())


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", required=True)
    OPTIONS, rest = wine_shell.parse_arguments(parser)
    unittest.main(argv=[sys.argv[0], "-v", *rest])
