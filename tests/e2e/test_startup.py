#!/usr/bin/env python3
"""The shell runs: start-up, the main window, the window-size line, exit on close, and the
stops of start-up. The real program under Xvfb against the stand-in web application.

Usage: test_startup.py --program PATH --bad-origin-program PATH [--port 3000] [unittest args]
"""

import pathlib
import shutil
import socket
import subprocess
import threading

import e2e_case
import harness
from e2e_case import EXIT_TIMEOUT, LOAD_TIMEOUT, OPTIONS, E2ECase
from webapp import scenarios

EXPECTED_USER_AGENT = (
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/124.0.0.0 Safari/537.36 Edg/124.0.0.0 VelmarisDesktop/1.0.0"
)


class StartWithoutArguments(E2ECase):
    def test_loads_start_address_writes_size_line_and_exits_0_on_close(self):
        self.app.every_page(scenarios.report_user_agent())
        shell = self.start_shell()

        request = self.wait_for_start_page()
        self.assertIsNone(request["query"], "the start address carries no query")
        self.assertEqual(request["user_agent"], EXPECTED_USER_AGENT)
        self.assertTrue(request["user_agent"].endswith(" VelmarisDesktop/1.0.0"))
        self.assertEqual(self.app.page_requests()[0]["path"], "/dashboard",
                         "the first address loaded is the start address")
        reported = self.app.wait_for_report("user-agent", LOAD_TIMEOUT)
        self.assertEqual(reported["value"], EXPECTED_USER_AGENT, "navigator.userAgent")

        window_id, _, title = shell.wait_for_window(LOAD_TIMEOUT)
        self.assertEqual(title, "Velmaris")
        hints = self.xserver.run(["xprop", "-id", window_id, "WM_NORMAL_HINTS"]).stdout
        self.assertIn("minimum size: 1100 by 700", hints)
        self.assertNotIn("maximum size", hints)
        self.assertTrue((self.folders.data / "com.velmaris.desktop").is_dir(),
                        "the web-view data folder")

        status = self.close_and_wait(shell, window_id)
        self.assertEqual(status, 0, self.output(shell))
        self.assertEqual(shell.stdout(), "window: ok 1440 900\n")
        self.assertEqual(len([r for r in self.app.page_requests() if r["path"] == "/dashboard"]),
                         1)

    def test_cookies_and_local_storage_persist_between_runs(self):
        self.app.every_page(scenarios.store_and_report())
        # What each run left: its output, and the profile's files as the next run finds them.
        left = ""
        for run in (1, 2):
            shell = self.start_shell()
            harness.wait_until(lambda: len(self.app.reports_of("stored")) >= run, LOAD_TIMEOUT,
                               f"run {run} to store its values")
            window_id, _, _ = shell.wait_for_window(LOAD_TIMEOUT)
            self.assertEqual(self.close_and_wait(shell, window_id), 0, self.output(shell))
            left += f"\n=== run {run}{self.output(shell)}\n--- profile ---\n"
            left += "\n".join(f"{path.name} {path.stat().st_size} bytes" for path in
                              sorted((self.folders.data / "com.velmaris.desktop").iterdir())
                              if path.is_file())
        storage = [r["value"] for r in self.app.reports_of("storage")]
        self.assertEqual(storage[0], {"local": None, "cookie": ""}, "first run starts empty")
        self.assertEqual(storage[1]["local"], "kept", left)
        self.assertIn("velmaris_e2e=kept", storage[1]["cookie"], left)
        second_start = [r for r in self.app.page_requests() if r["path"] == "/dashboard"][1]
        self.assertIn("velmaris_e2e=kept", second_start["cookie"] or "", left)


class StalledServer:
    """Takes connections on the app's port, reads what comes and never answers: a page that
    does not arrive, so what the window shows is the program's own until it is closed."""

    def __init__(self, port):
        self._listener = socket.socket()
        self._listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._listener.bind(("127.0.0.1", port))
        self._listener.listen()
        self._connections = []
        self.connected = threading.Event()
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                connection, _ = self._listener.accept()
            except OSError:
                return
            self._connections.append(connection)
            self.connected.set()

    def stop(self):
        self._listener.close()
        for connection in self._connections:
            connection.close()


