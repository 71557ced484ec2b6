#!/usr/bin/env python3
"""The page bridge of the real velmaris-desktop.exe under Wine on the stand-in WebView2
runtime: web messages from the app origin that carry the run's key are answered; from another
Source, for another command, or for no command of this program the answer is the refusal
text; a message without the key, or one that is not a string, gets no answer at all. A
request with the key past the size or the nesting limit is refused with the limit's text and
the next one is answered; one exactly at both limits is answered.

The key is the one in the bridge's document script, read from the stand-in's transcript; the
messages are appended to the script once it is known.

Every wait has a hard timeout.
"""
import argparse
import json
import pathlib
import re
import sys
import unittest

import wine_shell
from wine_shell import APP_ORIGIN, START_ADDRESS, START_TIMEOUT

# The bridge's expectations, shared with the Linux checks (tests/e2e).
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "e2e"))
from webapp import bridge_answers  # noqa: E402

OPTIONS = None
GET_CURRENT = "plugin:deep-link|get_current"
MAX_REQUEST_BYTES = bridge_answers.MAX_REQUEST_BYTES
MAX_REQUEST_DEPTH = bridge_answers.MAX_REQUEST_DEPTH
TOO_DEEP = {"ok": False, "error": bridge_answers.TOO_DEEP}
TOO_LARGE = {"ok": False, "error": bridge_answers.TOO_LARGE}


def refused(command):
    return {"ok": False, "error": f"Command {command} not allowed by ACL"}


class PageBridge(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = wine_shell.Session(OPTIONS)
        cls.shell = cls.session.program.start(script=[])
        try:
            cls.shell.wait_for_script(0, START_TIMEOUT)
            bridge = cls.shell.wait_for(
                lambda line: line.get("call") == "AddScriptToExecuteOnDocumentCreated",
                "the bridge script")
            key = re.search(r'\("([0-9a-f]{64})", function \(receive\)', bridge["script"]).group(1)

            def message(number, command, source=None, with_key=key, extra=None):
                text = json.dumps({"key": with_key, "id": number, "command": command,
                                   "args": extra or {}})
                line = {"event": "WebMessageReceived", "json": text}
                if source is not None:
                    line["source"] = source
                return line

            # Request texts written by hand, as a page's own script could post them: no JSON
            # writer goes 100,000 levels deep.
            def raw(number, args):
                return {"event": "WebMessageReceived", "source": START_ADDRESS,
                        "json": f'{{"key":"{key}","id":{number},"command":"{GET_CURRENT}",'
                                f'"args":{args}}}'}

            def nested(levels, inner):
                return '{"a":' * (levels - 1) + inner + "}" * (levels - 1)

            # The arguments one level less deep than the request, padded to the last byte.
            def inside(pad):
                return nested(MAX_REQUEST_DEPTH - 1, f'{{"p":"{pad}"}}')

            pad = "x" * (MAX_REQUEST_BYTES - len(raw(17, inside(""))["json"]))
            cls.inside_bytes = len(raw(17, inside(pad))["json"])

            # (id, message, expected answer or None for no answer at all)
            cls.cases = [
                (1, message(1, GET_CURRENT, START_ADDRESS), {"ok": True, "value": None}),
                (2, message(2, GET_CURRENT, APP_ORIGIN + "/api/other?x=1"),
                 {"ok": True, "value": None}),
                # Without "source" the sender is the document shown: the start address.
                (3, message(3, GET_CURRENT), {"ok": True, "value": None}),
                (4, message(4, "plugin:opener|open_url", START_ADDRESS,
                            extra={"url": "https://example.com"}),
                 refused("plugin:opener|open_url")),
                (5, message(5, GET_CURRENT, "https://example.com/page"), refused(GET_CURRENT)),
                (6, message(6, GET_CURRENT, "http://app.velmaris.com/dashboard"),
                 refused(GET_CURRENT)),
                (7, message(7, GET_CURRENT, "https://app.velmaris.com:8443/dashboard"),
                 refused(GET_CURRENT)),
                (8, message(8, "hello", START_ADDRESS),
                 {"ok": False, "error": "Command hello not found"}),
                (9, message(9, "hello", "https://example.com/"), refused("hello")),
                (10, message(10, GET_CURRENT, START_ADDRESS, with_key="0" * 64), None),
                # The request as a JSON object instead of the string the bridge posts.
                (11, {"event": "WebMessageReceived", "source": START_ADDRESS,
                      "json": {"key": key, "id": 11, "command": GET_CURRENT, "args": {}}}, None),
                # Several MiB without the key: carried through whole, dropped by the bridge.
                (12, message(12, GET_CURRENT, START_ADDRESS, with_key="1" * 64,
                             extra={"padding": "x" * (4 << 20)}), None),
                (13, message(13, GET_CURRENT, START_ADDRESS), {"ok": True, "value": None}),
                (14, raw(14, nested(100_000, "{}")), TOO_DEEP),
                (15, message(15, GET_CURRENT, START_ADDRESS), {"ok": True, "value": None}),
                (16, message(16, GET_CURRENT, START_ADDRESS, extra={"p": "x" * (2 << 20)}),
                 TOO_LARGE),
                (17, raw(17, inside(pad)), {"ok": True, "value": None}),
            ]
            cls.shell.append_script(*(line for _, line, _ in cls.cases))
            cls.shell.wait_for_script(len(cls.cases))
            cls.status = cls.shell.close_window()
        finally:
            cls.shell.stop()
        cls.replies = {}
        for line in cls.shell.transcript.calls("PostWebMessageAsString"):
            reply = json.loads(line["message"])
            cls.replies.setdefault(reply.pop("id"), []).append(reply)

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def test_each_message_gets_its_answer_or_none(self):
        for number, _, expected in self.cases:
            with self.subTest(number):
                self.assertEqual(self.replies.get(number), None if expected is None else [expected])

    def test_the_request_inside_both_limits_is_exactly_at_the_size_limit(self):
        self.assertEqual(self.inside_bytes, MAX_REQUEST_BYTES)

    def test_every_message_reached_the_host_with_its_source(self):
        received = self.shell.transcript.events("WebMessageReceived")
        self.assertEqual([line["source"] for line in received],
                         [line.get("source", START_ADDRESS) for _, line, _ in self.cases])

    def test_replies_go_back_as_strings_only(self):
        self.assertEqual(self.shell.transcript.calls("PostWebMessageAsJson"), [])

    def test_the_program_still_closes_with_status_0(self):
        self.assertEqual(self.status, 0, self.shell.output())


if __name__ == "__main__":
    OPTIONS, rest = wine_shell.parse_arguments(argparse.ArgumentParser())
    unittest.main(argv=[sys.argv[0], "-v", *rest])
