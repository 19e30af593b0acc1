"""Menus the page builds, in the real shell under Xvfb: a menu installed as the application
menu is drawn as the window's menu bar and a real click on an item delivers exactly its id
on the item's channel (an item without a channel delivers nothing); an old menu's keys
are gone once a shorter one is installed; a popup opens where it was asked and reports its
clicks; the table's tray commands find no tray set."""
import os
import subprocess
import time
import unittest

from Xlib import X

import harness

PAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages")


class MenuTest(harness.ScenarioTest):
    PAGES = PAGES
    WINDOW_MANAGER = True

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": self.display.name}, check=True, timeout=30)

    def click(self, x, y):
        self.xdotool("mousemove", "--sync", str(x), str(y))
        self.xdotool("click", "1")

    def content_corner(self):
        x = self.display.x
        corner = x.screen().root.translate_coords(x.create_resource_object("window", self.window), 0, 0)
        return corner.x, corner.y

    def popups(self):
        """Mapped override-redirect windows (open menus), as (x, y, width, height)."""
        x = self.display.x
        found = []
        for child in x.screen().root.query_tree().children:
            try:
                attributes = child.get_attributes()
                if not attributes.override_redirect or attributes.map_state != X.IsViewable:
                    continue
                g = child.get_geometry()
            except Exception:
                continue
            if g.width > 20 and g.height > 20:
                found.append((g.x, g.y, g.width, g.height))
        return found

    def wait_popup(self, timeout=30):
        deadline = time.monotonic() + timeout
        x = self.display.x
        x.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        x.sync()
        while True:
            menus = self.popups()
            if menus:
                return menus[0]
            self.assertLess(time.monotonic(), deadline, "no menu opened")
            harness.wait_x_event(x, deadline)

    def click_item(self, index, count):
        """Clicks item `index` of the `count` items of the open menu."""
        left, top, width, height = self.wait_popup()
        self.click(left + width // 2, top + (2 * index + 1) * height // (2 * count))

    def clicks(self):
        return [e.body["id"] for e in self.server.seen("report") if e.body.get("kind") == "click"]

    def wait_click(self, timeout=60):
        return self.server.wait_report(kind="click", timeout=timeout)["id"]

    def test_a_click_on_the_installed_menu_bar_reports_only_handled_items(self):
        self.start("bar", hold=["/go/install"])
        before = self.shell.geometry(self.window)
        self.server.release("/go/install")
        body = self.report("bar")
        self.assertTrue(body["previous"]["ok"], body)
        self.assertIsNotNone(body["previous"]["value"], "the start-up menu was the application menu")
        self.assertEqual(body["tray"], {"ok": False, "error": "plugin tray not found"})
        # The bar is drawn in the window, which grows by its height.
        grown = self.shell.wait_geometry(self.window, lambda size: size[1] > before[1])
        self.assertEqual(grown[0], before[0])

        left, top = self.content_corner()
        self.click(left + 20, top + (grown[1] - before[1]) // 2)  # "Test" on the bar
        self.click_item(1, 2)  # "Silent": no channel
        self.click(left + 20, top + (grown[1] - before[1]) // 2)
        self.click_item(0, 2)  # "Greet"
        self.assertEqual(self.wait_click(), "greet")
        # Its key, a real key press.
        self.shell.key(self.window, "ctrl+shift+k")
        self.assertEqual(self.wait_click(), "greet")
        self.assertEqual(self.clicks(), [], "the item without a channel reported nothing")

    def test_an_old_menus_key_does_nothing_after_a_shorter_menu_is_installed(self):
        self.start("shorter")
        body = self.report("shorter")
        self.assertTrue(body["previous"]["ok"], body)
        self.shell.key(self.window, "ctrl+shift+k")  # the first menu's Greet: gone
        self.shell.key(self.window, "ctrl+shift+j")  # the second menu's only item
        self.assertEqual(self.wait_click(), "b-only")
        self.assertEqual(self.clicks(), [])
        self.assertIsNone(self.shell.process.poll(), self.shell.stderr()[-2000:])

    def test_a_popup_opens_where_asked_and_reports_its_click(self):
        self.start("popup", hold=["/go/popup"])
        left, top = self.content_corner()
        self.server.release("/go/popup")
        menu = self.wait_popup()
        self.assertLessEqual(abs(menu[0] - (left + 100)), 2, menu)
        self.assertLessEqual(abs(menu[1] - (top + 120)), 2, menu)
        body = self.report("popup")
        self.assertEqual(body["shown"], {"ok": True, "value": None})
        self.click_item(1, 2)
        self.assertEqual(self.wait_click(), "pop-second")

    def test_a_right_clicks_menu_stays_open_when_the_button_is_released(self):
        self.start("rightclick")
        self.report("rightclick")
        left, top = self.content_corner()
        self.xdotool("mousemove", "--sync", str(left + 200), str(top + 200))
        self.xdotool("mousedown", "3")
        self.assertEqual(self.server.wait_report(kind="shown")["shown"], {"ok": True, "value": None})
        self.xdotool("mouseup", "3")
        # The release ends the right click; the menu stays for the next click.
        self.click_item(1, 2)
        self.assertEqual(self.wait_click(), "right-second")


if __name__ == "__main__":
    unittest.main()
