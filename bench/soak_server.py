"""HTTPS server for the soak benchmark: serves a directory on a port with a certificate,
prints "ready", then one line "report <JSON>" for every report a page posts. Each GATE
given after the port is a path (e.g. /go/warm) whose response is held until the benchmark
writes "release GATE" to this server's standard input: the page waits there while the
benchmark reads the shell's memory."""
import json
import os
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness.https_server import HttpsServer  # noqa: E402


def release_on_request(server):
    for line in sys.stdin:
        words = line.split()
        if len(words) == 2 and words[0] == "release":
            server.release(words[1])


def main():
    root, cert, key, port, gates = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5:]
    with HttpsServer(root, cert, key, port=port) as server:
        for gate in gates:
            server.hold(gate)
        threading.Thread(target=release_on_request, args=(server,), daemon=True).start()
        print("ready", flush=True)
        while True:
            body = server.wait_report(timeout=3600)
            print("report " + json.dumps(body, separators=(",", ":")), flush=True)


if __name__ == "__main__":
    main()
