#!/usr/bin/python3
"""A local HTTPS server for the updater's tests.

Usage: update_server.py CERT KEY ROUTES LOG
With CERT and KEY given as "-" it speaks plain HTTP.

ROUTES is a JSON object mapping a request target ("/path?query", or "/path" for any
query) to an answer:
  status        status code (default 200)
  headers       list of [name, value] pairs, sent as given
  body          text body
  body_file     file whose bytes are the body
  chunked       send the body with chunked transfer coding (no Content-Length is added)
  chunk_size    bytes per chunk (default 4096)
  repeat        send the body this many times over (default 1); the server stops early when
                the client goes away
  delay         seconds to wait before answering
  truncate      announce the full length but close the connection after half the body
  stall         announce the full length, send half the body, then send nothing more and
                keep the connection open until the client closes it or the server stops
Unknown targets get 404. A CONNECT request opens a tunnel to the host and port it names
(the server is then a proxy, spoken to over TLS unless it speaks plain HTTP). Every request
is appended to LOG as one JSON line before it is answered. Prints "listening on PORT" once
the socket listens.
"""
import http.server
import json
import os
import select
import socket
import ssl
import sys
import time


def main():
    cert, key, routes_path, log_path = sys.argv[1:5]
    with open(routes_path) as f:
        routes = json.load(f)
    log = open(log_path, "a", buffering=1)

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def do_CONNECT(self):
            log.write(json.dumps({"method": "CONNECT", "target": self.path,
                                  "headers": {k.lower(): v for k, v in self.headers.items()}}) + "\n")
            log.flush()
            host, _, port = self.path.rpartition(":")
            try:
                upstream = socket.create_connection((host, int(port)))
            except (OSError, ValueError):
                self.send_error(502)
                return
            self.send_response_only(200, "Connection established")
            self.end_headers()
            self.wfile.flush()
            self.close_connection = True

            # One thread carries both ways: a TLS socket takes no reads and writes at once.
            ends = [self.connection, upstream]
            while True:
                ready = [e for e in ends if isinstance(e, ssl.SSLSocket) and e.pending()]
                if not ready:
                    ready, _, _ = select.select(ends, [], [], 30)
                    if not ready:
                        break
                try:
                    pieces = [(e, e.recv(65536)) for e in ready]
                    if not all(data for _, data in pieces):
                        break
                    for e, data in pieces:
                        (upstream if e is self.connection else self.connection).sendall(data)
                except OSError:
                    break
            upstream.close()

        def hold_until_client_leaves(self):
            # Only this request's thread waits: the others, and the server's stop (which
            # ends the process), go on.
            try:
                while self.connection.recv(65536):
                    pass
            except OSError:
                pass

        def do_GET(self):
            log.write(json.dumps({"method": "GET", "target": self.path,
                                  "headers": {k.lower(): v for k, v in self.headers.items()}}) + "\n")
            log.flush()
            route = routes.get(self.path) or routes.get(self.path.split("?", 1)[0])
            if route is None:
                route = {"status": 404, "body": ""}
            if route.get("delay"):
                time.sleep(route["delay"])
            repeat = route.get("repeat", 1)
            if "body_file" in route:
                body_size = os.path.getsize(route["body_file"])
                source = open(route["body_file"], "rb")
            else:
                data = route.get("body", "").encode()
                body_size = len(data) * repeat
                source = None
            self.send_response_only(route.get("status", 200))
            names = set()
            for name, value in route.get("headers", []):
                self.send_header(name, value)
                names.add(name.lower())
            chunked = route.get("chunked", False)
            if chunked:
                self.send_header("Transfer-Encoding", "chunked")
            elif "content-length" not in names:
                self.send_header("Content-Length", str(body_size))
            self.end_headers()
            step = route.get("chunk_size", 4096) if chunked else 1 << 20
            cut_short = route.get("truncate") or route.get("stall")
            limit = body_size // 2 if cut_short else body_size
            sent = 0
            try:
                while sent < limit:
                    if source:
                        piece = source.read(min(step, limit - sent))
                    else:
                        at = sent % len(data)
                        piece = data[at:at + min(step, limit - sent, len(data) - at)]
                    if not piece:
                        break
                    if chunked:
                        self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
                    else:
                        self.wfile.write(piece)
                    sent += len(piece)
            except OSError:
                self.close_connection = True
                return
            finally:
                if source:
                    source.close()
            if route.get("stall"):
                self.wfile.flush()
                self.hold_until_client_leaves()
            if cut_short:
                self.close_connection = True
                return
            if chunked:
                self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if cert != "-":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("listening on %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
