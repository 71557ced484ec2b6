#!/usr/bin/env python3
"""Downloads in the real velmaris-desktop.exe under Wine on the stand-in WebView2 runtime:
the web view writes each into a place of its own in the staging folder of the profile, and a
finished one is moved into the user's Downloads folder under a name that overwrites nothing
("report (1).pdf" beside an existing report.pdf, which stays byte-identical), whatever folder
the web view proposed, and under the next name when its own was taken while it ran; an
interrupted download leaves no file, says so on standard error, and its name is free again; a
finished one shows its folder in the file manager.

The user's Downloads folder is moved to a folder of the test for its time (the known
folder's entry under User Shell Folders), so nothing lands in the real home folder.

Every wait has a hard timeout.
"""
import argparse
import ntpath
import os
import sys
import unittest

import wine_shell
from wine_shell import START_TIMEOUT

OPTIONS = None
EXISTING = b"%PDF-1.7 the report that was there before\n\x00\x01\x02"


def staging_folder(wine):
    """The program's download staging folder: its Windows path, and the same folder as this
    machine sees it on the prefix's drive C:."""
    staging = wine.shell_folder("Local AppData") + "\\com.velmaris.desktop\\download-staging"
    drive, rest = ntpath.splitdrive(staging)
    assert drive.upper() == "C:", staging
    return staging, os.path.join(wine.prefix, "drive_c", *rest.strip("\\").split("\\"))


