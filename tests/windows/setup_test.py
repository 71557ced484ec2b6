#!/usr/bin/env python3
"""The Windows setup (VelmarisSetup-<version>.exe) installed, upgraded and removed under Wine,
in the build's prefix: a silent install with both shortcuts and the uninstall entry; the
installed program started on the stand-in WebView2 runtime, registering its scheme; the setup
run again over that running copy, which it closes through its single-instance window before it
upgrades the install in place; a copy that does not close, which stops a silent setup before it
changes anything; the WebView2 runtime check; silent uninstalls with and without /REMOVEDATA.

The user's desktop folder is a folder of the test for its time (Wine links it to the home
folder of the machine). Every wait has a hard timeout.
"""
import argparse
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import pefile

import shell_link
import wine_shell
from wine_shell import START_TIMEOUT

OPTIONS = None
IDENTIFIER = "com.velmaris.desktop"
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall" + "\\" + IDENTIFIER
SCHEME_KEY = r"HKCU\Software\Classes\velmaris"
RUNTIME_CLIENT = r"Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
MACHINE_RUNTIME_KEY = r"HKLM\SOFTWARE\WOW6432Node" + "\\" + RUNTIME_CLIENT
USER_RUNTIME_KEY = r"HKCU\Software" + "\\" + RUNTIME_CLIENT
SHELL_FOLDERS_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders"
MISSING_RUNTIME = ("The Microsoft Edge WebView2 Runtime is not installed; Velmaris needs it to "
                   "start. Download: https://developer.microsoft.com/microsoft-edge/webview2/")
SETUP_TIMEOUT = 120
# The setup gives a running copy 15 s to close.
CLOSE_SECONDS = 15
PROGRAM_FILES = ["WebView2Loader.dll", "uninstall.exe", "velmaris-desktop.exe"]


def full_key(key):
    """A key as .reg files spell it."""
    root, rest = key.split("\\", 1)
    return {"HKCU": "HKEY_CURRENT_USER", "HKLM": "HKEY_LOCAL_MACHINE"}[root] + "\\" + rest


