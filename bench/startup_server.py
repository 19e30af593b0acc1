"""HTTPS server for the start-up benchmark: serves a directory on a port with a certificate
and prints "ready", then one "report" line for every report a page posts."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness.https_server import HttpsServer  # noqa: E402


def main():
    root, cert, key, port = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    with HttpsServer(root, cert, key, port=port) as server:
        print("ready", flush=True)
        while True:
            server.wait_report(timeout=3600)
            print("report", flush=True)


if __name__ == "__main__":
    main()
