"""The window and webview commands in the real shell under Xvfb with openbox: the getters
against the X server's own truth, maximize through the bridge and the drag region, the
launcher badge on a private bus, focus against another X client, and what the hosted page
may not do."""
import os
import queue
import subprocess
import threading
import time
import unittest

import harness

PAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages")
NOT_FOUND = {"ok": False, "error": "window not found"}


class WindowTest(harness.ScenarioTest):
    PAGES = PAGES

    def start(self, scenario, hold=(), wm=True, extra_env=None):
        if wm:
            self.wm = harness.WindowManager(self.display)
            self.addCleanup(self.wm.close)
        shell = super().start(scenario, hold=hold, extra_env=extra_env)
        self.report("loaded")
        return shell

    def x_truth(self):
        """The client window's content corner and size, and its frame's, in root coordinates."""
        x = self.display.x
        client = x.create_resource_object("window", self.window)
        geometry = client.get_geometry()
        corner = x.screen().root.translate_coords(client, 0, 0)
        frame = client
        while True:
            parent = frame.query_tree().parent
            if parent.id == x.screen().root.id:
                break
            frame = parent
        frame_geometry = frame.get_geometry()
        return {
            "inner_position": {"x": corner.x, "y": corner.y},
            "inner_size": {"width": geometry.width, "height": geometry.height},
            "outer_position": {"x": frame_geometry.x, "y": frame_geometry.y},
            "outer_size": {"width": frame_geometry.width, "height": frame_geometry.height},
        }

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": self.display.name}, check=True, timeout=30)

    def test_getters_answer_what_the_x_server_shows(self):
        self.start("getters", hold=["/go/getters"])
        self.wm.wait_active(self.window)
        self.xdotool("mousemove", "123", "234")
        truth = self.x_truth()
        self.server.release("/go/getters")
        body = self.report("getters")
        answers, display = body["answers"], body["display"]
        none = answers["none"]

        for key, value in truth.items():
            self.assertEqual(none[key], {"ok": True, "value": value}, key)
        self.assertNotEqual(truth["inner_position"], truth["outer_position"], "openbox draws a frame")
        expected = {
            "scale_factor": 1, "is_fullscreen": False, "is_minimized": False, "is_maximized": False,
            "is_focused": True, "is_decorated": True, "is_resizable": True, "is_maximizable": True,
            "is_minimizable": True, "is_closable": True, "is_visible": True, "is_enabled": True,
            "is_always_on_top": False, "title": "Korvandel", "theme": "light",
            "cursor_position": {"x": 123, "y": 234},
        }
        for command, value in expected.items():
            self.assertEqual(none[command], {"ok": True, "value": value}, command)
        self.assertIsInstance(none["cursor_position"]["value"]["x"], (int, float))

        monitor = none["current_monitor"]["value"]
        self.assertEqual(monitor["size"], {"width": 1920, "height": 1080})
        self.assertEqual(monitor["position"], {"x": 0, "y": 0})
        self.assertEqual(monitor["scaleFactor"], 1)
        self.assertTrue(monitor["name"] is None or isinstance(monitor["name"], str))
        area = monitor["workArea"]
        self.assertLessEqual(area["size"]["width"], 1920)
        self.assertLessEqual(area["size"]["height"], 1080)
        self.assertEqual(display["available"], {"ok": True, "value": [monitor]})
        self.assertEqual(display["primary"], {"ok": True, "value": monitor})
        self.assertEqual(display["at"], {"ok": True, "value": monitor})
        self.assertEqual(display["outside"], {"ok": True, "value": None})

        # "main" and an empty label name the window of the asking page; an unknown one fails.
        self.assertEqual(answers["main"], none)
        self.assertEqual(answers["empty"], none)
        for command in answers["nope"]:
            self.assertEqual(answers["nope"][command], NOT_FOUND, command)

        self.assertEqual(display["all"], {"ok": True, "value": ["main"]})
        self.assertEqual(display["webviews"], {"ok": True, "value": [{"window_label": "main", "label": "main"}]})
        self.assertTrue(display["webviewSize"]["ok"], display["webviewSize"])
        self.assertEqual(display["webviewSize"]["value"]["width"], truth["inner_size"]["width"])
        self.assertEqual(display["webviewPosition"]["value"]["x"], 0)
        self.assertEqual(display["missingWebview"], {"ok": False, "error": "webview not found"})
        self.assertEqual(display["activity"], {"ok": False, "error": "Command activity_name not found"})

    def test_toggle_maximize_restores_and_the_drag_region_maximizes(self):
        self.start("toggle", hold=["/go/first", "/go/second"])
        self.wm.wait_active(self.window)
        before = self.shell.geometry(self.window)
        self.server.release("/go/first")
        self.shell.wait_geometry(self.window, lambda size: size[0] > before[0] and size[1] > before[1])
        self.server.release("/go/second")
        self.shell.wait_geometry(self.window, lambda size: size == before)
        body = self.report("toggle")
        self.assertEqual(body["first"], {"ok": True, "value": None})
        self.assertEqual(body["second"], {"ok": True, "value": None})

        # A double click on the drag region (the page's orange bar) maximizes the window;
        # the single press before it asks for a drag, which the hosted page may not start.
        corner = self.x_truth()["inner_position"]
        self.xdotool("mousemove", str(corner["x"] + 200), str(corner["y"] + 30))
        self.xdotool("click", "--repeat", "2", "--delay", "80", "1")
        self.shell.wait_geometry(self.window, lambda size: size[0] > before[0] and size[1] > before[1])

    def test_badge_count_is_announced_on_the_session_bus(self):
        with harness.session_bus() as bus:
            rule = "type='signal',interface='com.canonical.Unity.LauncherEntry'"
            monitor = bus.monitor(rule)
            self.addCleanup(monitor.kill)
            lines = queue.Queue()
            threading.Thread(target=lambda: [lines.put(line) for line in monitor.stdout], daemon=True).start()
            # The monitor is listening once it shows a probe of our own.
            deadline = time.monotonic() + 30
            while True:
                subprocess.run(["dbus-send", "--address=" + bus.address, "--type=signal", "/probe",
                                "com.canonical.Unity.LauncherEntry.Probe"], check=True, timeout=30)
                try:
                    if "member=Probe" in lines.get(timeout=1):
                        break
                except queue.Empty:
                    pass
                self.assertLess(time.monotonic(), deadline, "dbus-monitor did not start")

            self.start("badge", wm=False, extra_env={"DBUS_SESSION_BUS_ADDRESS": bus.address})
            body = self.report("badge")
            self.assertEqual(body["five"], {"ok": True, "value": None})
            self.assertEqual(body["cleared"], {"ok": True, "value": None})
            self.assertFalse(body["wrong"]["ok"])

            updates = []
            deadline = time.monotonic() + 30
            current = None
            while len(updates) < 2 or current is not None:
                try:
                    line = lines.get(timeout=max(0.1, deadline - time.monotonic()))
                except queue.Empty:
                    if current is not None:
                        updates.append(current)
                        current = None
                    self.assertLess(time.monotonic(), deadline, f"updates seen: {updates}")
                    continue
                if line.startswith("signal "):
                    if current is not None:
                        updates.append(current)
                    current = [line] if "member=Update" in line else None
                elif current is not None:
                    current.append(line)
                    if len(updates) == 1 and "boolean" in line:
                        updates.append(current)
                        current = None

            def fields(update):
                text = " ".join(update)
                return {
                    "uri": text.split('string "', 1)[1].split('"', 1)[0],
                    "count": int(text.split("int64", 1)[1].split()[0]),
                    "visible": text.split("boolean", 1)[1].split()[0] == "true",
                }

            first, second = fields(updates[0]), fields(updates[1])
            self.assertTrue(first["uri"].startswith("application://") and first["uri"].endswith(".desktop"), first)
            self.assertEqual((first["count"], first["visible"]), (5, True))
            self.assertEqual(second["visible"], False)

    def test_set_focus_brings_the_window_in_front_of_another_client(self):
        self.start("focus", hold=["/go/behind", "/go/front"])
        self.wm.wait_active(self.window)
        other = subprocess.Popen(["xmessage", "-name", "other", "-geometry", "400x200+100+100", "another client"],
                                 env={**os.environ, "DISPLAY": self.display.name})
        self.addCleanup(other.kill)
        out = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--classname", "^other$"],
                             env={**os.environ, "DISPLAY": self.display.name}, capture_output=True, text=True,
                             timeout=60)
        other_window = int(out.stdout.split()[0])
        self.xdotool("windowactivate", str(other_window))
        self.wm.wait_active(other_window)
        self.server.release("/go/behind")
        self.wm.wait_active(self.window)
        self.server.release("/go/front")
        body = self.report("focus")
        self.assertEqual(body["behind"], {"ok": True, "value": False})
        self.assertEqual(body["focused"], {"ok": True, "value": None})
        self.assertEqual(body["front"], {"ok": True, "value": True})

    def test_hosted_page_cannot_retitle_but_can_destroy_a_window_it_held(self):
        self.start("refusals", wm=False)
        body = self.report("refusals")
        self.assertFalse(body["title"]["ok"], body)
        self.assertEqual(body["after"], {"ok": True, "value": "Korvandel"})
        self.assertTrue(body["listened"]["ok"], body)
        name = self.display.x.create_resource_object("window", self.window).get_wm_name()
        self.assertEqual(name, "Korvandel")
        self.shell.close_like_a_user(self.window)
        self.assertEqual(self.shell.wait_exit(), 0, self.shell.stderr()[-2000:])
        self.assertEqual(self.server.seen("report"), [], "the page's destroy did not fail")


if __name__ == "__main__":
    unittest.main()
