#!/usr/bin/env python3
"""What the window offers beyond the web application, in the real program: developer tools
only in a development build, a context menu without entries that open a new window (read
through the accessibility bus), the answers to the page's permission requests as the page sees
them, writing to the clipboard on a click, notifications on a recording notification service,
the zoom keys with the zoom kept across a restart (and a zoom file that is not a plain file of
the shell's own left alone), the engine's remote-debugging switches, find in page and printing.

Usage: test_window_offers.py --program PATH --release-program PATH --notification-server PATH
                             --clipboard-reader PATH [--port 3000]
"""

import json
import os
import pathlib
import select
import socket
import subprocess
import tempfile

import desktop
import e2e_case
import harness
from e2e_case import LOAD_TIMEOUT, OPTIONS, QUIET_TIME, E2ECase
from webapp import menu_offers, page_scenarios, permission_answers

MENU_TIMEOUT = 30
ZOOM_TIMEOUT = 30
ACCESSIBILITY_BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
# The menu reader needs the Debian package's pyatspi, which only the system's Python has.
SYSTEM_PYTHON = "/usr/bin/python3"

# The page's zoom as the page sees it, at load and whenever it changes.
ZOOM_PAGE = r"""
(() => {
  const report = () => velmarisTest.report('zoom', window.devicePixelRatio);
  addEventListener('resize', report);
  report();
})();
"""


# A price alert once the app may notify, then a frame of another origin (FRAME_NOTIFYING_PAGE)
# that tries the same.
NOTIFYING_PAGE = r"""
(async () => {
  await Notification.requestPermission();
  const alert = new Notification('Price alert', {body: 'EURUSD <b>crossed</b> 1.1000 & rising',
                                                 tag: 'eurusd'});
  alert.onshow = () => velmarisTest.report('shown', alert.title);
  alert.onclick = () => velmarisTest.report('clicked', alert.title);
  // A reminder the page takes back as soon as it is shown.
  const reminder = new Notification('Course reminder', {body: 'Risk management at 18:00'});
  reminder.onshow = () => { reminder.close(); velmarisTest.report('taken-back', true); };
  const frame = document.createElement('iframe');
  frame.src = FRAME_ADDRESS;
  document.body.appendChild(frame);
})();
"""

FRAME_NOTIFYING_PAGE = r"""
(async () => {
  const answer = await Notification.requestPermission();
  const notification = new Notification('From a frame', {body: 'should not be shown'});
  notification.onerror = () => velmarisTest.report('frame-tried', answer);
  notification.onshow = () => velmarisTest.report('frame-tried', 'shown');
})();
"""

# A button filling the top of the page that copies a quote when clicked, then tries to read the
# clipboard back; then a frame of another origin (FRAME_COPYING_PAGE) with a button of its own.
COPYING_PAGE = r"""
(() => {
  const settle = p => p.then(v => v === undefined ? 'written' : v, e => (e && e.name) || String(e));
  const button = document.createElement('button');
  button.textContent = 'Copy quote';
  button.style.cssText = 'position:fixed;top:0;left:0;width:400px;height:80px;z-index:1000';
  button.onclick = async () => {
    const r = {write: await settle(navigator.clipboard.writeText('EURUSD 1.1000 bid'))};
    r.read = await settle(navigator.clipboard.readText());
    velmarisTest.report('copied', r);
  };
  document.body.appendChild(button);
  const frame = document.createElement('iframe');
  frame.src = FRAME_ADDRESS;
  frame.style.cssText = 'position:fixed;top:100px;left:0;width:400px;height:200px;border:0';
  document.body.appendChild(frame);
  const r = button.getBoundingClientRect();
  velmarisTest.report('copy-button', {x: Math.round(r.left + 40), y: Math.round(r.top + 40),
                                      frame_x: 40, frame_y: 140});
})();
"""

FRAME_COPYING_PAGE = r"""
(() => {
  const button = document.createElement('button');
  button.textContent = 'Copy from a frame';
  button.style.cssText = 'position:fixed;top:0;left:0;width:400px;height:200px';
  button.onclick = () => navigator.clipboard.writeText('from a frame').then(
      () => velmarisTest.report('frame-copied', 'written'),
      e => velmarisTest.report('frame-copied', (e && e.name) || String(e)));
  document.body.appendChild(button);
  velmarisTest.report('frame-ready', true);
})();
"""

