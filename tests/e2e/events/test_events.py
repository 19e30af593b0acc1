"""Events in the real shell: listen, emit and emit_to between the page and the shell, the
shell's window events as the page hears them, close requests held back for the page, and
a file dropped on the window."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from Xlib import X

import harness

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = os.path.join(HERE, "pages")
INVALID_NAME = ("invalid args `event` for command `emit`: Event name must include only alphanumeric characters, "
                "`-`, `/`, `:` and `_`.")

# Which listeners of the page (by their target) hear each emit.
EVERYONE = ["any", "app", "other", "webview", "webviewWindow", "window"]
MATRIX = {
    ("emit", None): EVERYONE,
    ("emit_to", "Any"): EVERYONE,
    ("emit_to", "Window main"): ["any", "window"],
    ("emit_to", "WebviewWindow main"): ["any", "webviewWindow"],
    ("emit_to", "Webview main"): ["any", "webview"],
    ("emit_to", "AnyLabel main"): ["any", "webview", "webviewWindow", "window"],
    ("emit_to", "App"): ["any", "app"],
    ("emit_to", "Window other"): ["any", "other"],
}


class EventsTest(unittest.TestCase):
    def setUp(self):
        self.display = harness.Xvfb()
        self.addCleanup(self.display.close)
        self.pages = tempfile.mkdtemp(prefix="korvandel-events-")
        self.addCleanup(shutil.rmtree, self.pages, True)
        shutil.copy(os.path.join(PAGES, "index.html"), self.pages)

    def start(self, scenario, hold=(), shell=None):
        with open(os.path.join(self.pages, "scenario.json"), "w") as f:
            json.dump(scenario, f)
        self.server = harness.origin_server(self.pages).__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)
        for path in hold:
            self.server.hold(path)
        saved = os.environ["KORVANDEL_SHELL"]
        if shell:
            os.environ["KORVANDEL_SHELL"] = shell
        try:
            self.shell = harness.Shell(self.display)
        finally:
            os.environ["KORVANDEL_SHELL"] = saved
        self.addCleanup(self.shell.close)
        self.window = self.shell.wait_window()
        return self.shell

    def report(self, kind, timeout=120):
        body = self.server.wait_report(kind=kind, timeout=timeout)
        self.assertNotEqual(body.get("kind"), "failed", body)
        return body

    def event(self, name, timeout=60):
        """The next report of the page hearing shell event `name`."""
        def match(e):
            return e.kind == "report" and isinstance(e.body, dict) and e.body.get("event") == name
        return self.server.wait_for(match, timeout, f"event {name}").body

    def window_is_open(self):
        try:
            attributes = self.display.x.create_resource_object("window", self.window).get_attributes()
        except Exception:
            return False
        return attributes.map_state == X.IsViewable

    def assert_ends_with_zero(self):
        self.assertEqual(self.shell.wait_exit(), 0, self.shell.stderr()[-2000:])

    def test_listen_and_emit_follow_the_target_matrix(self):
        self.start({"name": "matrix"})
        body = self.report("matrix")
        seen = {}
        for case in body["cases"]:
            target = case["target"]
            key = (case["command"], None if target is None else " ".join(filter(None, [target["kind"], target.get("label")])))
            self.assertEqual(case["answer"], {"ok": True, "value": None}, key)
            seen[key] = case["heard"]
        self.assertEqual(seen, MATRIX)
        # Two listeners of one event: one eventData object, each call with its own id.
        twice = body["twice"]
        self.assertTrue(twice["sameObject"])
        self.assertEqual(sorted(call["id"] for call in twice["calls"]), sorted(twice["ids"]))
        for call in twice["calls"]:
            self.assertEqual(call["payload"], {"n": [1, "two"]})
            self.assertEqual(call["event"], "e2e/twice")
        self.assertEqual(body["invalid"], {"ok": False, "error": INVALID_NAME})
        # No close listener: the window closes at once.
        self.shell.close_like_a_user(self.window)
        self.assert_ends_with_zero()

    def test_close_request_with_a_window_listener_is_held_back(self):
        shell = self.start({"name": "close-held"}, hold=["/go/release"])
        self.report("listening")
        shell.close_like_a_user(self.window)
        heard = self.event("orbel://close-requested")
        self.assertIsNone(heard["payload"])
        # The close was decided before the page heard of it: the window is still there.
        self.assertIsNone(shell.process.poll())
        self.assertTrue(self.window_is_open())
        # Closing again is held back again.
        shell.close_like_a_user(self.window)
        self.event("orbel://close-requested")
        self.assertTrue(self.window_is_open())
        # Once the page unlistens, a close request closes the window and ends the shell.
        self.server.release("/go/release")
        self.report("released")
        shell.close_like_a_user(self.window)
        self.assert_ends_with_zero()

    def test_close_request_with_only_an_any_listener_closes_with_zero(self):
        shell = self.start({"name": "listen", "events": ["orbel://close-requested"], "target": {"kind": "Any"}})
        self.report("listening")
        shell.close_like_a_user(self.window)
        self.assert_ends_with_zero()

    def test_page_destroys_the_window_it_held_open(self):
        # The shell with a window `destroy` command (events_shell.cpp).
        shell = self.start({"name": "close-destroyed"}, hold=["/go/destroy"],
                           shell=os.environ["KORVANDEL_EVENTS_SHELL"])
        self.report("listening")
        shell.close_like_a_user(self.window)
        self.event("orbel://close-requested")
        self.assertTrue(self.window_is_open())
        self.server.release("/go/destroy")
        self.assert_ends_with_zero()
        self.assertFalse(self.window_is_open())

    def test_resize_move_focus_and_blur_reach_the_page(self):
        shell = self.start({"name": "listen", "target": {"kind": "Window", "label": "main"},
                            "events": ["orbel://resize", "orbel://move", "orbel://focus", "orbel://blur"]})
        self.report("listening")
        shell.resize(self.window, 700, 500)
        self.assertEqual(self.event("orbel://resize")["payload"], {"width": 700, "height": 500})
        env = {**os.environ, "DISPLAY": self.display.name}
        subprocess.run(["xdotool", "windowmove", str(self.window), "33", "44"], env=env, check=True, timeout=30)
        self.assertEqual(self.event("orbel://move")["payload"], {"x": 33, "y": 44})
        # The shell's window may hold the focus from the start: another window takes it
        # first, then the shell's window, then the other again.
        x = self.display.x
        other = x.screen().root.create_window(0, 0, 50, 50, 0, x.screen().root_depth)
        other.map()
        x.sync()
        focus = ["xdotool", "windowfocus", "--sync"]
        subprocess.run(focus + [str(other.id)], env=env, check=True, timeout=30)
        subprocess.run(focus + [str(self.window)], env=env, check=True, timeout=30)
        self.assertIsNone(self.event("orbel://focus")["payload"])
        subprocess.run(focus + [str(other.id)], env=env, check=True, timeout=30)
        self.assertIsNone(self.event("orbel://blur")["payload"])

    def test_dropped_file_reaches_drag_drop(self):
        dropped = os.path.join(self.pages, "dropped file.txt")
        with open(dropped, "w") as f:
            f.write("dropped\n")
        shell = self.start({"name": "listen", "target": {"kind": "Any"},
                            "events": ["orbel://drag-enter", "orbel://drag-over", "orbel://drag-drop",
                                       "orbel://drag-leave"]})
        self.report("listening")
        env = {**os.environ, "DISPLAY": self.display.name, "GDK_BACKEND": "x11", "NO_AT_BRIDGE": "1"}
        source = subprocess.Popen([sys.executable, os.path.join(HERE, "drag_source.py"), dropped], env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(source.wait, 10)
        self.addCleanup(source.kill)
        source_window = int(source.stdout.readline().split()[1])
        self.drag(env, source_window, self.window)
        enter = self.event("orbel://drag-enter")["payload"]
        self.assertEqual(enter["paths"], [dropped])
        drop = self.event("orbel://drag-drop")["payload"]
        self.assertEqual(drop["paths"], [dropped])
        self.assertEqual(set(drop["position"]), {"x", "y"})

    def drag(self, env, source, target):
        """Presses on the source window and moves the pointer onto the target window in steps."""
        def run(*arguments):
            subprocess.run(["xdotool", *arguments], env=env, check=True, timeout=30)
        sx, sy = self.centre(source)
        tx, ty = self.centre(target)
        run("mousemove", "--sync", str(sx), str(sy))
        run("mousedown", "1")
        steps = 12
        for i in range(1, steps + 1):
            run("mousemove", "--sync", str(sx + (tx - sx) * i // steps), str(sy + (ty - sy) * i // steps))
        # One more small move over the target, then the drop.
        run("mousemove", "--sync", str(tx + 5), str(ty + 5))
        run("mouseup", "1")

    def centre(self, wid):
        window = self.display.x.create_resource_object("window", wid)
        geometry = window.get_geometry()
        at = window.translate_coords(self.display.x.screen().root, 0, 0)
        return -at.x + geometry.width // 2, -at.y + geometry.height // 2


if __name__ == "__main__":
    unittest.main()
