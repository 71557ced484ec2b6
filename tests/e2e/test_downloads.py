#!/usr/bin/env python3
"""Downloads in the real web view: saved without a prompt into the private XDG download
folder under names that overwrite nothing, numbered from the server's own name, with what
hides a name's nature (controls, bidirectional marks) removed; each finished one shown
selected by the file manager once, a failed one showing nothing. The web view writes into the
private staging folder of the profile, so nothing partial is ever seen in Downloads and no
link planted there is ever followed.

Usage: test_downloads.py --program PATH --file-manager PATH [--port 3000]
"""

import os
import stat
import urllib.parse

import desktop
import e2e_case
import harness
from e2e_case import LOAD_TIMEOUT, OPTIONS, E2ECase
from webapp import page_scenarios


class Downloads(E2ECase):
    records_default_handlers = True

    def setUp(self):
        super().setUp()
        self.downloads = self.folders.home / "Downloads"
        self.downloads.mkdir()
        (self.folders.config / "user-dirs.dirs").write_text(
            'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')

        self.staging = self.folders.data / "com.velmaris.desktop" / "download-staging"

    def files(self):
        return {p.name: p.read_bytes() for p in self.downloads.iterdir() if p.is_file()}

    def entries(self):
        """Every name in Downloads, whatever it is: files, folders, links."""
        return sorted(p.name for p in self.downloads.iterdir())

    def staged(self):
        """The files in the download places of the staging folder."""
        if not self.staging.is_dir():
            return []
        return sorted(p.name for place in self.staging.iterdir() if place.is_dir()
                      for p in place.iterdir())

    @staticmethod
    def shown(calls):
        return [urllib.parse.unquote(urllib.parse.urlsplit(uri).path)
                for call in calls for uri in call["uris"]]

    @staticmethod
    def download(name, **options):
        """The /__download query for an attachment named `name`."""
        return urllib.parse.urlencode({"name": name, **options})

    def test_same_name_twice_while_both_run_and_a_failed_one(self):
        manager = self.start_file_manager(OPTIONS.file_manager)
        # The first attachment is still arriving when the second starts (a pause between its
        # halves), so the first file is not in Downloads yet when the second name is chosen.
        self.app.next_page(page_scenarios.downloads(
            "name=report.pdf&size=1000&fill=a&pause=3",
            "name=report.pdf&size=2000&fill=b&pause=3",
            "name=broken.bin&size=4000&drop=1&pause=1", spacing_ms=1500))
        shell = self.start_shell()

        def failures():
            return [line for line in shell.stderr().splitlines()
                    if line.startswith("download failed: ")]

        # The failed download ends last: the engine tries to resume it a few times first.
        harness.wait_until(failures, LOAD_TIMEOUT, "the failed download to be reported")
        calls = harness.wait_until(lambda: len(manager.calls()) >= 2 and manager.calls(),
                                   LOAD_TIMEOUT, "the file manager to be asked twice")
        desktop.settle(2)  # room for a wrong third call (the failed download) to show up
        calls = manager.calls()
        shown = sorted(self.shown(calls))
        self.assertEqual([c["method"] for c in calls], ["ShowItems", "ShowItems"], calls)
        self.assertEqual(shown, sorted([str(self.downloads / "report.pdf"),
                                        str(self.downloads / "report (1).pdf")]))
        # Which of the two gets the plain name is the engine's order of requests, which a
        # busy machine can turn around; neither overwrites the other.
        files = self.files()
        self.assertEqual(sorted([files.get("report.pdf"), files.get("report (1).pdf")]),
                         [b"a" * 1000, b"b" * 2000])
        self.assertEqual(self.entries(), ["report (1).pdf", "report.pdf"],
                         "a failed download leaves nothing in Downloads, not even a part")
        self.assertEqual(self.staged(), [], "nor in the staging folder")
        self.assertEqual(self.handlers.received(), [], "no folder opened besides")
        self.assertEqual(len(failures()), 1, self.output(shell))
        self.assertRegex(failures()[0], r"^download failed: broken\.bin from http://localhost:\d+"
                                      r"/__download\?name=broken\.bin&size=4000&drop=1&pause=1: .+")

    def test_without_a_file_manager_the_folder_opens(self):
        # An earlier run's leftovers in a staging folder someone made readable to all.
        (self.staging / "7").mkdir(parents=True)
        (self.staging / "7" / "old.pdf.download").write_bytes(b"partial")
        self.staging.chmod(0o755)
        # No session bus at all: the containing folder goes to the default folder handler.
        self.app.next_page(page_scenarios.downloads("name=notes.txt&size=10"))
        self.start_shell()
        received = self.handlers.wait_for(1, LOAD_TIMEOUT)
        self.assertEqual(received, [str(self.downloads)])
        self.assertEqual(self.files(), {"notes.txt": b"v" * 10})
        self.assertEqual(stat.S_IMODE(self.staging.lstat().st_mode), 0o700)
        self.assertEqual(list(self.staging.iterdir()), [], "emptied at start and after")

    def test_links_at_every_name_the_web_view_could_use_are_never_followed(self):
        manager = self.start_file_manager(OPTIONS.file_manager)
        outside = self.folders.root / "outside"
        outside.mkdir()
        (outside / "existing.pdf").write_bytes(b"outside")
        # The final name and the intermediate names the web engine uses beside it, for the
        # name itself and its first number; every other one a link to a file outside,
        # the rest dangling links into the same folder.
        names = ["secret.pdf", "secret.pdf.download", "secret.pdf.crdownload",
                 "secret (1).pdf.download", "secret (1).pdf.crdownload",
                 "Unconfirmed 1.crdownload"]
        links = {}
        for index, name in enumerate(names):
            target = outside / ("existing.pdf" if index % 2 else f"new-{index}.pdf")
            os.symlink(target, self.downloads / name)
            links[name] = str(target)

        self.app.next_page(page_scenarios.downloads(
            self.download("secret.pdf", size=6000, fill="s", pause=2)))
        self.start_shell()
        calls = harness.wait_until(manager.calls, LOAD_TIMEOUT, "the file manager to be asked")

        self.assertEqual(self.shown(calls), [str(self.downloads / "secret (1).pdf")])
        self.assertEqual((self.downloads / "secret (1).pdf").read_bytes(), b"s" * 6000)
        for name, target in links.items():
            self.assertEqual(os.readlink(self.downloads / name), target, name)
        self.assertEqual(sorted(p.name for p in outside.iterdir()), ["existing.pdf"],
                         "no byte landed outside Downloads")
        self.assertEqual((outside / "existing.pdf").read_bytes(), b"outside")

    def test_names_the_rule_gives_next_to_files_folders_links_and_for_long_names(self):
        manager = self.start_file_manager(OPTIONS.file_manager)
        (self.downloads / "collide.pdf").write_bytes(b"file")
        (self.downloads / "collide (1).pdf").mkdir()
        os.symlink(self.folders.root / "nowhere", self.downloads / "collide (2).pdf")
        # 300 bytes, two per letter: a file name may have 255, and the stem loses whole
        # letters, keeping the extension and the number.
        long_name = "\u00e9" * 148 + ".pdf"
        shortened = "\u00e9" * 125 + ".pdf"
        numbered = "\u00e9" * 123 + " (1).pdf"
        self.assertEqual(len(long_name.encode()), 300)
        (self.downloads / shortened).write_bytes(b"earlier")

        self.app.next_page(page_scenarios.downloads(
            self.download("collide.pdf", size=100, fill="c"),
            self.download(long_name, size=200, fill="l")))
        self.start_shell()
        calls = harness.wait_until(lambda: len(manager.calls()) >= 2 and manager.calls(),
                                   LOAD_TIMEOUT, "the file manager to be asked twice")

        self.assertEqual(sorted(self.shown(calls)), sorted([
            str(self.downloads / "collide (3).pdf"), str(self.downloads / numbered)]))
        self.assertEqual((self.downloads / "collide (3).pdf").read_bytes(), b"c" * 100)
        self.assertEqual((self.downloads / numbered).read_bytes(), b"l" * 200)
        self.assertEqual(len(numbered.encode()), 254)
        self.assertEqual((self.downloads / shortened).read_bytes(), b"earlier")
        self.assertEqual((self.downloads / "collide.pdf").read_bytes(), b"file")
        self.assertTrue((self.downloads / "collide (2).pdf").is_symlink())

    def test_a_name_taken_while_the_download_runs_is_not_overwritten(self):
        manager = self.start_file_manager(OPTIONS.file_manager)
        self.app.next_page(page_scenarios.downloads(
            self.download("late.pdf", size=8000, fill="d", pause=8)))
        self.start_shell()
        # The web view is writing the first half, under the chosen name, in the staging
        # folder; Downloads shows nothing of it.
        harness.wait_until(lambda: any(n.startswith("late.pdf") for n in self.staged()),
                           LOAD_TIMEOUT, "the download to start in the staging folder")
        self.assertEqual(self.entries(), [], "a partial file is out of sight")
        (self.downloads / "late.pdf").write_bytes(b"mine")

        calls = harness.wait_until(manager.calls, LOAD_TIMEOUT, "the file manager to be asked")
        self.assertEqual(self.shown(calls), [str(self.downloads / "late (1).pdf")])
        self.assertEqual((self.downloads / "late.pdf").read_bytes(), b"mine")
        self.assertEqual((self.downloads / "late (1).pdf").read_bytes(), b"d" * 8000)
        self.assertEqual(self.staged(), [])


    def test_names_servers_send_are_saved_under_the_rule_s_name(self):
        manager = self.start_file_manager(OPTIONS.file_manager)
        # Each run: (what is in Downloads before, [(address, saved as)]). The name the rule
        # starts from is the server's, not the web engine's numbered or folder-derived guess;
        # each name that falls back to "download" comes in a run of its own.
        rlo = "report\u202efdp.exe"  # shows as "reportexe.pdf" with the control kept
        runs = [
            ([".env", "archive.tar.gz"], [
                ("/__download?" + self.download(".env", fill="e"), ".env (1)"),
                ("/__download?" + self.download("archive.tar.gz", fill="a"),
                 "archive.tar (1).gz"),
                ("/__download?" + self.download("..", fill="p"), "download"),
                ("/__download?" + self.download(rlo, fill="r"), "reportfdp.exe"),
                ("/__download?" + self.download("statement 7.csv", fill="s", plain=1),
                 "statement 7.csv"),
                ("/__files/ledger.ods?fill=l", "ledger.ods"),
            ]),
            ([], [("/__download?" + self.download(".", fill="c"), "download")]),
            # No name from the server, and none in the address.
            ([], [("/__files/?fill=n", "download")]),
        ]
        shown = 0
        for index, (present, rows) in enumerate(runs):
            with self.subTest(run=index):
                for entry in self.downloads.iterdir():
                    entry.unlink()
                for name in present:
                    (self.downloads / name).write_bytes(b"before")
                self.app.next_page(page_scenarios.download_addresses(
                    *(address for address, _ in rows)))
                shell = self.start_shell()
                shown += len(rows)
                harness.wait_until(lambda: len(manager.calls()) >= shown, LOAD_TIMEOUT,
                                   f"the file manager to be asked {shown} times")
                shell.kill()
                expected = {saved: urllib.parse.parse_qs(address.split("?")[1])["fill"][0]
                            for address, saved in rows}
                for name in present:
                    expected.setdefault(name, "before")
                self.assertEqual(
                    {name: content[:1].decode() if content != b"before" else "before"
                     for name, content in self.files().items()},
                    expected, self.output(shell))
                self.assertEqual(self.staged(), [])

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
    e2e_case.main("--file-manager")