# Three matches of "margin" (one of them in another case) among other words.
FIND_PAGE = r"""
(() => {
  document.body.innerHTML = '<p>Initial margin and maintenance Margin.</p>' +
      '<p>Variation margin is settled daily; leverage is not.</p>';
  velmarisTest.report('find-ready', true);
})();
"""

PRINT_PAGE = r"""
(() => {
  document.title = 'Statement 2026-11';
  document.body.innerHTML = '<h1>Account statement</h1><p>November 2026</p>';
  velmarisTest.report('print-ready', true);
  window.print();
})();
"""


class WindowOffers(E2ECase):

    def start_focused(self, program=None, extra_env=None):
        shell = self.start_shell(program=program, extra_env=extra_env)
        window_id, _, _ = shell.wait_for_window(LOAD_TIMEOUT)
        self.wait_for_start_page()
        self.app.wait_for("loads", lambda load: True, LOAD_TIMEOUT)
        self.xserver.run(["wmctrl", "-i", "-a", window_id])
        return shell, window_id

    def press(self, window_id, *keys):
        for key in keys:
            self.xserver.run(["xdotool", "key", "--window", window_id, key])

    def test_developer_tools_keys_open_nothing_without_the_development_switch(self):
        shell, window_id = self.start_focused(program=OPTIONS.release_program)
        self.press(window_id, "F12", "ctrl+shift+i")
        desktop.settle(QUIET_TIME)
        self.assertEqual(len(self.xserver.windows(shell.pid)), 1, self.output(shell))
        self.assertTrue(shell.running(), self.output(shell))

    def test_developer_tools_keys_open_them_in_a_development_build(self):
        shell, window_id = self.start_focused()
        self.press(window_id, "F12")
        harness.wait_until(lambda: len(self.xserver.windows(shell.pid)) == 2, LOAD_TIMEOUT,
                           "the developer tools' window")

    def start_accessibility_bus(self):
        """A private session bus with the accessibility bus on it; programs started afterwards
        use it."""
        self.bus = desktop.SessionBus(self.folders).start()
        self.addCleanup(self.bus.stop)
        launcher = subprocess.Popen(
            [ACCESSIBILITY_BUS_LAUNCHER, "--launch-immediately"],
            env={**self.xserver.env(), **self.bus.env(), "HOME": str(self.folders.home)},
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        self.addCleanup(harness._stop, launcher)

    def menu_entries(self, open_menu):
        """The entries of the menu that `open_menu` opens, read through the accessibility
        bus once its first entry has the focus; with what the reader said on failure."""
        env = {**self.xserver.env(), **self.bus.env(), "HOME": str(self.folders.home)}
        reader = subprocess.Popen(
            [SYSTEM_PYTHON, str(harness.HERE / "accessible_menu.py"),
             "--timeout", str(MENU_TIMEOUT)],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            text=True, start_new_session=True)
        self.addCleanup(harness._stop, reader)
        ready, _, _ = select.select([reader.stdout], [], [], MENU_TIMEOUT)
        self.assertTrue(ready and reader.stdout.readline().strip() == "listening",
                        "the menu reader did not start listening")
        open_menu()
        try:
            output, errors = reader.communicate(timeout=MENU_TIMEOUT + 30)
        except subprocess.TimeoutExpired:
            return [], "the menu reader did not end"
        return json.loads(output or "[]"), errors

    def visible_windows(self, pid):
        """The program's mapped X windows, popups such as its menus among them."""
        listing = self.xserver.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                                   check=False).stdout
        return set(listing.split())

    def open_menu_at(self, shell, window_id, x, y):
        """A right click at (x, y), and the Down key once the menu is on screen, which gives
        its first entry the focus; a key pressed before the menu shows would be lost."""
        shown = self.visible_windows(shell.pid)
        self.xserver.run(["xdotool", "mousemove", "--window", window_id, str(x), str(y),
                          "click", "3"])
        harness.wait_until(lambda: self.visible_windows(shell.pid) - shown, LOAD_TIMEOUT,
                           "the context menu on screen")
        self.xserver.run(["xdotool", "key", "Down"])

    def context_menu_on_a_link(self, program):
        """The entries of the context menu of a link, in a run of `program`, which has ended
        when this returns (a copy still running would take the next run's launch)."""
        self.app.clear_logs()
        self.app.next_page(menu_offers.LINK_PAGE)
        shell, window_id = self.start_focused(
            program=program, extra_env={"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
        try:
            link = self.app.wait_for_report("link", LOAD_TIMEOUT)["value"]
            entries, errors = self.menu_entries(
                lambda: self.open_menu_at(shell, window_id, link["x"], link["y"]))
            if not entries:
                shot = os.path.join(tempfile.gettempdir(), "velmaris-context-menu.png")
                self.xserver.screenshot(shot)
                self.fail(f"no menu read; screenshot in {shot}\n{errors[-2000:]}"
                          f"{self.output(shell)}")
            return entries
        finally:
            shell.kill()

    def test_context_menu_on_a_link_opens_no_new_window(self):
        self.start_accessibility_bus()
        for program, build in ((OPTIONS.release_program, "release"),
                               (OPTIONS.program, "development")):
            with self.subTest(build):
                entries = self.context_menu_on_a_link(program)
                menu_offers.check_labels(self, "link", build, entries)

    def wait_for_zoom(self, ratio):
        try:
            return self.app.wait_for(
                "reports", lambda r: r.get("kind") == "zoom" and abs(r["value"] - ratio) < 0.01,
                ZOOM_TIMEOUT)
        except TimeoutError:
            seen = [r["value"] for r in self.app.reports_of("zoom")]
            self.fail(f"no zoom of {ratio} reported; the page reported {seen}")

    def test_zoom_keys_step_by_ten_percent_and_the_zoom_is_kept(self):
        self.app.every_page(ZOOM_PAGE)
        shell, window_id = self.start_focused()
        self.wait_for_zoom(1.0)
        self.press(window_id, "ctrl+equal", "ctrl+equal")
        self.wait_for_zoom(1.2)
        self.assertEqual(self.close_and_wait(shell, window_id), 0, self.output(shell))
        remembered = self.folders.data / "com.velmaris.desktop" / "zoom"
        self.assertEqual(remembered.read_text(), "120\n")

        self.app.clear_logs()
        self.app.every_page(ZOOM_PAGE)
        shell, window_id = self.start_focused()
        self.wait_for_zoom(1.2)
        self.press(window_id, "ctrl+minus")
        self.wait_for_zoom(1.1)
        self.press(window_id, "ctrl+0")
        self.wait_for_zoom(1.0)
        self.app.clear_logs()
        # Ctrl with the wheel turned away from the user (button 4) zooms in.
        self.xserver.run(["xdotool", "mousemove", "--window", window_id, "600", "500",
                          "keydown", "ctrl", "click", "4", "keyup", "ctrl"])
        self.wait_for_zoom(1.1)

    # What may stand at the zoom file's names in the profile folder before the program starts:
    # (case, what is planted, the "zoom: " lines on standard error, the zoom file afterwards).
    # The user's document that a link names is never written.
    PLANTED_ZOOM_FILES = [
        ("a link at the old partial name", lambda profile, document:
         (profile / "zoom.new").symlink_to(document), [], "110\n"),
        ("a link to a document at the zoom file", lambda profile, document:
         (profile / "zoom").symlink_to(document), ["is a symbolic link; starting at 100 %"],
         "110\n"),
        ("a link to an endless device", lambda profile, document:
         (profile / "zoom").symlink_to("/dev/zero"), ["is a symbolic link; starting at 100 %"],
         "110\n"),
        ("a FIFO", lambda profile, document: os.mkfifo(profile / "zoom"),
         ["is a FIFO; starting at 100 %"], "110\n"),
        # A folder with something in it cannot be renamed over: the zoom cannot be written.
        ("a folder that cannot be replaced", lambda profile, document:
         (profile / "zoom" / "inside").mkdir(parents=True),
         ["is a folder; starting at 100 %", "Is a directory; the zoom applies to this run only"],
         None),
    ]

    def test_zoom_files_that_are_not_the_shells_own_are_neither_followed_nor_waited_for(self):
        for case, plant, lines, remembered in self.PLANTED_ZOOM_FILES:
            with self.subTest(case):
                self.folders = harness.UserFolders()
                self.addCleanup(self.folders.cleanup)
                profile = self.folders.data / "com.velmaris.desktop"
                profile.mkdir(parents=True)
                document = self.folders.home / "statement.txt"
                document.write_text("my statement\n")
                plant(profile, document)
                self.app.clear_logs()
                self.app.every_page(ZOOM_PAGE)
                shell = self.start_shell()
                try:
                    self.zoom_in_once_and_close(shell)
                finally:
                    shell.kill()
                self.assertEqual(document.read_text(), "my statement\n")
                zoom_lines = [l for l in shell.stderr().splitlines() if l.startswith("zoom: ")]
                self.assertEqual(len(zoom_lines), len(lines), self.output(shell))
                for line, ending in zip(zoom_lines, lines):
                    self.assertTrue(line.endswith(ending), line)
                zoom = profile / "zoom"
                if remembered is None:
                    self.assertTrue(zoom.is_dir())
                else:
                    self.assertFalse(zoom.is_symlink())
                    self.assertEqual(zoom.read_text(), remembered)
                # Nothing half written is left beside it.
                self.assertEqual(sorted(p.name for p in profile.iterdir()
                                        if p.name.startswith("zoom.")),
                                 ["zoom.new"] if case.startswith("a link at the old") else [])

    def zoom_in_once_and_close(self, shell):
        window_id, _, _ = shell.wait_for_window(LOAD_TIMEOUT)
        self.wait_for_zoom(1.0)
        self.xserver.run(["wmctrl", "-i", "-a", window_id])
        self.press(window_id, "ctrl+equal")
        self.wait_for_zoom(1.1)
        self.assertEqual(self.close_and_wait(shell, window_id), 0, self.output(shell))

    def test_remote_debugging_switches_open_nothing_without_the_development_switch(self):
        # The test runs in a network namespace of its own or on a port nobody else uses.
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        cases = [
            # (program, QTWEBENGINE_CHROMIUM_FLAGS, what follows)
            (OPTIONS.release_program, f"-remote-debugging-port={port}", "closed"),
            (OPTIONS.release_program, f"--remote-debugging-port={port}", "closed"),
            (OPTIONS.release_program, f"--mute-audio -Remote-Debugging-Port={port}", "closed"),
            # A switch inside another switch's value cannot be taken out: no start at all.
            (OPTIONS.release_program, f"--js-flags=--remote-debugging-port={port}", "refused"),
            # The development build keeps them: what the release build takes out would work.
            (OPTIONS.program, f"-remote-debugging-port={port}", "open"),
        ]
        for program, flags, outcome in cases:
            with self.subTest(program=os.path.basename(program), flags=flags):
                self.app.clear_logs()
                shell = self.start_shell(program=program,
                                         extra_env={"QTWEBENGINE_CHROMIUM_FLAGS": flags})
                try:
                    self.check_remote_debugging(shell, port, outcome)
                finally:
                    # The next case's program must not find this one running.
                    shell.kill()

    def check_remote_debugging(self, shell, port, outcome):
        if outcome == "refused":
            self.assertEqual(shell.wait(LOAD_TIMEOUT), 1, self.output(shell))
            lines = shell.stderr().splitlines()
            self.assertEqual(len(lines), 1, self.output(shell))
            self.assertTrue(lines[0].startswith("Failed to setup app: "), lines[0])
            self.assertIn("remote-debugging", lines[0])
            return
        shell.wait_for_window(LOAD_TIMEOUT)
        self.wait_for_start_page()
        if outcome == "open":
            harness.wait_until(lambda: self.port_open(port), LOAD_TIMEOUT,
                               f"a debugging endpoint on port {port}")
            return
        # The engine opens its endpoint before it asks for the first page.
        self.assertFalse(self.port_open(port), self.output(shell))
        self.assertNotIn("Remote debugging server started", shell.stderr())

    @staticmethod
    def port_open(port):
        with socket.socket() as connection:
            connection.settimeout(5)
            return connection.connect_ex(("127.0.0.1", port)) == 0

    def clipboard_text(self):
        """The text on the display's clipboard, as another program reads it."""
        reader = subprocess.run([OPTIONS.clipboard_reader], env=self.xserver.env(),
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(reader.returncode, 0, reader.stderr)
        return json.loads(reader.stdout)[0]

    def click(self, window_id, x, y):
        self.xserver.run(["xdotool", "mousemove", "--window", window_id, str(x), str(y),
                          "click", "1"])

    def test_the_apps_pages_write_to_the_clipboard_on_a_click_and_read_nothing(self):
        frame_address = f"http://127.0.0.1:{OPTIONS.port}/foreign-frame"
        self.app.next_page(COPYING_PAGE.replace("FRAME_ADDRESS", json.dumps(frame_address)))
        self.app.next_page(FRAME_COPYING_PAGE)
        shell, window_id = self.start_focused()
        where = self.app.wait_for_report("copy-button", LOAD_TIMEOUT)["value"]
        self.app.wait_for_report("frame-ready", LOAD_TIMEOUT)
        self.click(window_id, where["x"], where["y"])
        copied = self.app.wait_for_report("copied", LOAD_TIMEOUT)["value"]
        self.assertEqual(copied["write"], "written", copied)
        self.assertEqual(copied["read"], "NotAllowedError", copied)
        self.assertEqual(self.clipboard_text(), "EURUSD 1.1000 bid")
        # A frame of another site writes nothing, even on a click.
        self.click(window_id, where["frame_x"], where["frame_y"])
        frame = self.app.wait_for_report("frame-copied", LOAD_TIMEOUT)["value"]
        self.assertEqual(frame, "NotAllowedError")
        self.assertEqual(self.clipboard_text(), "EURUSD 1.1000 bid")
        self.assertTrue(shell.running(), self.output(shell))

    def test_permission_answers_as_the_page_sees_them(self):
        frame_address = f"http://127.0.0.1:{OPTIONS.port}/foreign-frame"
        self.app.next_page(page_scenarios.permission_requests(frame_address))
        self.app.next_page(page_scenarios.frame_permission_requests())
        self.start_focused(extra_env={
            "QTWEBENGINE_CHROMIUM_FLAGS": permission_answers.FAKE_MEDIA_DEVICES})
        app_origin = self.app.wait_for_report("app-origin", LOAD_TIMEOUT)["value"]
        frame = self.app.wait_for_report("foreign-frame", LOAD_TIMEOUT)["value"]
        permission_answers.check(self, app_origin, frame)

    def start_notification_server(self):
        self.bus = desktop.SessionBus(self.folders).start()
        self.addCleanup(self.bus.stop)
        server = desktop.FakeNotificationServer(OPTIONS.notification_server, self.bus,
                                                self.folders).start()
        self.addCleanup(server.stop)
        return server

    def test_notifications_reach_the_desktop_and_a_click_brings_the_window_forward(self):
        server = self.start_notification_server()
        frame_address = f"http://127.0.0.1:{OPTIONS.port}/foreign-frame"
        self.app.next_page(NOTIFYING_PAGE.replace("FRAME_ADDRESS", json.dumps(frame_address)))
        self.app.next_page(FRAME_NOTIFYING_PAGE)
        shell, window_id = self.start_focused()
        self.app.wait_for_report("shown", LOAD_TIMEOUT)
        self.app.wait_for_report("taken-back", LOAD_TIMEOUT)
        shown = [c for c in server.calls() if c["method"] == "Notify"]
        self.assertEqual([c["summary"] for c in shown], ["Price alert", "Course reminder"])
        # The reminder the page closed is closed on the desktop too.
        harness.wait_until(
            lambda: {"method": "CloseNotification", "id": shown[1]["id"]} in server.calls(),
            LOAD_TIMEOUT, "the taken-back reminder to be closed on the desktop")
        # The service does not read markup: the body arrives as the page wrote it.
        self.assertEqual(shown[0]["body"], "EURUSD <b>crossed</b> 1.1000 & rising")
        self.assertEqual(shown[0]["app_name"], "Velmaris")
        self.assertIn("default", shown[0]["actions"])
        self.assertEqual(self.app.wait_for_report("frame-tried", LOAD_TIMEOUT)["value"], "denied")
        desktop.settle(QUIET_TIME)
        self.assertNotIn("From a frame", [c.get("summary") for c in server.calls()])

        # The click goes to the price alert, the last one still shown.
        self.xserver.run(["xdotool", "windowminimize", window_id])
        harness.wait_until(lambda: "HIDDEN" in self.window_state(window_id), 10,
                           "the window to be minimized")
        # A click signal from another program on the bus is not the notification service's.
        subprocess.run(["dbus-send", "--session", "--type=signal",
                        "/org/freedesktop/Notifications",
                        "org.freedesktop.Notifications.ActionInvoked",
                        f"uint32:{shown[0]['id']}", "string:default"],
                       env={**os.environ, **self.bus.env()}, check=True, timeout=20)
        desktop.settle(QUIET_TIME)
        self.assertEqual(self.app.reports_of("clicked"), [])
        self.assertIn("HIDDEN", self.window_state(window_id))

        server.click_last()
        self.app.wait_for_report("clicked", LOAD_TIMEOUT)
        harness.wait_until(lambda: "HIDDEN" not in self.window_state(window_id), 10,
                           "the window to be restored")
        self.assertTrue(shell.running(), self.output(shell))

    def labels(self, shell):
        """The texts of the labels in the program's window, read through the accessibility
        bus."""
        env = {**self.xserver.env(), **self.bus.env(), "HOME": str(self.folders.home)}
        result = subprocess.run(
            [SYSTEM_PYTHON, str(harness.HERE / "accessible_labels.py"), "--pid", str(shell.pid)],
            env=env, capture_output=True, text=True, timeout=60)
        return json.loads(result.stdout or "[]")

    def wait_for_label(self, shell, text):
        try:
            harness.wait_until(lambda: text in self.labels(shell), 30, f"the label {text!r}")
        except TimeoutError:
            self.fail(f"no label {text!r}; the window shows {self.labels(shell)}")

    def test_find_in_page_counts_the_matches(self):
        self.start_accessibility_bus()
        self.app.next_page(FIND_PAGE)
        shell, window_id = self.start_focused(
            extra_env={"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"})
        self.app.wait_for_report("find-ready", LOAD_TIMEOUT)
        self.press(window_id, "ctrl+f")
        # Typed once the bar is there, as a user would: showing it first resizes the page.
        harness.wait_until(
            lambda: any(text.startswith("text field:") for text in self.labels(shell)), 30,
            "the find bar")
        self.xserver.run(["xdotool", "type", "--window", window_id, "margin"])
        self.wait_for_label(shell, "1 of 3")
        self.press(window_id, "Return")
        self.wait_for_label(shell, "2 of 3")
        self.press(window_id, "shift+Return")
        self.wait_for_label(shell, "1 of 3")
        self.xserver.run(["xdotool", "type", "--window", window_id, "s"])
        self.wait_for_label(shell, "No matches")
        self.press(window_id, "Escape")
        harness.wait_until(lambda: "No matches" not in self.labels(shell), 30,
                           "the find bar to close")

    def test_print_from_the_page_opens_the_print_dialog_and_prints_to_pdf(self):
        self.app.next_page(PRINT_PAGE)
        shell, window_id = self.start_focused()
        self.app.wait_for_report("print-ready", LOAD_TIMEOUT)
        dialog = harness.wait_until(
            lambda: [w for w in self.xserver.windows(shell.pid)
                     if w[0] != window_id and "Print" in w[2]],
            LOAD_TIMEOUT, "the print dialog")[0]
        # With no printer installed the dialog offers a PDF file named after the document,
        # in the home folder; Enter prints. The dialog closes on the key's press, so Enter is
        # typed as a user types it, to the window that has the focus once the dialog has it:
        # sent to the dialog's window instead, the key's release found that window gone
        # (BadWindow) whenever the program was quick to close it.
        self.xserver.run(["wmctrl", "-i", "-a", dialog[0]])
        harness.wait_until(lambda: self.xserver.active_window() == int(dialog[0], 16), 30,
                           "the print dialog to take the focus")
        self.xserver.run(["xdotool", "key", "Return"])
        statement = pathlib.Path(self.folders.home) / "Statement 2026-11.pdf"
        harness.wait_until(lambda: statement.exists() and statement.stat().st_size > 0,
                           LOAD_TIMEOUT, f"{statement}")
        harness.wait_until(lambda: statement.read_bytes().rstrip().endswith(b"%%EOF"), 30,
                           "the PDF to be complete")
        self.assertTrue(statement.read_bytes().startswith(b"%PDF-"))
        self.assertTrue(shell.running(), self.output(shell))


if __name__ == "__main__":
    e2e_case.main("--release-program", "--notification-server", "--clipboard-reader")
