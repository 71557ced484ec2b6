#!/usr/bin/env python3
"""The stand-in's Reload, Stop, GoBack, GoForward and ExecuteScript with the engine behind it,
which the program itself never calls: a probe of their own (engine_calls_probe.cpp) beside the
stand-in calls each once the previous navigation has completed, and each drives the engine.
Every wait has a hard timeout.
"""
import argparse
import json
import os
import shutil
import sys
import tempfile
import unittest

import engine_shell
import wine_shell
from engine_shell import APP_ORIGIN, Engine, StandInApp

OPTIONS = None
RUN_TIMEOUT = 180
FIRST = APP_ORIGIN + "/dashboard"
SECOND = APP_ORIGIN + "/courses/1"


class EngineCalls(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = wine_shell.Display()
        cls.wine = wine_shell.Wine(OPTIONS.wine_run[0], OPTIONS.wine_run[1], cls.display.name)
        cls.folder = tempfile.mkdtemp(prefix="velmaris-engine-calls-")
        probe = os.path.join(cls.folder, "engine_calls_probe.exe")
        shutil.copy(OPTIONS.probe, probe)
        shutil.copy(OPTIONS.standin, os.path.join(cls.folder, "WebView2Loader.dll"))
        cls.app = StandInApp(port=engine_shell.APP_PORT, bind_timeout=600).start()
        cls.engine = Engine(OPTIONS.engine, cls.display.name)
        transcript = wine_shell.Transcript(os.path.join(cls.folder, "transcript.jsonl"))
        env = dict(cls.wine.env, VELMARIS_STANDIN_ENGINE=cls.engine.address,
                   VELMARIS_STANDIN_TRANSCRIPT=wine_shell.Wine.windows_path(transcript.path))
        try:
            run = cls.wine.run([probe, FIRST, SECOND], timeout=RUN_TIMEOUT, env=env)
        finally:
            cls.engine_errors = cls.engine.errors()
            cls.engine.stop()
        cls.status = run.returncode
        cls.lines = run.stdout.decode(errors="replace").splitlines()
        cls.transcript = transcript.lines()
        cls.why = (f"output: {cls.lines}\nerrors: {run.stderr[-2000:]!r}\n"
                   f"transcript: {cls.transcript[-30:]}\nengine: {cls.engine_errors}")

    @classmethod
    def tearDownClass(cls):
        cls.app.stop()
        shutil.rmtree(cls.folder, ignore_errors=True)
        cls.display.close()

    def test_the_probe_ran_to_its_end(self):
        self.assertEqual(self.status, 0, self.why)
        self.assertEqual(self.lines[-1:], ["done"], self.why)

    def test_back_forward_and_reload_navigate_the_engine(self):
        completed = [line for line in self.lines if line.startswith("completed ")]
        self.assertEqual(completed, [f"completed {uri} 1"
                                     for uri in (FIRST, SECOND, FIRST, SECOND, SECOND)], self.why)
        # Each of those navigations started as any other, as the user's.
        starts = [(line["uri"], line["userInitiated"]) for line in self.transcript
                  if line.get("event") == "NavigationStarting"]
        self.assertEqual(starts, [(uri, True) for uri in (FIRST, SECOND, FIRST, SECOND, SECOND)],
                         self.why)

    def test_execute_script_hands_back_the_result_as_json(self):
        script = [line for line in self.lines if line.startswith("script ")]
        self.assertEqual(script, [f"script 0x00000000 {json.dumps(SECOND)}"], self.why)

    def test_each_call_is_answered_and_recorded(self):
        for method in ("Navigate", "GoBack", "GoForward", "Reload", "ExecuteScript", "Stop"):
            with self.subTest(method):
                self.assertIn(f"{method} 0x00000000", self.lines, self.why)
                self.assertTrue([line for line in self.transcript
                                 if line.get("call") == method and "result" not in line],
                                self.why)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--engine", required=True)
    parser.add_argument("--probe", required=True)
    OPTIONS, rest = wine_shell.parse_arguments(parser)
    unittest.main(argv=[sys.argv[0], "-v", *rest])
