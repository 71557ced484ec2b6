"""The real velmaris-desktop.exe under Wine, on the stand-in WebView2 runtime.

What the end-to-end checks under Wine share: the X display, the build's Wine prefix and its
registry (reg query, and the per-user classes a browser or the program registers), a copy of
the program beside the stand-in WebView2Loader.dll in a folder of its own (the program loads
the loader only from its own folder), and the running program: its standard streams, the
stand-in's transcript and script, and closing its window.

Every wait has a hard timeout.
"""
import json
import os
import shutil
import subprocess
import tempfile
import threading
import time

# Xvfb on a display number no other test's server has, whatever network it is in.
START_XVFB = os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "start-xvfb")
# A cold prefix needs a while for its first process; the checks' own waits are shorter.
START_TIMEOUT = 90
EVENT_TIMEOUT = 30
EXIT_TIMEOUT = 30
WINE_TOOL_TIMEOUT = 60

APP_ORIGIN = "https://app.velmaris.com"
START_ADDRESS = APP_ORIGIN + "/dashboard"
WINDOW_CLASS = "VelmarisWindow"
WINDOW_TITLE = "Velmaris"


# Where the user's Downloads folder is set: FOLDERID_Downloads under the user shell folders.
DOWNLOADS_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders"
DOWNLOADS_VALUE = "{374DE290-123F-4565-9164-39C4925E467B}"


class Display:
    """$DISPLAY, or a private Xvfb that ends with the test."""

    def __init__(self):
        self.process = None
        self.name = os.environ.get("DISPLAY")
        if self.name:
            return
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            [START_XVFB, "-displayfd", str(write_fd), "-screen", "0", "2560x1600x24", "-nolisten",
             "tcp"],
            pass_fds=(write_fd,),
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        os.close(write_fd)
        ready = threading.Event()
        number = []

        def read_number():
            with os.fdopen(read_fd) as pipe:
                number.append(pipe.readline().strip())
            ready.set()

        threading.Thread(target=read_number, daemon=True).start()
        if not ready.wait(30) or not number or not number[0]:
            self.close()
            raise RuntimeError("Xvfb did not start within 30 s")
        self.name = ":" + number[0]

    def close(self):
        if self.process is not None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)
            self.process = None


def xdotool(*args, env):
    result = subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True, timeout=20)
    return [line for line in result.stdout.split() if line]


def windows_named(title, env, shown_only=False):
    """X windows whose title is exactly `title`; with `shown_only`, only those mapped on the
    screen. Wine names a window's X window when it creates it, before it is shown."""
    # xdotool matches a POSIX extended regular expression.
    pattern = "".join("\\" + c if c in ".[]()*+?{}|^$\\" else c for c in title)
    shown = ["--onlyvisible"] if shown_only else []
    return xdotool("search", *shown, "--name", "^" + pattern + "$", env=env)


def centre_colour(window, env):
    """The colour in the middle of X window `window` as ImageMagick names it, "srgb(r,g,b)"."""
    geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=env,
                              capture_output=True, text=True, timeout=20, check=True).stdout
    size = dict(line.split("=", 1) for line in geometry.split())
    x, y = int(size["WIDTH"]) // 2, int(size["HEIGHT"]) // 2
    pixel = subprocess.run(["import", "-window", window, "-crop", f"1x1+{x}+{y}", "-depth", "8",
                            "txt:-"], env=env, capture_output=True, text=True, timeout=30,
                           check=True).stdout
    return next((word for word in pixel.lower().split() if word.startswith("srgb(")), pixel)


