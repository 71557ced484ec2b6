"""A test case base: one X server per class; a fresh stand-in app and private user folders per
test, and the real program started in them."""

import argparse
import unittest

import harness
from webapp.server import StandInApp


class FreshAppTestCase(unittest.TestCase):
    screen = (1920, 1080)
    xserver_class = harness.XServer
    # The test script's parsed options (--program, --port, ...); each script sets its own.
    options = argparse.Namespace(program=None, port=3000)

    @classmethod
    def setUpClass(cls):
        cls.xserver = cls.xserver_class(*cls.screen).start()

    @classmethod
    def tearDownClass(cls):
        cls.xserver.stop()

    def setUp(self):
        # Colleagues' test runs may hold the port for a while: wait for it, then fail clearly.
        self.app = StandInApp(port=self.options.port, bind_timeout=120).start()
        self.addCleanup(self.app.stop)
        self.folders = harness.UserFolders()
        self.addCleanup(self.folders.cleanup)

    def start_shell(self, program=None, args=(), extra_env=None):
        shell = harness.Shell(program or self.options.program, self.xserver, self.folders,
                              extra_env, args)
        self.addCleanup(shell.kill)
        return shell.start()

    def output(self, shell):
        return f"\n--- stdout ---\n{shell.stdout()}\n--- stderr ---\n{shell.stderr()[-4000:]}"
