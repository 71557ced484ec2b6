#!/usr/bin/env python3
"""Start-up failures of the web view in the real velmaris-desktop.exe under Wine: when the
stand-in WebView2 runtime fails to create the environment or the controller, or the web view
cannot be set up (user agent, document scripts), the program stops with one line
"Failed to setup app: ..." that names the failure and its HRESULT, and a failure status;
nothing is ever loaded.

Every wait has a hard timeout.
"""
import argparse
import sys
import unittest

import wine_shell
from wine_shell import EXIT_TIMEOUT

OPTIONS = None

# (the call that fails, its HRESULT, what the error line names)
CASES = [
    ("CreateCoreWebView2EnvironmentWithOptions", "0x80070005",
     "could not create the WebView2 environment"),
    ("CreateCoreWebView2Controller", "0x8007139F", "could not create the WebView2 controller"),
    ("put_UserAgent", "0x80004005", "set the user agent"),
    ("AddScriptToExecuteOnDocumentCreated", "0x80004004", "could not add a document script"),
]


class WebViewStartUpFailures(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = wine_shell.Session(OPTIONS)
        cls.runs = {}
        for method, result, _ in CASES:
            shell = cls.session.program.start(
                knobs={"VELMARIS_STANDIN_FAIL": f"{method}={result}"}, name=method)
            try:
                status = shell.wait(EXIT_TIMEOUT * 2)
            finally:
                shell.stop()
            cls.runs[method] = (shell, status)

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def test_each_failure_stops_start_up_with_its_reason(self):
        for method, result, what in CASES:
            with self.subTest(method):
                shell, status = self.runs[method]
                self.assertNotEqual(status, 0, shell.output())
                errors = shell.stderr.text().splitlines()
                self.assertEqual(len(errors), 1, errors)
                self.assertTrue(errors[0].startswith("Failed to setup app: " + what), errors)
                self.assertIn(result, errors[0])
                self.assertEqual(shell.transcript.calls("Navigate"), [], "nothing loaded")
                # Begun ahead of the window or not, the environment is asked for once.
                self.assertEqual(
                    len(shell.transcript.calls("CreateCoreWebView2EnvironmentWithOptions")), 1)


if __name__ == "__main__":
    OPTIONS, rest = wine_shell.parse_arguments(argparse.ArgumentParser())
    unittest.main(argv=[sys.argv[0], "-v", *rest])
