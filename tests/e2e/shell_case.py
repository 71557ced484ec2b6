"""A test case base for deep-link and single-instance checks: one X server per class, a fresh
stand-in app and private user folders per test, and helpers to launch the real program."""

import argparse
import subprocess
import sys
import time
import unittest

import harness
from webapp.server import StandInApp

LOAD_TIMEOUT = 90  # a cold web engine on a busy 2-core machine
EXIT_TIMEOUT = 30
# After the start page has loaded, how long a link that should not be routed gets to show up.
QUIET_TIME = 3
HANDOFF_PATH = "/api/auth/desktop/handoff"
SHOP_PATH = "/dashboard/shop/return"
OPTIONS = argparse.Namespace(program=None, port=3000)


class ShellCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.xserver = harness.XServer(start_timeout=60).start()
        # One stand-in per class: colleagues' runs share the fixed port, so it is taken once
        # and held, waiting as long as a whole other test run may take.
        try:
            cls.app = StandInApp(port=OPTIONS.port, bind_timeout=600).start()
        except BaseException:
            cls.xserver.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.app.stop()
        cls.xserver.stop()

    def setUp(self):
        self.clear_app_log()
        self.folders = harness.UserFolders()
        self.addCleanup(self.folders.cleanup)

    def shell(self, *args):
        shell = harness.Shell(OPTIONS.program, self.xserver, self.folders, args=args)
        self.addCleanup(shell.kill)
        return shell

    def start_first_copy(self, *args):
        """A running first copy with a window and a loaded page. A page load needs the run
        loop, which runs only once the set-up step has returned: the registration is done."""
        shell = self.shell(*args).start()
        shell.wait_for_window(LOAD_TIMEOUT)
        self.app.wait_for("loads", lambda load: True, LOAD_TIMEOUT)
        return shell

    def clear_app_log(self):
        with self.app._lock:
            for log in (self.app.requests, self.app.loads, self.app.reports):
                log.clear()

    def wait_for_request(self, path, timeout=LOAD_TIMEOUT):
        return self.app.wait_for("requests", lambda r: r["path"] == path, timeout)

    def wait_for_load(self, page, timeout=LOAD_TIMEOUT):
        return self.app.wait_for("loads", lambda r: r["page"] == page, timeout)

    def page_paths(self):
        return [(r["path"], r["query"]) for r in self.app.page_requests()
                if r["path"] != "/favicon.ico"]

    def run_program(self, args, timeout=EXIT_TIMEOUT, wrapper=(), cwd=None, program=None,
                    env=None):
        """Runs the program (or `program`) to its end (a later copy), with `env` over the
        usual environment; returns the CompletedProcess."""
        program = program or OPTIONS.program
        shell = harness.Shell(program, self.xserver, self.folders, extra_env=env)
        return subprocess.run([*wrapper, program, *args], env=shell.environment(),
                              cwd=cwd or self.folders.home, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=timeout)

    def output(self, shell):
        return f"\n--- stdout ---\n{shell.stdout()}\n--- stderr ---\n{shell.stderr()[-3000:]}"


def main(*more_programs):
    """Runs the tests of the calling module. `more_programs` names further program options
    ("--other-program"), each required."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--port", type=int, default=3000)
    for option in more_programs:
        parser.add_argument(option, required=True)
    known, rest = parser.parse_known_args()
    OPTIONS.__dict__.update(vars(known))
    unittest.main(module="__main__", argv=[sys.argv[0], "-v", *rest])
