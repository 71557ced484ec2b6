#!/usr/bin/env python3
"""A lock holder and listener planted in the program's instance folder, as another user's
process would plant them, for the single-instance tests.

Run as root. It makes the lock file (and the socket) with the owners asked for, takes the lock
and binds the socket while still root, then becomes the listening user before it calls
listen(): the peer credentials a connecting copy reads are those of listen()'s caller, so the
listener is that user's whatever the socket file's owner. It prints "ready" once listening,
counts the connections and bytes that reach it until its standard input closes, and then prints
{"connections": n, "bytes": m}.

Usage: planted_instance.py FOLDER --lock-owner UID --socket-owner UID|none --listener UID
"""

import argparse
import fcntl
import json
import os
import pwd
import select
import socket
import sys
import time

# It never outlives a test that forgot it.
LIFETIME = 120


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--lock-owner", type=int, required=True)
    parser.add_argument("--socket-owner", default="none")
    parser.add_argument("--listener", type=int, required=True)
    options = parser.parse_args()

    os.makedirs(options.folder, mode=0o700, exist_ok=True)
    lock_path = os.path.join(options.folder, "instance.lock")
    lock = os.open(lock_path, os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW, 0o600)
    os.fchown(lock, options.lock_owner, options.lock_owner)
    fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)

    server = None
    if options.socket_owner != "none":
        socket_path = os.path.join(options.folder, "instance.socket")
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        server.bind(socket_path)
        os.chown(socket_path, int(options.socket_owner), int(options.socket_owner))

    if options.listener != os.geteuid():
        user = pwd.getpwuid(options.listener)
        os.setgroups([])
        os.setgid(user.pw_gid)
        os.setuid(user.pw_uid)
    if server is not None:
        server.listen(16)
        server.setblocking(False)
    print("ready", flush=True)

    connections, received = [], 0
    accepted = 0
    deadline = time.monotonic() + LIFETIME
    stdin = sys.stdin.fileno()
    while time.monotonic() < deadline:
        watched = [stdin, *connections] + ([server] if server is not None else [])
        ready, _, _ = select.select(watched, [], [], 1)
        if stdin in ready and not os.read(stdin, 4096):
            break
        if server is not None and server in ready:
            try:
                peer, _ = server.accept()
                peer.setblocking(False)
                connections.append(peer)
                accepted += 1
            except BlockingIOError:
                pass
        for peer in [c for c in connections if c in ready]:
            try:
                data = peer.recv(1 << 16)
            except BlockingIOError:
                continue
            except ConnectionError:
                data = b""
            received += len(data)
            if not data:
                connections.remove(peer)
                peer.close()
    # Whatever is still queued reached this process too.
    if server is not None:
        while True:
            try:
                peer, _ = server.accept()
            except BlockingIOError:
                break
            accepted += 1
            peer.setblocking(False)
            try:
                received += len(peer.recv(1 << 16))
            except (BlockingIOError, ConnectionError):
                pass
            peer.close()
    print(json.dumps({"connections": accepted, "bytes": received}), flush=True)


if __name__ == "__main__":
    main()
