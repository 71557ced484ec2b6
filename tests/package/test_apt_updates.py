#!/usr/bin/env python3
"""The Debian package keeps itself current through the vendor's signed apt repository: the
installed 1.0.0 moves to 1.0.1 with `apt-get update && apt-get upgrade` while the program runs,
and a repository signed by another key is refused by apt. Purge removes the apt source and its
keyring.

The repository is real (scripts/make-apt-repository, served over HTTP on 127.0.0.1) and signed
with throwaway keys made here. The shipped package names the vendor's address and key; its two
apt files are first checked as shipped, then the test repacks the package with its own address
and keyring in their place (and the versions 1.0.0 and 1.0.1), so that nothing in the shipped
package bends to a test.

Installs into the system (it needs root) and purges again at the end, also when a step fails.

Usage: test_apt_updates.py --deb PATH [unittest args]
"""

import argparse
import hashlib
import http.server
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "e2e"))
import harness  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
PACKAGE = "velmaris-desktop"
PROGRAM = "/usr/bin/velmaris-desktop"
SOURCE = "etc/apt/sources.list.d/velmaris.sources"
KEYRING = "usr/share/keyrings/velmaris-archive-keyring.gpg"
WINDOW_TIMEOUT = 90
COMMAND_TIMEOUT = 300
OPTIONS = argparse.Namespace()


def run(command, check=False, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, timeout=COMMAND_TIMEOUT,
                            env={**os.environ, "DEBIAN_FRONTEND": "noninteractive"}, **kwargs)
    if check and result.returncode != 0:
        raise RuntimeError(f"{command[0]} failed:\n{result.stdout}\n{result.stderr}")
    return result


# apt reads only the package's own source, so the machine's other sources (and the network)
# play no part; the commands are otherwise the user's.
APT_OWN_SOURCE = ["-o", f"Dir::Etc::SourceList=/{SOURCE}", "-o", "Dir::Etc::SourceParts=-",
                  "-o", "APT::Get::List-Cleanup=0"]


def installed_version():
    query = run(["dpkg-query", "-W", "-f=${Version}", PACKAGE])
    return query.stdout if query.returncode == 0 else None


def purge():
    return run(["apt-get", "purge", "-y", "-qq", PACKAGE])


class ThrowawayKey:
    """An OpenPGP signing key made for this run, in a GnuPG home of its own."""

    def __init__(self, folder, name):
        self.home = folder / f"gnupg-{name}"
        self.home.mkdir(mode=0o700)
        gpg = ["gpg", "--homedir", str(self.home), "--batch", "--quiet", "--passphrase", ""]
        run([*gpg, "--quick-gen-key", f"Velmaris test {name} <{name}@test.invalid>", "ed25519",
             "sign", "never"], check=True)
        self.secret = folder / f"{name}-secret.asc"
        self.secret.write_text(run([*gpg, "--armor", "--export-secret-keys"], check=True).stdout)
        self.keyring = folder / f"{name}-keyring.gpg"
        with open(self.keyring, "wb") as out:
            subprocess.run([*gpg, "--export"], stdout=out, check=True, timeout=COMMAND_TIMEOUT)

    def close(self):
        run(["gpgconf", "--homedir", str(self.home), "--kill", "all"])


class RepositoryServer:
    """Serves one folder over HTTP on 127.0.0.1; `serve` switches the folder."""

    def __init__(self):
        self.folder = None
        outer = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def translate_path(self, path):
                self.directory = str(outer.folder)
                return super().translate_path(path)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.address = f"http://127.0.0.1:{self.server.server_address[1]}"

    def serve(self, folder):
        self.folder = folder

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def repack(shipped, folder, version, address, keyring):
    """The shipped package with `version`, and with `address` and `keyring` in its apt source."""
    tree = folder / f"tree-{version}"
    run(["dpkg-deb", "-R", str(shipped), str(tree)], check=True)
    control = tree / "DEBIAN/control"
    control.write_text(re.sub(r"^Version: .*$", f"Version: {version}", control.read_text(),
                              flags=re.MULTILINE))
    source = tree / SOURCE
    source.write_text(re.sub(r"^URIs: .*$", f"URIs: {address}", source.read_text(),
                             flags=re.MULTILINE))
    shutil.copyfile(keyring, tree / KEYRING)
    sums = tree / "DEBIAN/md5sums"
    lines = []
    for line in sums.read_text().splitlines():
        digest, path = line.split("  ", 1)
        if path == KEYRING:
            digest = hashlib.md5((tree / path).read_bytes()).hexdigest()
        lines.append(f"{digest}  {path}")
    sums.write_text("\n".join(lines) + "\n")
    out = folder / f"{PACKAGE}_{version}_amd64.deb"
    run(["dpkg-deb", "--root-owner-group", "-Zxz", "-b", str(tree), str(out)], check=True)
    shutil.rmtree(tree)
    return out


def publish(repository, key, *packages):
    run(["bash", str(ROOT / "scripts/make-apt-repository"), str(repository), str(key.secret),
         *map(str, packages)], check=True)


