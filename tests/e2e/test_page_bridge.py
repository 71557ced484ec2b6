#!/usr/bin/env python3
"""The page bridge in the real web view: what a page of the stand-in app may ask the shell,
what it is refused, and that a request without the run's key gets no answer at all.

Usage: test_page_bridge.py --program PATH --other-origin-program PATH [--port 3000]
"""

import sys

import e2e_case
from e2e_case import EXIT_TIMEOUT, LOAD_TIMEOUT, OPTIONS, E2ECase
from webapp import bridge_answers, page_scenarios
from webapp.bridge_answers import (GET_CURRENT_REFUSED, MAX_REQUEST_BYTES, MAX_REQUEST_DEPTH,
                                   OPEN_URL_REFUSED)
from webapp.server import StandInApp

LINK = "velmaris://auth?code=ab"


def bridge_report(app, page_prefix):
    return app.wait_for(
        "reports",
        lambda r: r.get("kind") == "bridge" and r["page"].split("//", 1)[1].split("/", 1)[1]
        .startswith(page_prefix.lstrip("/")), LOAD_TIMEOUT)["value"]


class OwnPages(E2ECase):
    records_default_handlers = True

    def test_plain_start_then_hand_off(self):
        self.app.every_page(page_scenarios.bridge_checks())
        shell = self.start_shell()

        first = bridge_report(self.app, "/dashboard")
        self.assertEqual(first["get_current"], {"ok": None}, "no link after a plain start")
        self.assertEqual(first["open_url"], {"error": OPEN_URL_REFUSED})
        bridge_answers.check_replays(self, first)
        self.assertEqual(self.handlers.received(), [], "nothing reached the default browser")

        # A later launch with a link hands it over and ends; the first copy routes it.
        later = self.start_shell(args=[LINK])
        self.assertEqual(later.wait(EXIT_TIMEOUT), 0, self.output(later))
        after = bridge_report(self.app, "/api/auth/desktop/handoff")
        self.assertEqual(after["get_current"], {"ok": [LINK]}, self.output(shell))

    def test_start_with_a_link(self):
        self.app.every_page(page_scenarios.get_current())
        self.start_shell(args=[LINK])
        report = self.app.wait_for_report("get_current", LOAD_TIMEOUT)
        self.assertEqual(report["value"], {"ok": [LINK]})


class RequestLimits(E2ECase):
    records_default_handlers = True

    def test_requests_past_a_limit_are_refused_and_the_shell_keeps_answering(self):
        self.app.every_page(page_scenarios.bridge_limits(MAX_REQUEST_BYTES, MAX_REQUEST_DEPTH))
        shell = self.start_shell()
        report = self.app.wait_for_report("limits", LOAD_TIMEOUT + 60)["value"]
        bridge_answers.check_limits(self, report, self.output(shell))
        self.assertTrue(shell.running(), "the shell is still running")


class ForeignFrame(E2ECase):
    records_default_handlers = True

    def test_a_frame_of_another_origin_gets_no_capability(self):
        # 127.0.0.1 is another host than localhost: another origin the same stand-in app serves.
        frame = f"http://127.0.0.1:{OPTIONS.port}/elsewhere/frame"
        self.app.next_page(page_scenarios.foreign_frame(frame))
        self.app.next_page(page_scenarios.frame_probe())
        shell = self.start_shell()
        page = self.app.wait_for_report("framed", LOAD_TIMEOUT)["value"]
        probe = self.app.wait_for_report("frame", LOAD_TIMEOUT)
        self.assertEqual(probe["page"], frame)
        bridge_answers.check_foreign_frame(self, probe["value"], page)
        # Qt WebChannel's transport exists only in the world the shell gave it, the top-level
        # document's: a frame has no way to the shell at all.
        self.assertEqual((probe["value"]["webview"], probe["value"]["qt_transport"]),
                         (False, False), self.output(shell))
        self.assertEqual(self.handlers.received(), [], "nothing reached the default browser")


class RefusedFlood(E2ECase):
    records_default_handlers = True

    COUNT = 10_000
    ROUNDS = 4

    def test_every_refused_request_is_answered_and_memory_stays_flat(self):
        self.app.every_page(page_scenarios.bridge_flood(self.COUNT, self.ROUNDS))
        # Freed memory goes back at once in a sanitizer build (no quarantine), so the resident
        # size shows what the shell keeps; other builds ignore the variable.
        shell = self.start_shell(extra_env={
            "ASAN_OPTIONS": "detect_leaks=0:new_delete_type_mismatch=0:quarantine_size_mb=0"})
        resident = []
        for round_number in range(self.ROUNDS):
            report = self.app.wait_for(
                "reports", lambda r: r.get("kind") == "flood" and r["value"]["round"] ==
                round_number, 300)["value"]
            self.assertEqual(report["refused"], self.COUNT, report)
            resident.append(resident_kib(shell.pid))
        print(f"\nresident KiB after each round of {self.COUNT}: {resident}", file=sys.stderr)
        # The first round warms the bridge up; later rounds must not keep growing.
        growth = resident[-1] - resident[1]
        self.assertLess(growth, 16 * 1024, f"resident KiB after each round: {resident}")
        self.assertEqual(self.handlers.received(), [], "nothing reached the default browser")


def resident_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise AssertionError("no VmRSS")


class PageFromAnotherOrigin(E2ECase):
    records_default_handlers = True

    def test_is_refused_even_for_get_current(self):
        # This program's app origin is the stand-in app's port + 1: its pages are not the
        # development build's own content (the stand-in's port).
        other = StandInApp(port=OPTIONS.port + 1, bind_timeout=120).start()
        self.addCleanup(other.stop)
        other.every_page(page_scenarios.bridge_checks())
        self.start_shell(program=OPTIONS.other_origin_program)
        report = bridge_report(other, "/dashboard")
        self.assertEqual(report["get_current"], {"error": GET_CURRENT_REFUSED})
        self.assertEqual(report["open_url"], {"error": OPEN_URL_REFUSED})
        self.assertEqual(self.app.requests, [], "nothing asked of the own-content origin")


if __name__ == "__main__":
    e2e_case.main("--other-origin-program")
