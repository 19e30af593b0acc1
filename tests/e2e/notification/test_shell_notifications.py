"""Notifications from the real shell: the page's Notification object and the native
commands reach python3-dbusmock's notification daemon on a private session bus as Notify
calls, and a click closes the notification; without any bus, notify still answers."""
import collections
import os
import select
import subprocess
import time
import unittest

import dbus
import dbusmock

import harness

PAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages")
PRODUCT_NAME = "Korvandel"
DEFAULT_SOUND = {"sound-name": "message-new-instant"}
# (summary, body, hints) of every notification the page asks for, in no particular order:
# the deliveries run on worker threads.
EXPECTED = [
    ("Hi", "there", {}),             # new Notification("Hi", {body: "there"})
    (PRODUCT_NAME, "", {}),          # notify {}: the product name, no text, no sound
    ("", "", {}),                    # title "": an empty summary
    ("default sound", "", DEFAULT_SOUND),
    ("no sound", "", {}),            # sound "": no hint
    ("same id", "", {}),             # the same id twice: two notifications
    ("same id", "", {}),
    ("scheduled", "", {}),           # a schedule is shown at once
]
NULL = {"ok": True, "value": None}


def plain(value):
    """dbus-python values as plain Python values."""
    if isinstance(value, dbus.Dictionary):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.String):
        return str(value)
    if isinstance(value, (dbus.Int32, dbus.UInt32, dbus.Int64, dbus.UInt64, dbus.Byte)):
        return int(value)
    if isinstance(value, dbus.Boolean):
        return bool(value)
    return value


class ShellNotificationTest(dbusmock.DBusTestCase):
    @classmethod
    def setUpClass(cls):
        cls.start_session_bus()
        cls.bus_address = os.environ["DBUS_SESSION_BUS_ADDRESS"]

    def setUp(self):
        self.display = harness.Xvfb()
        self.addCleanup(self.display.close)
        self.server = harness.origin_server(PAGES).__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)

    def start_shell(self, bus_address):
        shell = harness.Shell(self.display, extra_env={"DBUS_SESSION_BUS_ADDRESS": bus_address})
        self.addCleanup(shell.close)
        return shell

    def start_daemon(self):
        daemon, obj = self.spawn_server_template("notification_daemon", {}, stdout=subprocess.PIPE)

        def stop():
            daemon.terminate()
            daemon.wait()
            daemon.stdout.close()
        self.addCleanup(stop)
        self.daemon = daemon
        self.mock = dbus.Interface(obj, dbusmock.MOCK_IFACE)

    def notify_calls(self):
        calls = []
        for _, args in self.mock.GetMethodCalls("Notify"):
            app, replaces, icon, summary, body, actions, hints, timeout = plain(args)
            calls.append({"app": app, "replaces": replaces, "icon": icon, "summary": summary, "body": body,
                          "actions": actions, "hints": hints, "timeout": timeout})
        return calls

    def wait_calls(self, method, count, timeout=60):
        """Waits until the daemon has taken `count` calls of `method`; returns their arguments.
        The daemon writes a line to its standard output for every call it takes."""
        deadline = time.monotonic() + timeout
        fd = self.daemon.stdout.fileno()
        while True:
            calls = [plain(args) for _, args in self.mock.GetMethodCalls(method)]
            if len(calls) >= count:
                return calls
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"{len(calls)} of {count} {method} calls within {timeout} s: {calls}")
            ready, _, _ = select.select([fd], [], [], left)
            if ready and not os.read(fd, 65536):
                raise RuntimeError("the notification daemon ended")

    def test_page_and_commands_reach_the_notification_service(self):
        self.start_daemon()
        self.start_shell(self.bus_address)
        report = self.server.wait_report(kind="notification", timeout=120)

        # The page's side: the load-time check, the read-only permission, the changed options.
        self.assertEqual(report["permissionAfterLoad"], "granted")
        self.assertEqual(report["assignment"], "Readonly property")
        self.assertEqual(report["pageOptions"], {"title": "Hi", "frozen": True})
        self.assertEqual(report["answers"]["requested"], {"ok": True, "value": "granted"})
        self.assertEqual(report["permission"], "granted")
        self.assertEqual(report["answers"]["cancel"], {"ok": False, "error": "Command cancel not found"})
        for case in ("empty", "emptyTitle", "defaultSound", "noSound", "sameIdFirst", "sameIdSecond", "scheduled"):
            self.assertEqual(report["answers"][case], NULL, case)

        # The desktop's side: one Notify per notification, each a fresh one without actions.
        self.wait_calls("Notify", len(EXPECTED))
        calls = self.notify_calls()
        self.assertEqual(len(calls), len(EXPECTED), calls)
        seen = collections.Counter((c["summary"], c["body"], tuple(sorted(c["hints"].items()))) for c in calls)
        wanted = collections.Counter((s, b, tuple(sorted(h.items()))) for s, b, h in EXPECTED)
        self.assertEqual(seen, wanted)
        for call in calls:
            self.assertEqual((call["app"], call["replaces"], call["actions"]), ("Korvandel", 0, []), call)

        # A click (the default action) closes that notification; another action, or an
        # id this shell did not show, closes nothing. The signals reach the shell in order.
        for notification, action in ((4, "reply"), (99, "default"), (3, "default")):
            self.mock.EmitSignal("org.freedesktop.Notifications", "ActionInvoked", "us",
                                 [dbus.UInt32(notification), action])
        self.assertEqual(self.wait_calls("CloseNotification", 1), [[3]])

    def test_without_a_bus_notify_still_answers(self):
        self.start_shell("disabled:")
        report = self.server.wait_report(kind="notification", timeout=120)
        self.assertEqual(report["answers"]["empty"], NULL)
        self.assertEqual(report["answers"]["sameIdSecond"], NULL)
        self.assertEqual(report["permissionAfterLoad"], "granted")


if __name__ == "__main__":
    unittest.main()
