"""Serves the demo web app over HTTPS on 127.0.0.1 and opens the shell on it.

With a display the shell opens there and the demo ends when it does. Without one the
shell runs under Xvfb; once the page has loaded a screenshot is saved and its path printed.
"""
import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from harness.https_server import HttpsServer  # noqa: E402

PAGE_COLOUR_AREA = (200, 200)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--port", type=int, default=48443)
    parser.add_argument("--headless", action="store_true")
    parser.add_argument("--screenshot", default="screenshot.png")
    args = parser.parse_args()
    key = os.path.splitext(args.cert)[0] + ".key"

    with HttpsServer(os.path.join(HERE, "site"), args.cert, key, port=args.port) as server:
        print(f"demo: serving {server.origin}", flush=True)
        if not args.headless:
            shell = subprocess.Popen([args.shell])
            while True:
                try:
                    return shell.wait()
                except KeyboardInterrupt:
                    continue  # Control+C reached the shell too; it ends with status 0
        from harness import session
        os.environ["KORVANDEL_SHELL"] = args.shell
        display = session.Xvfb()
        shell = session.Shell(display)
        try:
            window = shell.wait_window(timeout=120)
            server.wait_report(timeout=120, kind="loaded")
            # The page paints just after it reports; wait until the background is covered.
            shell.wait_pixel_not(*PAGE_COLOUR_AREA, (18, 18, 18), timeout=30)
            path = os.path.abspath(args.screenshot)
            display.screenshot(path, window)
            print(f"demo: no display here, so the shell ran under Xvfb; screenshot saved to {path}", flush=True)
            shell.close_like_a_user(window)
            status = shell.wait_exit(60)
            print(f"demo: the shell ended with status {status}", flush=True)
            return status
        finally:
            shell.close()
            display.close()


if __name__ == "__main__":
    sys.exit(main())