class Downloads(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = wine_shell.Session(OPTIONS)
        wine = cls.session.wine
        cls.folder = os.path.join(cls.session.program.folder, "Downloads")
        os.mkdir(cls.folder)
        with open(os.path.join(cls.folder, "report.pdf"), "wb") as f:
            f.write(EXISTING)
        cls.d = wine.windows_path(cls.folder)
        cls.saved = wine.downloads_folder()
        wine.set_downloads_folder(cls.d)

        report = "https://app.velmaris.com/files/report.pdf"
        cls.script = [
            # Proposed in the Downloads folder, where report.pdf is taken: interrupted.
            {"event": "DownloadStarting", "uri": report, "suggestedPath": cls.d + "\\report.pdf",
             "content": "partial", "interrupt": True},
            # The interrupted download's name is free again.
            {"event": "DownloadStarting", "uri": report, "suggestedPath": cls.d + "\\report.pdf",
             "content": "first copy"},
            {"event": "DownloadStarting", "uri": report, "suggestedPath": cls.d + "\\report.pdf",
             "content": "second copy"},
            # Proposed elsewhere: only the name counts.
            {"event": "DownloadStarting", "uri": "https://app.velmaris.com/export?id=7",
             "suggestedPath": "C:\\ProgramData\\web cache\\statement.tar.gz",
             "content": "a,b\n1,2\n"},
            # No file name at all.
            {"event": "DownloadStarting", "uri": "https://app.velmaris.com/blob",
             "suggestedPath": "", "content": "bytes"},
            # Its name is taken while it runs (the check writes late.pdf, then lets it end).
            {"event": "DownloadStarting", "uri": "https://app.velmaris.com/files/late.pdf",
             "suggestedPath": cls.d + "\\late.pdf", "content": "late copy",
             "holdUntil": wine.windows_path(os.path.join(cls.session.program.folder, "go"))},
        ]
        cls.shell = cls.session.program.start(script=cls.script)
        try:
            cls.shell.wait_for(
                lambda line: line.get("event") == "DownloadStarting" and "late" in line["uri"],
                "the last download to start", START_TIMEOUT)
            cls.downloads_while_running = sorted(os.listdir(cls.folder))
            with open(os.path.join(cls.folder, "late.pdf"), "wb") as f:
                f.write(b"another program's")
            with open(os.path.join(cls.session.program.folder, "go"), "wb"):
                pass
            cls.shell.wait_for_script(len(cls.script), START_TIMEOUT)
            # Under Wine the folder view with the file selected is a Wine file manager window,
            # titled after the folder.
            cls.folder_windows = wine_shell.wait_for_windows("Downloads", wine.env)
            cls.status = cls.shell.close_window()
        finally:
            cls.shell.stop()
        cls.started = cls.shell.transcript.events("DownloadStarting")
        cls.finished = cls.shell.transcript.events("DownloadStateChanged")
        cls.staging, cls.staging_here = staging_folder(wine)

    @classmethod
    def tearDownClass(cls):
        if cls.saved:
            cls.session.wine.set_downloads_folder(cls.saved[1])
        cls.session.close()

    def read(self, name):
        with open(os.path.join(self.folder, name), "rb") as f:
            return f.read()

    def test_each_download_is_written_into_a_place_of_its_own_in_the_staging_folder(self):
        paths = [line["resultFilePath"] for line in self.started]
        self.assertEqual([line["cancel"] for line in self.started], [False] * len(self.script))
        self.assertEqual([ntpath.dirname(ntpath.dirname(path)) for path in paths],
                         [self.staging] * len(self.script))
        self.assertEqual(len({ntpath.dirname(path) for path in paths}), len(paths))
        # The place's file carries the name chosen in Downloads.
        self.assertEqual([ntpath.basename(path) for path in paths],
                         ["report (1).pdf", "report (1).pdf", "report (2).pdf",
                          "statement.tar.gz", "download", "late.pdf"])
        self.assertEqual([line["resultFilePath"] for line in self.finished], paths)
        # The web view's own download indicator is left as it is.
        self.assertFalse(any(line["handled"] for line in self.started))

    def test_files_land_in_downloads_only_once_finished_and_the_old_report_is_untouched(self):
        self.assertEqual(self.downloads_while_running,
                         ["download", "report (1).pdf", "report (2).pdf", "report.pdf",
                          "statement.tar.gz"], "nothing of the running download in Downloads")
        self.assertEqual(self.read("report.pdf"), EXISTING)
        self.assertEqual(self.read("report (1).pdf"), b"first copy")
        self.assertEqual(self.read("report (2).pdf"), b"second copy")
        self.assertEqual(self.read("statement.tar.gz"), b"a,b\n1,2\n")
        self.assertEqual(self.read("download"), b"bytes")
        self.assertEqual(sorted(os.listdir(self.folder)),
                         ["download", "late (1).pdf", "late.pdf", "report (1).pdf",
                          "report (2).pdf", "report.pdf", "statement.tar.gz"])

    def test_nothing_is_left_in_the_staging_folder(self):
        self.assertTrue(os.path.isdir(self.staging_here), self.staging_here)
        self.assertEqual(os.listdir(self.staging_here), [])

    def test_a_name_taken_while_the_download_ran_gives_the_next_one(self):
        self.assertEqual(self.read("late.pdf"), b"another program's")
        self.assertEqual(self.read("late (1).pdf"), b"late copy")

    def test_the_interrupted_download_says_why_on_standard_error(self):
        lines = [line for line in self.shell.stderr.text().splitlines()
                 if line.startswith("download failed: ")]
        self.assertEqual(lines, ["download failed: report (1).pdf from "
                                 "https://app.velmaris.com/files/report.pdf: network failed"])

    def test_the_interrupted_download_ends_as_such_and_the_others_complete(self):
        self.assertEqual([line["state"] for line in self.finished],
                         ["interrupted", "completed", "completed", "completed", "completed",
                          "completed"])

    def test_a_finished_download_shows_its_folder(self):
        self.assertNotEqual(self.folder_windows, [], "no file manager on the Downloads folder")

    def test_the_program_still_closes_with_status_0(self):
        self.assertEqual(self.status, 0, self.shell.output())


if __name__ == "__main__":
    OPTIONS, rest = wine_shell.parse_arguments(argparse.ArgumentParser())
    unittest.main(argv=[sys.argv[0], "-v", *rest])
