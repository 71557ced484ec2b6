#!/usr/bin/env python3
"""The updater's download and staging under Wine (WinHTTP, CNG's SHA-256, the profile's staging
folder) against a release server on 127.0.0.1: a transfer that breaks off is kept and resumed
with a range request on the next try; a setup whose bytes do not match, or that is larger than
the feed says, is refused and leaves nothing staged; one setup is staged at a time.

Usage: update_download_test.py --probe PROBE.exe --wine-run WINE_RUN PREFIX
"""

import argparse
import hashlib
import http.server
import pathlib
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

OPTIONS = argparse.Namespace()
TIMEOUT = 120
SETUP = bytes(range(251)) * 4099  # about 1 MiB, not a multiple of a read
NEXT_SETUP = SETUP[::-1]


class ReleaseServer:
    """Serves the setups; records the Range header of every request. Paths:
    /setup (ranges honoured), /next-setup, /broken-once (the first answer stops halfway),
    /other-bytes (same size, other bytes), /oversize (more bytes than the feed says)."""

    def __init__(self):
        self.ranges = []
        self.broken = False
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                outer.ranges.append(self.headers.get("Range"))
                body = {"/setup": SETUP, "/next-setup": NEXT_SETUP, "/broken-once": SETUP,
                        "/other-bytes": bytes(len(SETUP)),
                        "/oversize": SETUP + b"\0" * 4096}.get(self.path)
                if body is None:
                    self.send_error(404)
                    return
                start = 0
                requested = self.headers.get("Range")
                if requested and requested.startswith("bytes=") and self.path != "/oversize":
                    start = int(requested[len("bytes="):].rstrip("-"))
                    self.send_response(206)
                    self.send_header("Content-Range",
                                     f"bytes {start}-{len(body) - 1}/{len(body)}")
                else:
                    self.send_response(200)
                self.send_header("Content-Length", str(len(body) - start))
                self.send_header("Connection", "close")
                self.end_headers()
                if self.path == "/broken-once" and not outer.broken:
                    outer.broken = True
                    self.wfile.write(body[start:len(body) // 2])
                    self.wfile.flush()
                    self.close_connection = True
                    return
                self.wfile.write(body[start:])

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.origin = f"http://127.0.0.1:{self.server.server_address[1]}"

    def close(self):
        self.server.shutdown()
        self.server.server_close()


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