class Machine:
    """The build's prefix as the setup meets it: the install folder, the shortcuts, the
    registry and the setup's log; `clean` puts it back to "never installed"."""

    def __init__(self, session, desktop):
        self.wine = session.wine
        self.tools = session.program.tools
        self.prefix = self.wine.prefix
        self.local = self.wine.shell_folder("Local AppData")
        self.install_folder = self.local + r"\Programs\Velmaris"
        self.profile_folder = self.local + "\\" + IDENTIFIER
        self.start_menu_shortcut = self.wine.shell_folder("Programs") + r"\Velmaris.lnk"
        temp = self.wine.run(["cmd", "/c", "echo %TEMP%"]).stdout.decode().strip()
        self.log_file = temp + r"\VelmarisSetup.log"
        # The desktop: a folder of the test, for its time.
        self.saved_desktop = self._user_shell_folder("Desktop")
        self._set_user_shell_folder("Desktop", self.wine.windows_path(desktop))
        self.desktop_shortcut = self.wine.windows_path(desktop) + r"\Velmaris.lnk"

    def _user_shell_folder(self, name):
        values = next(iter(self.wine.reg_query(SHELL_FOLDERS_KEY).values()), {})
        return values.get(name, (None, None))[1]

    def _set_user_shell_folder(self, name, path):
        self.wine.run(["reg", "add", SHELL_FOLDERS_KEY, "/v", name, "/t", "REG_EXPAND_SZ", "/d",
                       path, "/f"])

    def close(self):
        self.clean()
        if self.saved_desktop:
            self._set_user_shell_folder("Desktop", self.saved_desktop)

    def unix(self, windows_path):
        """Where a path of the prefix's drives is on this machine."""
        drive, rest = windows_path[0].lower(), windows_path[3:].replace("\\", "/")
        if drive == "z":
            return "/" + rest
        return os.path.join(self.prefix, "drive_" + drive, rest)

    def exists(self, windows_path):
        return os.path.lexists(self.unix(windows_path))

    def clean(self):
        for path in (self.install_folder, self.profile_folder):
            shutil.rmtree(self.unix(path), ignore_errors=True)
        for path in (self.start_menu_shortcut, self.desktop_shortcut, self.log_file):
            if self.exists(path):
                os.unlink(self.unix(path))
        self.wine.reg_import("".join(f"[-{full_key(key)}]\r\n" for key in (
            UNINSTALL_KEY, SCHEME_KEY, MACHINE_RUNTIME_KEY, USER_RUNTIME_KEY)))

    def set_runtimes(self, machine_version, user_version):
        """The runtime's "pv" per machine and per user; None: no key."""
        text = ""
        for key, version in ((MACHINE_RUNTIME_KEY, machine_version),
                             (USER_RUNTIME_KEY, user_version)):
            text += f"[-{full_key(key)}]\r\n"
            if version is not None:
                text += f'[{full_key(key)}]\r\n"pv"={wine_shell.reg_string(version)}\r\n'
        self.wine.reg_import(text)

    def run_setup(self, *args, setup=None):
        """Runs the setup to its end with a fresh log; (exit code, seconds taken)."""
        if self.exists(self.log_file):
            os.unlink(self.unix(self.log_file))
        started = time.monotonic()
        result = self.wine.run([setup or OPTIONS.setup, *args], timeout=SETUP_TIMEOUT)
        return result.returncode, time.monotonic() - started

    def uninstall(self, *args):
        """Runs the uninstall entry's QuietUninstallString, as a deployment tool would, and
        waits for the uninstaller's copy in the temporary folder, which does the work after
        the command itself has returned, to write its last line."""
        command = self.uninstall_entry()["QuietUninstallString"]
        program = command[1:command.index('"', 1)]
        if self.exists(self.log_file):
            os.unlink(self.unix(self.log_file))
        result = self.wine.run([program, *command[len(program) + 2:].split(), *args],
                               timeout=SETUP_TIMEOUT)
        deadline = time.monotonic() + SETUP_TIMEOUT
        while not any(line.startswith("uninstalled ") for line in self.log()):
            if time.monotonic() > deadline:
                raise AssertionError(f"the uninstaller did not finish; log: {self.log()}")
            time.sleep(0.2)
        return result.returncode

    def log(self):
        try:
            with open(self.unix(self.log_file), encoding="utf-16") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def uninstall_entry(self):
        """{value name: data} of the uninstall entry; DWORDs as numbers."""
        values = self.wine.reg_query(UNINSTALL_KEY).get(full_key(UNINSTALL_KEY), {})
        return {name: int(data, 16) if kind == "REG_DWORD" else data
                for name, (kind, data) in values.items()}

    def scheme_command(self):
        keys = self.wine.reg_query(SCHEME_KEY)
        values = keys.get(r"HKEY_CURRENT_USER\Software\Classes\velmaris\shell\open\command", {})
        return values.get("", (None, None))[1]

    def installed_files(self):
        folder = self.unix(self.install_folder)
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else None


class InstalledProgram:
    """The installed velmaris-desktop.exe as wine_shell.Run starts it; its transcript and
    script live in a folder of the test, not in the install folder."""

    def __init__(self, machine, folder):
        self.wine = machine.wine
        # Started by its Windows path: the path it registers for its scheme.
        self.exe = machine.install_folder + r"\velmaris-desktop.exe"
        self.folder = folder
        self.tools = machine.tools


def version_block(path):
    pe = pefile.PE(path, fast_load=False)
    strings = {}
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    pe.close()
    return strings


class SetupCase(unittest.TestCase):
    """A session of the prefix with a clean machine before and after."""

    @classmethod
    def setUpClass(cls):
        cls.session = wine_shell.Session(OPTIONS)
        cls.folder = tempfile.mkdtemp(prefix="velmaris-setup-")
        os.mkdir(os.path.join(cls.folder, "Desktop"))
        cls.machine = Machine(cls.session, os.path.join(cls.folder, "Desktop"))
        cls.machine.clean()
        try:
            cls.run_steps()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.machine.close()
        cls.session.close()
        shutil.rmtree(cls.folder, ignore_errors=True)