def wait_for_windows(title, env, timeout=EVENT_TIMEOUT):
    """The windows titled `title` once there is one, or [] after `timeout`."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = windows_named(title, env)
        if found:
            return found
        time.sleep(0.2)
    return []


class Wine:
    """The build's Wine prefix, through cmake/wine-run."""

    def __init__(self, wine_run, prefix, display):
        self.wine_run = wine_run
        self.prefix = os.path.realpath(prefix)
        self.env = dict(os.environ, DISPLAY=display)
        # Wine's own services live as long as the Wine server and keep the output of the
        # process that started them open. They are started here, with none, unless they run
        # already (tests/windows/run-tests starts them once, on a server that stays); every
        # later command writes to files.
        subprocess.run(self.command(["cmd", "/c", "exit"]), env=self.env, timeout=START_TIMEOUT,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def command(self, args):
        return [self.wine_run, self.prefix, *args]

    def run(self, args, timeout=WINE_TOOL_TIMEOUT, env=None):
        """Runs a Windows program to its end; its output comes from files, which a process it
        leaves behind cannot hold open the way it would a pipe."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            completed = subprocess.run(self.command(args), env=env or self.env, stdout=out,
                                       stderr=err, timeout=timeout, stdin=subprocess.DEVNULL)
            out.seek(0)
            err.seek(0)
            completed.stdout, completed.stderr = out.read(), err.read()
        return completed

    @staticmethod
    def windows_path(path):
        """A path of this machine as Wine's drive Z: shows it."""
        return "Z:" + os.path.abspath(path).replace("/", "\\")

    def reg_query(self, key):
        """{subkey path: {value name: (type, data)}} of `key` and every key below it; the
        default value is named ""."""
        result = self.run(["reg", "query", key, "/s"])
        # A missing key is an answer (status 1, and reg says so); any other failure is not,
        # and an empty answer in its place would pass for one.
        if result.returncode != 0 and b"Unable to find" not in result.stdout + result.stderr:
            raise RuntimeError(f"reg query {key} ended with {result.returncode}: "
                               f"{result.stdout!r} {result.stderr!r}")
        keys = {}
        current = None
        for line in result.stdout.decode("utf-8", "replace").splitlines():
            if line.startswith("HKEY_"):
                current = keys.setdefault(line.strip(), {})
            elif line.startswith("    ") and current is not None:
                parts = line[4:].split("    ", 2)
                if len(parts) >= 2:
                    name = "" if parts[0] == "(Default)" else parts[0]
                    current[name] = (parts[1], parts[2] if len(parts) == 3 else "")
        return keys

    def reg_import(self, text):
        """Imports a .reg file's text (REGEDIT5 syntax, where [-KEY] deletes KEY)."""
        with tempfile.NamedTemporaryFile("w", suffix=".reg", delete=False,
                                         encoding="utf-16") as f:
            f.write("Windows Registry Editor Version 5.00\r\n\r\n" + text)
            name = f.name
        try:
            result = self.run(["reg", "import", self.windows_path(name)])
            if result.returncode != 0:
                raise RuntimeError(f"reg import failed ({result.returncode}): "
                                   f"{result.stdout!r} {result.stderr!r}\n{text}")
        finally:
            os.unlink(name)

    def reg_export(self, key):
        """The text of `key` as `reg_import` takes it, or "" when it does not exist."""
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "export.reg")
            result = self.run(["reg", "export", key, self.windows_path(path), "/y"])
            if result.returncode != 0 or not os.path.exists(path):
                return ""
            with open(path, encoding="utf-16") as f:
                text = f.read()
        return text.split("\n", 1)[1] if text.startswith("Windows Registry") else text

    def downloads_folder(self):
        """The user's Downloads folder setting as (type, data), or None when it is not set."""
        values = self.reg_query(DOWNLOADS_KEY)
        return next(iter(values.values()), {}).get(DOWNLOADS_VALUE)

    def set_downloads_folder(self, path):
        self.run(["reg", "add", DOWNLOADS_KEY, "/v", DOWNLOADS_VALUE, "/t", "REG_EXPAND_SZ",
                  "/d", path, "/f"])

    def shell_folder(self, name):
        """A folder of the user's shell folders as Wine expands it, e.g. "Local AppData"."""
        keys = self.reg_query(
            r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders")
        for values in keys.values():
            if name in values:
                return values[name][1]
        raise KeyError(name)


def reg_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class UserClasses:
    """URL-scheme handlers of the current user, under HKCU\\Software\\Classes, for the time of
    a `with` block.

    NOTE: Windows shows HKCU\\Software\\Classes merged over HKLM\\Software\\Classes as
    HKEY_CLASSES_ROOT, where the shell looks for a scheme's handler. Wine 8 shows
    HKLM\\Software\\Classes alone there, so the same keys are mirrored into it for the block
    and what it held before is put back afterwards.
    """

    def __init__(self, wine, schemes, write_user=True):
        """`schemes`: {scheme: {subkey ("" for the scheme key): {value name: data}}}. Without
        `write_user` the keys are only mirrored: the current user's are already in place."""
        self.wine = wine
        self.schemes = schemes
        self.roots = ["HKEY_LOCAL_MACHINE"] + (["HKEY_CURRENT_USER"] if write_user else [])
        self.saved = {}

    def _text(self, root):
        parts = []
        for scheme, keys in self.schemes.items():
            parts.append(f"[-{root}\\Software\\Classes\\{scheme}]\r\n")
            for subkey, values in keys.items():
                path = f"{root}\\Software\\Classes\\{scheme}" + (f"\\{subkey}" if subkey else "")
                parts.append(f"[{path}]\r\n")
                for name, data in values.items():
                    parts.append(("@" if name == "" else reg_string(name)) + "=" +
                                 reg_string(data) + "\r\n")
            parts.append("\r\n")
        return "".join(parts)

    def __enter__(self):
        for scheme in self.schemes:
            self.saved[scheme] = self.wine.reg_export(f"HKLM\\Software\\Classes\\{scheme}")
        self.wine.reg_import("".join(self._text(root) for root in self.roots))
        return self

    def __exit__(self, *exc):
        text = ""
        for scheme in self.schemes:
            for root in self.roots:
                text += f"[-{root}\\Software\\Classes\\{scheme}]\r\n"
            text += "\r\n" + self.saved.get(scheme, "") + "\r\n"
        self.wine.reg_import(text)


class RecordingBrowser(UserClasses):
    """The user's browser and mail program, as far as the checks can see: every address the
    system hands to it is appended to a file."""

    SCHEMES = ("http", "https", "mailto", "tel")

    def __init__(self, wine, program, folder):
        self.exe = os.path.join(folder, "recording_browser.exe")
        shutil.copy(program, self.exe)
        self.record = os.path.join(folder, "opened.txt")
        command = (f'"{Wine.windows_path(self.exe)}" "{Wine.windows_path(self.record)}" "%1"')
        super().__init__(wine, {
            scheme: {
                "": {"": f"URL:{scheme}", "URL Protocol": ""},
                r"shell\open\command": {"": command},
            } for scheme in self.SCHEMES
        })

    def opened(self):
        try:
            with open(self.record, encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def wait_for(self, count, timeout=EVENT_TIMEOUT):
        """The addresses once `count` have arrived (each is its own process), then a moment
        more for any that should not have come."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and len(self.opened()) < count:
            time.sleep(0.1)
        time.sleep(1)
        return self.opened()


class StreamReader(threading.Thread):
    """Reads one output stream of the program to its end."""

    def __init__(self, stream):
        super().__init__(daemon=True)
        self.stream = stream
        self.chunks = []
        self.start()

    def run(self):
        for chunk in iter(lambda: self.stream.read1(65536), b""):
            self.chunks.append(chunk)

    def text(self):
        return b"".join(self.chunks).decode("utf-8", "replace")


class Transcript:
    """The stand-in's JSON lines, read as they are written."""

    def __init__(self, path):
        self.path = path

    def lines(self):
        try:
            with open(self.path, "rb") as f:
                data = f.read()
        except FileNotFoundError:
            return []
        # Only complete lines: the stand-in may be writing the next one.
        complete = data[: data.rfind(b"\n") + 1]
        return [json.loads(line) for line in complete.decode("utf-8").splitlines() if line]

    def calls(self, method):
        return [line for line in self.lines() if line.get("call") == method]

    def events(self, name):
        return [line for line in self.lines() if line.get("event") == name]

    def wait_for(self, predicate, what, timeout=EVENT_TIMEOUT, process=None):
        """The first line for which `predicate` holds; fails with the transcript's tail when
        none comes in time, the program ends first, or the script cannot be run."""
        deadline = time.monotonic() + timeout
        while True:
            lines = self.lines()
            for line in lines:
                if predicate(line):
                    return line
                if line.get("script") == "error":
                    raise AssertionError(f"the stand-in could not run the script: {line}")
            if process is not None and process.poll() is not None:
                raise AssertionError(f"the program ended ({process.returncode}) before {what}; "
                                     f"transcript: {lines[-20:]}")
            if time.monotonic() > deadline:
                raise AssertionError(f"no {what} within {timeout} s; transcript: {lines[-20:]}")
            time.sleep(0.05)


class Program:
    """A copy of velmaris-desktop.exe beside the stand-in WebView2Loader.dll, in a temporary
    folder of its own (the recording browser joins them there when a check asks for it)."""

    def __init__(self, wine, program, standin, tools):
        self.wine = wine
        self.folder = tempfile.mkdtemp(prefix="velmaris-standin-")
        self.exe = os.path.join(self.folder, "velmaris-desktop.exe")
        shutil.copy(program, self.exe)
        shutil.copy(standin, os.path.join(self.folder, "WebView2Loader.dll"))
        self.tools = tools

    def browser(self):
        return RecordingBrowser(self.wine, self.tools["recording_browser"], self.folder)

    def start(self, args=(), knobs=None, script=None, dpi=96, name="run"):
        """Starts the program; `script` is a list of event lines written before it starts
        (more can be appended while it runs), `knobs` more VELMARIS_STANDIN_* variables."""
        return Run(self, list(args), knobs or {}, script, dpi, name)

    def close(self):
        shutil.rmtree(self.folder, ignore_errors=True)


class Run:
    """One process of the program, with its transcript and script."""

    def __init__(self, program, args, knobs, script, dpi, name):
        self.program = program
        self.wine = program.wine
        self.transcript = Transcript(os.path.join(program.folder, f"{name}-transcript.jsonl"))
        self.script_path = os.path.join(program.folder, f"{name}-script.jsonl")
        with open(self.script_path, "w", encoding="utf-8") as f:
            for line in script or []:
                f.write(json.dumps(line) + "\n")
        env = dict(self.wine.env,
                   VELMARIS_STANDIN_TRANSCRIPT=Wine.windows_path(self.transcript.path),
                   VELMARIS_STANDIN_SCRIPT=Wine.windows_path(self.script_path),
                   **knobs)
        self.dpi = dpi
        self._set_dpi(dpi)
        self.process = subprocess.Popen(
            self.wine.command([program.exe, *args]), env=env, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
        self.stdout = StreamReader(self.process.stdout)
        self.stderr = StreamReader(self.process.stderr)

    def _set_dpi(self, dpi):
        # Wine reads the display scale when a process starts.
        key = r"HKCU\Control Panel\Desktop"
        if dpi == 96:
            self.wine.run(["reg", "delete", key, "/v", "LogPixels", "/f"])
        else:
            self.wine.run(["reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi),
                           "/f"])

    def append_script(self, *lines):
        with open(self.script_path, "a", encoding="utf-8") as f:
            f.write("".join(json.dumps(line) + "\n" for line in lines))

    def wait_for(self, predicate, what, timeout=EVENT_TIMEOUT):
        return self.transcript.wait_for(predicate, what, timeout, self.process)

    def wait_for_script(self, events, timeout=EVENT_TIMEOUT):
        """Waits until the script's first `events` events have all run."""
        return self.wait_for(
            lambda line: line.get("script") == "waiting" and line["events"] >= events,
            f"the end of script event {events}", timeout)

    def wait_for_stdout(self, text, timeout=START_TIMEOUT):
        deadline = time.monotonic() + timeout
        while text not in self.stdout.text():
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise AssertionError(f"no {text!r} on standard output; {self.output()}")
            time.sleep(0.05)

    def close_window(self):
        """WM_CLOSE to the main window; the program's exit status."""
        result = self.wine.run([self.program.tools["post_close"], WINDOW_CLASS, WINDOW_TITLE])
        if result.returncode != 0:
            raise AssertionError(f"no window to close; {self.output()}")
        return self.wait()

    def wait(self, timeout=EXIT_TIMEOUT):
        try:
            status = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise AssertionError(f"still running after {timeout} s; {self.output()}")
        # A process the program started (a file manager) may hold its output open: what the
        # program wrote is in by now.
        self.stdout.join(2)
        self.stderr.join(2)
        return status

    def output(self):
        return f"stdout: {self.stdout.text()!r} stderr: {self.stderr.text()!r}"

    def kill(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, 9)
            self.process.wait(10)

    def stop(self):
        """Ends the process if it still runs and puts the display scale back."""
        self.kill()
        if self.dpi != 96:
            self._set_dpi(96)


def parse_arguments(parser):
    """The options every check takes from its ctest entry."""
    parser.add_argument("--program", required=True)
    parser.add_argument("--standin", required=True)
    parser.add_argument("--recording-browser", required=True)
    parser.add_argument("--post-close", required=True)
    parser.add_argument("--wine-run", required=True, nargs=2, metavar=("SCRIPT", "PREFIX"))
    return parser.parse_known_args()


class Session:
    """The display, the prefix and the program's copy for one test class."""

    def __init__(self, options):
        self.display = Display()
        self.wine = Wine(options.wine_run[0], options.wine_run[1], self.display.name)
        tools = {
            "recording_browser": options.recording_browser,
            "post_close": options.post_close,
        }
        self.program = Program(self.wine, options.program, options.standin, tools)

    def close(self):
        self.program.close()
        self.display.close()
