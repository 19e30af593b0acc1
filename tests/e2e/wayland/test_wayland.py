"""The real shell in Wayland sessions, with no X server visible to it: weston nested in an
Xvfb (its keyboard and pointer are the seat; xdotool on the Xvfb is the user), weston's
headless back end (no seat at all), and mutter (GNOME's compositor) nested in an Xvfb. The
same page plays each scenario; the test drives it with /go/<step> and reads its reports."""
import json
import os
import queue
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from Xlib import X

import harness
from day_to_day.test_day_to_day import RefusingPort

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = os.path.join(HERE, "pages")
PAGE_COLOUR = (12, 200, 90)
TEXT = "copied under Wayland \u2713"
FAILURE_BACKGROUND = (18, 18, 18)
# The default theme's menus are white: a menu is found on the screen by it.
MENU_WHITE = (255, 255, 255)
# The page's popups at scale 2, and how far from the webview's corner each menu's corner
# must be on the screen, in physical pixels: LogicalPosition(100, 120), PhysicalPosition(300, 180).
POPUPS = (("popup-logical", (200, 240)), ("popup-physical", (300, 180)))


def wait_line(process, text, timeout=60):
    """Whether `process` writes a line holding `text` within `timeout` seconds."""
    lines = queue.Queue()
    threading.Thread(target=lambda: [lines.put(line) for line in process.stdout], daemon=True).start()
    while True:
        try:
            if text in lines.get(timeout=timeout):
                return True
        except queue.Empty:
            return False


class OtherProgram:
    """Another program's window in the compositor (other_client.py)."""

    def __init__(self, compositor):
        env = {**os.environ, "XDG_RUNTIME_DIR": compositor.runtime, **compositor.client_env(), "NO_AT_BRIDGE": "1",
               "DBUS_SESSION_BUS_ADDRESS": "disabled:"}
        env.pop("DISPLAY")
        self.process = subprocess.Popen([sys.executable, os.path.join(HERE, "other_client.py")], env=env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=lambda: [self.lines.put(line.strip()) for line in self.process.stdout],
                         daemon=True).start()

    def wait(self, state, timeout=60):
        while True:
            try:
                if self.lines.get(timeout=timeout) == state:
                    return True
            except queue.Empty:
                return False

    def sync(self, timeout=60):
        """Its state once a round trip to the compositor has come back."""
        while not self.lines.empty():
            self.lines.get_nowait()
        self.process.stdin.write("sync\n")
        return self.lines.get(timeout=timeout)

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class MappedMenus:
    """The menus GTK opens on an X server, as the X server places them: the override-redirect
    windows it maps on the screen, seen through the root window's MapNotify events."""

    def __init__(self, x):
        self.x = x.x
        self.x.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.x.sync()

    def next(self, timeout=60):
        """The rectangle (left, top, right, bottom) of the next menu mapped on the screen."""
        deadline = time.monotonic() + timeout
        while True:
            while self.x.pending_events():
                event = self.x.next_event()
                if event.type != X.MapNotify or not event.override:
                    continue
                g = event.window.get_geometry()
                # GTK maps a small window of its own off the screen beside each menu.
                if g.x >= 0 and g.y >= 0:
                    return (g.x, g.y, g.x + g.width - 1, g.y + g.height - 1)
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no menu was mapped on the X server")
            select.select([self.x.fileno()], [], [], left)


