"""Stand-ins for the user's desktop, for end-to-end tests: a default browser (and mail and
folder handler) registered in private XDG folders, a file manager and a notification service on
a private session bus, and NetworkManager on a private system bus. Each records what the shell
hands it (or what it told the shell), so a test can read exactly what arrived.

Python standard library only. Every wait has a hard timeout; every process started here is
ended here, by its own id.
"""

import json
import os
import pathlib
import select
import subprocess
import sys
import time

import harness

HERE = pathlib.Path(__file__).resolve().parent

RECORDER = """#!{python}
# A stand-in default handler: appends its arguments, as one JSON line, to the record file.
import json, sys
with open({record!r}, "a", encoding="utf-8") as out:
    out.write(json.dumps(sys.argv[1:]) + "\\n")
"""


class DefaultHandlers:
    """One recording program registered, in the private XDG folders of `folders`, as the
    default handler of web, mail and telephone addresses and of folders. xdg-open (what
    QDesktopServices runs outside a desktop session) finds it through mimeapps.list."""

    MIME_TYPES = ("x-scheme-handler/http", "x-scheme-handler/https", "x-scheme-handler/mailto",
                  "x-scheme-handler/tel", "inode/directory")

    def __init__(self, folders):
        self.record = folders.root / "default-handler.jsonl"
        program = folders.root / "bin" / "velmaris-fake-handler"
        program.parent.mkdir(exist_ok=True)
        program.write_text(RECORDER.format(python=sys.executable, record=str(self.record)))
        program.chmod(0o755)
        applications = folders.data / "applications"
        applications.mkdir(parents=True, exist_ok=True)
        (applications / "velmaris-fake-handler.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Fake handler\n"
            f"Exec={program} %u\nMimeType={';'.join(self.MIME_TYPES)};\n")
        lines = "".join(f"{mime}=velmaris-fake-handler.desktop\n" for mime in self.MIME_TYPES)
        (folders.config / "mimeapps.list").write_text("[Default Applications]\n" + lines)

    def received(self):
        """Every address handed over so far, in order."""
        if not self.record.exists():
            return []
        return [json.loads(line)[0] for line in self.record.read_text().splitlines() if line]

    def wait_for(self, count, timeout):
        return harness.wait_until(lambda: len(self.received()) >= count and self.received(),
                                  timeout, f"{count} address(es) at the default handler")


class SessionBus:
    """A private D-Bus session bus (dbus-daemon) in `folders`."""

    SOCKET_NAME = "bus"

    def __init__(self, folders, start_timeout=20):
        self.folders = folders
        self.start_timeout = start_timeout
        self.address = None
        self._daemon = None

    def start(self):
        socket_path = self.folders.root / self.SOCKET_NAME
        self._daemon = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address",
             f"--address=unix:path={socket_path}"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        ready, _, _ = select.select([self._daemon.stdout], [], [], self.start_timeout)
        line = self._daemon.stdout.readline().decode().strip() if ready else ""
        if not line:
            self.stop()
            raise RuntimeError("dbus-daemon did not report its address")
        self.address = line
        return self

    def stop(self):
        harness._stop(self._daemon)
        if self._daemon is not None:
            self._daemon.stdout.close()
        self._daemon = None

    def env(self):
        return {"DBUS_SESSION_BUS_ADDRESS": self.address}


class SystemBus(SessionBus):
    """A private bus that programs given `env()` take for the system bus: a session bus's
    daemon (which lets anyone own any name), named in DBUS_SYSTEM_BUS_ADDRESS."""

    SOCKET_NAME = "system-bus"

    def env(self):
        return {"DBUS_SYSTEM_BUS_ADDRESS": self.address}


class RecordingService:
    """A stand-in D-Bus service (one of the fake_*.cpp programs) on `bus` that records each
    call it gets as a JSON line in `folders.root / record_name`."""

    def __init__(self, program, bus, folders, record_name, start_timeout=30):
        self.program = str(program)
        self.bus = bus
        self.record = folders.root / record_name
        self.start_timeout = start_timeout
        self._process = None

    def start(self):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), **self.bus.env()}
        self._process = subprocess.Popen([self.program, str(self.record)], env=env,
                                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                         stdin=subprocess.PIPE)
        ready, _, _ = select.select([self._process.stdout], [], [], self.start_timeout)
        line = self._process.stdout.readline().decode().strip() if ready else ""
        if line != "ready":
            self.stop()
            raise RuntimeError(f"{os.path.basename(self.program)} did not start")
        return self

    def stop(self):
        harness._stop(self._process)
        if self._process is not None:
            self._process.stdout.close()
            self._process.stdin.close()
        self._process = None

    def tell(self, command):
        """Sends one command line to the service."""
        self._process.stdin.write(command.encode() + b"\n")
        self._process.stdin.flush()

    def wait_for_line(self, expected, timeout):
        """Waits for the service to print `expected` on a line of its own."""
        deadline = time.monotonic() + timeout
        while True:
            remaining = deadline - time.monotonic()
            ready, _, _ = select.select([self._process.stdout], [], [], max(remaining, 0))
            if not ready:
                raise TimeoutError(f"{os.path.basename(self.program)} did not say {expected!r} "
                                   f"within {timeout} s")
            line = self._process.stdout.readline().decode()
            if not line:
                raise RuntimeError(f"{os.path.basename(self.program)} ended")
            if line.strip() == expected:
                return

    def calls(self):
        if not self.record.exists():
            return []
        return [json.loads(line) for line in self.record.read_text().splitlines() if line]


class FakeFileManager(RecordingService):
    """tests/e2e/fake_file_manager.cpp on `bus`: records every ShowItems call."""

    def __init__(self, program, bus, folders):
        super().__init__(program, bus, folders, "file-manager.jsonl")


class FakeNetworkManager(RecordingService):
    """tests/e2e/fake_network_manager.cpp on a system `bus`: reports the network online or
    offline when told, and records each change with its time."""

    def __init__(self, program, bus, folders):
        super().__init__(program, bus, folders, "network-manager.jsonl")

    def flap(self, interval_ms, count, timeout):
        """`count` changes `interval_ms` apart, the first to offline; returns after the last."""
        self.tell(f"flap {interval_ms} {count}")
        self.wait_for_line("flapped", timeout)


class FakeNotificationServer(RecordingService):
    """tests/e2e/fake_notification_server.cpp on `bus`: records every notification it is
    asked to show, and clicks the last one still shown on request."""

    def __init__(self, program, bus, folders):
        super().__init__(program, bus, folders, "notifications.jsonl")

    def click_last(self):
        self._process.stdin.write(b"click\n")
        self._process.stdin.flush()


def settle(seconds):
    """A fixed pause for checks that something did NOT happen. Never used to wait for a
    thing that should happen: those use wait_until with a timeout."""
    time.sleep(seconds)