class WindowBeforePage(E2ECase):
    APP_BACKGROUND = "srgb(244,246,251)"  # the build's colour, #f4f6fb

    def test_one_window_in_the_apps_colour_until_the_page_comes(self):
        # The start page never comes: what the window shows is the program's alone.
        self.app.stop()
        server = StalledServer(OPTIONS.port)
        self.addCleanup(server.stop)
        # Every window the window manager lists from before the start on.
        spy = subprocess.Popen(["xprop", "-spy", "-root", "_NET_CLIENT_LIST"],
                               env=self.xserver.env(), stdout=subprocess.PIPE, text=True)
        self.addCleanup(spy.kill)
        listed = []
        threading.Thread(target=lambda: listed.extend(spy.stdout), daemon=True).start()
        shell = self.start_shell()

        self.assertTrue(server.connected.wait(LOAD_TIMEOUT), "the start page was asked for")
        window_id, _, title = shell.wait_for_window(LOAD_TIMEOUT)
        self.assertEqual(title, "Velmaris")
        harness.wait_until(lambda: "window: " in shell.stdout(), LOAD_TIMEOUT,
                           "the window-size line")
        self.assertEqual(shell.stdout(), "window: ok 1440 900\n")
        # Painted by the program and the engine by now (an X round trip through its run loop),
        # with the page still missing: no white.
        self.xserver.round_trip(window_id)
        for x, y in ((720, 450), (20, 20), (1420, 880)):
            pixel = self.xserver.run(["import", "-window", window_id, "-crop", f"1x1+{x}+{y}",
                                      "-depth", "8", "txt:-"], timeout=30).stdout
            self.assertIn(self.APP_BACKGROUND, pixel.lower(), f"at {x},{y}: {pixel}")

        status = self.close_and_wait(shell, window_id)
        self.assertEqual(status, 0, self.output(shell))
        spy.kill()
        spy.wait()
        windows = {int(w, 16) for line in listed
                   for w in line.split("#", 1)[-1].replace(",", " ").split()}
        self.assertEqual(windows, {int(window_id, 16)},
                         f"the window manager saw one window only:\n{''.join(listed)}")


class SetUpRunsOnce(E2ECase):
    def test_many_events_after_start_bring_no_second_set_up(self):
        # Three page-driven navigations, then a page that reports back.
        for step in (1, 2, 3):
            self.app.next_page(scenarios.navigate(f"/dashboard?step={step}"))
        self.app.next_page(scenarios.report_user_agent())
        shell = self.start_shell()
        window_id, _, _ = shell.wait_for_window(LOAD_TIMEOUT)
        self.app.wait_for_report("user-agent", LOAD_TIMEOUT)

        # Resizes, minimise and restore, pointer motion and typing.
        for width, height in ((1200, 760), (1500, 950)):
            self.xserver.run(["xdotool", "windowsize", window_id, str(width), str(height)])
        self.xserver.run(["xdotool", "windowminimize", "--sync", window_id], timeout=30)
        self.xserver.run(["wmctrl", "-i", "-a", window_id])
        for x in range(0, 600, 60):
            self.xserver.run(["xdotool", "mousemove", str(100 + x), "300"])
        self.xserver.run(["xdotool", "type", "velmaris"])

        self.assertEqual([r["query"] for r in self.app.page_requests() if r["path"] == "/dashboard"],
                         [None, "step=1", "step=2", "step=3"])
        self.assertEqual(len(self.xserver.windows(shell.pid)), 1, "one window")
        self.assertEqual(self.close_and_wait(shell, window_id), 0, self.output(shell))
        self.assertEqual(shell.stdout().count("window: "), 1, self.output(shell))


