#!/usr/bin/env python3
"""The stand-in for the Velmaris web application, for end-to-end tests, the demo and benchmarks.

Python standard library only; listens on 127.0.0.1 only.

Every request is logged (method, path, query, User-Agent, Cookie) in memory and, when asked,
as JSON lines in a file. Every path outside "/__" answers with a small HTML page. What that page
then does is chosen by the test: a queued script runs in the next page served (`next_page`), a
standing script in every page after that (`every_page`). Scripts report back with
`velmarisTest.report(kind, value)`, which posts to "/__report"; see scenarios.py for ready-made
scripts (navigate, open a window, download, call the page bridge). Started with
page="realistic", it serves a page that costs what a real application costs to start instead
(realistic_page.py), for benchmarks.

Control endpoints (for use from other processes, e.g. the demo or a benchmark):
  POST /__control/next      body {"script": "..."}   queue a script for the next page
  POST /__control/every     body {"script": "..."}   standing script ("" clears it)
  POST /__report            body any JSON            recorded as a report
  GET  /__loaded?page=P&t=T  sent by every page once its load event has fired (T: the page's
                            performance.now() then)
  GET  /loaded?t=T          the same from the realistic page
  GET  /__download?name=N&size=B   an attachment of B bytes named N
       [&fill=C]  the byte C instead of "v";  [&pause=S]  S seconds between its halves;
       [&drop=1]  the connection closed after the first half;
       [&plain=1]  the name as a plain filename parameter rather than filename*
  GET  /__files/<anything>?size=B   the same without a Content-Disposition: the address
       names the file; takes the same options
  GET  /__redirect?to=A     a server redirect (302) to A
  GET  /__log, /__reports   what has been recorded, as JSON

`go_down()` and `come_back()`: the application goes away and comes back. In between every
connection is reset as soon as it is made, and the connections the browser holds open are
ended, as when the service behind a host stops. The port stays taken all along, so that no
other test run on this machine can take it meanwhile.

Run on its own: server.py [--port 3000] [--log requests.jsonl] [--page plain|realistic]
"""

import argparse
import errno
import html
import http.server
import json
import socket
import struct
import sys
import threading
import time
import urllib.parse

try:
    from . import realistic_page
except ImportError:  # run on its own, as server.py
    import realistic_page

REALISTIC_ASSETS = {
    realistic_page.STYLESHEET_PATH: (realistic_page.STYLESHEET, "text/css; charset=utf-8"),
    realistic_page.SCRIPT_PATH: (realistic_page.SCRIPT, "text/javascript; charset=utf-8"),
}

# Runs first in every page: the helpers that scenario scripts build on.
HELPERS_JS = r"""
window.velmarisTest = {
  report(kind, value) {
    return fetch('/__report', {
      method: 'POST',
      headers: {'Content-Type': 'application/json'},
      body: JSON.stringify({kind: kind, value: value, page: location.href}),
    });
  },
};
window.addEventListener('load', () => {
  fetch('/__loaded?page=' + encodeURIComponent(location.pathname + location.search) +
        '&t=' + performance.now());
});
"""

PAGE_TEMPLATE = """<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Velmaris stand-in: {path}</title>
<style>
  body {{ font-family: sans-serif; margin: 0; background: #f4f6fb; color: #14213d; }}
  header {{ background: linear-gradient(90deg, #127a85, #1b3a8c); color: white; padding: 24px 40px; }}
  main {{ padding: 32px 40px; }}
  .card {{ background: white; border-radius: 8px; padding: 20px; margin-bottom: 16px;
           box-shadow: 0 1px 3px rgba(0,0,0,.12); max-width: 720px; }}
  code {{ background: #e8ecf5; padding: 2px 4px; border-radius: 4px; }}
</style>
<script>{helpers}</script>
</head>
<body>
<header><h1>Velmaris</h1><p>Stand-in web application for the desktop shell</p></header>
<main>
  <div class="card"><h2>{path}</h2>
  <p>User agent: <code id="ua"></code></p></div>
</main>
<script>document.getElementById('ua').textContent = navigator.userAgent;</script>
<script>{script}</script>
</body>
</html>
"""


class PortTaken(RuntimeError):
    pass


