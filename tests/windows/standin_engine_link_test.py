#!/usr/bin/env python3
"""The link between the stand-in WebView2 runtime and its engine, with the real
velmaris-desktop under Wine: an engine that is not there fails the controller's creation,
said in one transcript line, and the program reports it and ends; an engine that goes away
while the program runs is one transcript line, and the program goes on and still closes with
status 0. Neither hangs.

Every wait has a hard timeout.
"""
import argparse
import socket
import sys
import unittest

import engine_shell
import wine_shell
from engine_shell import Engine, StandInApp

OPTIONS = None
PAGE_TIMEOUT = 120


def closed_port():
    """A loopback port nothing listens on (taken, then let go)."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class EngineLink(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = wine_shell.Session(OPTIONS)

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def start(self, address, name):
        shell = self.session.program.start(knobs={"VELMARIS_STANDIN_ENGINE": address},
                                           name=name)
        self.addCleanup(shell.stop)
        return shell

    def test_no_engine_fails_the_controller_in_one_line_and_the_program_ends(self):
        address = f"127.0.0.1:{closed_port()}"
        shell = self.start(address, "unreachable")
        line = shell.wait_for(lambda l: "engine" in l, "the engine's line", PAGE_TIMEOUT)
        self.assertEqual((line["engine"], line["address"]), ("unreachable", address))
        status = shell.wait()
        self.assertNotEqual(status, 0, shell.output())
        self.assertIn("could not create the WebView2 controller", shell.output())
        self.assertEqual([l for l in shell.transcript.lines() if "engine" in l], [line])

    def test_an_engine_gone_mid_run_is_one_line_and_the_program_goes_on(self):
        app = StandInApp(port=engine_shell.APP_PORT, bind_timeout=600).start()
        self.addCleanup(app.stop)
        engine = Engine(OPTIONS.engine, self.session.display.name)
        self.addCleanup(engine.stop)
        shell = self.start(engine.address, "lost")
        shell.wait_for(lambda l: l.get("event") == "NavigationCompleted" and l["isSuccess"],
                       "the first load", PAGE_TIMEOUT)
        engine.stop()
        lost = shell.wait_for(lambda l: l.get("engine") == "lost", "the lost line")
        self.assertEqual(lost["reason"], "the engine closed the connection")
        self.assertEqual(shell.close_window(), 0, shell.output())
        self.assertEqual([l for l in shell.transcript.lines() if "engine" in l], [lost])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", required=True)
    OPTIONS, rest = wine_shell.parse_arguments(parser)
    unittest.main(argv=[sys.argv[0], "-v", *rest])
