"""The shell as a person lives with it for days: the sign-in kept across restarts, one running
copy per session, a start while the server is out of reach, and a web process that dies.

Screenshots of the failure pages go to $KORVANDEL_SCREENSHOT_DIR when it is set."""
import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import threading
import time
import unittest

from Xlib import X

import harness

PAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages")
DESKTOP_ENTRY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "packaging",
                             "desktop_entry.in")
BACKGROUND = (18, 18, 18)
PAGE_COLOUR = (40, 120, 200)


def web_processes(sid):
    """Pids of WebKit's web processes in the shell's session."""
    found = []
    for pid in harness.processes_in_session(sid):
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().startswith("WebKitWebProces"):
                    found.append(pid)
        except OSError:
            pass
    return found


class RefusingPort:
    """The origin's port while its server is down: every connection is reset at once, and
    counted, so that a test knows when the shell has tried."""

    def __init__(self, port):
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", port))
        self.sock.listen(16)
        self.count = 0
        self.changed = threading.Condition()
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while True:
            try:
                connection, _ = self.sock.accept()
            except OSError:
                return
            connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            connection.close()
            with self.changed:
                self.count += 1
                self.changed.notify_all()

    def wait_count(self, n, timeout=60):
        with self.changed:
            if not self.changed.wait_for(lambda: self.count >= n, timeout):
                raise TimeoutError(f"{self.count} connections, not {n}, within {timeout} s")

    def close(self):
        self.sock.shutdown(socket.SHUT_RDWR)
        self.sock.close()
        self.thread.join(10)


