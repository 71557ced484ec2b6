"""A loopback HTTP server of byte bodies for the updater's checks: a release server as the
program meets it, with range requests and transfers that break off.

`answer(path, range_header)` decides each request: None for 404, or (body, ranges, cut): with
`ranges`, a "Range: bytes=N-" request is answered 206 from byte N; with `cut`, the answer says
the whole length and stops halfway, and its connection is closed.
"""
import http.server
import threading


class BytesServer:
    def __init__(self, answer):
        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                requested = self.headers.get("Range")
                decided = answer(self.path, requested)
                if decided is None:
                    self.send_error(404)
                    return
                body, ranges, cut = decided
                start = 0
                if ranges and requested and requested.startswith("bytes="):
                    start = int(requested[len("bytes="):].rstrip("-"))
                    self.send_response(206)
                    self.send_header("Content-Range",
                                     f"bytes {start}-{len(body) - 1}/{len(body)}")
                else:
                    self.send_response(200)
                self.send_header("Content-Length", str(len(body) - start))
                self.send_header("Connection", "close")
                self.end_headers()
                if cut:
                    self.wfile.write(body[start:len(body) // 2])
                    self.wfile.flush()
                    self.close_connection = True
                    return
                self.wfile.write(body[start:])

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.origin = f"http://127.0.0.1:{self.server.server_address[1]}"

    def close(self):
        self.server.shutdown()
        self.server.server_close()