class InstallUpgradeUninstall(SetupCase):
    @classmethod
    def run_steps(cls):
        machine = cls.machine
        # A silent install, with the desktop shortcut, where no WebView2 runtime is known.
        cls.install_status, _ = machine.run_setup("/S", "/DESKTOPSHORTCUT")
        cls.install_log = machine.log()
        cls.files = machine.installed_files()
        cls.loader_as_shipped = filecmp.cmp(
            machine.unix(machine.install_folder + r"\WebView2Loader.dll"), OPTIONS.loader,
            shallow=False)
        cls.shortcuts = {name: shell_link.read(machine.unix(path))
                         for name, path in (("start menu", machine.start_menu_shortcut),
                                            ("desktop", machine.desktop_shortcut))
                         if machine.exists(path)}
        cls.entry = machine.uninstall_entry()
        cls.size_kib = sum(os.path.getsize(machine.unix(machine.install_folder + "\\" + name))
                           for name in PROGRAM_FILES) // 1024
        installed_exe = machine.unix(machine.install_folder + r"\velmaris-desktop.exe")
        cls.version_block = version_block(installed_exe)

        # The installed program on the stand-in runtime (in place of the real loader, which
        # needs a runtime Wine does not have), then the setup again while it runs, as an
        # upgrade over an older version of which a runtime is known for this user.
        loader = machine.unix(machine.install_folder + r"\WebView2Loader.dll")
        shutil.copy(OPTIONS.standin, loader)
        program = InstalledProgram(machine, cls.folder)
        cls.shell = wine_shell.Run(program, [], {}, None, 96, "installed")
        try:
            cls.shell.wait_for_stdout("window: ", START_TIMEOUT)
            cls.shell.wait_for(lambda line: line.get("event") == "NavigationCompleted",
                               "the first load", START_TIMEOUT)
            cls.registered_command = machine.scheme_command()
            machine.wine.run(["reg", "add", UNINSTALL_KEY, "/v", "DisplayVersion", "/t",
                              "REG_SZ", "/d", "0.9.0", "/f"])
            machine.set_runtimes(None, "124.0.2478.51")
            cls.upgrade_status, _ = machine.run_setup("/S")
            cls.upgrade_log = machine.log()
            cls.program_status = cls.shell.wait()
        finally:
            cls.shell.stop()
        cls.loader_is_the_sdks = filecmp.cmp(loader, OPTIONS.loader, shallow=False)
        cls.upgraded_entry = machine.uninstall_entry()
        cls.desktop_shortcut_kept = machine.exists(machine.desktop_shortcut)

        # A silent uninstall: the program's own registration of the scheme points here.
        cls.uninstall_status = machine.uninstall()
        cls.uninstall_log = machine.log()
        cls.after_uninstall = {
            "install folder": machine.exists(machine.install_folder),
            "start menu shortcut": machine.exists(machine.start_menu_shortcut),
            "desktop shortcut": machine.exists(machine.desktop_shortcut),
            "uninstall entry": bool(machine.uninstall_entry()),
            "scheme registration": machine.scheme_command() is not None,
        }
        cls.profile_kept = machine.exists(machine.profile_folder)

    def test_silent_install_puts_the_program_into_the_users_programs_folder(self):
        self.assertEqual(self.install_status, 0, self.install_log)
        self.assertEqual(self.files, PROGRAM_FILES)
        self.assertTrue(self.loader_as_shipped, "the SDK's WebView2Loader.dll")
        self.assertEqual(self.version_block["FileVersion"], "1.0.0")
        self.assertEqual(self.install_log[-1],
                         "installed Velmaris 1.0.0 into " + self.machine.install_folder)

    def test_both_shortcuts_start_the_installed_program(self):
        self.assertEqual(sorted(self.shortcuts), ["desktop", "start menu"])
        exe = self.machine.install_folder + r"\velmaris-desktop.exe"
        for name, link in self.shortcuts.items():
            with self.subTest(shortcut=name):
                self.assertEqual(link["target"].lower(), exe.lower())
                self.assertEqual(link["working_dir"].lower(),
                                 self.machine.install_folder.lower())
                self.assertEqual(link["arguments"], "")
                self.assertEqual(link["description"], "Velmaris")
                self.assertEqual((link["icon_location"].lower(), link["icon_index"]),
                                 (exe.lower(), 0))
        # Wine accepts the AppUserModelID (the setup logs no failure) but keeps none in the
        # file: only Windows shows it.
        self.assertFalse([line for line in self.install_log if "AppUserModelID" in line])

    def test_uninstall_entry_names_the_version_block_and_the_uninstaller(self):
        folder = self.machine.install_folder
        self.assertEqual(self.entry, {
            "DisplayName": self.version_block["ProductName"],
            "DisplayVersion": self.version_block["ProductVersion"],
            "Publisher": self.version_block["CompanyName"],
            "DisplayIcon": folder + r"\velmaris-desktop.exe,0",
            "InstallLocation": folder,
            "UninstallString": f'"{folder}\\uninstall.exe"',
            "QuietUninstallString": f'"{folder}\\uninstall.exe" /S',
            "EstimatedSize": self.entry.get("EstimatedSize"),
            "NoModify": 1,
            "NoRepair": 1,
        })
        self.assertEqual(self.version_block["ProductName"], "Velmaris")
        self.assertAlmostEqual(self.entry["EstimatedSize"], self.size_kib,
                               delta=len(PROGRAM_FILES))

    def test_silent_install_without_a_runtime_logs_it_and_goes_on(self):
        self.assertIn(MISSING_RUNTIME, self.install_log)

    def test_installed_program_starts_and_registers_the_scheme_for_itself(self):
        exe = self.machine.install_folder + r"\velmaris-desktop.exe"
        self.assertEqual(self.registered_command, f'"{exe}" "%1"')

    def test_setup_over_the_running_copy_closes_it_and_upgrades_in_place(self):
        self.assertEqual(self.upgrade_status, 0, self.upgrade_log)
        self.assertIn("Velmaris: the running copy has closed", self.upgrade_log)
        # Closed as by its user: the window and the web view closed, status 0.
        self.assertEqual(self.program_status, 0, self.shell.output())
        self.assertEqual(len(self.shell.transcript.calls("Close")), 1)
        self.assertTrue(self.loader_is_the_sdks, "the files were replaced")
        self.assertEqual(self.upgraded_entry["DisplayVersion"], "1.0.0")
        self.assertEqual(self.upgraded_entry["InstallLocation"], self.machine.install_folder)
        self.assertTrue(self.desktop_shortcut_kept, "the earlier desktop shortcut stays")
        self.assertIn("WebView2 Runtime 124.0.2478.51 found", self.upgrade_log)

    def test_silent_uninstall_removes_the_program_and_keeps_the_users_data(self):
        self.assertEqual(self.uninstall_status, 0)
        self.assertEqual(self.after_uninstall, dict.fromkeys(self.after_uninstall, False),
                         self.uninstall_log)
        self.assertIn("removed the velmaris:// link registration", self.uninstall_log)
        self.assertTrue(self.profile_kept, "the profile folder stays")
        self.assertIn("kept the user's data, " + self.machine.profile_folder, self.uninstall_log)


