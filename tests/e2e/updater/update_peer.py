"""The update side of the updater's end-to-end tests: release archives signed with the test
build's key, and the local update server on the port compiled into the shell.

The server answers the update endpoint (any target below /update/) with the manifest or
the status it is given, and /archive.tar.gz with the archive. Both answers can be held
until the test releases them, the archive after half of its body, so that the test decides
when the shell gets what. Every request and every archive sent whole is an event the test
waits on.
"""
import base64
import http.server
import io
import json
import os
import queue
import ssl
import subprocess
import tarfile
import tempfile
import threading
import time
import urllib.parse

import harness

ARCHIVE_PATH = "/archive.tar.gz"


def update_port():
    endpoint = os.environ["KORVANDEL_UPDATE_ENDPOINT"]
    return urllib.parse.urlsplit(endpoint).port


def secret_key():
    path = os.environ.get("KORVANDEL_UPDATER_SECRET_KEY", "")
    if not path or not os.path.exists(path):
        raise RuntimeError("KORVANDEL_UPDATER_SECRET_KEY names no key (configure with the test preset)")
    return path


def sign(data):
    """The manifest's `signature`: base64 of the minisign signature file for `data`."""
    with tempfile.TemporaryDirectory(prefix="korvandel-sign-") as folder:
        path = os.path.join(folder, "archive.tar.gz")
        with open(path, "wb") as f:
            f.write(data)
        subprocess.run(["minisign", "-S", "-W", "-s", secret_key(), "-m", path, "-x", path + ".minisig"],
                       check=True, capture_output=True, timeout=60)
        with open(path + ".minisig", "rb") as f:
            return base64.b64encode(f.read()).decode()


def make_archive(top, files):
    """A gzip-compressed tar archive of `files` ({relative path: (bytes, mode)}) under the
    directory `top`, with an entry for every directory on the way."""
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w:gz") as tar:
        directories = {top}
        for name in files:
            parts = name.split("/")[:-1]
            for i in range(1, len(parts) + 1):
                directories.add(top + "/" + "/".join(parts[:i]))
        for name in sorted(directories):
            info = tarfile.TarInfo(name)
            info.type = tarfile.DIRTYPE
            info.mode = 0o755
            info.mtime = 1_700_000_000
            tar.addfile(info)
        for name, (content, mode) in sorted(files.items()):
            info = tarfile.TarInfo(top + "/" + name)
            info.size = len(content)
            info.mode = mode
            info.mtime = 1_700_000_000
            tar.addfile(info, io.BytesIO(content))
    return out.getvalue()


class UpdateServer:
    def __init__(self, port=None):
        pem, key = harness.certificate()
        self.events = queue.Queue()
        self._backlog = []
        self._gates = {}  # "manifest" / "archive" -> threading.Event
        self.status = 204
        self.manifest = None
        self.archive = b""
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                owner.events.put(("request", self.path))
                if self.path.startswith("/update/"):
                    owner._wait("manifest")
                    if owner.manifest is None:
                        self.send_response(owner.status)
                        self.send_header("Content-Length", "0")
                        self.end_headers()
                        return
                    body = owner.manifest.encode()
                    self.send_response(200)
                    self.send_header("Content-Type", "application/json")
                elif self.path == ARCHIVE_PATH:
                    body = owner.archive
                    self.send_response(200)
                    self.send_header("Content-Type", "application/octet-stream")
                else:
                    body = b""
                    self.send_response(404)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                if self.path != ARCHIVE_PATH:
                    self.wfile.write(body)
                    return
                half = len(body) // 2
                self.wfile.write(body[:half])
                self.wfile.flush()
                if "archive" in owner._gates:
                    owner.events.put(("archive-stalled", self.path))
                    owner._wait("archive")
                try:
                    self.wfile.write(body[half:])
                    self.wfile.flush()
                except OSError:
                    owner.events.put(("archive-abandoned", self.path))
                    return
                owner.events.put(("archive-sent", self.path))

        class Server(http.server.ThreadingHTTPServer):
            daemon_threads = True
            allow_reuse_address = True

            def handle_error(self, request, client_address):
                pass

        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(pem, key)
        self.httpd = Server(("127.0.0.1", port or update_port()), Handler)
        self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
        self.url = f"https://127.0.0.1:{self.httpd.server_address[1]}"
        self._thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self._thread.start()

    def close(self):
        for gate in self._gates.values():
            gate.set()
        self.httpd.shutdown()
        self.httpd.server_close()

    def offer(self, version, archive, signature=None):
        """A flat manifest offering `archive` as `version`, signed with the test key unless
        `signature` is given."""
        self.archive = archive
        self.manifest = json.dumps({
            "version": version,
            "notes": "e2e",
            "pub_date": "2024-05-01T12:00:00Z",
            "url": self.url + ARCHIVE_PATH,
            "signature": signature if signature is not None else sign(archive),
        })

    def hold(self, what):
        """"manifest" or "archive" (after half its body) waits until release(what)."""
        self._gates[what] = threading.Event()

    def release(self, what):
        self._gates[what].set()

    def _wait(self, what):
        gate = self._gates.get(what)
        if gate is not None:
            gate.wait(120)

    def wait_for(self, kind, timeout=120):
        """The path of the first event of `kind` (new or already seen)."""
        for event in self._backlog:
            if event[0] == kind:
                self._backlog.remove(event)
                return event[1]
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"no {kind} within {timeout} s; seen: {self._backlog}")
            try:
                event = self.events.get(timeout=left)
            except queue.Empty:
                continue
            if event[0] == kind:
                return event[1]
            self._backlog.append(event)

    def seen(self, kind):
        while True:
            try:
                self._backlog.append(self.events.get_nowait())
            except queue.Empty:
                break
        return [path for k, path in self._backlog if k == kind]