class DayToDayTest(unittest.TestCase):
    def setUp(self):
        self.display = harness.Xvfb()
        self.addCleanup(self.display.close)
        self.pages = tempfile.mkdtemp(prefix="korvandel-pages-")
        self.addCleanup(shutil.rmtree, self.pages, True)
        shutil.copy(os.path.join(PAGES, "index.html"), self.pages)

    def scenario(self, name):
        with open(os.path.join(self.pages, "scenario.json"), "w") as f:
            json.dump({"name": name}, f)

    def serve(self, server=None):
        server = (server or harness.origin_server(self.pages)).__enter__()
        self.addCleanup(server.__exit__, None, None, None)
        return server

    def launch(self, **kwargs):
        shell = harness.Shell(self.display, **kwargs)
        self.addCleanup(shell.close)
        return shell

    def shared_home(self):
        home = tempfile.mkdtemp(prefix="korvandel-home-")
        self.addCleanup(shutil.rmtree, home, True)
        return home

    def shared_bus(self):
        bus = harness.SessionBus()
        self.addCleanup(bus.close)
        return bus.address

    def assert_ends_cleanly(self, shell):
        self.assertEqual(shell.wait_exit(), 0, shell.stderr())
        self.assertEqual(shell.wait_helpers_gone(), [], "a helper process outlived the shell")

    def window_pixels(self, wid):
        """Counts of (the failure page's background, light text) pixels in the window's middle."""
        window = self.display.x.create_resource_object("window", wid)
        g = window.get_geometry()
        w, h = min(g.width, 800), min(g.height, 400)
        image = window.get_image((g.width - w) // 2, (g.height - h) // 2, w, h, X.ZPixmap, 0xFFFFFFFF)
        data = image.data
        background = light = 0
        for i in range(0, len(data), 4):
            b, gr, r = data[i], data[i + 1], data[i + 2]
            if (r, gr, b) == BACKGROUND:
                background += 1
            elif r > 200 and gr > 200 and b > 200:
                light += 1
        return background, light, w * h

    def wait_failure_page(self, shell, wid, timeout=60):
        """Waits until the window shows the failure page: its background with light text on it."""
        deadline = time.monotonic() + timeout
        while True:
            background, light, total = self.window_pixels(wid)
            if background > total // 2 and light > total // 200:
                return
            if time.monotonic() > deadline:
                raise TimeoutError(f"no failure page: {background} background and {light} light of {total} pixels")
            shell._next_event(min(deadline, time.monotonic() + 0.2))

    def keep_screenshot(self, name, wid):
        folder = os.environ.get("KORVANDEL_SCREENSHOT_DIR")
        if folder:
            os.makedirs(folder, exist_ok=True)
            self.display.screenshot(os.path.join(folder, name), wid)

    # ---- the sign-in ----

    def test_cookies_and_storage_survive_a_restart_and_session_cookies_do_not(self):
        self.scenario("storage")
        server = harness.origin_server(self.pages)
        server.path_headers["/"] = [("Set-Cookie", "server=1; Secure; HttpOnly; Max-Age=86400; Path=/"),
                                    ("Set-Cookie", "session=1; Secure; Path=/")]
        server = self.serve(server)
        home = self.shared_home()

        first = self.launch(home=home)
        window = first.wait_window()
        found = server.wait_report(kind="loaded")
        self.assertEqual((found["local"], found["indexed"]), (None, None))
        self.assertEqual(found["cookie"], "session=1", "the HttpOnly cookie is not the page's to see")
        first.close_like_a_user(window)
        self.assert_ends_cleanly(first)
        server.seen("request")
        server._backlog.clear()

        del server.path_headers["/"]
        second = self.launch(home=home)
        window = second.wait_window()
        request = server.wait_for(lambda e: e.kind == "request" and e.path == "/", 60, "the first request")
        sent = sorted(c.strip() for c in request.headers.get("cookie", "").split(";") if c.strip())
        self.assertEqual(sent, ["page=1", "server=1"], "the first request of the next launch")
        found = server.wait_report(kind="loaded")
        self.assertEqual(found["cookie"], "page=1")
        self.assertEqual((found["local"], found["indexed"]), ("v", "v"))
        second.close_like_a_user(window)
        self.assert_ends_cleanly(second)

    # ---- one running copy ----

    def test_a_second_launch_hands_over_and_the_window_comes_to_the_front(self):
        self.scenario("plain")
        server = self.serve()
        with harness.window_manager(self.display) as wm:
            home, bus = self.shared_home(), self.shared_bus()
            first = self.launch(home=home, bus=bus)
            window = first.wait_window()
            server.wait_report(kind="loaded")
            env = {**os.environ, "DISPLAY": self.display.name}
            subprocess.run(["xdotool", "windowminimize", "--sync", str(window)], env=env, check=True, timeout=30)

            started = time.monotonic()
            second = self.launch(home=home, bus=bus)
            self.assertEqual(second.wait_exit(30), 0, second.stderr())
            print(f"the second launch ended with 0 after {time.monotonic() - started:.2f} s")
            wm.wait_active(window)
            attributes = self.display.x.create_resource_object("window", window).get_attributes()
            self.assertEqual(attributes.map_state, X.IsViewable)
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Korvandel$"], env=env, capture_output=True,
                                   text=True, timeout=30).stdout.split()
            self.assertEqual(len(found), 1, "one window")
            self.assertEqual([e.path for e in server.seen("request") if e.path == "/"], ["/"], "one page load")

            # The launcher finds the window's desktop entry by its class.
            with open(DESKTOP_ENTRY) as f:
                wm_class = re.search(r"^StartupWMClass=(.*)$", f.read(), re.M).group(1)
            xprop = subprocess.run(["xprop", "-id", str(window), "WM_CLASS"], env=env, capture_output=True,
                                   text=True, timeout=30).stdout
            self.assertIn(f'"{wm_class}"', xprop)

            first.close_like_a_user(window)
            self.assert_ends_cleanly(first)

    def test_a_relaunch_on_a_shared_bus_keeps_the_new_process_running(self):
        self.scenario("relaunch")
        server = self.serve()
        shell = self.launch(bus=self.shared_bus())
        shell.wait_window()
        self.assertEqual(server.wait_report(kind="loaded")["loads"], 1)
        self.assertEqual(shell.wait_exit(), 0, shell.stderr())
        # The new process loads the page and stays: it did not hand over to the old one.
        self.assertEqual(server.wait_report(kind="loaded")["loads"], 2)
        window = shell.wait_window()
        self.assertTrue([p for p in harness.processes_in_session(shell.sid) if p not in web_processes(shell.sid)])
        shell.close_like_a_user(window)
        self.assertEqual(shell.wait_helpers_gone(), [], "the relaunched shell did not end when closed")

    # ---- a start without the server ----

    def test_a_start_without_the_server_shows_the_failure_page_and_recovers_when_it_answers(self):
        self.scenario("plain")
        port = RefusingPort(harness.origin_port())
        shell = self.launch()
        window = shell.wait_window()
        # The first try and one by itself after it.
        port.wait_count(2)
        self.wait_failure_page(shell, window)
        self.keep_screenshot("failure-offline.png", window)
        port.close()

        back = time.monotonic()
        server = self.serve()
        server.wait_report(kind="loaded", timeout=30)
        print(f"the page was back {time.monotonic() - back:.2f} s after the server")
        self.assertEqual(shell.wait_pixel(200, 200, PAGE_COLOUR), PAGE_COLOUR)
        shell.close_like_a_user(window)
        self.assert_ends_cleanly(shell)

    def test_an_unpinned_certificate_shows_its_own_page_and_try_again_keeps_the_pin(self):
        self.scenario("plain")
        folder = tempfile.mkdtemp(prefix="korvandel-cert-")
        self.addCleanup(shutil.rmtree, folder, True)
        pem, key = os.path.join(folder, "other.pem"), os.path.join(folder, "other.key")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-keyout", key,
                        "-out", pem, "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                       check=True, capture_output=True, timeout=60)
        server = self.serve(harness.origin_server(self.pages, pem, key))
        shell = self.launch()
        window = shell.wait_window()
        server.wait_for(lambda e: e.kind == "tls-error", 60, "refused TLS handshake")
        self.wait_failure_page(shell, window)
        self.keep_screenshot("failure-certificate.png", window)
        # Try again (the button has the keyboard focus) asks again, under the same pin.
        shell.key(window, "Return")
        server.wait_for(lambda e: e.kind == "tls-error", 60, "a second refused handshake")
        self.assertEqual(server.seen("request"), [])
        self.assertEqual(server.seen("report"), [])
        shell.close_like_a_user(window)
        self.assert_ends_cleanly(shell)

    def test_an_http_error_status_is_shown_as_the_server_sent_it(self):
        self.scenario("plain")
        server = harness.origin_server(self.pages)
        server.statuses["/"] = 503
        server = self.serve(server)
        shell = self.launch()
        window = shell.wait_window()
        # The page the server sent with its error status loads, and nothing stands in for it.
        server.wait_report(kind="loaded")
        self.assertEqual(shell.wait_pixel(200, 200, PAGE_COLOUR), PAGE_COLOUR)
        self.assertEqual(self.window_pixels(window)[1], 0, "light text of a failure page")
        shell.close_like_a_user(window)
        self.assert_ends_cleanly(shell)

    # ---- a web process that dies ----

    def test_a_killed_web_process_brings_the_page_back_and_a_fourth_in_a_minute_shows_the_failure_page(self):
        self.scenario("crashes")
        server = self.serve()
        shell = self.launch()
        window = shell.wait_window()
        self.assertEqual(server.wait_report(kind="loaded")["loads"], 1)
        for loads in (2, 3, 4):
            killed = time.monotonic()
            for pid in web_processes(shell.sid):
                os.kill(pid, signal.SIGKILL)
            self.assertEqual(server.wait_report(kind="loaded", timeout=30)["loads"], loads)
            print(f"the page was back {time.monotonic() - killed:.2f} s after the web process was killed")
        for pid in web_processes(shell.sid):
            os.kill(pid, signal.SIGKILL)
        self.wait_failure_page(shell, window)
        self.keep_screenshot("failure-crashed.png", window)
        shell.key(window, "Return")
        self.assertEqual(server.wait_report(kind="loaded", timeout=30)["loads"], 5)
        # The first page held every close back; it died with its process, and so did its hold.
        shell.close_like_a_user(window)
        self.assert_ends_cleanly(shell)


if __name__ == "__main__":
    unittest.main()
