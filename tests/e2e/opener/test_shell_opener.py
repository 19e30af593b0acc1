"""The opener in the real shell: URLs reach a recording stand-in for the user's browser
(xdg-open honours BROWSER when it detects no desktop) or, for mailto:, the program of a test
desktop file; the shell does not wait for them. Links clicked with xdotool go through the
link-click hook (the Meta click is made by the page: no key of this desktop reaches the page
as Meta); files are revealed through a python3-dbusmock file manager."""
import json
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
import urllib.parse

import dbus
import dbusmock

import harness

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = os.path.join(HERE, "pages")
STAND_IN = os.path.join(HERE, "browser_stand_in.py")
FILE_MANAGER = "org.freedesktop.FileManager1"
FILE_MANAGER_PATH = "/org/freedesktop/FileManager1"
# Whatever would make xdg-open hand the URL to a desktop's own opener instead of BROWSER.
NO_DESKTOP = {name: "" for name in ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                    "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "LXQT_SESSION_CONFIG",
                                    "DESKTOP")}
# Any URL parser would change this one (host case, default port, dot segments).
URL = "https://Example.COM:443/a/./b/../c?q=1&r=a%20b#frag"
MAIL = "mailto:someone@example.com?subject=Hello%20there"
REFUSED = [
    ("HTTPS://example.com/", None),
    ("file:///etc/passwd", None),
    ("javascript:alert(1)", None),
    ("-https://example.com/", None),
    ("https://example.com/", "firefox"),
]
NULL = {"ok": True, "value": None}


class StandInLog:
    """The FIFO the stand-ins write their records to, one JSON line each."""

    def __init__(self, path):
        os.mkfifo(path)
        self.fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        self._keep_open = os.open(path, os.O_WRONLY)  # no end of file between writers
        self._pending = b""
        self.records = []

    def close(self):
        os.close(self._keep_open)
        os.close(self.fd)

    def _read(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if ready:
            self._pending += os.read(self.fd, 65536)
        while b"\n" in self._pending:
            line, self._pending = self._pending.split(b"\n", 1)
            self.records.append(json.loads(line))

    def wait(self, argv, timeout=60):
        """The record of the stand-in started with `argv`."""
        deadline = time.monotonic() + timeout
        while True:
            for record in self.records:
                if record["argv"] == argv:
                    return record
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"no stand-in got {argv} within {timeout} s; seen: {self.records}")
            self._read(left)

    def all(self):
        self._read(0)
        return [record["argv"] for record in self.records]


