"""HTTPS server for the round-trip benchmark: serves a directory cross-origin isolated
(COOP same-origin, COEP require-corp) on a port with a certificate, prints "ready", then
one line "report <JSON>" for every report a page posts."""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness.https_server import HttpsServer  # noqa: E402

ISOLATED = {"Cross-Origin-Opener-Policy": "same-origin", "Cross-Origin-Embedder-Policy": "require-corp"}


def main():
    root, cert, key, port = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    with HttpsServer(root, cert, key, port=port, headers=ISOLATED) as server:
        print("ready", flush=True)
        while True:
            body = server.wait_report(timeout=3600)
            print("report " + json.dumps(body, separators=(",", ":")), flush=True)


if __name__ == "__main__":
    main()
