#!/usr/bin/env python3
"""The single instance on Linux: a later launch hands its folder and arguments to the running
copy over the guard's socket and exits 0 without a window. The real program under Xvfb with
private XDG folders, against the stand-in web application.

Usage: test_single_instance.py --program PATH --guard-only-program PATH [--port 3000]
                               [unittest args]

--guard-only-program is the shell linked without the launcher, so that the shell's own guard
meets what the launcher would otherwise have met first.
"""

import concurrent.futures
import json
import os
import pathlib
import pwd
import random
import resource
import select
import shutil
import signal
import stat
import socket
import subprocess
import sys
import time

import e2e_case
import harness
from e2e_case import EXIT_TIMEOUT, HANDOFF_PATH, LOAD_TIMEOUT, QUIET_TIME, SHOP_PATH, E2ECase

ACK_TIMEOUT = 10
HERE = pathlib.Path(__file__).resolve().parent
STOP = "error while running Velmaris desktop: "
SIGN_IN_LINK = "velmaris://auth?code=5ec2e7c0de"


def other_user():
    """The user a stranger's process runs as, or None when this run cannot act as another
    user."""
    if os.geteuid() != 0:
        return None
    try:
        return pwd.getpwnam("nobody")
    except KeyError:
        return None


class PlantedInstance:
    """planted_instance.py running: a lock holder, and a listener unless `socket_owner` is
    None."""

    def __init__(self, folder, lock_owner, socket_owner, listener):
        command = [sys.executable, str(HERE / "planted_instance.py"), str(folder),
                   "--lock-owner", str(lock_owner), "--listener", str(listener),
                   "--socket-owner", "none" if socket_owner is None else str(socket_owner)]
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
        ready, _, _ = select.select([self.process.stdout], [], [], 20)
        line = self.process.stdout.readline() if ready else ""
        if line.strip() != "ready":
            self.process.kill()
            _, err = self.process.communicate(timeout=10)
            raise RuntimeError(f"the planted instance did not start: {err}")

    def finish(self):
        """What reached the listener: {"connections": n, "bytes": m}."""
        out, err = self.process.communicate(input="", timeout=30)
        if self.process.returncode != 0:
            raise RuntimeError(f"the planted instance failed: {err}")
        return json.loads(out)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.communicate(timeout=10)