class StartUpStops(E2ECase):
    def test_both_origin_texts_unparsable_stops_before_any_window(self):
        shell = self.start_shell(OPTIONS.bad_origin_program)
        status = shell.wait(LOAD_TIMEOUT)
        self.assertNotEqual(status, 0)
        self.assertIn("valid fallback app url", shell.stderr().splitlines(), self.output(shell))
        self.assertEqual(shell.stdout(), "", "no window-size line: no window")
        self.assertEqual(self.app.requests, [], "nothing loaded")

    def test_data_folder_that_cannot_be_created_fails_set_up(self):
        # A file where the web view's data folder belongs.
        (self.folders.data / "com.velmaris.desktop").write_text("not a folder")
        shell = self.start_shell()
        status = shell.wait(LOAD_TIMEOUT)
        self.assertNotEqual(status, 0)
        lines = [l for l in shell.stderr().splitlines() if l.startswith("Failed to setup app: ")]
        self.assertEqual(len(lines), 1, self.output(shell))
        self.assertIn("com.velmaris.desktop", lines[0])
        self.assertEqual(shell.stdout(), "")
        self.assertEqual(self.app.requests, [])

    def test_engine_library_missing_fails_set_up(self):
        # The program and its shell library, without the engine library the shell loads from
        # its own folder once the frame is up.
        folder = self.folders.root / "program"
        folder.mkdir()
        for name in ("velmaris-desktop", "libvelmaris-shell.so"):
            shutil.copy2(pathlib.Path(OPTIONS.program).parent / name, folder / name)
        shell = self.start_shell(str(folder / "velmaris-desktop"))
        status = shell.wait(LOAD_TIMEOUT)
        self.assertEqual(status, 1, self.output(shell))
        lines = [l for l in shell.stderr().splitlines() if l.startswith("Failed to setup app: ")]
        self.assertEqual(len(lines), 1, self.output(shell))
        self.assertIn("cannot load the web engine", lines[0])
        self.assertIn(str(folder / "libvelmaris-engine.so"), lines[0])
        self.assertEqual(shell.stdout(), "", "no window-size line: no web view")
        self.assertEqual(self.app.requests, [])


class PlatformFailuresStop(E2ECase):
    """Where the window system or the web engine cannot come up, the program ends through its
    own stop: our line first, a failure status, and no abort (Qt's own way is SIGABRT)."""

    CASES = [
        # (what, environment, file in the way, first line starts with, and contains)
        ("no DISPLAY", {"DISPLAY": None}, None,
         "error while running Velmaris desktop: ", "no window can be opened"),
        ("DISPLAY names no server", {"DISPLAY": ":987"}, None,
         "error while running Velmaris desktop: ", "could not connect to display :987"),
        ("no usable platform plug-in", {"QT_QPA_PLATFORM": "velmaris-none"}, None,
         "error while running Velmaris desktop: ", "no window can be opened"),
        ("web-engine helper missing",
         {"QTWEBENGINEPROCESS_PATH": "/nonexistent/QtWebEngineProcess"}, None,
         "Failed to setup app: ", "/nonexistent/QtWebEngineProcess"),
        ("a file in place of the profile folder", {}, "data",
         "Failed to setup app: ", "com.velmaris.desktop"),
        ("a file in place of the cache folder", {}, "cache",
         "Failed to setup app: ", "com.velmaris.desktop"),
    ]

    def test_each_failure_ends_with_our_line_and_status(self):
        for what, env, blocked, prefix, detail in self.CASES:
            with self.subTest(what):
                # Each case on folders of its own: an earlier one may have made the profile.
                self.folders = harness.UserFolders()
                self.addCleanup(self.folders.cleanup)
                if blocked:
                    folder = getattr(self.folders, blocked) / "com.velmaris.desktop"
                    folder.write_text("not a folder")
                shell = self.start_shell(extra_env=env)
                status = shell.wait(LOAD_TIMEOUT)
                lines = shell.stderr().splitlines()
                self.assertEqual(status, 1, self.output(shell))
                self.assertTrue(lines and lines[0].startswith(prefix), self.output(shell))
                self.assertIn(detail, lines[0])
                self.assertEqual(len([l for l in lines if l.startswith(prefix)]), 1)
                self.assertNotIn("core dumped", shell.stderr())
                self.assertEqual(shell.stdout(), "", "no window-size line: no window")
                self.assertEqual(self.app.requests, [], "nothing loaded")


class HighDensityDisplay(E2ECase):
    screen = (3840, 2160)

    def test_size_line_is_in_physical_pixels_at_150_percent(self):
        # Qt reads the scale factor from its environment; the program itself reads none.
        shell = self.start_shell(extra_env={"QT_SCALE_FACTOR": "1.5"})
        self.wait_for_start_page()
        window_id, _, _ = shell.wait_for_window(LOAD_TIMEOUT)
        self.assertEqual(self.close_and_wait(shell, window_id), 0, self.output(shell))
        self.assertEqual(shell.stdout(), "window: ok 2160 1350\n")


if __name__ == "__main__":
    e2e_case.main("--bad-origin-program")
