"""End-to-end harness: a private X server with a window manager, private user folders, and the
real program run against the stand-in web application (webapp/server.py).

Python standard library only. Every wait has a hard timeout; every process started here is
ended here, by its own id (the program runs in a session of its own so that its web-engine
helper processes go with it).
"""

import ctypes
import ctypes.util
import os
import pathlib
import select
import shutil
import signal
import subprocess
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
# Xvfb on a display number no other test's server has, whatever network it is in.
START_XVFB = str(HERE.parent / "start-xvfb")


def wait_until(predicate, timeout, what, interval=0.1):
    """Polls `predicate` until it returns something true; returns that. Raises TimeoutError
    naming `what` after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimeoutError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def _stop(process, grace=5):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=grace)


class XServer:
    """Xvfb on a display number of its own (tests/start-xvfb, which reports it through
    -displayfd once the server is ready), with openbox as window manager so that closing a
    window is a real close request (WM_DELETE_WINDOW), as a user sends it."""

    def __init__(self, width=1920, height=1080, start_timeout=20):
        self.width = width
        self.height = height
        self.start_timeout = start_timeout
        self.display = None
        self._xvfb = None
        self._wm = None

    def start(self):
        for tool in ("Xvfb", "openbox", "wmctrl", "xdotool", "xprop"):
            if shutil.which(tool) is None:
                raise RuntimeError(f"{tool} is not installed (scripts/setup installs it)")
        read_end, write_end = os.pipe()
        try:
            self._xvfb = subprocess.Popen(
                [START_XVFB, "-displayfd", str(write_end), "-screen", "0",
                 f"{self.width}x{self.height}x24", "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_end)
            write_end = None
            number = self._read_display_number(read_end)
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        if not number.isdigit():
            self.stop()
            raise RuntimeError("Xvfb did not report a display number")
        self.display = f":{number}"
        self._wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env(),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: self.run(["wmctrl", "-m"], check=False).returncode == 0,
                   self.start_timeout, "the window manager")
        return self

    def _read_display_number(self, fd):
        # Xvfb writes the number and the line end in separate writes, and exits when the
        # second one fails: read through the line end before closing the pipe.
        deadline = time.monotonic() + self.start_timeout
        text = b""
        while not text.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            ready, _, _ = select.select([fd], [], [], max(remaining, 0))
            chunk = os.read(fd, 64) if ready else b""
            if not chunk:
                break
            text += chunk
        return text.decode().strip()

    def stop(self):
        _stop(self._wm)
        _stop(self._xvfb)
        self._wm = self._xvfb = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def env(self):
        return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "DISPLAY": self.display}

    def run(self, command, timeout=20, check=True):
        result = subprocess.run(command, env=self.env(), capture_output=True, text=True,
                                timeout=timeout)
        # A failed tool says why: its own output, which capturing would otherwise swallow.
        if check and result.returncode != 0:
            raise RuntimeError(f"{command} ended with {result.returncode}: "
                               f"{result.stdout!r} {result.stderr!r}")
        return result

    def active_window(self):
        """The window the window manager has made the active one, as a number, or None."""
        listing = self.run(["xdotool", "getactivewindow"], check=False).stdout.strip()
        return int(listing) if listing.isdigit() else None

    def windows(self, pid=None):
        """Managed top-level windows as (id, pid, title), optionally only those of `pid`."""
        listing = self.run(["wmctrl", "-lp"], check=False).stdout
        found = []
        for line in listing.splitlines():
            fields = line.split(None, 4)
            if len(fields) < 4:
                continue
            window_id, _, window_pid = fields[0], fields[1], int(fields[2])
            title = fields[4] if len(fields) == 5 else ""
            if pid is None or window_pid == pid:
                found.append((window_id, window_pid, title))
        return found

    def screenshot(self, path):
        self.run(["import", "-window", "root", str(path)], timeout=30)

    def round_trip(self, window_id, timeout=20):
        """Returns once the program that owns `window_id` has handled every X event the server
        sent it before this call: a change the window manager made (a minimize, say) is then
        known to the program too, and not only to the X server. It pings the window
        (_NET_WM_PING), which the program answers from its event loop, in order."""
        _XPing(self.display, int(window_id, 16)).wait(timeout)


class _XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xclient", _XClientMessage), ("pad", ctypes.c_long * 24)]


class _XPing:
    """One _NET_WM_PING to a window, through libX11 (always there with an X server's
    tools); the answer comes back to the root window, where anyone may watch for it."""

    CLIENT_MESSAGE = 33
    # Programs answer with either mask on the root window (Qt with the first).
    STRUCTURE_NOTIFY = 1 << 17
    SUBSTRUCTURE_NOTIFY = 1 << 19

    def __init__(self, display, window):
        x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        for name in ("XDefaultRootWindow", "XInternAtom"):
            getattr(x, name).restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.POINTER(_XEvent)]
        for name in ("XFlush", "XPending", "XConnectionNumber", "XCloseDisplay"):
            getattr(x, name).argtypes = [ctypes.c_void_p]
        x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_XEvent)]
        self.x = x
        self.connection = x.XOpenDisplay(display.encode())
        if not self.connection:
            raise RuntimeError(f"cannot open display {display}")
        self.window = window
        self.protocols = x.XInternAtom(self.connection, b"WM_PROTOCOLS", 0)
        self.ping = x.XInternAtom(self.connection, b"_NET_WM_PING", 0)
        self.token = time.monotonic_ns() & 0x7FFFFFFF

    def wait(self, timeout):
        x, connection = self.x, self.connection
        try:
            x.XSelectInput(connection, x.XDefaultRootWindow(connection),
                           self.STRUCTURE_NOTIFY | self.SUBSTRUCTURE_NOTIFY)
            event = _XEvent()
            event.xclient.type = self.CLIENT_MESSAGE
            event.xclient.window = self.window
            event.xclient.message_type = self.protocols
            event.xclient.format = 32
            event.xclient.data[:] = [self.ping, 0, self.window, self.token, 0]
            x.XSendEvent(connection, self.window, 0, 0, ctypes.byref(event))
            x.XFlush(connection)
            deadline = time.monotonic() + timeout
            while True:
                while x.XPending(connection):
                    x.XNextEvent(connection, ctypes.byref(event))
                    message = event.xclient
                    if (event.type == self.CLIENT_MESSAGE and message.message_type == self.protocols
                            and message.data[0] == self.ping and message.data[3] == self.token):
                        return
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    raise TimeoutError(f"no answer to a ping of window {self.window:#x} within "
                                       f"{timeout} s")
                select.select([x.XConnectionNumber(connection)], [], [], remaining)
        finally:
            x.XCloseDisplay(connection)


class UserFolders:
    """A private HOME with its own XDG folders, removed afterwards."""

    def __init__(self):
        self._temp = tempfile.TemporaryDirectory(prefix="velmaris-e2e-")
        self.root = pathlib.Path(self._temp.name)
        self.home = self.root / "home"
        self.data = self.home / ".local" / "share"
        self.config = self.home / ".config"
        self.cache = self.home / ".cache"
        self.runtime = self.root / "runtime"
        for folder in (self.data, self.config, self.cache, self.runtime):
            folder.mkdir(parents=True)
        self.runtime.chmod(0o700)

    def env(self):
        return {
            "HOME": str(self.home),
            "XDG_DATA_HOME": str(self.data),
            "XDG_CONFIG_HOME": str(self.config),
            "XDG_CACHE_HOME": str(self.cache),
            "XDG_RUNTIME_DIR": str(self.runtime),
        }

    def cleanup(self):
        self._temp.cleanup()


class Shell:
    """One run of the program with a clean environment: the X server's display, the private
    user folders, and what Qt WebEngine needs to run as root. Its output goes to files."""

    def __init__(self, program, xserver, folders, extra_env=None, args=()):
        self.program = str(program)
        self.args = list(args)
        self.xserver = xserver
        self.folders = folders
        self.extra_env = dict(extra_env or {})
        self.process = None
        run = folders.root / f"run-{time.monotonic_ns()}"
        run.mkdir()
        self._stdout_path = run / "stdout"
        self._stderr_path = run / "stderr"

    def environment(self):
        env = {"LANG": "C.UTF-8"}
        env.update(self.xserver.env())
        env.update(self.folders.env())
        env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        # Sanitizer builds. The web engine (Chromium inside libQt6WebEngineCore) is not built
        # with the sanitizers: its allocations outlive main by design, some in driver libraries
        # it has already unloaded (no module to suppress them by), and it frees some objects
        # with a sized delete of another size. Both checks stay on in the unit tests and the
        # fuzz targets, which run the shell's own code without the engine.
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0:new_delete_type_mismatch=0")
        if "QTWEBENGINE_CHROMIUM_FLAGS" in os.environ:
            env["QTWEBENGINE_CHROMIUM_FLAGS"] = os.environ["QTWEBENGINE_CHROMIUM_FLAGS"]
        # None takes a variable out, for runs that must lack one (DISPLAY, say).
        for name, value in self.extra_env.items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        return env

    def start(self):
        with open(self._stdout_path, "wb") as out, open(self._stderr_path, "wb") as err:
            self.process = subprocess.Popen(
                [self.program, *self.args], env=self.environment(), cwd=self.folders.home,
                stdin=subprocess.DEVNULL, stdout=out, stderr=err, start_new_session=True)
        return self

    @property
    def pid(self):
        return self.process.pid

    def wait(self, timeout):
        """The exit status; raises TimeoutError (after ending the run) when it takes longer."""
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise TimeoutError(f"the program did not end within {timeout} s") from None

    def running(self):
        return self.process is not None and self.process.poll() is None

    def wait_for_window(self, timeout):
        """The (id, pid, title) of the program's first managed window."""
        return wait_until(lambda: (self.xserver.windows(self.pid) or [None])[0], timeout,
                          "the program's window")

    def close_window(self, window_id):
        """Asks the window manager to close the window, as the title bar's close button does:
        _NET_CLOSE_WINDOW, which openbox turns into WM_DELETE_WINDOW for the program."""
        self.xserver.run(["wmctrl", "-i", "-c", window_id])

    SANITIZER_MARKERS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:")

    def kill(self):
        """Ends the program and its helper processes (its own session) if still running. In a
        sanitizer build, a report on the program's standard error fails the test even when the
        test itself never looked at the exit status."""
        self._end()
        report = self.stderr() if self._stderr_path.exists() else ""
        if any(marker in report for marker in self.SANITIZER_MARKERS):
            raise AssertionError(f"sanitizer report from {self.program}:\n{report[-4000:]}")

    def _end(self):
        if self.process is None:
            return
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.wait(timeout=10)
        else:
            # The program is gone; helpers it left behind still carry its session id.
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass

    def stdout(self):
        return self._stdout_path.read_text(errors="replace")

    def stderr(self):
        return self._stderr_path.read_text(errors="replace")


def _processes():
    """{pid: (ppid, session id, command-line arguments)} of every process still readable."""
    found = {}
    for entry in pathlib.Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
            args = (entry / "cmdline").read_bytes().split(b"\0")
        except OSError:
            continue
        # The command name is in parentheses and may hold spaces: the fields follow the last ")".
        fields = stat[stat.rindex(")") + 2:].split()
        found[int(entry.name)] = (int(fields[1]), int(fields[3]),
                                  [a.decode(errors="replace") for a in args if a])
    return found


def renderer_pids(session):
    """The web engine's render processes among the program's (a session of its own). A
    renderer says --type=renderer, unless the zygote that forked it left its own arguments in
    place; then it is a zygote's child."""
    processes = {pid: p for pid, p in _processes().items() if p[1] == session}
    zygotes = {pid for pid, (_, _, args) in processes.items() if "--type=zygote" in args}
    return sorted(pid for pid, (ppid, _, args) in processes.items()
                  if "--type=renderer" in args or ppid in zygotes)
