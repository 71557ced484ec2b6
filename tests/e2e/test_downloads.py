#!/usr/bin/env python3
"""Downloads in the real web view: saved without a prompt into the private XDG download
folder under names that overwrite nothing, each finished one shown selected by the file
manager once, a failed one showing nothing.

Usage: test_downloads.py --program PATH --file-manager PATH [--port 3000]
"""

import sys
import unittest
import urllib.parse

import desktop
import harness
from page_case import LOAD_TIMEOUT, OPTIONS, PageTestCase, parse_options
from webapp import page_scenarios


class Downloads(PageTestCase):
    def setUp(self):
        super().setUp()
        self.downloads = self.folders.home / "Downloads"
        self.downloads.mkdir()
        (self.folders.config / "user-dirs.dirs").write_text(
            'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')

    def files(self):
        return {p.name: p.read_bytes() for p in self.downloads.iterdir() if p.is_file()}

    def test_same_name_twice_while_both_run_and_a_failed_one(self):
        manager = self.start_file_manager(OPTIONS.file_manager)
        # The first attachment is still arriving when the second starts (a pause between its
        # halves), so the engine has not created the first file yet when the second name is
        # chosen. (Navigations closer together than this cancel one another in the page.)
        self.app.next_page(page_scenarios.downloads(
            "name=report.pdf&size=1000&fill=a&pause=3",
            "name=report.pdf&size=2000&fill=b&pause=3",
            "name=broken.bin&size=4000&drop=1&pause=1", spacing_ms=1500))
        self.start_shell()

        calls = harness.wait_until(lambda: len(manager.calls()) >= 2 and manager.calls(),
                                   LOAD_TIMEOUT, "the file manager to be asked twice")
        desktop.settle(4)  # room for a wrong third call (the failed download) to show up
        calls = manager.calls()
        shown = sorted(urllib.parse.unquote(urllib.parse.urlsplit(uri).path)
                       for call in calls for uri in call["uris"])
        self.assertEqual([c["method"] for c in calls], ["ShowItems", "ShowItems"], calls)
        self.assertEqual(shown, sorted([str(self.downloads / "report.pdf"),
                                        str(self.downloads / "report (1).pdf")]))
        files = self.files()
        self.assertEqual(files.get("report.pdf"), b"a" * 1000)
        self.assertEqual(files.get("report (1).pdf"), b"b" * 2000)
        self.assertNotIn("broken.bin", files, "a failed download leaves no finished file")
        self.assertEqual(self.handlers.received(), [], "no folder opened besides")

    def test_without_a_file_manager_the_folder_opens(self):
        # No session bus at all: the containing folder goes to the default folder handler.
        self.app.next_page(page_scenarios.downloads("name=notes.txt&size=10"))
        self.start_shell()
        received = self.handlers.wait_for(1, LOAD_TIMEOUT)
        self.assertEqual(received, [str(self.downloads)])
        self.assertEqual(self.files(), {"notes.txt": b"v" * 10})


    def test_unusable_downloads_folder_falls_back_to_the_temporary_folder(self):
        # (case, how the Downloads folder is spoiled)
        cases = [
            ("missing", lambda folder: folder.rmdir()),
            ("a file in its place", lambda folder: (folder.rmdir(), folder.write_bytes(b"x"))),
        ]
        for index, (name, spoil) in enumerate(cases):
            with self.subTest(name):
                temporary = self.folders.root / f"tmp-{len(name)}"
                temporary.mkdir()
                (temporary / "report.pdf").write_bytes(b"earlier file")
                spoil(self.downloads)
                self.app.next_page(page_scenarios.downloads("name=report.pdf&size=30&fill=n"))
                shell = self.start_shell(extra_env={"TMPDIR": str(temporary)})
                received = self.handlers.wait_for(index + 1, LOAD_TIMEOUT)
                self.assertEqual(received[index:], [str(temporary)], self.output(shell))
                self.assertEqual((temporary / "report.pdf").read_bytes(), b"earlier file",
                                 "an existing file is never overwritten")
                self.assertEqual((temporary / "report (1).pdf").read_bytes(), b"n" * 30)
                shell.kill()
                if self.downloads.is_file():
                    self.downloads.unlink()
                self.downloads.mkdir()

if __name__ == "__main__":
    rest = parse_options(["--file-manager"])
    unittest.main(argv=[sys.argv[0], "-v", *rest])
