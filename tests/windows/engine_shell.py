"""The real engine behind the stand-in WebView2 runtime (velmaris-standin-engine, a Linux Qt
WebEngine program) and the stand-in web application it shows pages of, for the engine-backed
checks of the Windows program under Wine (standin/README.md, "Backed by a real engine").

The program these checks run is the test-only velmaris-desktop-localorigin.exe: a development
build's settings on http://localhost:3000, the origin the Linux end-to-end tests use. The engine
can reach that; the release origin (https://app.velmaris.com) it cannot, and mapping that host
to a local server would need a certificate the test makes and an engine told to trust it, which
tests the mapping more than the program.

The stand-in app takes the machine's port 3000 itself, waiting while another run holds it: the
Linux checks make a network namespace of their own instead, but Wine's sockets are made by the
Wine server, which runs outside any namespace a check makes, so the engine must listen where
the Wine server is, and the engine reaches the app from there. (Chromium's host-resolver rules
do not map localhost, so the app cannot sit on another port either.)

Every wait has a hard timeout.
"""
import os
import pathlib
import select
import signal
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "e2e"))

import harness  # noqa: E402  (tests/e2e)
from webapp.server import StandInApp  # noqa: E402,F401  (re-exported for the checks)

ENGINE_START_TIMEOUT = 60
APP_PORT = 3000
APP_ORIGIN = f"http://localhost:{APP_PORT}"
START_ADDRESS = APP_ORIGIN + "/dashboard"
# Another origin served by the same stand-in app: 127.0.0.1 is another host than localhost.
OTHER_ORIGIN = f"http://127.0.0.1:{APP_PORT}"


def print_failure(engine, app=None, shell=None):
    """What an engine-backed check saw when its program run went wrong, on standard error."""
    parts = [f"engine: {engine.errors()}"]
    if app is not None:
        parts += [f"requests: {app.requests}", f"reports: {app.reports}"]
    if shell is not None:
        parts += [f"transcript: {shell.transcript.lines()[-40:]}", shell.output()]
    print("\n".join(parts), file=sys.stderr)


class Engine:
    """velmaris-standin-engine listening on 127.0.0.1, in a session of its own so that its web
    engine's helper processes end with it."""

    def __init__(self, program, display, chromium_flags=None):
        self.log = tempfile.NamedTemporaryFile(prefix="velmaris-engine-", suffix=".log",
                                               delete=False)
        env = dict(os.environ, DISPLAY=display)
        if chromium_flags:
            env["QTWEBENGINE_CHROMIUM_FLAGS"] = chromium_flags
        # Qt WebEngine refuses to run as root with its sandbox on.
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        # A sanitizer build of the engine: the web engine inside is not built with the
        # sanitizers (tests/e2e/harness.py says why).
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0:new_delete_type_mismatch=0")
        self.process = subprocess.Popen(
            [program, "--listen", "127.0.0.1:0"], env=env, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=self.log, start_new_session=True)
        # The engine has its own copy; errors() reads the file by name.
        self.log.close()
        line = self._first_line(ENGINE_START_TIMEOUT)
        if not line.startswith("listening "):
            self.stop()
            raise AssertionError(f"the engine did not start: {line!r}; {self.errors()}")
        self.address = "127.0.0.1:" + line.split()[1]

    def _first_line(self, timeout):
        deadline = time.monotonic() + timeout
        text = b""
        fd = self.process.stdout.fileno()
        while not text.endswith(b"\n"):
            left = deadline - time.monotonic()
            ready, _, _ = select.select([fd], [], [], max(left, 0))
            chunk = os.read(fd, 256) if ready else b""
            if not chunk:
                break
            text += chunk
        return text.decode(errors="replace").strip()

    def renderer_pids(self):
        return harness.renderer_pids(self.process.pid)

    def errors(self):
        with open(self.log.name, errors="replace") as f:
            return f.read()[-4000:]

    def stop(self):
        """Ends the engine and its helpers; a second call does nothing."""
        if self.process.stdout.closed:
            return
        try:
            # The engine's session: its web engine's helper processes go with it.
            os.killpg(self.process.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        self.process.wait(10)
        self.process.stdout.close()
        os.unlink(self.log.name)
