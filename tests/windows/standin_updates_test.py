#!/usr/bin/env python3
"""The program's own updater end to end under Wine, on the stand-in WebView2 runtime, with a
release server on 127.0.0.1 and release keys that openssl makes here.

The test program (velmaris-desktop-updatetest.exe) is the real program with the updater's
settings read from its environment (tests/windows/update_test_settings.cpp): the keys, the
server's origin and a period of a second and a half instead of a minute and six hours.

- Refused, each leaving nothing staged and nothing run, one check after the other in one run:
  a bad signature, a signature by an unknown key, an equal and an older version, a setup whose
  bytes do not match, a setup larger than the feed says, and a replayed older feed.
- A feed over http in a release build is not even fetched.
- A newer signed feed: its setup's transfer breaks off, is resumed on the next check, is
  staged, and the desktop shows one notification (a balloon from Wine's own notification area);
  closing the window runs the setup silently, and the installed version (the uninstall entry's)
  is the new one.
- A link that starts the program while the update's setup runs (its named mutex held) is kept,
  and the next start takes it.

Every wait has a hard timeout.
"""
import argparse
import hashlib
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import wine_shell
from bytes_server import BytesServer
from wine_shell import START_TIMEOUT

OPTIONS = None
IDENTIFIER = "com.velmaris.desktop"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall" + "\\" + IDENTIFIER
FEED_PATH = "/desktop/releases/windows-x64.json"
SETUP_PATH = "/setups/VelmarisSetup-1.0.1.exe"
PERIOD_MS = 1500
# A check, a download of the setup and the setup itself under Wine.
CHECK_TIMEOUT = 60
SETUP_TIMEOUT = 180
NOON = "2026-12-01T12:00:00Z"


def openssl(*arguments, data=None):
    return subprocess.run(["openssl", *arguments], input=data, capture_output=True, check=True,
                          timeout=60).stdout


class Key:
    """A throwaway P-256 release key."""

    def __init__(self, folder, name):
        self.pem = pathlib.Path(folder) / f"{name}.pem"
        openssl("ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", str(self.pem))
        der = openssl("ec", "-in", str(self.pem), "-pubout", "-outform", "DER")
        self.point = der[-64:].hex()

    def sign(self, data):
        return openssl("dgst", "-sha256", "-sign", str(self.pem), data=data)


def feed(version, setup, url, published=NOON, size=None, sha256=None):
    return json.dumps({"version": version, "published": published, "url": url,
                       "size": len(setup) if size is None else size,
                       "sha256": sha256 or hashlib.sha256(setup).hexdigest()}).encode()


class ReleaseServer(BytesServer):
    """Serves the feeds in `feeds` one check after the other (the last one stays), their
    signatures, and the setup; `break_setup_once` cuts the setup's first transfer in half."""

    def __init__(self, setup):
        self.setup = setup
        self.feeds = []  # (feed bytes, signature bytes, setup bytes served)
        self.checks = 0
        self.requests = []
        self.break_setup_once = False
        self.lock = threading.Lock()
        super().__init__(self.answer)

    def answer(self, path, requested):
        with self.lock:
            self.requests.append((path, requested))
            current = self.feeds[min(self.checks, len(self.feeds) - 1)]
            if path == FEED_PATH + ".sig":
                self.checks += 1
            broken = path == SETUP_PATH and self.break_setup_once
            self.break_setup_once = self.break_setup_once and not broken
        body = {FEED_PATH: current[0], FEED_PATH + ".sig": current[1],
                SETUP_PATH: current[2]}.get(path)
        return None if body is None else (body, path == SETUP_PATH, broken)