class StandInApp:
    """The stand-in application, served from a thread of the calling process."""

    def __init__(self, port=3000, log_path=None, bind_timeout=0.0, page="plain"):
        if page not in ("plain", "realistic"):
            raise ValueError(f"stand-in app: no page {page!r}")
        self.page = page
        self.port = port
        self.log_path = log_path
        self.bind_timeout = bind_timeout
        self.requests = []
        self.reports = []
        self.loads = []
        self._queued_scripts = []
        self._standing_script = ""
        self._lock = threading.Condition()
        self._server = None
        self._thread = None
        self._log_file = None
        self._down = False

    # Test-facing API ---------------------------------------------------------------------

    def next_page(self, script):
        """Queues `script` to run in the next page served (first in, first out)."""
        with self._lock:
            self._queued_scripts.append(script)

    def every_page(self, script):
        """Runs `script` in every page that no queued script claims."""
        with self._lock:
            self._standing_script = script

    def clear_logs(self):
        """Forgets every request, report and load seen so far, and every script queued for
        a page, as a new stand-in would start."""
        with self._lock:
            for log in (self.requests, self.reports, self.loads, self._queued_scripts):
                log.clear()
            self._standing_script = ""

    def page_requests(self):
        """Requests for pages and other content, without the stand-in's own endpoints."""
        with self._lock:
            return [r for r in self.requests if not r["path"].startswith("/__")]

    def wait_for(self, what, predicate, timeout):
        """Waits until `predicate` holds for an entry of `what` ("requests", "reports",
        "loads"); returns that entry. Raises TimeoutError after `timeout` seconds."""
        deadline = time.monotonic() + timeout
        with self._lock:
            while True:
                for entry in getattr(self, what):
                    if predicate(entry):
                        return entry
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    raise TimeoutError(f"stand-in app: no matching entry in {what} after {timeout} s")
                self._lock.wait(remaining)

    def go_down(self):
        """From now on no connection gets an answer, until `come_back`."""
        with self._lock:
            self._down = True
        self._server.close_connections()

    def come_back(self):
        with self._lock:
            self._down = False

    def is_down(self):
        with self._lock:
            return self._down

    def refused(self):
        """How many connections were reset while the app was down."""
        return self._server.refused

    def reports_of(self, kind):
        with self._lock:
            return [r for r in self.reports if r.get("kind") == kind]

    def wait_for_report(self, kind, timeout):
        return self.wait_for("reports", lambda r: r.get("kind") == kind, timeout)

    # Lifecycle -----------------------------------------------------------------------------

    def start(self):
        handler = _make_handler(self)
        deadline = time.monotonic() + self.bind_timeout
        while True:
            try:
                self._server = _Server(("127.0.0.1", self.port), handler)
                break
            except OSError as error:
                if error.errno != errno.EADDRINUSE:
                    raise
                if time.monotonic() >= deadline:
                    raise PortTaken(
                        f"127.0.0.1:{self.port} is in use by another process; the stand-in web "
                        f"application needs it (the dev build loads http://localhost:{self.port})"
                    ) from error
                time.sleep(0.5)
        self._server.is_down = self.is_down
        self.port = self._server.server_address[1]
        if self.log_path:
            self._log_file = open(self.log_path, "a", encoding="utf-8")
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()
        return self

    def stop(self):
        if self._server:
            self._server.shutdown()
            self._server.server_close()
            self._server.close_connections()
            self._thread.join(timeout=10)
            self._server = None
        if self._log_file:
            self._log_file.close()
            self._log_file = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    # Called by the handler -------------------------------------------------------------------

    def _record(self, collection, entry):
        with self._lock:
            collection.append(entry)
            if self._log_file and collection is self.requests:
                self._log_file.write(json.dumps(entry) + "\n")
                self._log_file.flush()
            self._lock.notify_all()

    def _script_for_next_page(self):
        with self._lock:
            if self._queued_scripts:
                return self._queued_scripts.pop(0)
            return self._standing_script


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True  # TIME_WAIT from an earlier run must not block; a listener does
    address_family = socket.AF_INET

    def __init__(self, *args, **kwargs):
        self._connections = set()
        self._connections_lock = threading.Lock()
        self.is_down = lambda: False
        # Connections reset while down, for a test's failure message.
        self.refused = 0
        super().__init__(*args, **kwargs)

    def get_request(self):
        connection, address = super().get_request()
        # Kept before the look at `is_down`: a `go_down` in between either finds it among
        # the connections it ends or is seen here, so none outlives it.
        with self._connections_lock:
            self._connections.add(connection)
        if self.is_down():
            with self._connections_lock:
                self._connections.discard(connection)
                self.refused += 1
            # A reset at once (no FIN, no TIME_WAIT): the browser sees a connection error.
            connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            connection.close()
            raise ConnectionResetError("the stand-in app is down")
        return connection, address

    def shutdown_request(self, request):
        with self._connections_lock:
            self._connections.discard(request)
        super().shutdown_request(request)

    def close_connections(self):
        """Ends the kept-alive connections, whose threads would otherwise go on answering."""
        with self._connections_lock:
            connections, self._connections = self._connections, set()
        for connection in connections:
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def handle_error(self, request, client_address):
        # A page that navigates away drops its pending requests; that is no error here.
        if isinstance(sys.exc_info()[1], ConnectionError):
            return
        super().handle_error(request, client_address)


