"""A test case base for the page-integration tests: one X server per class, a fresh stand-in
app, private user folders with a recording default handler, and, when asked, a private
session bus with the fake file manager."""

import argparse
import unittest

import desktop
import harness
from webapp.server import StandInApp

LOAD_TIMEOUT = 90  # a cold web engine on a busy 2-core machine
EXIT_TIMEOUT = 30
OPTIONS = argparse.Namespace()


def parse_options(extra=()):
    """Reads --program, --port and `extra` options; returns the rest for unittest."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--port", type=int, default=3000)
    for name in extra:
        parser.add_argument(name)
    known, rest = parser.parse_known_args()
    OPTIONS.__dict__.update(vars(known))
    return rest


class PageTestCase(unittest.TestCase):
    screen = (1920, 1080)
    xserver_class = harness.XServer

    @classmethod
    def setUpClass(cls):
        cls.xserver = cls.xserver_class(*cls.screen).start()

    @classmethod
    def tearDownClass(cls):
        cls.xserver.stop()

    def setUp(self):
        self.app = StandInApp(port=OPTIONS.port, bind_timeout=120).start()
        self.addCleanup(self.app.stop)
        self.folders = harness.UserFolders()
        self.addCleanup(self.folders.cleanup)
        self.handlers = desktop.DefaultHandlers(self.folders)
        self.bus = None

    def start_file_manager(self, program):
        self.bus = desktop.SessionBus(self.folders).start()
        self.addCleanup(self.bus.stop)
        manager = desktop.FakeFileManager(program, self.bus, self.folders).start()
        self.addCleanup(manager.stop)
        return manager

    def start_shell(self, program=None, args=(), extra_env=None):
        env = dict(self.bus.env()) if self.bus else {}
        env.update(extra_env or {})
        shell = harness.Shell(program or OPTIONS.program, self.xserver, self.folders, env, args)
        self.addCleanup(shell.kill)
        return shell.start()

    def wait_for_page(self, path, timeout=LOAD_TIMEOUT):
        return self.app.wait_for("loads", lambda l: l["page"].split("?")[0] == path, timeout)

    def output(self, shell):
        return f"\n--- stdout ---\n{shell.stdout()}\n--- stderr ---\n{shell.stderr()[-4000:]}"
