# SPDX-License-Identifier: MIT
"""A web server on 127.0.0.1 that records every request, standing in for the anagram solver,
the entry server and the home page."""

import http.server
import threading
import time

# The title of every page served: a browser shows it once the page has loaded.
PAGE_TITLE = "Cluewick test server"


class _Handler(http.server.BaseHTTPRequestHandler):
    server: "LoopbackServer"

    def do_GET(self):  # noqa: N802 (the name http.server calls)
        self.server.record(self.path)
        body = b"<!DOCTYPE html><title>%s</title><p>Received.</p>" % PAGE_TITLE.encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class LoopbackServer(http.server.ThreadingHTTPServer):
    """Serves on a free port of 127.0.0.1 until stopped; requests holds (path, time) pairs."""

    def __init__(self):
        super().__init__(("127.0.0.1", 0), _Handler)
        self.requests = []
        self._lock = threading.Lock()
        self._thread = threading.Thread(target=self.serve_forever, daemon=True)

    @property
    def host(self):
        return "127.0.0.1:%d" % self.server_address[1]

    def record(self, path):
        with self._lock:
            self.requests.append((path, time.time()))

    def paths(self, prefix):
        """The paths of the requests so far that begin with prefix, in order of arrival."""
        with self._lock:
            return [path for path, _ in self.requests if path.startswith(prefix)]

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self.shutdown()
        self.server_close()
        self._thread.join()