class WaylandTest(unittest.TestCase):
    def setUp(self):
        self.pages = tempfile.mkdtemp(prefix="korvandel-wayland-")
        self.addCleanup(shutil.rmtree, self.pages, True)
        for page in ("index.html", "channel.html"):
            shutil.copy(os.path.join(PAGES, page), self.pages)

    def serve(self, scenario, hold=()):
        with open(os.path.join(self.pages, "scenario.json"), "w") as f:
            json.dump({"name": scenario}, f)
        self.server = harness.origin_server(self.pages).__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)
        for path in hold:
            self.server.hold(path)

    def start(self, compositor, extra_env=None, **kwargs):
        shell = harness.Shell(compositor, extra_env={**compositor.client_env(), **(extra_env or {})}, **kwargs)
        self.addCleanup(shell.close)
        return shell

    def report(self, kind, shell, timeout=120):
        """The page's report of `kind`; a failed scenario, a page without the bridge or the
        shell's end fails the test at once."""
        def match(e):
            return e.kind == "report" and isinstance(e.body, dict) and e.body.get("kind") in (kind, "failed",
                                                                                              "no-bridge")
        deadline = time.monotonic() + timeout
        while True:
            try:
                # In short waits, so that the shell's end is seen as soon as it happens.
                body = self.server.wait_for(match, 1, f"report {kind}").body
                break
            except TimeoutError:
                if shell.process.poll() is not None:
                    self.fail(f"the shell ended ({shell.process.returncode}) before the report {kind}; "
                              f"stderr: {shell.stderr()[-3000:]}")
                if time.monotonic() > deadline:
                    self.fail(f"no report {kind} within {timeout} s; stderr: {shell.stderr()[-3000:]}")
        self.assertEqual(body.get("kind"), kind, body)
        return body

    def press_until(self, wl, shell, keys, kind, tries=3):
        """Presses `keys` until the page reports `kind`. weston's X11 back end takes the
        modifiers from the X server's keyboard state as it arrives, and may see the first key
        of a combination before its modifiers: the press is then lost, and made again."""
        for _ in range(tries):
            wl.key(keys)
            try:
                return self.report(kind, shell, timeout=5)
            except AssertionError:
                if shell.process.poll() is not None:
                    raise
        self.fail(f"{keys} did not reach the page in {tries} presses")

    def end_with(self, wl, shell, keys, tries=3):
        """Presses `keys` (Control+Q, Control+W) until the shell ends, as press_until does;
        then it must end cleanly."""
        for _ in range(tries):
            wl.key(keys)
            try:
                shell.process.wait(5)
                break
            except subprocess.TimeoutExpired:
                pass
        self.assert_ends_cleanly(shell)

    def click_item(self, wl, x, y, under):
        """Clicks the menu item that opens over (x, y), where the screen showed `under`: once
        the menu is drawn there, the pointer goes onto the item, and the click follows once
        GTK has lit the item up (it takes the pointer then)."""
        menu = wl.wait_pixel_not(x, y, under)
        self.assertNotEqual(menu, under, "no menu opened")
        wl.xdotool("mousemove", str(x), str(y))
        self.assertNotEqual(wl.wait_pixel_not(x, y, menu), menu, "the item did not light up under the pointer")
        wl.xdotool("click", "1")

    def assert_ends_cleanly(self, shell):
        self.assertEqual(shell.wait_exit(), 0, shell.stderr()[-3000:])
        self.assertEqual(shell.wait_helpers_gone(), [])
        self.assertNotIn("AddressSanitizer", shell.stderr())

    # ---- weston nested in Xvfb: a seat ----

    def test_a_session_with_a_seat(self):
        with harness.display() as x, harness.weston(x) as wl, harness.session_bus() as bus:
            monitor = bus.monitor("type='method_call',interface='org.freedesktop.Notifications',member='Notify'")
            self.addCleanup(monitor.kill)
            self.serve("session", hold=["/go/popup", "/go/states", "/go/fullscreen"])
            shell = self.start(wl, bus=bus.address)
            self.report("loaded", shell)
            body = self.report("session", shell)
            before = body["before"]
            self.assertTrue(body["scheme"]["ok"], body)
            self.assertEqual(body["written"], {"ok": True, "value": None})
            self.assertEqual(wl.run_client(["wl-paste", "--no-newline"]).stdout, TEXT)
            self.assertTrue(body["notified"]["ok"], body)
            self.assertTrue(wait_line(monitor, "Wayland"), "no Notify call on the session bus")

            # What a Wayland client is told, and what it is not (README: Wayland and X11).
            self.assertEqual(before["scale_factor"], {"ok": True, "value": 1})
            self.assertEqual(before["webview_size"], {"ok": True, "value": {"width": 1280, "height": 860}})
            self.assertEqual(before["inner_size"]["value"]["width"], 1280)
            for unknown in ("inner_position", "outer_position"):
                self.assertEqual(before[unknown], {"ok": True, "value": {"x": 0, "y": 0}}, unknown)
            monitor_fact = before["current_monitor"]["value"]
            self.assertEqual(monitor_fact["size"], {"width": 1280, "height": 800})
            self.assertEqual(monitor_fact["scaleFactor"], 1)
            self.assertEqual(before["is_visible"], {"ok": True, "value": True})
            self.assertEqual(before["is_focused"], {"ok": True, "value": True})

            # The menu bar's key, then a real click on the bar and on its item.
            # The webview's corner on the screen: the page's colour starts below its 40 px bar.
            page = wl.find_colour(PAGE_COLOUR)
            self.assertIsNotNone(page, "the page is not on the screen")
            left, top = page[0], page[1] - 40
            self.press_until(wl, shell, "ctrl+shift+k", "clicked-bar-item")
            wl.xdotool("mousemove", str(left + 30), str(top - 12), "click", "1")
            # The second item, below the first (the key's): it opens over the page, just below
            # its bar.
            self.click_item(wl, left + 40, top + 14 + 26, PAGE_COLOUR)
            self.report("clicked-bar-click", shell)

            # A popup where the page asked for it: over the page at (100, 120) of the webview.
            self.server.release("/go/popup")
            self.assertEqual(self.report("popup", shell)["shown"], {"ok": True, "value": None})
            self.click_item(wl, left + 120, top + 132, PAGE_COLOUR)
            self.report("clicked-popup-item", shell)

            # The drag region's double click maximizes; F11 and Control+M are the menu's.
            wl.xdotool("mousemove", str(left + 200), str(top + 20), "click", "--repeat", "2", "--delay", "80", "1")
            self.server.release("/go/states")
            states = self.report("states", shell)
            self.assertTrue(states["facts"]["is_maximized"]["value"], states)
            self.assertTrue(states["events"]["resized"], states)
            self.server.wait_for(lambda e: e.kind == "request" and e.path == "/go/fullscreen", 60, "fullscreen step")
            wl.key("F11")
            self.server.release("/go/fullscreen")
            fullscreen = self.report("fullscreen", shell)["facts"]
            self.assertEqual(fullscreen["is_fullscreen"], {"ok": True, "value": True})
            self.assertEqual(fullscreen["inner_size"], {"ok": True, "value": {"width": 1280, "height": 800}})

            self.end_with(wl, shell, "ctrl+q")

    def test_one_running_copy_and_the_failure_page(self):
        with harness.display() as x, harness.weston(x) as wl, harness.session_bus() as bus:
            port = RefusingPort(harness.origin_port())
            first = self.start(wl, bus=bus.address)
            # The first try and one by itself after it, and the failure page's background.
            port.wait_count(2)
            self.assertIsNotNone(wl.find_colour(FAILURE_BACKGROUND), "no failure page on the screen")
            port.close()
            self.serve("channel")
            self.report("loaded", first)
            # The page blocks the custom scheme: the bridge's other transport carries the call.
            self.assertEqual(self.report("channel", first)["written"], {"ok": True, "value": None})
            self.assertEqual(wl.run_client(["wl-paste", "--no-newline"]).stdout,
                             "over the message channel under Wayland")

            second = self.start(wl, bus=bus.address)
            self.assertEqual(second.wait_exit(30), 0, second.stderr()[-3000:])
            self.assertEqual([e.path for e in self.server.seen("request") if e.path == "/"], ["/"], "one page load")
            # Close Window's key (Control+W) is the user's close.
            self.end_with(wl, first, "ctrl+w")

    def test_the_pointer_and_minimize_then_sigterm(self):
        with harness.display() as x, harness.weston(x) as wl:
            # On weston's panel, where no window of the shell will be.
            outside = ("600", "10")
            wl.xdotool("mousemove", *outside)
            self.serve("pointer")
            shell = self.start(wl)
            self.report("loaded", shell)
            self.report("ready", shell)
            page = wl.find_colour(PAGE_COLOUR)
            self.assertIsNotNone(page, "the page is not on the screen")

            # What the page is told of the pointer (README: Wayland and X11). Before it has
            # been over the window, the answer is the origin.
            never = self.press_until(wl, shell, "k", "never-over-the-window")
            self.assertEqual(never["cursor"], {"ok": True, "value": {"x": 0, "y": 0}})
            self.assertIsNone(never["moved"])
            # Over the window: the point in the window's own frame, the one webview_position
            # gives the webview's corner in.
            wl.xdotool("mousemove", str(page[0] + 150), str(page[1] + 110))
            over = self.press_until(wl, shell, "k", "over-the-window")
            webview, moved = over["webview"]["value"], over["moved"]
            self.assertIsNotNone(moved, "the page saw no move of the pointer")
            self.assertEqual(over["cursor"],
                             {"ok": True, "value": {"x": webview["x"] + moved["x"], "y": webview["y"] + moved["y"]}})
            # Outside it again: where it was last over the window.
            wl.xdotool("mousemove", *outside)
            self.assertEqual(self.press_until(wl, shell, "k", "outside-the-window")["cursor"], over["cursor"])

            # The menu's Minimize: the compositor hides the window and takes its focus, and
            # tells it nothing more: is_minimized stays false. unminimize answers, though a
            # client has no way back from it here.
            minimized = self.press_until(wl, shell, "ctrl+m", "minimized")
            self.assertTrue(wl.wait_colour_gone(PAGE_COLOUR), "the minimized window is still on the screen")
            facts = minimized["facts"]
            self.assertEqual(facts["is_focused"], {"ok": True, "value": False})
            self.assertEqual(facts["is_visible"], {"ok": True, "value": True})
            self.assertEqual(facts["is_minimized"], {"ok": True, "value": False})
            self.assertEqual(minimized["unminimize"], {"ok": True, "value": None})

            shell.signal(signal.SIGTERM)
            self.assert_ends_cleanly(shell)

    # ---- mutter nested in Xvfb: the compositor's close; focus from behind another program ----

    def test_closed_by_the_compositor(self):
        # weston binds no key to closing a window; mutter's Alt+F4 sends the focused one
        # xdg_toplevel.close, which the protocol trace of the shell shows arriving.
        with harness.display() as x, harness.session_bus() as bus, harness.mutter(bus.address, x) as wl:
            self.serve("shown")
            shell = self.start(wl, extra_env={"WAYLAND_DEBUG": "1"})
            self.report("loaded", shell)
            self.assertEqual(self.report("shown", shell)["focused"], {"ok": True, "value": True})
            self.end_with(wl, shell, "alt+F4")
            self.assertRegex(shell.stderr(), r"xdg_toplevel@\d+\.close\(\)")

    def test_set_focus_from_behind_another_program_under_mutter(self):
        with harness.display() as x, harness.session_bus() as bus, harness.mutter(bus.address, x) as wl:
            self.serve("focus", hold=["/go/behind", "/go/front"])
            shell = self.start(wl)
            self.report("loaded", shell)
            other = OtherProgram(wl)
            self.addCleanup(other.close)
            self.assertTrue(other.wait("active"), "the other program did not take the focus")
            self.server.release("/go/behind")
            self.server.wait_for(lambda e: e.kind == "request" and e.path == "/go/front", 60, "set_focus")
            # The compositor has the activation request; after a round trip of the other program
            # its decision has reached that program too.
            state = other.sync()
            self.server.release("/go/front")
            body = self.report("focus", shell)
            self.assertEqual(body["behind"], {"ok": True, "value": False})
            self.assertEqual(body["focused"], {"ok": True, "value": None})
            print(f"set_focus from behind another program under mutter: the other program is {state}, "
                  f"the shell's is_focused {body['front']}")
            # mutter refuses a request that carries no input of the user to the shell.
            self.assertEqual(state, "active")
            self.assertEqual(body["front"], {"ok": True, "value": False})
            shell.signal(signal.SIGTERM)
            self.assert_ends_cleanly(shell)

    # ---- weston headless: no seat ----

    def test_without_a_seat_every_command_answers_and_the_shell_goes_on(self):
        with harness.weston() as wl:
            self.serve("seatless", hold=["/go/popups"])
            shell = self.start(wl)
            self.report("loaded", shell)
            self.server.wait_for(lambda e: e.kind == "request" and e.path == "/go/popups", 60, "the popups' step")
            before_popups = len(shell.stderr())
            self.server.release("/go/popups")
            body = self.report("seatless", shell)
            answers = body["answers"]
            no_seat = "the session has no seat (no keyboard or pointer)"
            self.assertEqual(answers["write_text"], {
                "ok": False,
                "error": "Unknown error while interacting with the clipboard: the session has no seat, so no clipboard"})
            self.assertEqual(answers["set_focus"],
                             {"ok": False, "error": "the window cannot take the focus: " + no_seat})
            self.assertEqual(answers["cursor_position"], {"ok": False, "error": no_seat})
            for command in ("show", "unminimize", "toggle"):
                self.assertEqual(answers[command], {"ok": True, "value": None}, command)
            for command in ("popup", "popup_at_pointer"):
                self.assertEqual(answers[command],
                                 {"ok": False, "error": "menu error: the menu could not be shown: " + no_seat}, command)
            # The seat is missing before GTK is asked: none of its assertions on it is logged.
            self.assertNotIn("CRITICAL", shell.stderr()[before_popups:])
            self.assertTrue(body["version"]["ok"], body)
            self.assertEqual(body["after"]["is_visible"], {"ok": True, "value": True})
            shell.signal(signal.SIGTERM)
            self.assert_ends_cleanly(shell)

    # ---- scale 2 ----

    def check_scale_two(self, shell, monitor_size):
        self.report("loaded", shell)
        body = self.report("geometry", shell)
        facts = body["facts"]
        self.assertEqual(body["devicePixelRatio"], 2)
        self.assertEqual(facts["scale_factor"], {"ok": True, "value": 2})
        self.assertEqual(facts["inner_size"], {"ok": True, "value": {"width": 2560, "height": 1720}})
        self.assertEqual(facts["webview_size"], {"ok": True, "value": {"width": 2560, "height": 1720}})
        for key in ("current_monitor", "primary_monitor"):
            self.assertEqual(facts[key]["value"]["size"], monitor_size, key)
            self.assertEqual(facts[key]["value"]["scaleFactor"], 2, key)
        self.assertEqual([m["size"] for m in facts["available_monitors"]["value"]], [monitor_size])

    def check_popups(self, shell, page, landed):
        """The page's popups (POPUPS) open where it meant: `page` is the rectangle of the
        page's colour on the screen, `landed(previous)` the rectangle of the menu that opens
        after `previous`."""
        # The webview's corner: the page's colour starts below its bar (40 px, 80 physical).
        left, top = page[0], page[1] - 80
        menu = None
        for step, (dx, dy) in POPUPS:
            self.server.release("/go/" + step)
            self.assertEqual(self.report(step, shell)["shown"], {"ok": True, "value": None}, step)
            menu = landed(menu)
            self.assertIsNotNone(menu, f"no menu on the screen after {step}")
            self.assertEqual(menu[:2], (left + dx, top + dy), step)
        shell.signal(signal.SIGTERM)
        self.assert_ends_cleanly(shell)

    def test_scale_two_on_wayland(self):
        # weston takes the output's size in logical pixels: 2560×1600 physical, the Xvfb's.
        x = harness.Xvfb(2560, 1600)
        self.addCleanup(x.close)
        with harness.weston(x, scale=2, width=1280, height=800) as wl:
            self.serve("geometry", hold=[f"/go/{step}" for step, _ in POPUPS])
            shell = self.start(wl)
            self.check_scale_two(shell, {"width": 2560, "height": 1600})
            # weston draws the pointer into its output: it goes onto the panel, off the page.
            wl.xdotool("mousemove", "0", "0")
            page = wl.find_colour(PAGE_COLOUR)
            self.assertIsNotNone(page, "the page is not on the screen")
            self.check_popups(shell, page,
                              lambda previous: wl.find_colour(MENU_WHITE, within=page, other_than=previous))

    def test_scale_two_on_x11(self):
        with harness.display() as x:
            self.serve("geometry", hold=[f"/go/{step}" for step, _ in POPUPS])
            shell = harness.Shell(x, extra_env={"GDK_SCALE": "2"})
            self.addCleanup(shell.close)
            self.check_scale_two(shell, {"width": 1920, "height": 1080})
            page = harness.wayland.find_colour(x, PAGE_COLOUR)
            self.assertIsNotNone(page, "the page is not on the screen")
            menus = MappedMenus(x)
            self.check_popups(shell, page, lambda previous: menus.next())


if __name__ == "__main__":
    unittest.main()
