#!/usr/bin/env python3
"""The navigation policy in the real velmaris-desktop.exe under Wine: the table of addresses
the page may navigate to, raised as NavigationStarting events on the stand-in WebView2
runtime (server redirects too), and new-window requests. For each: whether the navigation was
cancelled, what loaded, and what reached the user's browser, a recording program registered
for http, https, mailto and tel.

Every wait has a hard timeout.
"""
import argparse
import sys
import unittest

import wine_shell
from wine_shell import APP_ORIGIN, START_ADDRESS, START_TIMEOUT

OPTIONS = None
SIGN_IN = APP_ORIGIN + "/api/auth/google"

ALLOW, REFUSE, START = "allow", "refuse", "start"


def hand_on(text=None):
    return ("hand on", text)


# (name, address, outcome, server redirects): the address as the page asks for it. "allow"
# loads it (or the last redirect); "refuse" loads nothing and hands nothing on; "start" loads
# the start address instead; hand_on(text) hands text (default: the last address) to the
# user's browser and loads nothing.
CASES = [
    # Same origin
    ("start_address", START_ADDRESS, ALLOW, []),
    ("explicit_default_port", "https://app.velmaris.com:443/courses", ALLOW, []),
    ("host_letter_case", "https://APP.Velmaris.COM/courses", ALLOW, []),
    ("query_and_fragment", "https://app.velmaris.com/x?y=1#z", ALLOW, []),
    ("handoff_target", "https://app.velmaris.com/api/auth/desktop/handoff?code=ab", ALLOW, []),
    # Other origins
    ("other_port", "https://app.velmaris.com:8443/courses", hand_on(), []),
    ("plain_http", "http://app.velmaris.com/courses", hand_on(), []),
    ("subdomain", "https://www.app.velmaris.com/", hand_on(), []),
    ("other_host_full_text", "https://example.com/a?b=c#frag", hand_on(), []),
    ("mailto", "mailto:support@velmaris.com?subject=Hi", hand_on(), []),
    ("tel", "tel:+4930123456", hand_on(), []),
    ("about_blank", "about:blank", REFUSE, []),
    ("data", "data:text/html,<p>hi</p>", REFUSE, []),
    ("blob", "blob:https://app.velmaris.com/0b7d6e2a-1", REFUSE, []),
    ("file", "file:///C:/users/report.pdf", REFUSE, []),
    ("ftp", "ftp://example.com/file", REFUSE, []),
    ("javascript", "javascript:alert(1)", REFUSE, []),
    ("own_scheme", "velmaris://auth?code=ab", REFUSE, []),
    ("not_an_address", "not a url", REFUSE, []),
    ("bad_port", "https://app.velmaris.com:99999/", REFUSE, []),
    # Sign-in path
    ("sign_in_next", SIGN_IN + "?next=%2Fdashboard",
     hand_on(SIGN_IN + "?next=%2Fdashboard&desktop=1"), []),
    ("sign_in_no_query", SIGN_IN, hand_on(SIGN_IN + "?desktop=1"), []),
    ("sign_in_desktop_0", SIGN_IN + "?desktop=0", hand_on(), []),
    ("sign_in_fragment_kept", SIGN_IN + "?a=b#top", hand_on(SIGN_IN + "?a=b&desktop=1#top"), []),
    ("sign_in_trailing_slash", SIGN_IN + "/", ALLOW, []),
    ("sign_in_longer", SIGN_IN + "x", ALLOW, []),
    # Landing paths
    ("root", "https://app.velmaris.com/", START, []),
    ("en", "https://app.velmaris.com/en", START, []),
    ("fa_slash", "https://app.velmaris.com/fa/", START, []),
    ("en_pricing", "https://app.velmaris.com/en/pricing", START, []),
    ("en_with_query", "https://app.velmaris.com/en?ref=x", START, []),
    ("EN", "https://app.velmaris.com/EN", ALLOW, []),
    ("english", "https://app.velmaris.com/english", ALLOW, []),
    ("fr", "https://app.velmaris.com/fr", ALLOW, []),
    # Server redirects: NavigationStarting again, for each address the server sends on to
    ("redirect_within_origin", "https://app.velmaris.com/old",
     ALLOW, ["https://app.velmaris.com/courses/1"]),
    ("redirect_to_other_origin", "https://app.velmaris.com/go",
     hand_on("https://example.com/landing?x=1"), ["https://example.com/landing?x=1"]),
    ("redirect_to_sign_in", "https://app.velmaris.com/login",
     hand_on(SIGN_IN + "?desktop=1"), [SIGN_IN]),
    ("redirect_to_landing", "https://app.velmaris.com/old-home",
     START, ["https://app.velmaris.com/en"]),
    ("redirect_twice", "https://app.velmaris.com/a",
     hand_on("mailto:x@example.com"), ["https://app.velmaris.com/b", "mailto:x@example.com"]),
]

