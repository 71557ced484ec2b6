"""The test case base of every end-to-end test: a private X server per class, the stand-in web
application per test (or shared by the class, as the class chooses), private user folders per
test, and the real program started in them. Every wait has a hard timeout.

A test script calls `main()` with the program options it needs besides --program and --port;
their values are in `OPTIONS`.
"""

import argparse
import subprocess
import sys
import unittest

import desktop
import harness
from webapp.server import StandInApp

LOAD_TIMEOUT = 90  # a cold web engine on a busy 2-core machine
EXIT_TIMEOUT = 30
# After the start page has loaded, how long something that should not happen gets to show up.
QUIET_TIME = 3
# Where the web application receives the two kinds of deep link.
HANDOFF_PATH = "/api/auth/desktop/handoff"
SHOP_PATH = "/dashboard/shop/return"
# The running script's options: --program, --port and the script's own program options.
OPTIONS = argparse.Namespace(program=None, port=3000)


class E2ECase(unittest.TestCase):
    # The screen of the class's X server, and its kind (a class may bring its own).
    screen = (1920, 1080)
    xserver_class = harness.XServer
    # True: every test gets a stand-in app of its own. False: the tests of the class share one,
    # whose logs are emptied before each test; for classes whose tests start many programs.
    app_per_test = True
    # True: a recording program is the user's default handler of web, mail and telephone
    # addresses and of folders (`self.handlers`).
    records_default_handlers = False

    @classmethod
    def setUpClass(cls):
        cls.xserver = cls.xserver_class(*cls.screen, start_timeout=60).start()
        cls.shared_app = None
        if cls.app_per_test:
            return
        try:
            # Colleagues' runs share the fixed port: it is taken once and held, waiting as long
            # as a whole other test run may take.
            cls.shared_app = StandInApp(port=OPTIONS.port, bind_timeout=600).start()
        except BaseException:
            cls.xserver.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.shared_app is not None:
            cls.shared_app.stop()
        cls.xserver.stop()

    def setUp(self):
        if self.app_per_test:
            # Colleagues' runs may hold the port for a while: wait for it, then fail clearly.
            self.app = StandInApp(port=OPTIONS.port, bind_timeout=120).start()
            self.addCleanup(self.app.stop)
        else:
            self.app = self.shared_app
            self.app.clear_logs()
        self.folders = harness.UserFolders()
        self.addCleanup(self.folders.cleanup)
        self.handlers = (desktop.DefaultHandlers(self.folders) if self.records_default_handlers
                         else None)
        self.bus = None

    # --- the program ----------------------------------------------------------------------

    def shell(self, *args, program=None, extra_env=None):
        """A run of the program (or `program`) with `args`, not started yet; ended after the
        test. A private session bus, once started, is part of its environment."""
        env = dict(self.bus.env()) if self.bus else {}
        env.update(extra_env or {})
        shell = harness.Shell(program or OPTIONS.program, self.xserver, self.folders, env, args)
        self.addCleanup(shell.kill)
        return shell

    def start_shell(self, program=None, args=(), extra_env=None):
        return self.shell(*args, program=program, extra_env=extra_env).start()

    def start_first_copy(self, *args):
        """A running first copy with a window and a loaded page. A page load needs the run
        loop, which runs only once the set-up step has returned: the registration is done."""
        shell = self.start_shell(args=args)
        shell.wait_for_window(LOAD_TIMEOUT)
        self.app.wait_for("loads", lambda load: True, LOAD_TIMEOUT)
        return shell

    def run_program(self, args, timeout=EXIT_TIMEOUT, wrapper=(), cwd=None, program=None,
                    env=None):
        """Runs the program (or `program`) to its end (a later copy), with `env` over the
        usual environment; returns the CompletedProcess."""
        program = program or OPTIONS.program
        shell = harness.Shell(program, self.xserver, self.folders, extra_env=env)
        return subprocess.run([*wrapper, program, *args], env=shell.environment(),
                              cwd=cwd or self.folders.home, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=timeout)

    def close_and_wait(self, shell, window_id):
        """Closes the window as the user does; the program's exit status."""
        shell.close_window(window_id)
        return shell.wait(EXIT_TIMEOUT)

    def window_state(self, window_id):
        """The window's _NET_WM_STATE as xprop prints it ("HIDDEN" in it: minimized)."""
        return self.xserver.run(["xprop", "-id", window_id, "_NET_WM_STATE"]).stdout

    def output(self, shell):
        return f"\n--- stdout ---\n{shell.stdout()}\n--- stderr ---\n{shell.stderr()[-4000:]}"

    # --- the desktop around it ------------------------------------------------------------

    def start_file_manager(self, program):
        """A private session bus with the fake file manager on it; programs started afterwards
        use that bus."""
        self.bus = desktop.SessionBus(self.folders).start()
        self.addCleanup(self.bus.stop)
        manager = desktop.FakeFileManager(program, self.bus, self.folders).start()
        self.addCleanup(manager.stop)
        return manager

    # --- what the stand-in app saw --------------------------------------------------------

    def wait_for_request(self, path, timeout=LOAD_TIMEOUT):
        return self.app.wait_for("requests", lambda r: r["path"] == path, timeout)

    def wait_for_start_page(self):
        return self.app.wait_for(
            "requests", lambda r: r["path"] == "/dashboard" and r["method"] == "GET", LOAD_TIMEOUT)

    def wait_for_load(self, page, timeout=LOAD_TIMEOUT):
        """The load report of `page`, query included."""
        return self.app.wait_for("loads", lambda r: r["page"] == page, timeout)

    def wait_for_page(self, path, timeout=LOAD_TIMEOUT):
        """The load report of the page at `path`, whatever its query."""
        return self.app.wait_for("loads", lambda r: r["page"].split("?")[0] == path, timeout)

    def page_paths(self):
        return [(r["path"], r["query"]) for r in self.app.page_requests()
                if r["path"] != "/favicon.ico"]


def main(*program_options):
    """Runs the tests of the calling script. `program_options` names the script's further
    program options ("--other-program"), each required."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--port", type=int, default=3000)
    for option in program_options:
        parser.add_argument(option, required=True)
    known, rest = parser.parse_known_args()
    OPTIONS.__dict__.update(vars(known))
    unittest.main(module="__main__", argv=[sys.argv[0], "-v", *rest])
