#!/usr/bin/env python3
"""The updater's checks with the system's CNG under Wine, on keys and signatures that openssl
makes here: ECDSA P-256 with SHA-256 over a feed's exact bytes by any key of the list, and
SHA-256 of a setup.

Usage: update_signature_test.py --probe PROBE.exe --wine-run WINE_RUN PREFIX
"""

import argparse
import hashlib
import pathlib
import subprocess
import sys
import tempfile
import unittest

OPTIONS = argparse.Namespace()
TIMEOUT = 120
FEED = (b'{"version":"1.0.1","published":"2026-12-01T12:00:00Z",'
        b'"url":"https://app.velmaris.com/desktop/releases/setup-1.0.1.exe","size":1,'
        b'"sha256":"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"}\n')


def openssl(*arguments, data=None):
    return subprocess.run(["openssl", *arguments], input=data, capture_output=True, check=True,
                          timeout=TIMEOUT).stdout


class Key:
    """A throwaway P-256 key: its PEM file and its public point as X || Y."""

    def __init__(self, folder, name):
        self.pem = folder / f"{name}.pem"
        openssl("ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", str(self.pem))
        der = openssl("ec", "-in", str(self.pem), "-pubout", "-outform", "DER")
        # The SubjectPublicKeyInfo of a P-256 key ends with the 65-byte uncompressed point.
        assert der[-65] == 4
        self.point = folder / f"{name}.point"
        self.point.write_bytes(der[-64:])

    def sign(self, data):
        return openssl("dgst", "-sha256", "-sign", str(self.pem), data=data)


class CngChecks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = pathlib.Path(tempfile.mkdtemp(prefix="velmaris-update-signature-"))
        cls.release = Key(cls.folder, "release")
        cls.next_release = Key(cls.folder, "next-release")
        cls.stranger = Key(cls.folder, "stranger")

    def probe(self, *arguments):
        result = subprocess.run([*OPTIONS.wine_run, OPTIONS.probe, *map(str, arguments)],
                                capture_output=True, text=True, timeout=TIMEOUT)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        return result.stdout.strip()

    def write(self, name, data):
        path = self.folder / name
        path.write_bytes(data)
        return path

    def test_signatures(self):
        feed = self.write("feed.json", FEED)
        by_release = self.release.sign(FEED)
        truncated_feed = self.write("truncated.json", FEED[:-1])
        cases = [
            # name, feed file, signature, keys, expected
            ("signed by the release key", feed, by_release, [self.release], "verified"),
            ("signed by the second key of the list", feed, self.next_release.sign(FEED),
             [self.release, self.next_release], "verified"),
            ("signed by an unknown key", feed, self.stranger.sign(FEED), [self.release],
             "refused: the signature is not by a release key"),
            ("other bytes than were signed", truncated_feed, by_release, [self.release],
             "refused: the signature is not by a release key"),
            ("a signature cut short", feed, by_release[:-1], [self.release],
             "refused: the signature is not a DER-encoded ECDSA P-256 signature"),
            ("no keys at all", feed, by_release, [],
             "refused: the signature is not by a release key"),
        ]
        for name, feed_file, signature, keys, expected in cases:
            with self.subTest(name):
                signature_file = self.write("feed.json.sig", signature)
                self.assertEqual(
                    self.probe("verify", feed_file, signature_file, *(k.point for k in keys)),
                    expected)

    def test_sha256_of_a_setup_sized_file(self):
        data = bytes(range(256)) * 12289  # about 3 MiB, not a multiple of any block size
        self.assertEqual(self.probe("sha256", self.write("setup.exe", data)),
                         hashlib.sha256(data).hexdigest())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--wine-run", nargs=2, required=True)
    known, rest = parser.parse_known_args()
    OPTIONS.__dict__.update(vars(known))
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
