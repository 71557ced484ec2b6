#!/usr/bin/env python3
"""Deep links at launch and the scheme's registration for the desktop: the real program under
Xvfb with private XDG folders, against the stand-in web application.

Usage: test_deep_links.py --program PATH [--port 3000] [unittest args]
"""

import os
import subprocess
import time

import e2e_case
from e2e_case import EXIT_TIMEOUT, HANDOFF_PATH, LOAD_TIMEOUT, QUIET_TIME, E2ECase

DESKTOP_ID = "com.velmaris.desktop.desktop"


class LaunchLink(E2ECase):
    # Each test starts several programs against the same stand-in.
    app_per_test = False

    def test_a_lone_link_loads_its_target_on_the_app_origin(self):
        for link in ("velmaris://auth?code=ab", "VELMARIS://auth?code=ab"):
            with self.subTest(link=link):
                self.app.clear_logs()
                shell = self.shell(link).start()
                request = self.wait_for_request(HANDOFF_PATH)
                self.assertEqual(request["query"], "code=ab")
                self.assertIn(("/api/auth/desktop/handoff", "code=ab"), self.page_paths())
                shell.kill()

    def test_arguments_without_a_lone_link_leave_the_start_address(self):
        cases = {
            "two arguments": ("--flag", "velmaris://auth?code=ab"),
            "web address": ("http://localhost:%d/api/auth/desktop/handoff?code=ab" % self.app.port,),
            "not a URL": ("auth?code=ab",),
            "unroutable link": ("velmaris://other",),
        }
        for name, args in cases.items():
            with self.subTest(name):
                self.app.clear_logs()
                shell = self.shell(*args).start()
                self.wait_for_load("/dashboard")
                time.sleep(QUIET_TIME)
                self.assertEqual(self.page_paths(), [("/dashboard", None)], self.output(shell))
                self.assertTrue(shell.running(), self.output(shell))
                shell.kill()


class Registration(E2ECase):
    app_per_test = False

    def test_desktop_entry_and_default_handler_are_written_and_other_lines_kept(self):
        mimeapps = self.folders.config / "mimeapps.list"
        mimeapps.write_text("[Default Applications]\ntext/html=browser.desktop;\n"
                            "x-scheme-handler/velmaris=stale.desktop;\n\n"
                            "[Added Associations]\ntext/plain=editor.desktop;\n")
        shell = self.start_first_copy()

        entry = (self.folders.data / "applications" / DESKTOP_ID).read_text()
        self.assertIn("\nMimeType=x-scheme-handler/velmaris;\n", entry)
        # A build path of plain characters needs no quotes (and xdg-open cannot take them).
        self.assertIn('\nExec=%s %%u\n' % os.path.realpath(e2e_case.OPTIONS.program), entry)
        self.assertEqual(mimeapps.read_text(),
                         "[Default Applications]\ntext/html=browser.desktop;\n"
                         f"x-scheme-handler/velmaris={DESKTOP_ID};\n\n"
                         "[Added Associations]\ntext/plain=editor.desktop;\n")
        query = subprocess.run(["xdg-mime", "query", "default", "x-scheme-handler/velmaris"],
                               env=shell.environment(), capture_output=True, text=True,
                               timeout=30)
        self.assertEqual(query.stdout.strip(), DESKTOP_ID, query.stderr)
        # The next start finds both as it would write them and leaves them alone (a rewrite
        # renames a new file into place).
        files = (self.folders.data / "applications" / DESKTOP_ID, mimeapps)
        before = [path.stat().st_ino for path in files]
        shell.kill()
        self.app.clear_logs()
        self.start_first_copy()
        self.assertEqual(files[0].read_text(), entry)
        self.assertEqual([path.stat().st_ino for path in files], before)

    def test_missing_mimeapps_list_is_created(self):
        self.start_first_copy()
        self.assertEqual((self.folders.config / "mimeapps.list").read_text(),
                         f"[Default Applications]\nx-scheme-handler/velmaris={DESKTOP_ID};\n")

    def test_unwritable_applications_folder_fails_set_up(self):
        # A file where the folder belongs: unwritable even for root, who ignores mode bits.
        (self.folders.data / "applications").write_text("not a folder")
        shell = self.shell("velmaris://auth?code=ab").start()
        status = shell.wait(LOAD_TIMEOUT + EXIT_TIMEOUT)
        self.assertNotEqual(status, 0)
        lines = [l for l in shell.stderr().splitlines() if l.startswith("Failed to setup app: ")]
        self.assertEqual(len(lines), 1, self.output(shell))
        self.assertIn("applications", lines[0])
        self.assertNotIn((HANDOFF_PATH, "code=ab"), self.page_paths())


if __name__ == "__main__":
    e2e_case.main()
