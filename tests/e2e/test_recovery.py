#!/usr/bin/env python3
"""The window comes back by itself: after its page's render process is killed, when the app is
down at start or goes away mid-session, with deep links handed over while the app is down, and
when the system reports the network back, without a flapping network hurrying it. The real
program under Xvfb against the stand-in web application, which goes down (every connection
reset) and comes back on a port it keeps, and a stand-in NetworkManager on a private system
bus.

Usage: test_recovery.py --program PATH --network-manager PATH [--port 3000] [unittest args]
"""

import os
import signal
import subprocess
import time

import desktop
import e2e_case
import harness
from e2e_case import EXIT_TIMEOUT, LOAD_TIMEOUT, OPTIONS, E2ECase
from webapp import scenarios

# What the shell promises once the cause is gone.
RELOAD_AFTER_KILL = 5
LOAD_AFTER_APP_BACK = 35
# After a delivery, how long a second one gets to show up.
QUIET_TIME = 5
HANDOFF_PATH = "/api/auth/desktop/handoff"


class RecoveryTestCase(E2ECase):
    def wait_for_load(self, page, after=0.0, timeout=LOAD_TIMEOUT):
        return self.app.wait_for(
            "loads", lambda l: l["page"] == page and l["time"] > after, timeout)

    def wait_for_request(self, path, after=0.0, timeout=LOAD_TIMEOUT):
        return self.app.wait_for(
            "requests", lambda r: r["path"] == path and r["time"] > after, timeout)

    def wait_for_stderr(self, shell, text, count=1, timeout=LOAD_TIMEOUT):
        try:
            harness.wait_until(lambda: shell.stderr().count(text) >= count, timeout,
                               f"{count} × {text!r} on standard error")
        except TimeoutError as error:
            requests = [(r["path"], r["time"]) for r in self.app.requests[-5:]]
            raise AssertionError(f"{error}; last requests {requests}, {self.app.refused()} "
                                 f"connections reset while down{self.output(shell)}") from None

    def recovery_lines(self, shell):
        return [l for l in shell.stderr().splitlines() if l.startswith("recovery: ")]

    def kill_renderers(self, shell):
        """SIGKILL to the page's render processes once there are some; the time it was sent."""
        pids = harness.wait_until(lambda: harness.renderer_pids(shell.pid), LOAD_TIMEOUT,
                                  "a render process")
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.killed = (time.time(), pids)
        return self.killed[0]

    def wait_for_reload(self, shell, path, timeout):
        """The request that reloads `path` after the last kill; when none comes, what was
        killed, what the program said and what reached the app."""
        killed_at, pids = self.killed
        try:
            return self.wait_for_request(path, after=killed_at, timeout=timeout)
        except TimeoutError as error:
            requests = [(r["path"], round(r["time"] - killed_at, 2)) for r in self.app.requests[-5:]]
            raise AssertionError(f"{error}; killed {pids}, render processes now "
                                 f"{harness.renderer_pids(shell.pid)}, last requests (s after the "
                                 f"kill) {requests}{self.output(shell)}") from None

    def hand_over(self, shell, link):
        """A later launch with `link`, which hands it to the running copy and ends."""
        completed = subprocess.run([OPTIONS.program, link], env=shell.environment(),
                                   cwd=self.folders.home, stdin=subprocess.DEVNULL,
                                   capture_output=True, timeout=EXIT_TIMEOUT)
        self.assertEqual(completed.returncode, 0, completed.stderr[-2000:])


