"""A test case base for the page-integration tests: one X server per class, a fresh stand-in
app, private user folders with a recording default handler, and, when asked, a private
session bus with the fake file manager."""

import argparse

import desktop
from fresh_app_case import FreshAppTestCase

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


class PageTestCase(FreshAppTestCase):
    options = OPTIONS

    def setUp(self):
        super().setUp()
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
        return super().start_shell(program, args, env)

    def wait_for_page(self, path, timeout=LOAD_TIMEOUT):
        return self.app.wait_for("loads", lambda l: l["page"].split("?")[0] == path, timeout)
