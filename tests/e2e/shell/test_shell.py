"""The shell as a newcomer meets it: the window, the page over HTTPS, and the ways out."""
import os
import signal
import subprocess
import tempfile
import unittest

import harness

PAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages")
BACKGROUND = (18, 18, 18)
PAGE_COLOUR = (40, 120, 200)  # pages/index.html


class ShellTest(unittest.TestCase):
    def setUp(self):
        self.display = harness.Xvfb()
        self.addCleanup(self.display.close)

    def start(self, server=None):
        if server is None:
            server = harness.origin_server(PAGES)
        self.server = server.__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)
        self.shell = harness.Shell(self.display)
        self.addCleanup(self.shell.close)
        return self.shell

    def start_loaded(self):
        shell = self.start()
        window = shell.wait_window()
        report = self.server.wait_report(kind="loaded")
        return shell, window, report

    def assert_ends_cleanly(self, shell, status=0):
        self.assertEqual(shell.wait_exit(), status, shell.stderr())
        self.assertEqual(shell.wait_helpers_gone(), [], "a helper process outlived the shell")

    def test_window_opens_at_its_size_and_keeps_its_minimum(self):
        shell, window, report = self.start_loaded()
        self.assertEqual(shell.geometry(window), (1280, 860))
        self.assertEqual((report["width"], report["height"]), (1280, 860))
        # Asked for less than the minimum in both directions, the window stays at 480 x 480.
        shell.resize(window, 300, 200)
        self.assertEqual(shell.wait_geometry(window, lambda s: s == (480, 480)), (480, 480))
        # Larger sizes are taken as they are.
        shell.resize(window, 700, 500)
        self.assertEqual(shell.wait_geometry(window, lambda s: s == (700, 500)), (700, 500))

    def test_page_loads_over_https_with_the_pinned_certificate(self):
        shell, window, report = self.start_loaded()
        self.assertEqual(report["href"], os.environ["KORVANDEL_ORIGIN"])
        self.assertEqual(report["protocol"], "https:")
        self.assertTrue(report["secure"])
        self.assertEqual(shell.wait_pixel(200, 200, PAGE_COLOUR), PAGE_COLOUR)

    def test_unpinned_certificate_is_refused(self):
        # A certificate for the same address that the build does not pin.
        folder = tempfile.mkdtemp(prefix="korvandel-cert-")
        pem, key = os.path.join(folder, "other.pem"), os.path.join(folder, "other.key")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-keyout", key,
                        "-out", pem, "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"],
                       check=True, capture_output=True, timeout=60)
        shell = self.start(harness.origin_server(PAGES, pem, key))
        shell.wait_window()
        self.server.wait_for(lambda e: e.kind == "tls-error", 60, "refused TLS handshake")
        self.assertEqual(self.server.seen("request"), [])
        self.assertEqual(self.server.seen("report"), [])
        # The window stays on its own background.
        self.assertEqual(shell.wait_pixel(200, 200, BACKGROUND), BACKGROUND)

    def test_background_shows_before_the_page_paints(self):
        server = harness.origin_server(PAGES)
        server.hold("/")
        shell = self.start(server)
        self.server.wait_for(lambda e: e.kind == "request" and e.path == "/", 60, "request for the page")
        shell.wait_window()
        # The page's answer is still held: what shows is the window's own colour.
        self.assertEqual(shell.wait_pixel(640, 430, BACKGROUND), BACKGROUND)
        self.server.release("/")
        self.server.wait_report(kind="loaded")
        self.assertEqual(shell.wait_pixel(640, 430, PAGE_COLOUR), PAGE_COLOUR)

    def test_closing_the_window_ends_with_zero_and_no_helper_left(self):
        shell, window, _ = self.start_loaded()
        self.assertGreater(len(harness.processes_in_session(shell.sid)), 1, "the web process runs beside the shell")
        shell.close_like_a_user(window)
        self.assert_ends_cleanly(shell)

    def test_sigterm_and_sigint_end_with_zero(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig.name):
                with harness.origin_server(PAGES) as server:
                    with harness.shell(self.display) as shell:
                        shell.wait_window()
                        server.wait_report(kind="loaded")
                        shell.signal(sig)
                        self.assert_ends_cleanly(shell)

    def test_menu_keys_select_all_and_close_window(self):
        shell, window, _ = self.start_loaded()
        shell.key(window, "ctrl+a")
        self.assertEqual(self.server.wait_report(kind="selection")["text"], "Loaded over HTTPS.")
        shell.key(window, "ctrl+w")
        self.assert_ends_cleanly(shell)

    def test_control_q_ends_with_zero(self):
        shell, window, _ = self.start_loaded()
        shell.key(window, "ctrl+q")
        self.assert_ends_cleanly(shell)


if __name__ == "__main__":
    unittest.main()