class RenderProcessKilled(RecoveryTestCase):
    def start_on_shop_page(self):
        # The page gets a session cookie, then goes on to the shop, as a signed-in user would.
        self.app.next_page(scenarios.set_cookie("velmaris_session", "s3cr3t") +
                           scenarios.navigate("/dashboard/shop"))
        shell = self.start_shell()
        self.wait_for_load("/dashboard/shop")
        return shell

    def test_a_killed_renderer_reloads_the_page_it_showed_with_its_session(self):
        shell = self.start_on_shop_page()
        killed = self.kill_renderers(shell)

        request = self.wait_for_reload(shell, "/dashboard/shop", RELOAD_AFTER_KILL)
        self.assertIn("velmaris_session=s3cr3t", request["cookie"] or "", "the session is kept")
        self.wait_for_load("/dashboard/shop", after=killed)
        self.assertTrue(shell.running(), self.output(shell))
        self.assertIn("recovery: the page's process was killed; reloading "
                      f"http://localhost:{self.app.port}/dashboard/shop in 1 s",
                      self.recovery_lines(shell), self.output(shell))

    def test_three_kills_in_a_row_recover_with_growing_delays(self):
        shell = self.start_on_shop_page()
        delays = []
        for _ in range(3):
            killed = self.kill_renderers(shell)
            request = self.wait_for_reload(shell, "/dashboard/shop", LOAD_TIMEOUT)
            delays.append(request["time"] - killed)
            self.wait_for_load("/dashboard/shop", after=killed)
        # Each reload waits at least its promised delay (the timers are precise); how much
        # longer the engine takes to start a render process varies too much on a busy machine
        # to compare the three with each other.
        for delay, promised in zip(delays, (1, 2, 4)):
            self.assertGreaterEqual(delay, promised - 0.05, delays)
        waits = [l.rsplit(" in ", 1)[1] for l in self.recovery_lines(shell) if "killed" in l]
        self.assertEqual(waits, ["1 s", "2 s", "4 s"], self.output(shell))


class AppUnreachable(RecoveryTestCase):
    def test_started_while_the_app_is_down_shows_the_dashboard_once_it_starts(self):
        self.app.go_down()
        shell = self.start_shell()
        shell.wait_for_window(LOAD_TIMEOUT)
        # A few retries go unanswered first: 1 s, 2 s, 4 s apart.
        self.wait_for_stderr(shell, "could not reach", count=3)
        up = time.time()
        self.app.come_back()
        self.wait_for_load("/dashboard", after=up, timeout=LOAD_AFTER_APP_BACK)
        # The page's load report may reach the app before the engine tells the shell.
        self.wait_for_stderr(shell, "recovery: http://localhost:%d/dashboard is showing again"
                             % self.app.port, timeout=EXIT_TIMEOUT)

    def test_app_gone_mid_session_then_a_link_clicked_comes_back_with_the_app(self):
        self.app.next_page(scenarios.click_link_when_app_goes("/dashboard/courses"))
        shell = self.start_shell()
        self.wait_for_load("/dashboard")
        self.app.go_down()
        self.wait_for_stderr(shell, "could not reach http://localhost:%d/dashboard/courses"
                             % self.app.port)
        up = time.time()
        self.app.come_back()
        # The page the user was on comes back.
        self.wait_for_load("/dashboard", after=up, timeout=LOAD_AFTER_APP_BACK)
        self.assertTrue(shell.running(), self.output(shell))


class DeepLinkWhileAppDown(RecoveryTestCase):
    def test_the_hand_off_reaches_the_app_once_it_is_back_exactly_once(self):
        shell = self.start_shell()
        self.wait_for_load("/dashboard")
        self.app.go_down()
        self.hand_over(shell, "velmaris://auth?code=c0ffee")
        self.wait_for_stderr(shell, "could not reach http://localhost:%d%s?…"
                             % (self.app.port, HANDOFF_PATH))
        self.app.come_back()
        request = self.wait_for_request(HANDOFF_PATH, timeout=LOAD_AFTER_APP_BACK)
        self.assertEqual(request["query"], "code=c0ffee")
        time.sleep(QUIET_TIME)
        self.assertEqual([r["query"] for r in self.app.page_requests()
                          if r["path"] == HANDOFF_PATH], ["code=c0ffee"], self.output(shell))
        self.assertNotIn("c0ffee", shell.stderr(), "the one-time code stays out of the log")

    def test_a_newer_link_replaces_an_older_undelivered_one(self):
        shell = self.start_shell()
        self.wait_for_load("/dashboard")
        self.app.go_down()
        self.hand_over(shell, "velmaris://auth?code=aaaa")
        self.wait_for_stderr(shell, "could not reach http://localhost:%d%s?…"
                             % (self.app.port, HANDOFF_PATH))
        self.hand_over(shell, "velmaris://shop/return?order=B-2")
        self.wait_for_stderr(shell, "a newer deep link replaces the undelivered one")
        self.app.come_back()
        self.wait_for_request("/dashboard/shop/return", timeout=LOAD_AFTER_APP_BACK)
        time.sleep(QUIET_TIME)
        delivered = [(r["path"], r["query"]) for r in self.app.page_requests()
                     if r["path"] in (HANDOFF_PATH, "/dashboard/shop/return")]
        self.assertEqual(delivered, [("/dashboard/shop/return", "order=B-2")], self.output(shell))