# (address, started by the user): new windows the page asks for.
NEW_WINDOWS = [
    (START_ADDRESS + "?popup=1", False),
    ("https://example.com/elsewhere/popup", True),
    ("mailto:support@velmaris.com", True),
]


class NavigationPolicy(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = wine_shell.Session(OPTIONS)
        script = [{"event": "NavigationStarting", "uri": address, "userInitiated": True,
                   "redirected": False, "redirects": redirects}
                  for _, address, _, redirects in CASES]
        script += [{"event": "NewWindowRequested", "uri": address, "userInitiated": by_user}
                   for address, by_user in NEW_WINDOWS]
        cls.browser = cls.session.program.browser()
        with cls.browser:
            cls.shell = cls.session.program.start(script=script)
            try:
                cls.shell.wait_for_script(len(script), START_TIMEOUT)
                expected = sum(1 for case in CASES if isinstance(case[2], tuple))
                cls.opened = cls.browser.wait_for(expected)
                cls.windows = {address: wine_shell.windows_named(address, cls.session.wine.env)
                               for address, _ in NEW_WINDOWS}
                cls.status = cls.shell.close_window()
            finally:
                cls.shell.stop()
        cls.segments = cls.split_by_case(cls.shell.transcript.lines())

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    @staticmethod
    def split_by_case(lines):
        """The transcript of each scripted navigation: its NavigationStarting outcomes, its
        load, and what the shell did for it. The host's calls from inside a handler come
        before the outcome line of their event, so calls go with the event after them."""
        segments = []
        calls = []
        for line in lines:
            if "call" in line:
                calls.append(line)
                continue
            if line.get("event") == "NewWindowRequested":
                break
            if (line.get("event") == "NavigationStarting" and line["userInitiated"]
                    and not line["redirected"]):
                segments.append([])
            if segments:
                segments[-1] += calls + [line]
            calls = []
        return segments

    def test_each_address_gets_its_answer(self):
        self.assertEqual(len(self.segments), len(CASES))
        for (name, address, outcome, redirects), segment in zip(CASES, self.segments):
            with self.subTest(name):
                first = next(line for line in segment if "event" in line)
                own = [line for line in segment if line.get("event") == "NavigationStarting"
                       and line["navigationId"] == first["navigationId"]]
                addresses = [address, *redirects]
                loaded = [line["uri"] for line in segment
                          if line.get("event") == "NavigationCompleted"]
                navigated = [line["uri"] for line in segment if line.get("call") == "Navigate"]
                if outcome == ALLOW:
                    # Every redirect raised the event again, and none was cancelled.
                    self.assertEqual([line["uri"] for line in own], addresses)
                    self.assertEqual([line["redirected"] for line in own],
                                     [False] + [True] * len(redirects))
                    self.assertFalse(any(line["cancel"] for line in own), own)
                    self.assertEqual(loaded, [addresses[-1]])
                elif outcome == START:
                    self.assertTrue(own[-1]["cancel"], own)
                    self.assertEqual(navigated, [START_ADDRESS])
                    self.assertEqual(loaded, [START_ADDRESS], "the start address instead")
                else:
                    self.assertTrue(own[-1]["cancel"], own)
                    self.assertEqual(len(own), len(addresses), "a cancel ends the redirects")
                    self.assertEqual(loaded, [], "a cancelled navigation loads nothing")
                    self.assertEqual(navigated, [])

    def test_handed_on_addresses_reach_the_users_browser_once_each(self):
        expected = [outcome[1] or ([address, *redirects][-1])
                    for _, address, outcome, redirects in CASES if isinstance(outcome, tuple)]
        self.assertEqual(sorted(self.opened), sorted(expected))

    def test_new_windows_are_handled_and_open_nothing(self):
        requests = self.shell.transcript.events("NewWindowRequested")
        self.assertEqual([(line["uri"], line["handled"], line["popup"]) for line in requests],
                         [(address, True, False) for address, _ in NEW_WINDOWS])
        self.assertEqual(self.windows, {address: [] for address, _ in NEW_WINDOWS})
        # Nothing handed on for them either: the browser saw only the table's addresses.
        for address, _ in NEW_WINDOWS:
            self.assertNotIn(address, self.opened)

    def test_the_program_still_closes_with_status_0(self):
        self.assertEqual(self.status, 0, self.shell.output())


if __name__ == "__main__":
    OPTIONS, rest = wine_shell.parse_arguments(argparse.ArgumentParser())
    unittest.main(argv=[sys.argv[0], "-v", *rest])