class ShellOpenerTest(dbusmock.DBusTestCase):
    @classmethod
    def setUpClass(cls):
        cls.start_session_bus()
        cls.bus = cls.get_dbus(system_bus=False)
        cls.bus_address = os.environ["DBUS_SESSION_BUS_ADDRESS"]

    def setUp(self):
        self.display = harness.Xvfb()
        self.addCleanup(self.display.close)
        # BROWSER and the desktop file's Exec are split on white space: no spaces here.
        self.work = tempfile.mkdtemp(prefix="korvandel-opener-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.log = StandInLog(os.path.join(self.work, "stand-ins"))
        self.addCleanup(self.end_stand_ins)

        folder = os.path.join(self.work, "shown folder")
        os.mkdir(folder)
        self.folder = os.path.realpath(folder)
        self.file = os.path.join(self.folder, "ä b.txt")
        open(self.file, "w").close()

        # mailto: goes to the test desktop file's program.
        self.data_home = os.path.join(self.work, "data")
        applications = os.path.join(self.data_home, "applications")
        os.makedirs(applications)
        with open(os.path.join(applications, "korvandel-test-mail.desktop"), "w") as f:
            f.write(f"[Desktop Entry]\nType=Application\nName=Mail\nExec=/usr/bin/python3 {STAND_IN} mail %u\n")
        with open(os.path.join(applications, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\nx-scheme-handler/mailto=korvandel-test-mail.desktop\n")

        pages = os.path.join(self.work, "pages")
        shutil.copytree(PAGES, pages)
        with open(os.path.join(pages, "config.json"), "w") as f:
            json.dump({"url": URL, "mail": MAIL, "refused": REFUSED, "file": self.file, "folder": self.folder,
                       "missing": os.path.join(self.folder, "missing.txt")}, f)
        self.server = harness.origin_server(pages).__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)

    def end_stand_ins(self):
        for record in self.log.records:
            try:
                os.kill(record["pid"], signal.SIGTERM)
            except ProcessLookupError:
                pass
        self.log.close()

    def start_file_manager(self):
        server = self.spawn_server(FILE_MANAGER, FILE_MANAGER_PATH, FILE_MANAGER, system_bus=False,
                                   stdout=subprocess.DEVNULL)
        self.addCleanup(lambda: (server.terminate(), server.wait()))
        mock = dbus.Interface(self.bus.get_object(FILE_MANAGER, FILE_MANAGER_PATH), dbusmock.MOCK_IFACE)
        mock.AddMethod(FILE_MANAGER, "ShowItems", "ass", "", "")
        return mock

    def start_shell(self):
        env = dict(NO_DESKTOP)
        env.update({
            "DBUS_SESSION_BUS_ADDRESS": self.bus_address,
            "BROWSER": f"/usr/bin/python3 {STAND_IN}",
            "KORVANDEL_STAND_IN_LOG": os.path.join(self.work, "stand-ins"),
            "XDG_DATA_HOME": self.data_home,
        })
        self.shell = harness.Shell(self.display, extra_env=env)
        self.addCleanup(self.shell.close)
        return self.shell

    def click(self, window, modifier=None):
        """A main-button click in the middle of the window, with a key held if given."""
        command = ["xdotool", "mousemove", "--window", str(window), "640", "430"]
        if modifier:
            command += ["keydown", modifier]
        command += ["click", "1"]
        if modifier:
            command += ["keyup", modifier]
        subprocess.run(command, env={**os.environ, "DISPLAY": self.display.name}, check=True, timeout=30)

    def assert_detached(self, record):
        """The stand-in runs outside the shell's session and was never the shell's child."""
        self.assertNotEqual(record["sid"], self.shell.sid)
        self.assertNotIn(self.shell.process.pid, (record["parent"], record["grandparent"]))
        os.kill(record["pid"], 0)  # still running

    def test_commands_and_link_clicks_reach_the_desktop(self):
        file_manager = self.start_file_manager()
        shell = self.start_shell()
        window = shell.wait_window()

        # open_url: the URL reaches the browser exactly as sent. The stand-in keeps running,
        # so the answer below shows the shell did not wait for it.
        browser = self.log.wait([URL])
        answers = self.server.wait_report(kind="answers", timeout=120)["answers"]
        self.assertEqual(answers["url"], NULL)
        self.assert_detached(browser)
        self.assertEqual(answers["mail"], NULL)
        self.assert_detached(self.log.wait(["mail", MAIL]))

        for url, application in REFUSED:
            key = f"{url} with {application}" if application else url
            self.assertEqual(answers["refused"][key], {"ok": False, "error": "Not allowed to open url " + key}, key)
        self.assertEqual(answers["openPath"],
                         {"ok": False, "error": "Command plugin:opener|open_path not allowed by ACL"})

        # reveal_item_in_dir: one ShowItems with file URIs; an empty list and a list with a
        # missing path show nothing.
        self.assertEqual(answers["revealed"], NULL)
        self.assertEqual(answers["revealedNothing"], NULL)
        self.assertEqual(answers["missing"], {"ok": False, "error": "No such file or directory (os error 2)"})
        calls = file_manager.GetMethodCalls("ShowItems")
        self.assertEqual(len(calls), 1, calls)
        uris, startup_id = calls[0][1]
        self.assertEqual([str(u) for u in uris],
                         ["file://" + urllib.parse.quote(self.file), "file://" + urllib.parse.quote(self.folder)])
        self.assertEqual(str(startup_id), "")

        # Link clicks, one step at a time (pages/index.html).
        origin = os.environ["KORVANDEL_ORIGIN"]
        clicks = {}
        for step, modifier in (("blank", None), ("alt", "alt"), ("meta", "made by the page"), ("shift", "shift")):
            self.assertEqual(self.server.wait_report(kind="ready")["step"], step)
            if step != "meta":
                self.click(window, modifier)
            clicks[step] = self.server.wait_report(kind="clicked")
            self.assertEqual(clicks[step]["step"], step)
        # A target="_blank" link written relative goes out with its absolute address.
        self.assertTrue(clicks["blank"]["hookTookIt"])
        self.assert_detached(self.log.wait([origin + "blank/target?x=1#f"]))
        # Shift on a link without target: opened outside too.
        self.assertTrue(clicks["shift"]["hookTookIt"])
        self.assertTrue(clicks["shift"]["shift"])
        self.log.wait(["http://127.0.0.1:9/shift?q=1"])
        # Alt (Option) or Meta (Command) held: the hook leaves the click alone.
        self.assertTrue(clicks["alt"]["alt"], clicks["alt"])
        self.assertFalse(clicks["alt"]["hookTookIt"])
        self.assertTrue(clicks["meta"]["meta"], clicks["meta"])
        self.assertFalse(clicks["meta"]["hookTookIt"])
        # A plain click on a link without target navigates the window.
        self.assertEqual(self.server.wait_report(kind="ready")["step"], "plain")
        self.click(window)
        plain = self.server.wait_report(kind="clicked")
        self.assertFalse(plain["hookTookIt"])
        self.assertEqual(self.server.wait_report(kind="navigated")["href"], origin + "navigated.html")

        # Nothing else reached a stand-in, least of all an argument that reads as an option.
        self.assertNotIn(["https://127.0.0.1:9/alt"], self.log.all())
        self.assertNotIn(["https://127.0.0.1:9/meta"], self.log.all())
        self.assertFalse([argv for argv in self.log.all() if argv[-1].startswith("-")])


if __name__ == "__main__":
    unittest.main()