class LaterLaunch(E2ECase):
    # Each test starts several programs against the same stand-in.
    app_per_test = False

    def instance_folder(self):
        return self.folders.runtime / "com.velmaris.desktop"

    def socket_path(self):
        return self.instance_folder() / "instance.socket"

    def programs(self):
        """The program, whose launcher claims the instance first, and the shell's own guard."""
        return (("launcher", e2e_case.OPTIONS.program),
                ("shell's guard", e2e_case.OPTIONS.guard_only_program))

    def assert_stopped(self, run, line):
        """A launch that ended with `line` as its only output and a failure status."""
        self.assertGreater(run.returncode, 0, run.stderr)
        self.assertEqual(run.stderr, STOP + line + "\n")
        self.assertEqual(run.stdout, "", "no window-size line")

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
        for library in ("libvelmaris-shell.so", "libvelmaris-engine.so", "libQt6WebEngineCore",
                        "libQt6Widgets", "libQt6Core", "libicu"):
            self.assertNotIn(library, opened)

    def test_without_arguments_only_focus_is_asked_for(self):
        first = self.start_first_copy()
        window_id, _, _ = first.wait_for_window(LOAD_TIMEOUT)
        self.wait_for_load("/dashboard")
        # Minimized, the window stays so: the callback neither restores nor shows it.
        self.xserver.run(["xdotool", "windowminimize", window_id])
        harness.wait_until(lambda: "HIDDEN" in self.window_state(window_id), 10,
                           "the window to be minimized")
        # The window manager has minimized it; the program must know it too, or a focus
        # request that reaches it first asks the window manager to show it again.
        self.xserver.round_trip(window_id)
        later = self.run_program([])
        self.assertEqual(later.returncode, 0, later.stderr)
        time.sleep(QUIET_TIME)
        self.assertEqual(self.page_paths(), [("/dashboard", None)])
        self.assertIn("HIDDEN", self.window_state(window_id))
        # A link, by contrast, restores the window.
        self.assertEqual(self.run_program(["velmaris://auth?code=ab"]).returncode, 0)
        self.wait_for_request(HANDOFF_PATH)
        harness.wait_until(lambda: "HIDDEN" not in self.window_state(window_id), 10,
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
        self.app.clear_logs()
        second = self.shell("velmaris://shop/return?order=after").start()
        second.wait_for_window(LOAD_TIMEOUT)
        self.assertEqual(self.wait_for_request(SHOP_PATH)["query"], "order=after")
        # And it serves later launches in turn.
        self.assertEqual(self.run_program(["velmaris://auth?code=cd"]).returncode, 0)
        self.assertEqual(self.wait_for_request(HANDOFF_PATH)["query"], "code=cd")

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
        harness.wait_until(lambda: self.pending_connections() >= 1, 10,
                           "the later launch to connect")
        os.killpg(first.pid, signal.SIGKILL)
        first.process.wait(timeout=EXIT_TIMEOUT)
        # It became the first copy and routed its own link.
        later.wait_for_window(LOAD_TIMEOUT)
        self.assertEqual(self.wait_for_request(HANDOFF_PATH)["query"], "code=beef")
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
        self.assertNotIn((HANDOFF_PATH, "code=ab"), self.page_paths())
        # Still serving.
        self.assertEqual(self.run_program(["velmaris://auth?code=ef"]).returncode, 0)
        self.assertEqual(self.wait_for_request(HANDOFF_PATH)["query"], "code=ef")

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
        self.assertEqual(self.peer_as(nobody, message), "hung up")
        time.sleep(QUIET_TIME)
        self.assertNotIn((HANDOFF_PATH, "code=ab"), self.page_paths())
        # The same message from this user is handled and acknowledged.
        self.assertEqual(self.peer_as(None, message), "acknowledged")
        self.assertEqual(self.wait_for_request(HANDOFF_PATH)["query"], "code=ab")

    def test_a_launch_sends_nothing_to_a_lock_holder_or_listener_of_another_user(self):
        stranger = other_user()
        if stranger is None:
            self.skipTest("needs root and a user 'nobody' to plant another user's instance")
        us, them = os.geteuid(), stranger.pw_uid
        folder = self.instance_folder()
        holds = f"another user's process holds the Velmaris instance in {folder}"
        # (case, lock file's owner, socket file's owner (None: no socket), listening user,
        #  the line, whether the launch connects before it can tell)
        cases = [
            ("lock and socket of another user", them, them, them, holds, False),
            ("our lock held by another user, with their socket", us, them, them, holds, False),
            # Only the listener's credentials give this one away.
            ("our lock and socket file, another user listening", us, us, them, holds, True),
            ("our lock held by a process that never listens", us, None, us,
             f"the Velmaris instance in {folder} holds its lock but does not answer", False),
        ]
        for name, lock_owner, socket_owner, listener, line, connects in cases:
            for program_name, program in self.programs():
                with self.subTest(name, program=program_name):
                    shutil.rmtree(folder, ignore_errors=True)
                    planted = PlantedInstance(folder, lock_owner, socket_owner, listener)
                    self.addCleanup(planted.kill)
                    later = self.run_program([SIGN_IN_LINK], program=program)
                    reached = planted.finish()
                    self.assert_stopped(later, line)
                    self.assertEqual(reached, {"connections": int(connects), "bytes": 0})
                    self.assertEqual(self.xserver.windows(), [], "no window")

    def test_without_a_runtime_folder_copies_meet_in_the_temporary_folder(self):
        # Every copy falls back to runtime-<user> in TMPDIR, made private, and hands over there.
        temporary = self.folders.root / "tmp"
        temporary.mkdir()
        env = {"XDG_RUNTIME_DIR": None, "TMPDIR": str(temporary)}
        first = self.start_shell(extra_env=env)
        first.wait_for_window(LOAD_TIMEOUT)
        self.wait_for_request("/dashboard")
        fallback = temporary / f"runtime-{pwd.getpwuid(os.geteuid()).pw_name}"
        self.assertEqual(stat.S_IMODE(fallback.stat().st_mode), 0o700)
        self.assertTrue((fallback / "com.velmaris.desktop").is_dir(), sorted(fallback.iterdir()))
        later = self.run_program(["velmaris://shop/return?order=fallback"], env=env)
        self.assertEqual(later.returncode, 0, later.stderr)
        self.assertEqual(self.wait_for_request(SHOP_PATH)["query"], "order=fallback")
        self.assertEqual(len(self.xserver.windows()), 1, "only the first copy's window")

    def test_refused_runtime_entries_stop_the_launch_beside_the_running_copy(self):
        first = self.start_first_copy()
        self.wait_for_request("/dashboard")

        def refused(case, line, env=None):
            for program_name, program in self.programs():
                with self.subTest(case, program=program_name):
                    later = self.run_program([SIGN_IN_LINK], program=program, env=env)
                    self.assert_stopped(later, line)
                    self.assertEqual(len(self.xserver.windows()), 1, "only the first window")
                    self.assertTrue(first.running(), self.output(first))

        # Symbolic links, each to a place that does not exist. The running copy's own entry
        # moves aside for the link meanwhile; it keeps what it has open.
        decoys = self.folders.root / "decoys"
        decoys.mkdir()
        runtime_link = self.folders.root / "runtime-link"
        runtime_link.symlink_to(decoys / "runtime")
        refused("runtime folder is a link",
                f"refusing the runtime folder (XDG_RUNTIME_DIR) {runtime_link}: "
                "it is a symbolic link", env={"XDG_RUNTIME_DIR": str(runtime_link)})
        folder = self.instance_folder()
        for entry, path in (("folder", folder), ("lock", folder / "instance.lock"),
                            ("socket", self.socket_path())):
            moved = path.with_name(path.name + ".moved")
            path.rename(moved)
            path.symlink_to(decoys / entry)
            try:
                refused(f"{entry} is a link", f"refusing the Velmaris instance {entry} {path}: "
                                              "it is a symbolic link")
            finally:
                path.unlink()
                moved.rename(path)
        self.assertEqual(os.listdir(decoys), [], "nothing is made behind a link")

        # A runtime folder that others may enter, or that is another user's.
        open_folder = self.folders.root / "runtime-open"
        open_folder.mkdir()
        open_folder.chmod(0o755)
        refused("runtime folder open to others",
                f"refusing the runtime folder (XDG_RUNTIME_DIR) {open_folder}: "
                "other users have access to it (mode 0755, not 0700)",
                env={"XDG_RUNTIME_DIR": str(open_folder)})
        stranger = other_user()
        if stranger is not None:
            theirs = self.folders.root / "runtime-theirs"
            theirs.mkdir(mode=0o700)
            os.chown(theirs, stranger.pw_uid, stranger.pw_gid)
            refused("runtime folder of another user",
                    f"refusing the runtime folder (XDG_RUNTIME_DIR) {theirs}: "
                    "it is another user's", env={"XDG_RUNTIME_DIR": str(theirs)})

        # The running copy was never handed the link, and still serves launches.
        self.assertEqual(self.run_program(["velmaris://shop/return?order=after"]).returncode, 0)
        self.assertEqual(self.wait_for_request(SHOP_PATH)["query"], "order=after")
        self.assertNotIn(HANDOFF_PATH, [path for path, _ in self.page_paths()])

    def test_arguments_beyond_the_hand_off_bound_are_dropped_and_the_rest_handed_over(self):
        # A 2 MiB argument list: more than exec takes with the usual stack limit, so the limit
        # is raised for the launches of this test.
        limits = resource.getrlimit(resource.RLIMIT_STACK)
        if limits[1] != resource.RLIM_INFINITY and limits[1] < 64 << 20:
            self.skipTest("the hard stack limit keeps exec from taking 2 MiB of arguments")
        resource.setrlimit(resource.RLIMIT_STACK, (64 << 20, limits[1]))
        self.addCleanup(resource.setrlimit, resource.RLIMIT_STACK, limits)
        first = self.start_first_copy()
        window_id, _, _ = first.wait_for_window(LOAD_TIMEOUT)
        self.wait_for_load("/dashboard")
        other = self.activate_other_program()
        arguments = [f"{i:03}".ljust(100_000, "a") for i in range((2 << 20) // 100_000 + 1)]
        later = self.run_program(arguments)
        self.assertEqual(later.returncode, 0, later.stderr[-2000:])
        self.assertEqual(later.stdout, "")
        # The command line is carried up to the first argument that would overflow 1 MiB.
        size, carried = len(str(self.folders.home)), 0
        for argument in [e2e_case.OPTIONS.program, *arguments]:
            if size + 1 + len(argument) > 1 << 20:
                break
            size, carried = size + 1 + len(argument), carried + 1
        dropped = 1 + len(arguments) - carried
        self.assertEqual(later.stderr,
                         f"Velmaris desktop: {dropped} arguments were dropped from the hand-off "
                         "to the running copy, which takes at most 1048576 bytes and 1024 arguments\n")
        harness.wait_until(lambda: self.xserver.active_window() == int(window_id, 16), 10,
                           "the first copy's window to take the focus")
        program_windows = [w for w in self.xserver.windows() if w[0] != other]
        self.assertEqual(len(program_windows), 1, program_windows)
        self.assertTrue(first.running(), self.output(first))

    def activate_other_program(self):
        """Starts a window of another program and makes it the active one; its id as wmctrl
        lists it."""
        before = {w[0] for w in self.xserver.windows()}
        other = subprocess.Popen(["xmessage", "-geometry", "+0+0", "another program"],
                                 env=self.xserver.env(), stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (other.kill(), other.wait(timeout=10)))
        window = harness.wait_until(
            lambda: next((w[0] for w in self.xserver.windows() if w[0] not in before), None),
            10, "the other program's window")
        self.xserver.run(["xdotool", "windowactivate", str(int(window, 16))], check=False)
        harness.wait_until(lambda: self.xserver.active_window() == int(window, 16), 10,
                           "the other program's window to be active")
        return window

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
                    except (PermissionError, ConnectionError, socket.timeout) as error:
                        outcome = "refused: " + type(error).__name__
                    else:
                        # A program that closes the connection at once is met while sending
                        # (EPIPE) or while waiting (end of stream, or a reset when it closed
                        # with the message unread), as the machine's timing has it.
                        try:
                            peer.sendall(message)
                            outcome = "acknowledged" if peer.recv(1) == b"\1" else "hung up"
                        except (BrokenPipeError, ConnectionResetError):
                            outcome = "hung up"
                        except socket.timeout:
                            outcome = "no answer"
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
    e2e_case.main("--guard-only-program")
