#!/usr/bin/env python3
"""Deep links in the real velmaris-desktop.exe under Wine on the stand-in WebView2 runtime: a
launch with a sign-in hand-off link loads the hand-off address; a later launch through the
association the program registered (Wine's `start` with a shop-return link) hands its link
over to the running copy with WM_COPYDATA and exits 0, and the first copy loads the
shop-return target.

Every wait has a hard timeout.
"""
import argparse
import sys
import unittest

import wine_shell
from wine_shell import APP_ORIGIN, START_TIMEOUT

OPTIONS = None
HANDOFF = APP_ORIGIN + "/api/auth/desktop/handoff?code=ab12"
SHOP_RETURN = APP_ORIGIN + "/dashboard/shop/return?order=A-1"


class DeepLinks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = wine_shell.Session(OPTIONS)
        wine = cls.session.wine
        cls.shell = cls.session.program.start(args=["velmaris://auth?code=ab12"])
        try:
            cls.shell.wait_for(lambda line: line.get("event") == "NavigationCompleted",
                               "the first load", START_TIMEOUT)
            # What the program registered for the scheme, as Windows would find it.
            root = r"HKEY_CURRENT_USER\Software\Classes\velmaris"
            keys = wine.reg_query(root)
            registered = {path[len(root) + 1:]: {name: data for name, (_, data) in values.items()}
                          for path, values in keys.items()}
            with wine_shell.UserClasses(wine, {"velmaris": registered}, write_user=False):
                cls.later = wine.run(["start", "/wait", "velmaris://shop/return?order=A-1"],
                                     timeout=START_TIMEOUT)
            cls.shell.wait_for(lambda line: line.get("event") == "NavigationCompleted"
                               and line["uri"] == SHOP_RETURN,
                               f"the shop-return load (the later launch ended with "
                               f"{cls.later.returncode}, {cls.later.stdout!r}, "
                               f"{cls.later.stderr!r}, the first copy wrote "
                               f"{cls.shell.output()!r})")
            cls.status = cls.shell.close_window()
        finally:
            cls.shell.stop()

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def test_launch_link_loads_the_handoff_address_first(self):
        navigated = [line["uri"] for line in self.shell.transcript.calls("Navigate")]
        self.assertEqual(navigated[0], HANDOFF, "the link replaces the start address")
        loaded = [line["uri"] for line in self.shell.transcript.events("NavigationCompleted")]
        self.assertEqual(loaded[0], HANDOFF)

    def test_later_launch_hands_over_and_exits_0(self):
        self.assertEqual(self.later.returncode, 0, self.later.stderr)
        environments = self.shell.transcript.calls("CreateCoreWebView2EnvironmentWithOptions")
        self.assertEqual(len(environments), 1, "the later copy never started a web view")

    def test_first_copy_loads_the_shop_return_target(self):
        navigated = [line["uri"] for line in self.shell.transcript.calls("Navigate")]
        self.assertEqual(navigated, [HANDOFF, SHOP_RETURN])

    def test_the_program_still_closes_with_status_0(self):
        self.assertEqual(self.status, 0, self.shell.output())


if __name__ == "__main__":
    OPTIONS, rest = wine_shell.parse_arguments(argparse.ArgumentParser())
    unittest.main(argv=[sys.argv[0], "-v", *rest])
