"""Desktop-notification delivery over D-Bus, against python3-dbusmock's notification daemon
on a private session bus. The driver (delivery_driver.cpp) runs the delivery code alone."""
import json
import os
import shutil
import subprocess
import tempfile
import unittest

import dbus
import dbusmock

IDENTIFIER = "com.korvandel.desktop"


def driver_path():
    path = os.environ.get("KORVANDEL_NOTIFICATION_DRIVER")
    if not path:
        raise RuntimeError("KORVANDEL_NOTIFICATION_DRIVER is not set (run the test through CTest)")
    return path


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


class DeliveryTest(dbusmock.DBusTestCase):
    @classmethod
    def setUpClass(cls):
        cls.start_session_bus()
        cls.dbus_con = cls.get_dbus(system_bus=False)

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="korvandel-notify-")
        self.data_home = os.path.join(self.home, "data")
        self.data_dir = os.path.join(self.home, "share")
        os.makedirs(self.data_home)
        os.makedirs(self.data_dir)
        self.daemon = None

    def tearDown(self):
        self.stop_daemon()
        shutil.rmtree(self.home, ignore_errors=True)

    def start_daemon(self, parameters=None):
        self.stop_daemon()
        self.daemon, obj = self.spawn_server_template("notification_daemon", parameters or {}, stdout=subprocess.PIPE)
        self.mock = dbus.Interface(obj, dbusmock.MOCK_IFACE)

    def stop_daemon(self):
        if self.daemon:
            self.daemon.stdout.close()
            self.daemon.terminate()
            self.daemon.wait()
            self.daemon = None

    def deliver(self, *requests, env=None):
        """Runs the driver with one request per line; its answers, one per request."""
        environment = dict(os.environ)
        environment.update({
            "XDG_DATA_HOME": self.data_home,
            "XDG_DATA_DIRS": self.data_dir,
            "ASAN_OPTIONS": "detect_leaks=0",
        })
        environment.update(env or {})
        lines = "".join(json.dumps(r) + "\n" for r in requests)
        out = subprocess.run([driver_path()], input=lines, capture_output=True, text=True, env=environment,
                             timeout=30, check=True)
        return out.stdout.splitlines()

    def notify_calls(self):
        """(summary, body, hints, the other arguments) of every Notify call, in order."""
        calls = []
        for _, method, args in self.mock.GetCalls():
            if method == "Notify":
                app, replaces, icon, summary, body, actions, hints, timeout = plain(args)
                calls.append({"app": app, "replaces": replaces, "icon": icon, "summary": summary, "body": body,
                              "actions": actions, "hints": hints, "timeout": timeout})
        return calls

    def test_notify_carries_title_body_and_no_actions(self):
        self.start_daemon()
        answers = self.deliver(
            {"title": "Hi", "body": "there", "identifier": IDENTIFIER},
            {"title": "", "identifier": IDENTIFIER},
            {"title": "Hi", "body": "there", "identifier": IDENTIFIER})
        self.assertEqual(answers, ["delivered"] * 3)
        calls = self.notify_calls()
        self.assertEqual(len(calls), 3)
        self.assertEqual(calls[0], {"app": "Korvandel", "replaces": 0, "icon": "", "summary": "Hi", "body": "there",
                                    "actions": [], "hints": {}, "timeout": -1})
        self.assertEqual((calls[1]["summary"], calls[1]["body"]), ("", ""))
        # The same notification twice is shown twice: nothing replaces an earlier one.
        self.assertEqual(calls[2]["replaces"], 0)

    def test_body_markup_is_escaped_for_servers_that_read_it(self):
        # A page may relay its users' text: a server that reads markup in the body must not
        # turn it into links or images. The summary is plain text to every server.
        title = "<b>Ann</b> & co"
        body = 'see <a href="x">this</a> & <img src="y">'
        escaped = "see &lt;a href=&quot;x&quot;&gt;this&lt;/a&gt; &amp; &lt;img src=&quot;y&quot;&gt;"
        for parameters, shown in (({}, escaped),                             # the daemon's defaults list body-markup
                                  ({"capabilities": "body actions"}, body)):  # shows the body as it is
            self.start_daemon(parameters)
            self.assertEqual(self.deliver({"title": title, "body": body, "identifier": IDENTIFIER}), ["delivered"])
            self.assertEqual([(c["summary"], c["body"]) for c in self.notify_calls()], [(title, shown)], parameters)

    def test_sound_hint_follows_the_sound_name(self):
        self.start_daemon()
        sounds = ["NSUserNotificationDefaultSoundName", "", "Glass", None]
        requests = []
        for sound in sounds:
            request = {"title": "t", "identifier": IDENTIFIER}
            if sound is not None:
                request["sound"] = sound
            requests.append(request)
        self.assertEqual(self.deliver(*requests), ["delivered"] * 4)
        hints = [call["hints"] for call in self.notify_calls()]
        self.assertEqual(hints, [{"sound-name": "message-new-instant"}, {}, {"sound-name": "Glass"}, {}])

    def test_desktop_entry_is_decided_once_per_process(self):
        self.start_daemon()
        applications = os.path.join(self.data_dir, "applications")
        os.makedirs(applications)
        with open(os.path.join(applications, IDENTIFIER + ".desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Korvandel\nExec=korvandel\n")
        # Found: every delivery of this process names it, whatever identifier later calls pass.
        self.assertEqual(self.deliver({"title": "a", "identifier": IDENTIFIER},
                                      {"title": "b", "identifier": "org.example.other"}), ["delivered"] * 2)
        # Not found at the first call: none, even when a later call's identifier has a file.
        self.assertEqual(self.deliver({"title": "c", "identifier": "org.example.missing"},
                                      {"title": "d", "identifier": IDENTIFIER}), ["delivered"] * 2)
        hints = [call["hints"] for call in self.notify_calls()]
        self.assertEqual(hints, [{"desktop-entry": IDENTIFIER}, {"desktop-entry": IDENTIFIER}, {}, {}])

    def test_no_bus_or_no_service_is_silent(self):
        request = {"title": "t", "body": "b", "identifier": IDENTIFIER}
        # A bus without a notification service.
        self.assertEqual(self.deliver(request), ["not delivered"])
        # No bus at all.
        self.assertEqual(self.deliver(request, env={"DBUS_SESSION_BUS_ADDRESS": "disabled:"}), ["not delivered"])


if __name__ == "__main__":
    unittest.main()
