"""A local HTTPS server that plays the hosted web app for end-to-end tests.

It serves the files of one directory with the build's test certificate, takes results that
pages post to /report, and records every event (request, report, failed TLS handshake) in a
queue that the test waits on. A path can be held: its response waits until the test
releases it (to see what the window shows before the page paints). Extra response headers
(for example a content security policy, or the two that make a page cross-origin isolated)
can be given for every file the server sends.
"""
import http.server
import json
import os
import queue
import socket
import ssl
import threading
import time
import urllib.parse


class Event:
    def __init__(self, kind, path="", body=None, detail="", headers=None):
        self.kind = kind          # "request", "report" or "tls-error"
        self.path = path
        self.body = body          # the decoded JSON of a report
        self.detail = detail
        self.headers = headers or {}  # a request's headers (names in lower case)

    def __repr__(self):
        return f"Event({self.kind!r}, {self.path!r}, {self.body!r}, {self.detail!r})"


class HttpsServer:
    def __init__(self, root, cert, key, host="127.0.0.1", port=0, headers=None):
        self.root = os.path.abspath(root)
        self.headers = dict(headers or {})  # name -> value, added to every GET response
        self.path_headers = {}  # path -> [(name, value)], added to the GET responses for that path
        self.statuses = {}  # path -> the status its file is sent with instead of 200
        self.events = queue.Queue()
        self._held = {}  # path -> threading.Event
        self._backlog = []
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        owner = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=owner.root, **kwargs)

            def log_message(self, *args):
                pass

            def end_headers(self):
                self.send_header("Cache-Control", "no-store")
                for name, value in owner.headers.items():
                    self.send_header(name, value)
                if self.command == "GET":
                    for name, value in owner.path_headers.get(urllib.parse.urlparse(self.path).path, []):
                        self.send_header(name, value)
                super().end_headers()

            def do_GET(self):
                path = urllib.parse.urlparse(self.path).path
                owner.events.put(Event("request", path, headers={k.lower(): v for k, v in self.headers.items()}))
                gate = owner._held.get(path)
                if gate is not None:
                    gate.wait(60)
                super().do_GET()

            def send_response(self, code, message=None):
                path = urllib.parse.urlparse(self.path).path
                if code == 200 and path in owner.statuses:
                    code = owner.statuses[path]
                super().send_response(code, message)

            def do_POST(self):
                path = urllib.parse.urlparse(self.path).path
                length = int(self.headers.get("Content-Length") or 0)
                raw = self.rfile.read(length)
                try:
                    body = json.loads(raw.decode() or "null")
                except ValueError:
                    body = raw.decode(errors="replace")
                owner.events.put(Event("report" if path == "/report" else "post", path, body))
                self.send_response(204)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.end_headers()

        class Server(http.server.ThreadingHTTPServer):
            daemon_threads = True
            allow_reuse_address = True

            def get_request(self):
                sock, address = self.socket.accept()
                try:
                    sock.settimeout(20)
                    wrapped = context.wrap_socket(sock, server_side=True)
                    wrapped.settimeout(None)
                    return wrapped, address
                except (ssl.SSLError, OSError) as e:
                    owner.events.put(Event("tls-error", detail=str(e)))
                    sock.close()
                    raise

            def handle_error(self, request, client_address):
                pass

        self.httpd = Server((host, port), Handler)
        self.port = self.httpd.server_address[1]
        self.origin = f"https://{host}:{self.port}/"
        self._thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        for gate in self._held.values():
            gate.set()
        self.httpd.shutdown()
        self.httpd.server_close()

    def hold(self, path):
        """The response for `path` waits until release(path)."""
        self._held[path] = threading.Event()

    def release(self, path):
        self._held[path].set()

    def wait_for(self, predicate, timeout, what="an event"):
        """Returns the first event (new or already seen) for which predicate holds."""
        for event in self._backlog:
            if predicate(event):
                self._backlog.remove(event)
                return event
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"no {what} within {timeout} s; seen: {self._backlog}")
            try:
                event = self.events.get(timeout=left)
            except queue.Empty:
                continue
            if predicate(event):
                return event
            self._backlog.append(event)

    def wait_report(self, timeout=60, kind=None):
        """The next report a page posted (optionally one whose body has `kind`)."""
        def match(e):
            return e.kind == "report" and (kind is None or (isinstance(e.body, dict) and e.body.get("kind") == kind))
        return self.wait_for(match, timeout, "report").body

    def seen(self, kind):
        while True:
            try:
                self._backlog.append(self.events.get_nowait())
            except queue.Empty:
                break
        return [e for e in self._backlog if e.kind == kind]


def port_is_free(port, host="127.0.0.1"):
    with socket.socket() as s:
        try:
            s.bind((host, port))
            return True
        except OSError:
            return False