class UninstallRemovingData(SetupCase):
    """/REMOVEDATA, and a scheme registration of a copy elsewhere, which stays."""

    OTHER_COPY = r'"C:\Portable\Velmaris\velmaris-desktop.exe" "%1"'

    @classmethod
    def run_steps(cls):
        machine = cls.machine
        cls.install_status, _ = machine.run_setup("/S")
        # What the program keeps of its user, and another copy's registration of the scheme.
        profile = machine.unix(machine.profile_folder)
        os.makedirs(os.path.join(profile, "EBWebView", "Default"))
        with open(os.path.join(profile, "EBWebView", "Default", "Cookies"), "wb") as f:
            f.write(b"cookies")
        machine.wine.run(["reg", "add", SCHEME_KEY + r"\shell\open\command", "/ve", "/d",
                          cls.OTHER_COPY, "/f"])
        cls.uninstall_status = machine.uninstall("/REMOVEDATA")
        cls.log = machine.log()
        cls.profile_kept = machine.exists(machine.profile_folder)
        cls.install_folder_kept = machine.exists(machine.install_folder)
        cls.scheme_command = machine.scheme_command()

    def test_uninstall_with_removedata_removes_the_profile_folder_too(self):
        self.assertEqual((self.install_status, self.uninstall_status), (0, 0))
        self.assertFalse(self.install_folder_kept)
        self.assertFalse(self.profile_kept, self.log)
        self.assertIn("removed the user's data, " + self.machine.profile_folder, self.log)

    def test_another_copys_scheme_registration_stays(self):
        self.assertEqual(self.scheme_command, self.OTHER_COPY)
        self.assertIn("kept the velmaris:// link registration, which starts " + self.OTHER_COPY,
                      self.log)