def _make_handler(app):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):  # the JSON log replaces the default stderr lines
            pass

        def _log_request(self):
            parts = urllib.parse.urlsplit(self.path)
            entry = {
                "time": time.time(),
                "method": self.command,
                "path": parts.path,
                # None when the address has no "?" at all, "" for an empty query.
                "query": parts.query if "?" in self.path else None,
                "user_agent": self.headers.get("User-Agent"),
                "cookie": self.headers.get("Cookie"),
            }
            app._record(app.requests, entry)
            return parts

        def _body(self):
            length = int(self.headers.get("Content-Length") or 0)
            return self.rfile.read(length) if length else b""

        def _send(self, status, body, content_type, extra_headers=()):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            for name, value in extra_headers:
                self.send_header(name, value)
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)

        def _send_in_halves(self, body, headers, pause, drop):
            """The first half of an attachment, a pause, then the rest; or, with `drop`, the
            connection closed after the first half (a failed download)."""
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(body)))
            for name, value in headers:
                self.send_header(name, value)
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            half = len(body) // 2
            self.wfile.write(body[:half])
            self.wfile.flush()
            time.sleep(pause)
            if drop:
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            self.wfile.write(body[half:])

        def _send_json(self, value, status=200):
            self._send(status, json.dumps(value).encode(), "application/json")

        def do_GET(self):
            parts = self._log_request()
            query = urllib.parse.parse_qs(parts.query)
            if parts.path == "/__loaded" or (app.page == "realistic"
                                             and parts.path == realistic_page.BEACON_PATH):
                in_page = query.get("t", [None])[0]
                app._record(app.loads, {"time": time.time(), "page": query.get("page", [""])[0],
                                        "in_page": float(in_page) if in_page else None})
                self._send(204, b"", "text/plain")
            elif app.page == "realistic" and parts.path in REALISTIC_ASSETS:
                body, content_type = REALISTIC_ASSETS[parts.path]
                self._send(200, body.encode(), content_type)
            elif parts.path == "/__download" or parts.path.startswith("/__files/"):
                if parts.path == "/__download":
                    name = query.get("name", ["download.txt"])[0]
                    if "plain" in query:
                        quoted = name.replace("\\", "\\\\").replace('"', '\\"')
                        value = f'attachment; filename="{quoted}"'
                    else:
                        value = "attachment; filename*=UTF-8''" + urllib.parse.quote(name)
                    disposition = [("Content-Disposition", value)]
                else:
                    disposition = []
                size = int(query.get("size", ["16"])[0])
                body = query.get("fill", ["v"])[0].encode()[:1] * size
                pause = float(query.get("pause", ["0"])[0])
                if pause or "drop" in query:
                    self._send_in_halves(body, disposition, pause, drop="drop" in query)
                else:
                    self._send(200, body, "application/octet-stream", disposition)
            elif parts.path == "/__redirect" and "to" in query:
                self._send(302, b"", "text/plain", [("Location", query["to"][0])])
            elif parts.path == "/__log":
                with app._lock:
                    self._send_json(list(app.requests))
            elif parts.path == "/__reports":
                with app._lock:
                    self._send_json(list(app.reports))
            elif parts.path.startswith("/__") or parts.path == "/favicon.ico":
                self._send(404, b"not found", "text/plain")
            elif app.page == "realistic":
                self._send(200, realistic_page.page_html(parts.path).encode(),
                           "text/html; charset=utf-8")
            else:
                page = PAGE_TEMPLATE.format(
                    path=html.escape(parts.path),
                    helpers=HELPERS_JS,
                    script=app._script_for_next_page(),
                )
                self._send(200, page.encode(), "text/html; charset=utf-8")

        do_HEAD = do_GET

        def do_POST(self):
            parts = self._log_request()
            body = self._body()
            try:
                value = json.loads(body or b"null")
            except ValueError:
                self._send_json({"error": "body is not JSON"}, 400)
                return
            if parts.path == "/__report":
                app._record(app.reports, {"time": time.time(), **(value if isinstance(value, dict) else {"value": value})})
                self._send(204, b"", "text/plain")
            elif parts.path in ("/__control/next", "/__control/every") and isinstance(value, dict):
                script = str(value.get("script", ""))
                if parts.path.endswith("next"):
                    app.next_page(script)
                else:
                    app.every_page(script)
                self._send(204, b"", "text/plain")
            else:
                self._send(404, b"not found", "text/plain")

    return Handler


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=3000)
    parser.add_argument("--log", help="append every request to this file as JSON lines")
    parser.add_argument("--page", choices=("plain", "realistic"), default="plain",
                        help="the page served for every page path")
    args = parser.parse_args(argv[1:])
    app = StandInApp(port=args.port, log_path=args.log, page=args.page)
    try:
        app.start()
    except PortTaken as error:
        print(error, file=sys.stderr)
        return 1
    print(f"stand-in web application on http://127.0.0.1:{app.port}/dashboard", flush=True)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        pass
    finally:
        app.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