class NetworkReports(RecoveryTestCase):
    # A Wi-Fi or VPN that flaps: a change every 300 ms for 30 s, the last one back online.
    FLAP_INTERVAL_MS = 300
    FLAP_CHANGES = 100
    # Network reports cut a wait to a second at most, never to nothing: one attempt a second at
    # most (and one more at the start of the window).
    MOST_ATTEMPTS_WHILE_FLAPPING = FLAP_INTERVAL_MS * FLAP_CHANGES // 1000 + 1
    # A second's wait, and then the time a page request takes on a busy machine; far below the
    # minute the backoff has reached by then.
    RETRY_AFTER_REPORT = 10

    def start_network_manager(self):
        bus = desktop.SystemBus(self.folders).start()
        self.addCleanup(bus.stop)
        manager = desktop.FakeNetworkManager(OPTIONS.network_manager, bus,
                                             self.folders).start()
        self.addCleanup(manager.stop)
        return bus, manager

    def network_back_times(self, manager):
        return [c["time"] for c in manager.calls() if c["online"]]

    def test_a_flapping_network_keeps_the_backoff_and_a_real_return_cuts_it_short(self):
        bus, manager = self.start_network_manager()
        self.app.go_down()
        shell = self.start_shell(extra_env=bus.env())
        # The network watch starts once a load has failed; a second failure is after.
        self.wait_for_stderr(shell, "could not reach", count=2)
        before = shell.stderr().count("could not reach")
        manager.flap(self.FLAP_INTERVAL_MS, self.FLAP_CHANGES,
                     timeout=self.FLAP_INTERVAL_MS * self.FLAP_CHANGES / 1000 + 30)
        attempts = shell.stderr().count("could not reach") - before
        self.assertIn("recovery: the network is back", shell.stderr(),
                      "the reports reached the shell" + self.output(shell))
        self.assertLessEqual(attempts, self.MOST_ATTEMPTS_WHILE_FLAPPING, self.output(shell))

        # Once the last report's retry has failed too, the shell waits a minute; then the app
        # and the network come back: the report cuts the wait short, and the retry comes when
        # the log line says.
        harness.wait_until(lambda: self.recovery_lines(shell)[-1].endswith(" in 60 s"),
                           LOAD_TIMEOUT, "a minute's wait")
        self.app.come_back()
        lines_before = len(self.recovery_lines(shell))
        told = time.time()
        manager.tell("offline")
        manager.tell("online")
        request = self.wait_for_request("/dashboard", after=told,
                                        timeout=self.RETRY_AFTER_REPORT)
        reported = self.network_back_times(manager)[-1]
        announced = [l for l in self.recovery_lines(shell)[lines_before:]
                     if l.startswith("recovery: the network is back")]
        self.assertEqual(announced, ["recovery: the network is back; retrying "
                                     f"http://localhost:{self.app.port}/dashboard in 1 s"],
                         self.output(shell))
        self.assertGreaterEqual(request["time"] - reported, 1 - 0.05)
        self.wait_for_load("/dashboard", after=reported)

    def test_a_failure_after_a_good_start_is_cut_short_by_the_networks_return(self):
        # The watch starts with the first failed load, which here comes after a good one.
        bus, manager = self.start_network_manager()
        self.app.next_page(scenarios.click_link_when_app_goes("/dashboard/courses"))
        shell = self.start_shell(extra_env=bus.env())
        self.wait_for_load("/dashboard")
        self.app.go_down()
        # Three retries (1 s, 2 s, 4 s) fail too; the next one waits 8 s, and the report
        # brings it forward.
        self.wait_for_stderr(shell, "could not reach", count=4)
        manager.tell("offline")
        manager.tell("online")
        # The retry is for the page the user was on.
        self.wait_for_stderr(shell, "recovery: the network is back; retrying "
                             f"http://localhost:{self.app.port}/dashboard in 1 s")

if __name__ == "__main__":
    e2e_case.main("--network-manager")
