#!/usr/bin/env python3
"""The single instance on Linux: a later launch hands its folder and arguments to the running
copy over the guard's socket and exits 0 without a window. The real program under Xvfb with
private XDG folders, against the stand-in web application.

Usage: test_single_instance.py --program PATH [--port 3000] [unittest args]
"""

import concurrent.futures
import os
import pathlib
import pwd
import random
import shutil
import signal
import socket
import subprocess
import time

import shell_case
from shell_case import EXIT_TIMEOUT, LOAD_TIMEOUT, QUIET_TIME, SHOP_PATH, ShellCase

ACK_TIMEOUT = 10


class LaterLaunch(ShellCase):
    def socket_path(self):
        return self.folders.runtime / "com.velmaris.desktop" / "instance.socket"

    def window_state(self, window_id):
        return self.xserver.run(["xprop", "-id", window_id, "_NET_WM_STATE"]).stdout

    def test_link_is_handed_over_and_the_later_copy_exits_0_without_window(self):
        first = self.start_first_copy()
        self.wait_for_request("/dashboard")
        later = self.run_program(["velmaris://shop/return?order=A_b-9"])
        self.assertEqual(later.returncode, 0, later.stderr)
        self.assertEqual(later.stdout, "", "a later copy writes no window-size line")
        request = self.wait_for_request(SHOP_PATH)
        self.assertEqual(request["query"], "order=A_b-9")
        self.assertEqual(len(self.xserver.windows()), 1, "only the first copy's window")
        self.assertTrue(first.running())

    def test_later_copy_hands_over_before_the_shell_is_loaded(self):
        # The hand-off is quick because a later copy never loads the shell library or the web
        # engine; a launcher that stopped handing over would still pass every other test here,
        # through the shell's own guard, only ten times slower.
        if shutil.which("strace") is None:
            self.skipTest("strace is not installed (scripts/setup installs it)")
        self.start_first_copy()
        self.wait_for_request("/dashboard")
        trace = pathlib.Path(self.folders.root) / "later-opens.trace"
        later = self.run_program(["velmaris://shop/return?order=quick"],
                                 wrapper=("strace", "-qq", "-e", "trace=openat,open",
                                          "-e", "signal=none", "-o", str(trace)))
        self.assertEqual(later.returncode, 0, later.stderr)
        self.assertEqual(self.wait_for_request(SHOP_PATH)["query"], "order=quick")
        opened = trace.read_text()
        self.assertIn("libQt6Core", opened)
        for library in ("libvelmaris-shell.so", "libQt6WebEngineCore", "libQt6Widgets"):
            self.assertNotIn(library, opened)

    def test_without_arguments_only_focus_is_asked_for(self):
        first = self.start_first_copy()
        window_id, _, _ = first.wait_for_window(LOAD_TIMEOUT)
        self.wait_for_load("/dashboard")
        # Minimized, the window stays so: the callback neither restores nor shows it.
        self.xserver.run(["xdotool", "windowminimize", window_id])
        shell_case.harness.wait_until(lambda: "HIDDEN" in self.window_state(window_id), 10,
                                      "the window to be minimized")
        later = self.run_program([])
        self.assertEqual(later.returncode, 0, later.stderr)
        time.sleep(QUIET_TIME)
        self.assertEqual(self.page_paths(), [("/dashboard", None)])
        self.assertIn("HIDDEN", self.window_state(window_id))
        # A link, by contrast, restores the window.
        self.assertEqual(self.run_program(["velmaris://auth?code=ab"]).returncode, 0)
        self.wait_for_request(shell_case.HANDOFF_PATH)
        shell_case.harness.wait_until(lambda: "HIDDEN" not in self.window_state(window_id), 10,
                                      "the window to be restored")

    def test_fifty_concurrent_later_launches_all_hand_over(self):
        if shutil.which("strace") is None:
            self.skipTest("strace is not installed (scripts/setup installs it)")
        first = self.start_first_copy()
        self.wait_for_request("/dashboard")
        traces = pathlib.Path(self.folders.root)

        def launch(i):
            # strace shows the acknowledgement each later copy received: the first copy sends
            # it only after it has handled that copy's hand-off.
            trace = traces / f"later-{i}.trace"
            done = self.run_program([f"velmaris://shop/return?order=n{i}"], timeout=60,
                                    wrapper=("strace", "-qq", "-e", "trace=recvfrom",
                                             "-e", "signal=none", "-o", str(trace)))
            return done, trace.read_text()

        with concurrent.futures.ThreadPoolExecutor(max_workers=50) as pool:
            results = list(pool.map(launch, range(50)))
        for i, (done, trace) in enumerate(results):
            self.assertEqual(done.returncode, 0, f"launch {i}: {done.stderr[-2000:]}")
            self.assertRegex(trace, r'recvfrom\(\d+, "\\1", 1, MSG_DONTWAIT, NULL, NULL\) = 1',
                             f"launch {i} got no acknowledgement")
        self.assertTrue(first.running(), self.output(first))
        self.assertEqual(len(self.xserver.windows()), 1)
        # Still serving: one more hand-off is routed.
        self.assertEqual(self.run_program(["velmaris://shop/return?order=last"]).returncode, 0)
        self.app.wait_for("requests", lambda r: r["query"] == "order=last", LOAD_TIMEOUT)

    def test_killed_first_copy_leaves_a_stale_socket_that_the_next_launch_replaces(self):
        first = self.start_first_copy()
        self.wait_for_request("/dashboard")
        os.killpg(first.pid, signal.SIGKILL)
        first.process.wait(timeout=EXIT_TIMEOUT)
        self.assertTrue(self.socket_path().exists(), "the killed copy's socket stays behind")
        self.clear_app_log()
        second = self.shell("velmaris://shop/return?order=after").start()
        second.wait_for_window(LOAD_TIMEOUT)
        self.assertEqual(self.wait_for_request(SHOP_PATH)["query"], "order=after")
        # And it serves later launches in turn.
        self.assertEqual(self.run_program(["velmaris://auth?code=cd"]).returncode, 0)
        self.assertEqual(self.wait_for_request(shell_case.HANDOFF_PATH)["query"], "code=cd")

    def pending_connections(self):
        """Connections waiting in the first copy's accept queue (a listening socket's Recv-Q)."""
        listing = subprocess.run(["ss", "-xlH", "src", str(self.socket_path())],
                                 capture_output=True, text=True, timeout=10).stdout.split()
        return int(listing[2]) if len(listing) > 2 else 0

    def test_first_copy_killed_during_a_hand_off_leaves_the_link_to_the_later_launch(self):
        first = self.start_first_copy()
        self.wait_for_request("/dashboard")
        # A stopped first copy accepts nobody: the later launch's connection waits in the queue
        # and the launch waits for its acknowledgement, until the first copy dies.
        os.kill(first.pid, signal.SIGSTOP)
        later = self.shell("velmaris://auth?code=beef").start()
        shell_case.harness.wait_until(lambda: self.pending_connections() >= 1, 10,
                                      "the later launch to connect")
        os.killpg(first.pid, signal.SIGKILL)
        first.process.wait(timeout=EXIT_TIMEOUT)
        # It became the first copy and routed its own link.
        later.wait_for_window(LOAD_TIMEOUT)
        self.assertEqual(self.wait_for_request(shell_case.HANDOFF_PATH)["query"], "code=beef")
        self.assertTrue(later.running(), self.output(later))
        self.assertEqual(later.stdout().count("window: "), 1, self.output(later))

    def test_malformed_messages_are_dropped_and_the_first_copy_carries_on(self):
        first = self.start_first_copy()
        self.wait_for_request("/dashboard")
        link = b"/w|/p|velmaris://auth?code=ab"
        random_bytes = random.Random(1542).randbytes(64 << 10)
        # (case, bytes sent, whether an acknowledgement may come back)
        cases = [
            ("10 MiB", link + b"a" * (10 << 20) + b"\0", False),
            ("no NUL before the sender hangs up", link, False),
            ("random bytes", random_bytes, b"\0" in random_bytes),
        ]
        for name, message, may_answer in cases:
            with self.subTest(name), socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as peer:
                peer.settimeout(ACK_TIMEOUT)
                peer.connect(str(self.socket_path()))
                try:
                    peer.sendall(message)
                    peer.shutdown(socket.SHUT_WR)
                    answer = peer.recv(1)
                except (BrokenPipeError, ConnectionResetError):
                    answer = b""
                if not may_answer:
                    self.assertEqual(answer, b"", "hung up without an acknowledgement")
                self.assertTrue(first.running(), self.output(first))
        time.sleep(QUIET_TIME)
        self.assertNotIn((shell_case.HANDOFF_PATH, "code=ab"), self.page_paths())
        # Still serving.
        self.assertEqual(self.run_program(["velmaris://auth?code=ef"]).returncode, 0)
        self.assertEqual(self.wait_for_request(shell_case.HANDOFF_PATH)["query"], "code=ef")

    def test_peer_of_another_user_is_refused(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to run a peer under another user id")
        try:
            nobody = pwd.getpwnam("nobody")
        except KeyError:
            self.skipTest("no user 'nobody' on this machine")
        self.start_first_copy()
        self.wait_for_request("/dashboard")
        folder = self.socket_path().parent
        self.assertEqual(folder.stat().st_mode & 0o777, 0o700)
        message = b"/w|/p|velmaris://auth?code=ab\0"
        # The user-only folder keeps the other user out before any socket is reached.
        self.assertEqual(self.peer_as(nobody, message), "refused: PermissionError")
        # With the folder and socket opened up, the peer check itself must refuse.
        os.chmod(self.folders.root, 0o711)
        os.chmod(self.folders.runtime, 0o711)
        os.chmod(folder, 0o711)
        os.chmod(self.socket_path(), 0o666)
        self.assertIn(self.peer_as(nobody, message), ("hung up", "refused: ConnectionResetError"))
        time.sleep(QUIET_TIME)
        self.assertNotIn((shell_case.HANDOFF_PATH, "code=ab"), self.page_paths())
        # The same message from this user is handled and acknowledged.
        self.assertEqual(self.peer_as(None, message), "acknowledged")
        self.assertEqual(self.wait_for_request(shell_case.HANDOFF_PATH)["query"], "code=ab")

    def peer_as(self, user, message):
        """Sends `message` from a child process running as `user` (None: this user); returns
        what happened as text."""
        read_end, write_end = os.pipe()
        pid = os.fork()
        if pid == 0:  # child: report through the pipe, never return into the test runner
            outcome = "child failed"
            try:
                os.close(read_end)
                if user is not None:
                    os.setgroups([])
                    os.setgid(user.pw_gid)
                    os.setuid(user.pw_uid)
                with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as peer:
                    peer.settimeout(ACK_TIMEOUT)
                    try:
                        peer.connect(str(self.socket_path()))
                        peer.sendall(message)
                        outcome = "acknowledged" if peer.recv(1) == b"\1" else "hung up"
                    except (PermissionError, ConnectionError, socket.timeout) as error:
                        outcome = "refused: " + type(error).__name__
            finally:
                os.write(write_end, outcome.encode())
                os._exit(0)
        os.close(write_end)
        try:
            deadline = time.monotonic() + ACK_TIMEOUT + 5
            while time.monotonic() < deadline:
                done, _ = os.waitpid(pid, os.WNOHANG)
                if done:
                    break
                time.sleep(0.05)
            else:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
                return "peer did not finish"
            return os.read(read_end, 200).decode()
        finally:
            os.close(read_end)


if __name__ == "__main__":
    shell_case.main()