class Updates(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="velmaris-updates-")
        cls.release = Key(cls.folder, "release")
        cls.stranger = Key(cls.folder, "stranger")
        # The program holds a list of keys: the next release key comes first.
        cls.next_release = Key(cls.folder, "next-release")
        cls.setup = pathlib.Path(OPTIONS.next_setup).read_bytes()
        cls.server = ReleaseServer(cls.setup)
        cls.session = wine_shell.Session(OPTIONS)
        local = cls.session.wine.shell_folder("Local AppData")
        cls.profile = pathlib.Path(cls.session.wine.prefix, "drive_c",
                                   *local[3:].split("\\"), IDENTIFIER)
        cls.setup_url = cls.server.origin + SETUP_PATH

    @classmethod
    def tearDownClass(cls):
        cls.session.close()
        cls.server.close()

    def start(self, https_only=False):
        knobs = {"VELMARIS_TEST_UPDATE_KEYS": f"{self.next_release.point};{self.release.point}",
                 "VELMARIS_TEST_UPDATE_ORIGIN": self.server.origin,
                 "VELMARIS_TEST_UPDATE_PERIOD_MS": str(PERIOD_MS)}
        if https_only:
            knobs["VELMARIS_TEST_UPDATE_HTTPS_ONLY"] = "1"
        run = self.session.program.start(knobs=knobs)
        self.addCleanup(run.stop)
        return run

    def wait_for_line(self, run, text, after=0):
        """The position of the first "update:" line holding `text` after `after` lines."""
        deadline = time.monotonic() + CHECK_TIMEOUT
        while True:
            lines = [line for line in run.stderr.text().splitlines() if line.startswith("update:")]
            for index, line in enumerate(lines[after:], after):
                if text in line:
                    return index + 1
            if run.process.poll() is not None or time.monotonic() > deadline:
                raise AssertionError(f"no update line with {text!r}; {run.output()}")
            time.sleep(0.05)

    def staged_files(self):
        folder = self.profile / "updates"
        return sorted(p.name for p in folder.iterdir()) if folder.exists() else []

    def balloons(self):
        result = self.session.wine.run([OPTIONS.balloon_texts])
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.decode().splitlines()

    def wait_for_balloon(self, text):
        """Every balloon shown once one shows `text`."""
        deadline = time.monotonic() + CHECK_TIMEOUT
        while text not in (shown := self.balloons()):
            if time.monotonic() > deadline:
                raise AssertionError(f"no balloon says {text!r}; shown: {shown}")
            time.sleep(0.2)
        return shown

    def installed_version(self):
        values = self.session.wine.reg_query(UNINSTALL_KEY)
        entry = next(iter(values.values()), {})
        return entry.get("DisplayVersion", (None, None))[1]

    def signed(self, data, key=None):
        return (data, (key or self.release).sign(data), self.setup)

    def test_1_refusals_leave_nothing_staged_and_nothing_run(self):
        url = self.setup_url
        newer = feed("1.0.1", self.setup, url)
        self.server.feeds = [
            (newer, self.release.sign(newer + b" "), self.setup),
            self.signed(newer, self.stranger),
            self.signed(feed("1.0.0", self.setup, url)),
            self.signed(feed("0.9.0", self.setup, url)),
            self.signed(feed("1.0.1", self.setup, url, sha256="00" * 32)),
            self.signed(feed("1.0.1", self.setup, url, size=len(self.setup) - 1)),
            self.signed(feed("1.0.1", self.setup, url, published="2026-11-30T12:00:00Z")),
        ]
        expected = [
            ("a bad signature", "the feed is dropped: the signature is not by a release key"),
            ("an unknown key", "the feed is dropped: the signature is not by a release key"),
            ("an equal version", "1.0.0 not taken: not newer than the running version"),
            ("an older version", "0.9.0 not taken: not newer than the running version"),
            ("bytes that do not match", "the setup's SHA-256 is not the feed's"),
            ("an oversize setup", "the setup is larger than the feed says"),
            ("a replayed older feed", "1.0.1 not taken: published before the newest feed taken"),
        ]
        self.server.checks = 0
        run = self.start()
        seen = 0
        for what, line in expected:
            with self.subTest(what):
                seen = self.wait_for_line(run, line, seen)
                self.assertNotIn("VelmarisUpdate.exe", self.staged_files())
        self.assertEqual(run.close_window(), 0, run.output())
        self.assertEqual([name for name in self.staged_files() if name != "update-accepted"], [])
        self.assertIsNone(self.installed_version(), "no setup ran")

    def test_2_feed_over_http_in_a_release_build_is_not_fetched(self):
        self.server.requests.clear()
        run = self.start(https_only=True)
        self.wait_for_line(run, "the feed's address is not https")
        self.assertEqual(run.close_window(), 0, run.output())
        self.assertEqual(self.server.requests, [])
        self.assertIsNone(self.installed_version())

    def test_3_newer_version_is_staged_and_installed_when_the_window_closes(self):
        newer = feed("1.0.1", self.setup, self.setup_url, published="2026-12-02T12:00:00Z")
        self.server.feeds = [self.signed(newer)]
        self.server.checks = 0
        self.server.requests.clear()
        self.server.break_setup_once = True
        run = self.start()
        seen = self.wait_for_line(run, f"broke off at {len(self.setup) // 2} bytes")
        self.wait_for_line(run, "1.0.1 is staged", seen)
        self.assertIn((SETUP_PATH, f"bytes={len(self.setup) // 2}-"), self.server.requests)
        self.assertIn("VelmarisUpdate.exe", self.staged_files())
        self.assertIsNone(self.installed_version())
        notice = "Velmaris 1.0.1 will be installed when you close it."
        self.assertEqual(self.wait_for_balloon(notice), [notice], "one notification")
        self.assertNotIn("update: no notification", run.stderr.text())

        self.assertEqual(run.close_window(), 0, run.output())
        deadline = time.monotonic() + SETUP_TIMEOUT
        while self.installed_version() != "1.0.1":
            if time.monotonic() > deadline:
                raise AssertionError(f"the setup did not install 1.0.1 within {SETUP_TIMEOUT} s")
            time.sleep(0.5)

    def test_4_link_during_the_setup_waits_for_the_next_start(self):
        name = f"Local\\{IDENTIFIER}.update-setup"
        holder = subprocess.Popen(
            self.session.wine.command([OPTIONS.hold_update_mutex, name]), env=self.session.wine.env,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            start_new_session=True)
        self.addCleanup(lambda: holder.poll() is None and os.killpg(holder.pid, 9))
        ready = threading.Event()
        threading.Thread(target=lambda: holder.stdout.readline() and ready.set(),
                         daemon=True).start()
        self.assertTrue(ready.wait(wine_shell.START_TIMEOUT), "the mutex is not held")

        during = self.session.program.start(args=["velmaris://auth?code=ab12"], name="during")
        self.addCleanup(during.stop)
        self.assertEqual(during.wait(wine_shell.START_TIMEOUT), 0, during.output())
        self.assertEqual(during.transcript.calls("Navigate"), [], "no window, no page")
        self.assertTrue((self.profile / "link-for-next-start").exists())

        holder.stdin.close()
        holder.wait(wine_shell.EXIT_TIMEOUT)
        after = self.session.program.start(name="after")
        self.addCleanup(after.stop)
        navigated = after.wait_for(lambda line: line.get("call") == "Navigate", "a navigation",
                                   START_TIMEOUT)
        self.assertEqual(navigated["uri"], wine_shell.APP_ORIGIN +
                         "/api/auth/desktop/handoff?code=ab12", "the kept link replaces the start")
        self.assertFalse((self.profile / "link-for-next-start").exists())
        self.assertEqual(after.close_window(), 0, after.output())


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument("--next-setup", required=True)
    parser.add_argument("--hold-update-mutex", required=True)
    parser.add_argument("--balloon-texts", required=True)
    OPTIONS, rest = wine_shell.parse_arguments(parser)
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
