"""What the page bridge answers, as the checks of both backends expect it: the Linux program's
(tests/e2e/test_page_bridge.py) and the Windows program's under Wine on the stand-in runtime
with its engine (tests/windows/standin_engine_bridge_test.py). One place, so that the two
backends are held to the same texts and outcomes; where an engine truly differs, the note is
beside the check that allows it."""

OPEN_URL_REFUSED = "Command plugin:opener|open_url not allowed by ACL"
GET_CURRENT_REFUSED = "Command plugin:deep-link|get_current not allowed by ACL"
MAX_REQUEST_BYTES = 1024 * 1024
MAX_REQUEST_DEPTH = 64
TOO_DEEP = f"Request exceeds the nesting limit of {MAX_REQUEST_DEPTH} levels"
TOO_LARGE = f"Request exceeds the size limit of {MAX_REQUEST_BYTES} bytes"


def check_replays(test, report):
    """A bridge_checks report of the app's own page: a command or arguments of the wrong
    kind are refused, no arguments are none, arguments that cannot be sent reject the call; the
    page's transport was seen, the replayed request with the run's key was answered, the one
    without it never."""
    misused = report["misused"]
    test.assertEqual(misused["command"], {"error": "the command must be a string"})
    test.assertEqual(misused["args"], {"error": "the arguments must be an object"})
    test.assertEqual(misused["no_args"], report["get_current"], "no arguments are {}")
    test.assertIn("error", misused["cyclic"])
    test.assertIn("circular", misused["cyclic"]["error"].lower(), misused)
    test.assertTrue(report["transport"], report)
    test.assertIs(report["right_key_answered"], True, "the replayed request with the key")
    test.assertIs(report["wrong_key_answered"], False, "a request without the key")


def check_limits(test, report, output=""):
    """A bridge_limits report (page_scenarios.bridge_limits(MAX_REQUEST_BYTES,
    MAX_REQUEST_DEPTH)): past either limit the refusal names it, the shell answers the next
    request, and a request just inside both is answered."""
    test.assertEqual(report["first"], {"ok": None})
    test.assertEqual(report["deep"], {"error": TOO_DEEP}, output)
    test.assertGreater(report["deep_message_levels"], MAX_REQUEST_DEPTH,
                       "a message of the transport's own past the nesting limit was sent")
    test.assertEqual(report["after_deep"], {"ok": None}, "answering after the deep request")
    test.assertEqual(report["large"], {"error": TOO_LARGE})
    test.assertEqual(report["inside_bytes"], MAX_REQUEST_BYTES)
    test.assertEqual(report["inside"], {"ok": None}, "a request just inside both limits")


def check_foreign_frame(test, frame, page):
    """The reports of page_scenarios.foreign_frame ("framed", from the app's page) and
    frame_probe ("frame", from the frame of another origin in it): the frame has no bridge,
    its request with the run's key (handed to it by the page) is never answered, and the
    page's own bridge still answers after it."""
    test.assertIs(frame["top"], False, "the probe ran in a frame")
    test.assertIs(frame["key_known"], True, "the page handed the frame the run's key")
    test.assertEqual(frame["velmaris"], "undefined", "no bridge in a frame of another origin")
    test.assertEqual(page["after"], {"ok": None}, "the page's own request after the frame's")
    test.assertIs(page["frame_answered"], False, "the frame's request reached no one")