class RunningCopyThatDoesNotClose(SetupCase):
    """A copy that ignores WM_CLOSE: the silent setup waits its time, stops with exit code 2
    and a line that says why, and changes nothing. The copy is left running, never killed."""

    @classmethod
    def run_steps(cls):
        machine = cls.machine
        machine.run_setup("/S")
        machine.wine.run(["reg", "add", UNINSTALL_KEY, "/v", "DisplayVersion", "/t", "REG_SZ",
                          "/d", "0.9.0", "/f"])
        copy = subprocess.Popen(machine.wine.command([OPTIONS.unresponsive_copy]),
                                env=machine.wine.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        output = wine_shell.StreamReader(copy.stdout)
        try:
            deadline = time.monotonic() + START_TIMEOUT
            while "ready" not in output.text():
                if copy.poll() is not None or time.monotonic() > deadline:
                    raise AssertionError(f"the unresponsive copy did not start: {output.text()}")
                time.sleep(0.1)
            cls.status, cls.seconds = machine.run_setup("/S")
            cls.log = machine.log()
            cls.copy_still_runs = copy.poll() is None
        finally:
            # The test's own stand-in, not the program: ending it is the test's business.
            os.killpg(copy.pid, 9)
            copy.wait(10)
            copy.stdout.close()
        cls.entry = machine.uninstall_entry()

    def test_silent_setup_stops_with_exit_code_2_after_its_wait(self):
        self.assertEqual(self.status, 2, self.log)
        self.assertGreaterEqual(self.seconds, CLOSE_SECONDS)
        self.assertTrue(self.copy_still_runs)
        self.assertEqual(self.log[-1], "Velmaris is still running and did not close within "
                         f"{CLOSE_SECONDS} s; stopped, nothing was changed.")

    def test_nothing_was_changed(self):
        self.assertEqual(self.entry["DisplayVersion"], "0.9.0")


class WebView2RuntimeCheck(SetupCase):
    """The EdgeUpdate client keys, per machine and per user, as a silent setup reads them."""

    CASES = [
        # (per-machine "pv", per-user "pv", found)
        (None, None, False),
        ("124.0.2478.51", None, True),
        ("0.0.0.0", None, False),
        ("", "124.0.2478.51", True),
        (None, "0.0.0.0", False),
    ]

    @classmethod
    def run_steps(cls):
        machine = cls.machine
        cls.logs = []
        for machine_version, user_version, _ in cls.CASES:
            machine.set_runtimes(machine_version, user_version)
            machine.run_setup("/S")
            cls.logs.append(machine.log())

    def test_runtime_is_found_through_either_key_with_a_real_version(self):
        for (machine_version, user_version, found), log in zip(self.CASES, self.logs):
            with self.subTest(machine=machine_version, user=user_version):
                self.assertEqual(MISSING_RUNTIME not in log, found, log)
                self.assertEqual(log[-1], "installed Velmaris 1.0.0 into " +
                                 self.machine.install_folder, "a silent setup goes on")


class SignedSetup(SetupCase):
    """make-setup with a throwaway self-signed certificate, made here: the setup, and the
    program and the uninstaller it installs, carry a well-formed Authenticode signature that
    verifies against that certificate. A wrong password makes no setup at all."""

    SIGNER = "/CN=Velmaris test signer"

    @classmethod
    def run_steps(cls):
        folder = cls.folder
        cls.certificate = os.path.join(folder, "signer.pem")
        key = os.path.join(folder, "signer.key")
        pkcs12 = os.path.join(folder, "signer.p12")
        password = os.urandom(12).hex()
        for command in (
            ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
             cls.certificate, "-days", "2", "-subj", cls.SIGNER, "-addext",
             "extendedKeyUsage=codeSigning"],
            ["openssl", "pkcs12", "-export", "-inkey", key, "-in", cls.certificate, "-out",
             pkcs12, "-passout", "pass:" + password],
        ):
            subprocess.run(command, check=True, capture_output=True, timeout=60)

        def make_setup(output, password):
            env = dict(os.environ, VELMARIS_SIGN_PKCS12=pkcs12, VELMARIS_SIGN_PASSWORD=password)
            return subprocess.run([OPTIONS.make_setup, "--output", output, *OPTIONS.setup_inputs],
                                  env=env, capture_output=True, text=True, timeout=SETUP_TIMEOUT)

        cls.setup = os.path.join(folder, "VelmarisSetup-signed.exe")
        cls.made = make_setup(cls.setup, password)
        cls.wrong_password_setup = os.path.join(folder, "VelmarisSetup-wrong-password.exe")
        cls.wrong_password = make_setup(cls.wrong_password_setup, password + "x")

        install = os.path.join(folder, "Installed")
        cls.install_status, _ = cls.machine.run_setup(
            "/S", "/D=" + cls.machine.wine.windows_path(install), setup=cls.setup)
        cls.installed = {name: os.path.join(install, name)
                         for name in ("velmaris-desktop.exe", "uninstall.exe")}

    def verify(self, path):
        result = subprocess.run(["osslsigncode", "verify", "-CAfile", self.certificate, "-in",
                                 path], capture_output=True, text=True, timeout=60)
        with self.subTest(file=os.path.basename(path)):
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertIn("Signature verification: ok", result.stdout)
            self.assertIn("Subject: " + self.SIGNER, result.stdout)
            self.assertIn("Message digest algorithm  : SHA256", result.stdout)

    def test_setup_is_signed(self):
        self.assertEqual(self.made.returncode, 0, self.made.stdout + self.made.stderr)
        self.verify(self.setup)

    def test_installed_program_and_uninstaller_are_signed(self):
        self.assertEqual(self.install_status, 0, self.machine.log())
        for path in self.installed.values():
            self.verify(path)

    def test_a_wrong_password_makes_no_setup(self):
        self.assertNotEqual(self.wrong_password.returncode, 0)
        self.assertFalse(os.path.exists(self.wrong_password_setup))


def parse_arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--setup", required=True)
    parser.add_argument("--loader", required=True, help="the SDK's WebView2Loader.dll")
    parser.add_argument("--unresponsive-copy", required=True)
    parser.add_argument("--make-setup", required=True)
    # Last: make-setup's own options, all but --output.
    parser.add_argument("--setup-inputs", nargs=argparse.REMAINDER, required=True)
    return wine_shell.parse_arguments(parser)


if __name__ == "__main__":
    OPTIONS, rest = parse_arguments()
    unittest.main(argv=[sys.argv[0], "-v", *rest])
