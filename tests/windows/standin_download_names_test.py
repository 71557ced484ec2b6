#!/usr/bin/env python3
"""Names of downloads in the real velmaris-desktop.exe under Wine on the stand-in WebView2
runtime: the name the shell's rule starts from is the one the web view proposes before any path
is set, and the file lands in Downloads under the rule's name: numbered after the last
extension, "download" for "." and "..", without control characters or bidirectional controls,
and without what Windows refuses or reads otherwise in a name (reserved characters, device
names, trailing dots and spaces).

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

PRESENT = [".env", "archive.tar.gz"]
# (proposed file name, saved as), raised in this order, one after the other.
ROWS = [
    (".env", ".env (1)"),
    ("archive.tar.gz", "archive.tar (1).gz"),
    ("..", "download"),
    (".", "download (1)"),
    ("report\u202efdp.exe", "reportfdp.exe"),
    ("\u200eminutes\u2067.txt\x1b", "minutes.txt"),
    ("CON.txt", "_CON.txt"),
    ("notes.txt:hidden", "notes.txt_hidden"),
    ("a<b>|c?.txt", "a_b__c_.txt"),
    ("invoice.pdf. .", "invoice.pdf"),
]


class DownloadNames(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = wine_shell.Session(OPTIONS)
        wine = cls.session.wine
        cls.folder = os.path.join(cls.session.program.folder, "Downloads")
        os.mkdir(cls.folder)
        for name in PRESENT:
            with open(os.path.join(cls.folder, name), "wb") as f:
                f.write(b"before")
        d = wine.windows_path(cls.folder)
        cls.saved = wine.downloads_folder()
        wine.set_downloads_folder(d)

        script = [{"event": "DownloadStarting", "uri": f"https://app.velmaris.com/files/{index}",
                   "suggestedPath": d + "\\" + name, "content": f"row {index}"}
                  for index, (name, _) in enumerate(ROWS)]
        cls.shell = cls.session.program.start(script=script)
        try:
            cls.shell.wait_for_script(len(script), START_TIMEOUT)
            cls.status = cls.shell.close_window()
        finally:
            cls.shell.stop()
        cls.started = cls.shell.transcript.events("DownloadStarting")
        cls.finished = cls.shell.transcript.events("DownloadStateChanged")

    @classmethod
    def tearDownClass(cls):
        if cls.saved:
            cls.session.wine.set_downloads_folder(cls.saved[1])
        cls.session.close()

    def test_each_row_lands_under_the_rule_s_name(self):
        files = {}
        for name in os.listdir(self.folder):
            with open(os.path.join(self.folder, name), "rb") as f:
                files[name] = f.read().decode()
        expected = {name: "before" for name in PRESENT}
        expected.update({saved: f"row {index}" for index, (_, saved) in enumerate(ROWS)})
        self.assertEqual(files, expected, self.shell.output())

    def test_the_web_view_writes_each_under_its_chosen_name(self):
        self.assertEqual([ntpath.basename(line["resultFilePath"]) for line in self.started],
                         [saved for _, saved in ROWS])
        self.assertEqual([line["state"] for line in self.finished], ["completed"] * len(ROWS))

    def test_the_program_still_closes_with_status_0(self):
        self.assertEqual(self.status, 0, self.shell.output())


if __name__ == "__main__":
    OPTIONS, rest = wine_shell.parse_arguments(argparse.ArgumentParser())
    unittest.main(argv=[sys.argv[0], "-v", *rest])
