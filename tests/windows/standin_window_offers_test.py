#!/usr/bin/env python3
"""What the window offers beyond the page in the real velmaris-desktop.exe under Wine, on the
stand-in WebView2 runtime: developer tools off in the shipped (release) program before the
first load, the answers to scripted PermissionRequested events by origin and kind, the
entries left in a scripted ContextMenuRequested, and no remote-debugging switch reaching the
runtime.

Every wait has a hard timeout.
"""
import argparse
import sys
import unittest

import wine_shell
from wine_shell import APP_ORIGIN, START_TIMEOUT

OPTIONS = None
FOREIGN = "https://widgets.example.com/frame"

# (address of the requesting document or frame, kind, the state the program sets)
PERMISSIONS = [
    (APP_ORIGIN + "/dashboard", "Notifications", "allow"),
    (APP_ORIGIN + "/dashboard", "ClipboardRead", "deny"),
    (APP_ORIGIN + "/dashboard", "Camera", "deny"),
    (APP_ORIGIN + "/dashboard", "Microphone", "deny"),
    (APP_ORIGIN + "/dashboard", "Geolocation", "deny"),
    (APP_ORIGIN + "/dashboard", "MidiSystemExclusiveMessages", "deny"),
    (APP_ORIGIN + "/dashboard", "MultipleAutomaticDownloads", "deny"),
    (APP_ORIGIN + "/dashboard", "UnknownPermission", "deny"),
    (FOREIGN, "Notifications", "deny"),
    (FOREIGN, "ClipboardRead", "deny"),
    ("http://app.velmaris.com/dashboard", "Notifications", "deny"),
]

# The runtime's menu on a link inside an editable selection, and what is left of it.
MENU = ["back", "forward", "reload", "-",
        "undo", "redo", "-",
        "cut", "copy", "paste", "pasteAndMatchStyle", "selectAll", "-",
        "openLinkInNewWindow", "copyLinkLocation", "saveLinkAs", "-",
        "copyImage", "copyImageLocation", "saveImageAs", "-",
        "saveAs", "print", {"submenu": "share", "items": ["createQrCode"]}, "-",
        "inspectElement"]
LEFT = ["back", "forward", "reload", "-",
        "undo", "redo", "-",
        "cut", "copy", "paste", "pasteAndMatchStyle", "selectAll", "-",
        "copyLinkLocation", "-",
        "copyImage", "copyImageLocation"]


class WindowOffers(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.session = wine_shell.Session(OPTIONS)
        script = [{"event": "PermissionRequested", "uri": uri, "kind": kind,
                   "userInitiated": True} for uri, kind, _ in PERMISSIONS]
        script.append({"event": "ContextMenuRequested", "items": MENU})
        cls.shell = cls.session.program.start(script=script)
        try:
            cls.shell.wait_for_stdout("window: ", START_TIMEOUT)
            cls.shell.wait_for_script(len(script))
            cls.status = cls.shell.close_window()
        finally:
            cls.shell.stop()
        cls.lines = cls.shell.transcript.lines()

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def index(self, predicate, what):
        for number, line in enumerate(self.lines):
            if predicate(line):
                return number
        self.fail(f"no {what} in {self.lines}")

    def test_developer_tools_are_off_before_the_first_navigate(self):
        calls = self.shell.transcript.calls("put_AreDevToolsEnabled")
        self.assertEqual([line["value"] for line in calls], [False])
        self.assertLess(self.index(lambda line: line.get("call") == "put_AreDevToolsEnabled",
                                   "put_AreDevToolsEnabled"),
                        self.index(lambda line: line.get("call") == "Navigate", "Navigate"))
        # The menu is filtered, not switched off.
        self.assertEqual(self.shell.transcript.calls("put_AreDefaultContextMenusEnabled"), [])

    def test_permission_requests_are_answered_without_a_prompt(self):
        answered = [(line["uri"], line["kind"], line["state"])
                    for line in self.shell.transcript.events("PermissionRequested")]
        self.assertEqual(answered, PERMISSIONS)

    def test_context_menu_keeps_only_the_offered_entries(self):
        menus = self.shell.transcript.events("ContextMenuRequested")
        self.assertEqual(len(menus), 1, menus)
        self.assertFalse(menus[0]["handled"], "the runtime shows what is left")
        self.assertEqual(menus[0]["items"], LEFT)

    def test_the_program_still_closes_with_status_0(self):
        self.assertEqual(self.status, 0, self.shell.output())


VARIABLE = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS"
REFUSED = "refused"

# (the variable as the program finds it, the program's arguments, the variable the loader
# finds when the environment is created (None: not set), or REFUSED: no start at all)
SWITCHES = [
    ("-remote-debugging-port=9222 --lang=de", [], "--lang=de"),
    ("/Remote-Debugging-Port=9222", [], None),
    ('"--remote-debugging-pipe" --mute-audio', [], "--mute-audio"),
    ("--lang=de", [], "--lang=de"),
    ('--js-flags="--remote-debugging-port=9222"', [], REFUSED),
    (None, ["--edge-webview-switches=--remote-debugging-port=9222"], REFUSED),
]


class RemoteDebuggingSwitches(unittest.TestCase):
    """The shipped program takes every remote-debugging switch out of what the runtime adds to
    its browser's command line, or does not start."""

    @classmethod
    def setUpClass(cls):
        cls.session = wine_shell.Session(OPTIONS)

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def test_no_remote_debugging_switch_reaches_the_runtime(self):
        for number, (variable, args, loader_finds) in enumerate(SWITCHES):
            with self.subTest(variable=variable, args=args):
                knobs = {} if variable is None else {VARIABLE: variable}
                shell = self.session.program.start(args=args, knobs=knobs,
                                                   name=f"switches-{number}")
                try:
                    if loader_finds == REFUSED:
                        self.assertEqual(shell.wait(), 1, shell.output())
                        lines = shell.stderr.text().splitlines()
                        self.assertEqual(len(lines), 1, shell.output())
                        self.assertTrue(lines[0].startswith("Failed to setup app: "), lines[0])
                        self.assertIn("remote-debugging", lines[0])
                        self.assertEqual(
                            shell.transcript.calls("CreateCoreWebView2EnvironmentWithOptions"),
                            [])
                        continue
                    created = shell.wait_for(
                        lambda line: line.get("call") == "CreateCoreWebView2EnvironmentWithOptions",
                        "the environment's creation", START_TIMEOUT)
                    self.assertEqual(created[VARIABLE], loader_finds)
                    shell.wait_for_stdout("window: ", START_TIMEOUT)
                    self.assertEqual(shell.close_window(), 0, shell.output())
                finally:
                    shell.stop()


if __name__ == "__main__":
    OPTIONS, rest = wine_shell.parse_arguments(argparse.ArgumentParser())
    unittest.main(argv=[sys.argv[0], "-v", *rest])