class AptUpdates(unittest.TestCase):
    """The steps run in order, on one installation."""

    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("installs into the system: run as root")
        cls.shipped = pathlib.Path(OPTIONS.deb).resolve()
        cls.folder = pathlib.Path(tempfile.mkdtemp(prefix="velmaris-apt-"))
        cls.vendor = ThrowawayKey(cls.folder, "vendor")
        cls.stranger = ThrowawayKey(cls.folder, "stranger")
        cls.server = RepositoryServer()
        cls.packages = {
            version: repack(cls.shipped, cls.folder, version, cls.server.address,
                            cls.vendor.keyring)
            for version in ("1.0.0", "1.0.1", "1.0.2")}
        purge()
        run(["apt-get", "install", "-y", "-qq", "--no-install-recommends",
             str(cls.packages["1.0.0"])], check=True)

    @classmethod
    def tearDownClass(cls):
        purge()
        # The indexes apt fetched from the test's server, which only a full update would clear.
        host = cls.server.address.removeprefix("http://")
        for index in pathlib.Path("/var/lib/apt/lists").glob(f"{host}_*"):
            index.unlink()
        for closing in (cls.server.close, cls.vendor.close, cls.stranger.close):
            closing()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def apt_update(self):
        return run(["apt-get", "update", *APT_OWN_SOURCE])

    def test_1_shipped_source_trusts_its_own_keyring_only(self):
        contents = run(["dpkg-deb", "-c", str(self.shipped)], check=True).stdout
        self.assertIn(f"./{SOURCE}", contents)
        self.assertIn(f"./{KEYRING}", contents)
        extracted = self.folder / "shipped"
        run(["dpkg-deb", "-R", str(self.shipped), str(extracted)], check=True)
        self.assertEqual((extracted / "DEBIAN/conffiles").read_text().split(), [f"/{SOURCE}"])
        fields = dict(line.split(": ", 1)
                      for line in (extracted / SOURCE).read_text().splitlines()
                      if line and not line.startswith("#"))
        self.assertEqual(fields["Types"], "deb")
        self.assertEqual(fields["Signed-By"], f"/{KEYRING}")
        self.assertEqual(fields["Suites"], "stable")
        self.assertTrue(fields["URIs"].startswith("https://"), fields["URIs"])
        shown = run(["gpg", "--batch", "--show-keys", str(extracted / KEYRING)])
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertIn("pub", shown.stdout)
        # Nothing of the package is a key for every source.
        self.assertNotIn("./etc/apt/trusted.gpg", contents)

    def test_2_upgrades_from_the_signed_repository_while_the_program_runs(self):
        self.assertEqual(installed_version(), "1.0.0")
        folders = harness.UserFolders()
        self.addCleanup(folders.cleanup)
        xserver = harness.XServer().start()
        self.addCleanup(xserver.stop)
        shell = harness.Shell(PROGRAM, xserver, folders).start()
        self.addCleanup(shell.kill)
        window_id, _, _ = shell.wait_for_window(WINDOW_TIMEOUT)

        repository = self.folder / "vendor-repository"
        publish(repository, self.vendor, self.packages["1.0.0"], self.packages["1.0.1"])
        self.server.serve(repository)
        updated = self.apt_update()
        self.assertEqual(updated.returncode, 0, updated.stdout + updated.stderr)
        self.assertNotIn("W:", updated.stdout + updated.stderr)
        upgraded = run(["apt-get", "upgrade", "-y", *APT_OWN_SOURCE])
        self.assertEqual(upgraded.returncode, 0, upgraded.stdout + upgraded.stderr)
        self.assertEqual(installed_version(), "1.0.1")

        self.assertTrue(shell.running(), "the running copy is left alone by the upgrade")
        shell.close_window(window_id)
        self.assertEqual(shell.wait(WINDOW_TIMEOUT), 0, shell.stderr()[-4000:])

    def test_3_repository_signed_by_another_key_is_refused(self):
        repository = self.folder / "stranger-repository"
        publish(repository, self.stranger, self.packages["1.0.2"])
        self.server.serve(repository)
        updated = self.apt_update()
        said = updated.stdout + updated.stderr
        # apt keeps the indexes it verified before (and so exits with 0) and says why.
        self.assertIn("NO_PUBKEY", said)
        self.assertIn("The repository is not updated", said)
        policy = run(["apt-cache", "policy", PACKAGE, *APT_OWN_SOURCE], check=True).stdout
        self.assertIn("Candidate: 1.0.1", policy)
        self.assertNotIn("1.0.2", policy)
        upgraded = run(["apt-get", "upgrade", "-y", *APT_OWN_SOURCE])
        self.assertEqual(upgraded.returncode, 0, upgraded.stdout + upgraded.stderr)
        self.assertEqual(installed_version(), "1.0.1")

    def test_4_purge_removes_the_source_and_its_keyring(self):
        result = purge()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        for path in (SOURCE, KEYRING):
            with self.subTest(path):
                self.assertFalse(os.path.lexists(f"/{path}"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--deb", required=True)
    known, rest = parser.parse_known_args()
    OPTIONS.__dict__.update(vars(known))
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
