#!/usr/bin/env python3
"""The Debian package, as a user meets it: installed with apt, every file in place, the
velmaris:// handler known to the desktop, the installed program started under Xvfb, a link
opened with xdg-open handed to the running copy, and nothing of it left after a purge.

Installs into the system (it needs root) and purges again at the end, also when a step fails.

Usage: test_deb.py --deb PATH [unittest args]
"""

import argparse
import os
import pathlib
import subprocess
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "e2e"))
import harness  # noqa: E402

PACKAGE = "velmaris-desktop"
PROGRAM = "/usr/bin/velmaris-desktop"
MULTIARCH = subprocess.run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], capture_output=True,
                           text=True, check=True).stdout.strip()
EXPECTED_FILES = [
    PROGRAM,
    f"/usr/lib/{MULTIARCH}/velmaris-desktop/libvelmaris-shell.so",
    f"/usr/lib/{MULTIARCH}/velmaris-desktop/libvelmaris-engine.so",
    "/usr/share/applications/com.velmaris.desktop.desktop",
    "/usr/share/metainfo/com.velmaris.desktop.metainfo.xml",
    "/usr/share/doc/velmaris-desktop/copyright",
    "/usr/share/doc/velmaris-desktop/changelog.gz",
    "/usr/share/man/man1/velmaris-desktop.1.gz",
    *[f"/usr/share/icons/hicolor/{size}x{size}/apps/com.velmaris.desktop.png"
      for size in (16, 24, 32, 48, 64, 256)],
]
WINDOW_TIMEOUT = 90
COMMAND_TIMEOUT = 300
OPTIONS = argparse.Namespace()


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=COMMAND_TIMEOUT,
                          **kwargs)


def installed_paths():
    listing = run(["dpkg-query", "-L", PACKAGE])
    return listing.stdout.splitlines() if listing.returncode == 0 else []


def purge():
    return run(["apt-get", "purge", "-y", "-qq", PACKAGE],
               env={**os.environ, "DEBIAN_FRONTEND": "noninteractive"})


class DebianPackage(unittest.TestCase):
    """The steps run in order, on one installation."""

    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("installs into the system: run as root")
        cls.deb = pathlib.Path(OPTIONS.deb).resolve()
        purge()
        installed = run(["apt-get", "install", "-y", "-qq", "--no-install-recommends",
                         str(cls.deb)], env={**os.environ, "DEBIAN_FRONTEND": "noninteractive"})
        if installed.returncode != 0:
            raise RuntimeError(f"apt-get install failed:\n{installed.stdout}\n{installed.stderr}")
        cls.paths = installed_paths()

    @classmethod
    def tearDownClass(cls):
        purge()

    def test_1_package_passes_lintian_without_errors_or_warnings(self):
        result = run(["lintian", "--fail-on", "error,warning", "--display-info", str(self.deb)])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_2_every_file_is_in_place_and_valid(self):
        for path in EXPECTED_FILES:
            with self.subTest(path):
                self.assertIn(path, self.paths)
                self.assertTrue(pathlib.Path(path).is_file())
        self.assertTrue(os.access(PROGRAM, os.X_OK))
        entry = "/usr/share/applications/com.velmaris.desktop.desktop"
        self.assertIn("MimeType=x-scheme-handler/velmaris;",
                      pathlib.Path(entry).read_text().splitlines())
        for validator in (["desktop-file-validate", entry],
                          ["appstreamcli", "validate", "--no-net",
                           "/usr/share/metainfo/com.velmaris.desktop.metainfo.xml"]):
            with self.subTest(validator[0]):
                result = run(validator)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_3_desktop_knows_the_handler_of_velmaris_links(self):
        folders = harness.UserFolders()
        self.addCleanup(folders.cleanup)
        query = run(["xdg-mime", "query", "default", "x-scheme-handler/velmaris"],
                    env={"PATH": os.environ["PATH"], **folders.env()})
        self.assertEqual(query.stdout.strip(), "com.velmaris.desktop.desktop", query.stderr)

    def test_4_installed_program_shows_its_window_and_takes_a_link_from_xdg_open(self):
        folders = harness.UserFolders()
        self.addCleanup(folders.cleanup)
        xserver = harness.XServer().start()
        self.addCleanup(xserver.stop)
        # The production app origin cannot be reached from here; the window comes all the same.
        shell = harness.Shell(PROGRAM, xserver, folders).start()
        self.addCleanup(shell.kill)
        window_id, _, title = shell.wait_for_window(WINDOW_TIMEOUT)
        self.assertEqual(title, "Velmaris")

        opened = run(["xdg-open", "velmaris://auth?code=ab12"], cwd=folders.home,
                     env=shell.environment())
        self.assertEqual(opened.returncode, 0, opened.stdout + opened.stderr)
        self.assertTrue(shell.running(), "the first copy keeps running")
        self.assertEqual(len(xserver.windows()), 1, "the link went to the running copy")

        shell.close_window(window_id)
        self.assertEqual(shell.wait(WINDOW_TIMEOUT), 0, shell.stderr()[-4000:])

    def test_5_purge_leaves_nothing_outside_the_users_folders(self):
        files = [p for p in self.paths if pathlib.Path(p).is_file()]
        result = purge()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(installed_paths(), [])
        for path in [*files, f"/usr/lib/{MULTIARCH}/velmaris-desktop",
                     "/usr/share/doc/velmaris-desktop"]:
            with self.subTest(path):
                self.assertFalse(os.path.lexists(path))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--deb", required=True)
    known, rest = parser.parse_known_args()
    OPTIONS.__dict__.update(vars(known))
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
