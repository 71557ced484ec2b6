#!/usr/bin/env python3
"""The link-click script in the real web view, driven by real mouse clicks: links that ask for
a new window (target "_blank", Ctrl, Shift) do nothing at all; other clicks are left alone.

Usage: test_link_clicks.py --program PATH [--port 3000]
"""

import pathlib
import tempfile

import desktop
import e2e_case
import harness
from e2e_case import LOAD_TIMEOUT, OPTIONS, E2ECase
from webapp import page_scenarios

CLICK_TIMEOUT = 20


# openbox's own configuration keeps Alt and Super clicks for moving and resizing windows; this
# one has only the plain click that focuses a window, so modified clicks reach the page.
OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <keyboard></keyboard>
  <mouse>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
  </mouse>
</openbox_config>
"""


class PlainClickXServer(harness.XServer):
    """The harness's X server, its window manager reading OPENBOX_RC."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self._config = tempfile.TemporaryDirectory(prefix="velmaris-openbox-")
        rc = pathlib.Path(self._config.name) / "openbox" / "rc.xml"
        rc.parent.mkdir()
        rc.write_text(OPENBOX_RC)

    def env(self):
        return {**super().env(), "XDG_CONFIG_HOME": self._config.name}

    def stop(self):
        super().stop()
        self._config.cleanup()


class LinkClicks(E2ECase):
    records_default_handlers = True

    xserver_class = PlainClickXServer

    def setUp(self):
        super().setUp()
        self.other = f"http://127.0.0.1:{OPTIONS.port}"
        self.app.next_page(page_scenarios.link_cases(self.other))
        self.program = self.start_shell()
        self.rects = self.app.wait_for_report("rects", LOAD_TIMEOUT)["value"]
        self.window_id, _, _ = self.program.wait_for_window(LOAD_TIMEOUT)
        self.xserver.run(["wmctrl", "-i", "-a", self.window_id])

    def click(self, name, button=1, modifier=None):
        """A real click (XTEST) at the case's position in the window."""
        x, y = self.rects[name]
        command = ["xdotool", "mousemove", "--window", self.window_id, str(x), str(y)]
        if modifier:
            command += ["keydown", modifier]
        command += ["click", str(button)]
        if modifier:
            command += ["keyup", modifier]
        self.xserver.run(command)

    def click_report(self, name, count_before):
        """The page's record of the next click on `name`."""
        return self.app.wait_for(
            "reports",
            lambda r: r.get("kind") == "click" and r["value"]["name"] == name
            and self.app.reports.index(r) >= count_before, CLICK_TIMEOUT)["value"]

    def clicked(self, name, button=1, modifier=None):
        before = len(self.app.reports)
        self.click(name, button, modifier)
        return self.click_report(name, before)

    def test_new_window_links_do_nothing_and_others_are_left_alone(self):
        opened = []
        # Caught by the script: default prevented, the address asked of the (refusing) opener.
        for name, modifier in (("blank", None), ("ctrl", "ctrl"), ("shift", "shift"),
                               ("image", None), ("shadow", None)):
            with self.subTest(name):
                report = self.clicked(name, modifier=modifier)
                opened.append(f"{self.other}/elsewhere/{name}")
                self.assertTrue(report["prevented"], report)
                self.assertEqual(report["opened"], opened, report)

        # Left alone by the script: nothing asked of the opener.
        for name, button, modifier in (("alt", 1, "alt"), ("meta", 1, "super"),
                                       ("middle", 2, None), ("prevented", 1, None),
                                       ("ftp", 1, None)):
            with self.subTest(name):
                report = self.clicked(name, button, modifier)
                self.assertEqual(report["opened"], opened, report)
                self.assertEqual(report["prevented"], name == "prevented", report)

        # Inside a frame the script does not run; the new-window request opens nothing.
        self.click("framed")
        desktop.settle(2)

        # A plain click on a mail link is an ordinary navigation: the navigation policy hands
        # it to the default handler.
        self.clicked("mail")
        received = self.handlers.wait_for(1, LOAD_TIMEOUT)
        self.assertEqual(received, ["mailto:support@velmaris.com?subject=Hi"])

        self.assertEqual(len(self.xserver.windows(self.program.pid)), 1, "no window opened")
        paths = [r["path"] for r in self.app.page_requests()]
        self.assertFalse([p for p in paths if p.startswith("/elsewhere")], paths)

        # A plain click on an ordinary link navigates.
        self.click("plain")
        self.app.wait_for("requests", lambda r: r["path"] == "/plain-target", LOAD_TIMEOUT)
        self.assertEqual(self.handlers.received(), ["mailto:support@velmaris.com?subject=Hi"],
                         "nothing else reached the default handler")


if __name__ == "__main__":
    e2e_case.main()
