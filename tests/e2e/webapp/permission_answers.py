"""The answers to a page's permission requests as the page sees them, held the same for both
backends: the Linux program (tests/e2e/test_window_offers.py) and the Windows program under Wine
on the stand-in runtime with its engine (tests/windows/standin_engine_bridge_test.py), both
from page_scenarios.permission_requests and frame_permission_requests."""

# Chromium's stand-in camera and microphone, for the engine's command line: without a device
# the request never gets as far as a permission decision.
FAKE_MEDIA_DEVICES = "--use-fake-device-for-media-stream"


def check(test, app_origin, frame):
    """The app origin may notify and nothing else; a frame of another origin may not notify."""
    test.assertEqual(app_origin["before"], "default", app_origin)
    test.assertEqual(app_origin["notification"], "granted", app_origin)
    test.assertEqual(app_origin["query"], "granted", app_origin)
    test.assertEqual(app_origin["geolocation"], "denied", app_origin)
    test.assertEqual(app_origin["camera"], "NotAllowedError", app_origin)
    test.assertEqual(app_origin["microphone"], "NotAllowedError", app_origin)
    test.assertEqual(frame["notification"], "denied", frame)
    test.assertNotEqual(frame["query"], "granted", frame)
