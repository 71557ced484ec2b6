#!/usr/bin/env python3
"""Start-up of the real velmaris-desktop.exe under Wine on the stand-in WebView2 runtime: the
environment on the profile folder, the user agent and both document scripts before the first
load, the start address, the window, its size and its colour at 100 % and 150 %, the scheme's
registry entries, and WM_CLOSE ending the program with status 0.

Every wait has a hard timeout.
"""
import argparse
import sys
import unittest

import wine_shell
from wine_shell import START_ADDRESS, START_TIMEOUT

OPTIONS = None
USER_AGENT = ("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/124.0.0.0 Safari/537.36 Edg/124.0.0.0 VelmarisDesktop/1.0.0")


class StartUpCase:
    """One start at a display scale, closed again with WM_CLOSE."""

    DPI = 96
    INNER_SIZE = (1440, 900)

    @classmethod
    def setUpClass(cls):
        cls.session = wine_shell.Session(OPTIONS)
        cls.shell = cls.session.program.start(dpi=cls.DPI)
        try:
            cls.shell.wait_for_stdout("window: ", START_TIMEOUT)
            cls.shell.wait_for(lambda line: line.get("event") == "NavigationCompleted",
                               "the first load", START_TIMEOUT)
            cls.windows = wine_shell.windows_named(wine_shell.WINDOW_TITLE, cls.session.wine.env)
            # The scripted runtime draws nothing: what shows is the window's own background.
            cls.colour = (wine_shell.centre_colour(cls.windows[0], cls.session.wine.env)
                          if len(cls.windows) == 1 else None)
            cls.status = cls.shell.close_window()
        finally:
            cls.shell.stop()
        cls.lines = cls.shell.transcript.lines()

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def test_window_and_its_size_line(self):
        self.assertEqual(len(self.windows), 1, "one window titled Velmaris")
        width, height = self.INNER_SIZE
        self.assertEqual(self.shell.stdout.text().splitlines(), [f"window: ok {width} {height}"])
        # The web view fills the client area: the last bounds it was given.
        bounds = self.shell.transcript.calls("put_Bounds")[-1]
        self.assertEqual((bounds["right"] - bounds["left"], bounds["bottom"] - bounds["top"]),
                         self.INNER_SIZE)

    def test_client_area_in_the_apps_colour_until_the_page_paints(self):
        self.assertEqual(self.colour, "srgb(244,246,251)", "the build's colour, #f4f6fb")

    def test_wm_close_ends_the_program_with_status_0(self):
        self.assertEqual(self.status, 0, self.shell.output())
        self.assertEqual(len(self.shell.transcript.calls("Close")), 1, "the web view was closed")


class StartUpAt100Percent(StartUpCase, unittest.TestCase):
    def index(self, predicate, what):
        for number, line in enumerate(self.lines):
            if predicate(line):
                return number
        self.fail(f"no {what} in {self.lines}")

    def test_environment_on_the_profile_folder(self):
        local = self.session.wine.shell_folder("Local AppData")
        environments = self.shell.transcript.calls("CreateCoreWebView2EnvironmentWithOptions")
        self.assertEqual(len(environments), 1)
        self.assertEqual(environments[0]["userDataFolder"], local + "\\com.velmaris.desktop")
        self.assertIsNone(environments[0]["browserExecutableFolder"], "the installed runtime")

    def test_user_agent_scripts_and_handlers_come_before_the_first_navigate(self):
        first_navigate = self.index(lambda line: line.get("call") == "Navigate", "Navigate")
        self.assertEqual(self.lines[first_navigate]["uri"], START_ADDRESS)
        user_agents = self.shell.transcript.calls("put_UserAgent")
        self.assertEqual([line["value"] for line in user_agents], [USER_AGENT])
        self.assertLess(self.index(lambda line: line.get("call") == "put_UserAgent", "user agent"),
                        first_navigate)
        scripts = [(number, line["script"]) for number, line in enumerate(self.lines)
                   if line.get("call") == "AddScriptToExecuteOnDocumentCreated"]
        self.assertEqual(len(scripts), 2, "the bridge and the link-click script")
        self.assertTrue(all(number < first_navigate for number, _ in scripts))
        self.assertRegex(scripts[0][1], r'\("[0-9a-f]{64}", function \(receive\)',
                         "the bridge first, with its key and the WebView2 transport")
        self.assertTrue(all(script.startswith("if (window === window.top) {")
                            for _, script in scripts), "top-level documents only")
        for event in ("NavigationStarting", "NewWindowRequested", "DownloadStarting",
                      "WebMessageReceived"):
            self.assertLess(self.index(lambda line: line.get("call") == "add_" + event, event),
                            first_navigate)

    def test_start_address_goes_through_the_policy_and_loads(self):
        starting = self.shell.transcript.events("NavigationStarting")
        self.assertEqual([(line["uri"], line["cancel"]) for line in starting],
                         [(START_ADDRESS, False)])
        loaded = self.shell.transcript.events("NavigationCompleted")
        self.assertEqual([line["uri"] for line in loaded], [START_ADDRESS])

    def test_nothing_unimplemented_was_called(self):
        self.assertEqual([line for line in self.lines if line.get("result") == "E_NOTIMPL"], [])

    def test_scheme_registration_reads_back(self):
        keys = self.session.wine.reg_query(r"HKCU\Software\Classes\velmaris")
        exe = self.session.wine.windows_path(self.session.program.exe)
        root = r"HKEY_CURRENT_USER\Software\Classes\velmaris"
        self.assertEqual(keys[root], {"": ("REG_SZ", "URL:com.velmaris.desktop protocol"),
                                      "URL Protocol": ("REG_SZ", "")})
        self.assertEqual(keys[root + r"\DefaultIcon"], {"": ("REG_SZ", exe + ",0")})
        self.assertEqual(keys[root + r"\shell\open\command"],
                         {"": ("REG_SZ", f'"{exe}" "%1"')})


class StartUpAt150Percent(StartUpCase, unittest.TestCase):
    DPI = 144
    INNER_SIZE = (2160, 1350)


if __name__ == "__main__":
    OPTIONS, rest = wine_shell.parse_arguments(argparse.ArgumentParser())
    unittest.main(argv=[sys.argv[0], "-v", *rest])
