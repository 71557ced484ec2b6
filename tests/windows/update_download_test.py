#!/usr/bin/env python3
"""The updater's download and staging under Wine (WinHTTP, CNG's SHA-256, the profile's staging
folder) against a release server on 127.0.0.1: a transfer that breaks off is kept and resumed
with a range request on the next try; a setup whose bytes do not match, or that is larger than
the feed says, is refused and leaves nothing staged; one setup is staged at a time.

Usage: update_download_test.py --probe PROBE.exe --wine-run WINE_RUN PREFIX
"""

import argparse
import hashlib
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

from bytes_server import BytesServer

OPTIONS = argparse.Namespace()
TIMEOUT = 120
SETUP = bytes(range(251)) * 4099  # about 1 MiB, not a multiple of a read
NEXT_SETUP = SETUP[::-1]


class ReleaseServer(BytesServer):
    """Serves the setups; records the Range header of every request. Paths:
    /setup (ranges honoured), /next-setup, /broken-once (the first answer stops halfway),
    /other-bytes (same size, other bytes), /oversize (more bytes than the feed says)."""

    def __init__(self):
        self.ranges = []
        self.broken = False
        super().__init__(self.answer)

    def answer(self, path, requested):
        self.ranges.append(requested)
        body = {"/setup": SETUP, "/next-setup": NEXT_SETUP, "/broken-once": SETUP,
                "/other-bytes": bytes(len(SETUP)),
                "/oversize": SETUP + b"\0" * 4096}.get(path)
        if body is None:
            return None
        cut = path == "/broken-once" and not self.broken
        self.broken = self.broken or cut
        return body, path != "/oversize", cut


class Staging(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = ReleaseServer()

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def setUp(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="velmaris-staging-"))
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        self.staging = self.folder / "updates"

    def stage(self, path, data=SETUP):
        windows_folder = "Z:" + str(self.staging).replace("/", "\\")
        result = subprocess.run(
            [*OPTIONS.wine_run, OPTIONS.probe, self.server.origin + path, windows_folder,
             str(len(data)), hashlib.sha256(data).hexdigest()],
            capture_output=True, text=True, timeout=TIMEOUT)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result.stdout.strip()

    def files(self):
        return sorted(p.name for p in self.staging.iterdir()) if self.staging.exists() else []

    def test_broken_transfer_is_resumed_on_the_next_try(self):
        self.server.ranges.clear()
        self.assertEqual(self.stage("/broken-once"), f"broken {len(SETUP) // 2}")
        self.assertEqual([p.endswith(".partial") for p in self.files()], [True])
        self.assertEqual(self.stage("/broken-once"), "staged")
        self.assertEqual(self.server.ranges, [None, f"bytes={len(SETUP) // 2}-"])
        self.assertEqual((self.staging / "VelmarisUpdate.exe").read_bytes(), SETUP)
        # Staged already: nothing is fetched again.
        self.assertEqual(self.stage("/broken-once"), "staged")
        self.assertEqual(len(self.server.ranges), 2)

    def test_refused_setups_leave_nothing_staged(self):
        for name, path, reason in [
                ("bytes that do not match", "/other-bytes", "SHA-256"),
                ("larger than the feed says", "/oversize", "larger than the feed says")]:
            with self.subTest(name):
                outcome = self.stage(path)
                self.assertTrue(outcome.startswith("refused: "), outcome)
                self.assertIn(reason, outcome)
                self.assertEqual(self.files(), [])

    def test_one_setup_is_staged_at_a_time(self):
        self.assertEqual(self.stage("/setup"), "staged")
        self.assertEqual(self.stage("/next-setup", NEXT_SETUP), "staged")
        self.assertEqual((self.staging / "VelmarisUpdate.exe").read_bytes(), NEXT_SETUP)
        self.assertEqual(self.files(),
                         ["VelmarisUpdate.exe", hashlib.sha256(NEXT_SETUP).hexdigest() + ".staged"])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--wine-run", nargs=2, required=True)
    known, rest = parser.parse_known_args()
    OPTIONS.__dict__.update(vars(known))
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
