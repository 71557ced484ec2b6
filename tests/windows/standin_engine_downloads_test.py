#!/usr/bin/env python3
"""Downloads in the real velmaris-desktop under Wine with a real engine behind the stand-in
WebView2 runtime, as the Linux program's first download case (tests/e2e/test_downloads.py):
two attachments of the same name while both run, and one whose connection drops. The bytes
come from the stand-in app's server; the program stages them and moves each finished one into
the user's Downloads folder under a name that overwrites nothing (beside a report.pdf that was
there before and stays byte-identical); the dropped one ends interrupted, leaves nothing, and
says so on standard error.

The user's Downloads folder is moved to a folder of the test for its time. One program start
and one engine. Every wait has a hard timeout.
"""
import argparse
import os
import sys
import unittest

import engine_shell
import harness
import wine_shell
from engine_shell import Engine, StandInApp
from standin_downloads_test import EXISTING, staging_folder
from webapp import page_scenarios

OPTIONS = None
PAGE_TIMEOUT = 120


class EngineDownloads(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = wine_shell.Session(OPTIONS)
        wine = cls.session.wine
        cls.folder = os.path.join(cls.session.program.folder, "Downloads")
        os.mkdir(cls.folder)
        with open(os.path.join(cls.folder, "report.pdf"), "wb") as f:
            f.write(EXISTING)
        cls.saved = wine.downloads_folder()
        wine.set_downloads_folder(wine.windows_path(cls.folder))
        cls.app = StandInApp(port=engine_shell.APP_PORT, bind_timeout=600).start()
        cls.engine = Engine(OPTIONS.engine, cls.session.display.name)
        # The first attachment is still arriving when the second starts (a pause between its
        # halves), so the first file is not in Downloads yet when the second name is chosen.
        cls.app.next_page(page_scenarios.downloads(
            "name=report.pdf&size=1000&fill=a&pause=3",
            "name=report.pdf&size=2000&fill=b&pause=3",
            "name=broken.bin&size=4000&drop=1&pause=1", spacing_ms=1500))
        cls.shell = cls.session.program.start(
            knobs={"VELMARIS_STANDIN_ENGINE": cls.engine.address})
        try:
            harness.wait_until(lambda: len(cls.shell.transcript.events(
                "DownloadStateChanged")) >= 3, PAGE_TIMEOUT, "three downloads to end")
            cls.status = cls.shell.close_window()
        except BaseException:
            engine_shell.print_failure(cls.engine, shell=cls.shell)
            raise
        finally:
            cls.shell.stop()
        cls.ended = cls.shell.transcript.events("DownloadStateChanged")
        cls.staging = staging_folder(wine)[1]

    @classmethod
    def tearDownClass(cls):
        if cls.saved:
            cls.session.wine.set_downloads_folder(cls.saved[1])
        cls.engine.stop()
        cls.app.stop()
        cls.session.close()

    def files(self):
        names = sorted(os.listdir(self.folder))
        contents = {}
        for name in names:
            with open(os.path.join(self.folder, name), "rb") as f:
                contents[name] = f.read()
        return contents

    def test_the_servers_bytes_land_under_names_that_overwrite_nothing(self):
        files = self.files()
        self.assertEqual(sorted(files), ["report (1).pdf", "report (2).pdf", "report.pdf"],
                         "a failed download leaves nothing in Downloads, not even a part")
        self.assertEqual(files["report.pdf"], EXISTING)
        # Which of the two gets the first free name is the engine's order of requests.
        self.assertEqual(sorted([files["report (1).pdf"], files["report (2).pdf"]]),
                         [b"a" * 1000, b"b" * 2000])

    def test_nothing_is_left_in_the_staging_folder(self):
        # As the Linux program's: the dropped download's part is gone with the others' places.
        self.assertTrue(os.path.isdir(self.staging), self.staging)
        self.assertEqual(os.listdir(self.staging), [])

    def test_two_complete_and_the_dropped_one_is_interrupted(self):
        states = sorted((line["state"], line["uri"].split("name=")[1].split("&")[0])
                        for line in self.ended)
        self.assertEqual(states, [("completed", "report.pdf"), ("completed", "report.pdf"),
                                  ("interrupted", "broken.bin")], self.ended)

    def test_the_interrupted_download_says_why_on_standard_error(self):
        lines = [line for line in self.shell.stderr.text().splitlines()
                 if line.startswith("download failed: ")]
        self.assertEqual(len(lines), 1, self.shell.output())
        # The Linux program's line (tests/e2e/test_downloads.py), with the reason in this
        # backend's words: Chromium ends a body shorter than its Content-Length so.
        self.assertEqual(lines[0], "download failed: broken.bin from http://localhost:3000"
                                   "/__download?name=broken.bin&size=4000&drop=1&pause=1: "
                                   "server content length mismatch")

    def test_the_program_closes_with_status_0(self):
        self.assertEqual(self.status, 0, self.shell.output())


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", required=True)
    OPTIONS, rest = wine_shell.parse_arguments(parser)
    unittest.main(argv=[sys.argv[0], "-v", *rest])
