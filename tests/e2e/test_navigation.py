#!/usr/bin/env python3
"""The navigation policy in the real web view: the main window stays on the app origin, other
origins go to the default browser, the sign-in path goes there with "desktop=1", landing
paths show the start address, and new windows never open.

Usage: test_navigation.py --program PATH [--port 3000]
"""

import desktop
import e2e_case
from e2e_case import LOAD_TIMEOUT, OPTIONS, E2ECase
from webapp import page_scenarios


class OtherOrigins(E2ECase):
    records_default_handlers = True

    def test_link_script_form_and_sign_in_go_to_the_default_browser(self):
        # 127.0.0.1 is another host than the app origin's localhost: another origin, served
        # by the same stand-in, which would log any request that got through.
        other = f"http://127.0.0.1:{OPTIONS.port}"
        own = f"http://localhost:{OPTIONS.port}"
        (link, script, form, sign_in), expected = page_scenarios.ways_out(own, other)
        self.app.next_page(page_scenarios.try_to_leave(link, script, form, [sign_in]))
        self.start_shell()

        stayed = self.app.wait_for_report("stayed", LOAD_TIMEOUT)
        self.assertEqual(stayed["value"], f"{own}/dashboard", "the window stayed where it was")
        received = self.handlers.wait_for(len(expected), LOAD_TIMEOUT)
        desktop.settle(1)
        self.assertEqual(sorted(self.handlers.received()), sorted(expected),
                         "each address reached the default handler once, in full")
        paths = [r["path"] for r in self.app.page_requests()]
        self.assertFalse([p for p in paths if p.startswith("/elsewhere")], paths)
        self.assertNotIn(sign_in.split("?")[0], paths, "the sign-in path never reached the server")
        self.assertEqual(len(received), len(expected))


class LandingPaths(E2ECase):
    records_default_handlers = True

    def test_landing_path_shows_the_start_address(self):
        self.app.next_page("location.href = '/en/pricing';")
        self.app.next_page(page_scenarios.report_location("landed"))
        self.start_shell()
        landed = self.app.wait_for_report("landed", LOAD_TIMEOUT)
        self.assertEqual(landed["value"], f"http://localhost:{OPTIONS.port}/dashboard")
        paths = [(r["path"], r["query"]) for r in self.app.page_requests()
                 if r["path"] != "/favicon.ico"]
        self.assertEqual(paths, [("/dashboard", None), ("/dashboard", None)])
        self.assertEqual(self.handlers.received(), [])


class NewWindows(E2ECase):
    records_default_handlers = True

    def test_window_open_opens_nothing(self):
        self.app.next_page(page_scenarios.open_windows(
            ["/dashboard?popup=1", f"http://127.0.0.1:{OPTIONS.port}/elsewhere/popup"]))
        shell = self.start_shell()
        report = self.app.wait_for_report("window-open", LOAD_TIMEOUT)
        # What window.open returns differs between engines (Qt WebEngine: a proxy of a page it
        # drops at once); what counts is that no window opens and nothing loads.
        self.assertEqual(len(report["value"]), 2)
        desktop.settle(2)
        self.assertEqual(len(self.xserver.windows(shell.pid)), 1, "one window")
        self.assertEqual(self.handlers.received(), [], "nothing handed to the default browser")
        paths = [r["path"] for r in self.app.page_requests() if r["path"] != "/favicon.ico"]
        self.assertEqual(paths, ["/dashboard"], "the popup addresses were never loaded")


if __name__ == "__main__":
    e2e_case.main()
