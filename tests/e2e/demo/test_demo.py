"""The demo web app in the real shell under Xvfb with openbox, on a private session bus with
python3-dbusmock's notification daemon and a file manager: the page runs every card and
every card reports success, with the effect seen by the peer where there is one; the menu
bar's key and a right-click's context menu report their clicks; Relaunch starts the shell
again on the page."""
import importlib.util
import os
import shutil
import subprocess
import tempfile
import unittest
import urllib.parse

import dbus
import dbusmock

import harness

DEMO = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "demo", "demo.py")
spec = importlib.util.spec_from_file_location("demo_server", DEMO)
demo = importlib.util.module_from_spec(spec)
spec.loader.exec_module(demo)

FILE_MANAGER = "org.freedesktop.FileManager1"
FILE_MANAGER_PATH = "/org/freedesktop/FileManager1"
CARDS = {"clipboard", "notification", "link", "reveal", "window", "monitors", "badge", "paths", "menu", "events"}


class DemoTest(dbusmock.DBusTestCase):
    @classmethod
    def setUpClass(cls):
        cls.start_session_bus()
        cls.bus = cls.get_dbus(system_bus=False)
        cls.bus_address = os.environ["DBUS_SESSION_BUS_ADDRESS"]

    def setUp(self):
        self.display = harness.Xvfb()
        self.addCleanup(self.display.close)
        self.wm = harness.WindowManager(self.display)
        self.addCleanup(self.wm.close)
        self.root = tempfile.mkdtemp(prefix="korvandel-demo-e2e-")
        self.addCleanup(shutil.rmtree, self.root, True)
        demo.site_root(self.root, autorun=True)
        self.server = harness.origin_server(self.root).__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)

        daemon, notifications = self.spawn_server_template("notification_daemon", {}, stdout=subprocess.DEVNULL)
        self.addCleanup(lambda: (daemon.terminate(), daemon.wait()))
        self.notifications = dbus.Interface(notifications, dbusmock.MOCK_IFACE)
        manager = self.spawn_server(FILE_MANAGER, FILE_MANAGER_PATH, FILE_MANAGER, system_bus=False,
                                    stdout=subprocess.DEVNULL)
        self.addCleanup(lambda: (manager.terminate(), manager.wait()))
        self.file_manager = dbus.Interface(self.bus.get_object(FILE_MANAGER, FILE_MANAGER_PATH), dbusmock.MOCK_IFACE)
        self.file_manager.AddMethod(FILE_MANAGER, "ShowItems", "ass", "", "")

    def result(self, card, starts_with):
        """The first result line of `card` (new or seen) that begins with `starts_with`."""
        def match(e):
            body = e.body if e.kind == "report" and isinstance(e.body, dict) else {}
            return body.get("kind") == "result" and body["card"] == card and body["text"].startswith(starts_with)
        return self.server.wait_for(match, 60, f"{card}: {starts_with}").body

    def clipboard(self):
        return subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, text=True, timeout=30,
                              env={**os.environ, "DISPLAY": self.display.name}).stdout

    def test_every_card_reports_success(self):
        shell = harness.Shell(self.display, extra_env={**demo.NO_DESKTOP, "BROWSER": "true",
                                                       "DBUS_SESSION_BUS_ADDRESS": self.bus_address})
        self.addCleanup(shell.close)
        window = shell.wait_window()
        self.server.wait_report(kind="loaded", timeout=120)
        done = self.server.wait_report(kind="autorun-done", timeout=180)
        self.assertEqual({card: r["ok"] for card, r in done["results"].items()}, dict.fromkeys(CARDS, True),
                         done["results"])

        # The effects, where a peer sees them.
        self.assertEqual(self.clipboard(), "Hello from Korvandel")
        summaries = [str(args[3]) for _, args in self.notifications.GetMethodCalls("Notify")]
        self.assertEqual(summaries, ["Hello from Korvandel"])
        shown = [[str(uri) for uri in args[0]] for _, args in self.file_manager.GetMethodCalls("ShowItems")]
        declarations = os.path.join(os.environ["KORVANDEL_BUNDLE"], "Contents", "Resources", "orbel-api.d.ts")
        self.assertEqual(shown, [["file://" + urllib.parse.quote(os.path.realpath(declarations))]])
        self.assertEqual(done["results"]["window"]["text"], "Asked for the front; focused: yes")
        self.assertEqual(done["results"]["badge"]["text"], "The launcher shows 3")

        # The menu bar the page installed: its item's key, a real key press.
        shell.key(window, "ctrl+shift+h")
        self.result("menu", "Clicked “Say hello” (demo-hello)")
        # The context menu, popped up below its button; its first item copies the page's
        # address.
        demo.click_target(self.display, window, done["targets"], "context")
        self.result("context", "Shown: choose an item")
        subprocess.run(["xdotool", "key", "Down", "Return"], env={**os.environ, "DISPLAY": self.display.name},
                       check=True, timeout=30)
        self.result("context", "Clicked “Copy this page's address” (context-copy); copied")
        self.assertEqual(self.clipboard(), os.environ["KORVANDEL_ORIGIN"])

        # Relaunch: the shell ends with 0 and starts again on the page.
        os.remove(os.path.join(self.root, "autorun.json"))
        demo.click_target(self.display, window, done["targets"], "relaunch")
        self.assertEqual(shell.wait_exit(), 0, shell.stderr()[-2000:])
        self.assertEqual(self.server.wait_report(kind="loaded", timeout=120)["version"], done["version"])
        shell.close_like_a_user(shell.wait_window())
        self.assertEqual(shell.wait_helpers_gone(60), [])


if __name__ == "__main__":
    unittest.main()
