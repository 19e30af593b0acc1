"""Revealing files over D-Bus: ShowItems on a file-manager stand-in (python3-dbusmock),
and the fallback to opening the containing folder when no file manager is on the bus."""
import os
import subprocess
import tempfile
import unittest

import dbus
import dbusmock

TOOL = os.environ.get("OPENER_REVEAL_TOOL", "")
NAME = "org.freedesktop.FileManager1"
PATH = "/org/freedesktop/FileManager1"


class RevealTest(dbusmock.DBusTestCase):
    @classmethod
    def setUpClass(cls):
        cls.start_session_bus()
        cls.bus = cls.get_dbus(system_bus=False)

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.report = os.path.join(self.dir.name, "report")
        os.mkfifo(self.report)
        # Records the folder it was asked to open through the FIFO.
        self.fallback = os.path.join(self.dir.name, "xdg-open")
        with open(self.fallback, "w") as f:
            f.write(f"#!/bin/sh\nprintf '%s\\n' \"$@\" > '{self.report}'\n")
        os.chmod(self.fallback, 0o700)
        self.folder = os.path.join(self.dir.name, "folder with space")
        os.mkdir(self.folder)
        self.file = os.path.join(self.folder, "ä.txt")
        open(self.file, "w").close()

    def start_file_manager(self):
        server = self.spawn_server(NAME, PATH, NAME, system_bus=False, stdout=subprocess.DEVNULL)
        self.addCleanup(lambda: (server.terminate(), server.wait()))
        mock = dbus.Interface(self.bus.get_object(NAME, PATH), dbusmock.MOCK_IFACE)
        mock.AddMethod(NAME, "ShowItems", "ass", "", "")
        return mock

    def reveal(self, *paths):
        done = subprocess.run([TOOL, self.fallback, *paths], capture_output=True, text=True, timeout=60)
        return done.returncode, done.stdout.strip()

    def test_show_items_gets_file_uris(self):
        mock = self.start_file_manager()
        self.assertEqual(self.reveal(self.file, self.folder), (0, "ok"))
        calls = mock.GetMethodCalls("ShowItems")
        self.assertEqual(len(calls), 1)
        uris, startup_id = calls[0][1]
        self.assertEqual([str(u) for u in uris], [
            "file://" + self.folder.replace(" ", "%20") + "/%C3%A4.txt",
            "file://" + self.folder.replace(" ", "%20"),
        ])
        self.assertEqual(str(startup_id), "")

    def test_empty_list_shows_nothing(self):
        mock = self.start_file_manager()
        self.assertEqual(self.reveal(), (0, "ok"))
        self.assertEqual(len(mock.GetMethodCalls("ShowItems")), 0)

    def test_without_file_manager_the_folder_opens(self):
        self.assertEqual(self.reveal(self.file), (0, "ok"))
        with open(self.report) as r:  # waits for the stand-in
            self.assertEqual(r.read().splitlines(), [self.folder])

    def test_root_has_no_parent_to_open(self):
        self.assertEqual(self.reveal("/"), (1, "Path doesn't have a parent: /"))


if __name__ == "__main__":
    unittest.main()
