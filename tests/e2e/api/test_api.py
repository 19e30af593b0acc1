"""window.__ORBEL__ in the real shell under Xvfb: there before the page's first script,
with read-only command-set members; its calls reach the X clipboard, the event system, the
window, the application facts and the access check; onCloseRequested decides whether the
close button ends the shell."""
import json
import os
import shutil
import subprocess
import tempfile
import unittest

import harness

PAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages")
MEMBERS = ["app", "core", "dpi", "event", "image", "menu", "mocks", "path", "tray", "webview", "webviewWindow",
           "window", "clipboardManager", "notification", "opener", "process", "updater"]
PLUGINS = ["clipboardManager", "notification", "opener", "process", "updater"]


class ApiTest(unittest.TestCase):
    def setUp(self):
        self.display = harness.Xvfb()
        self.addCleanup(self.display.close)
        self.pages = tempfile.mkdtemp(prefix="korvandel-api-")
        self.addCleanup(shutil.rmtree, self.pages, True)
        shutil.copy(os.path.join(PAGES, "index.html"), self.pages)

    def start(self, scenario, hold=()):
        with open(os.path.join(self.pages, "scenario.json"), "w") as f:
            json.dump(scenario, f)
        self.server = harness.origin_server(self.pages).__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)
        for path in hold:
            self.server.hold(path)
        self.shell = harness.Shell(self.display)
        self.addCleanup(self.shell.close)
        self.window = self.shell.wait_window()

    def report(self, kind, timeout=120):
        def match(e):
            return e.kind == "report" and isinstance(e.body, dict) and e.body.get("kind") in (kind, "failed")
        body = self.server.wait_for(match, timeout, f"report {kind}").body
        self.assertEqual(body.get("kind"), kind, body)
        return body

    def clipboard(self):
        out = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env={**os.environ, "DISPLAY": self.display.name},
                             capture_output=True, timeout=30)
        self.assertEqual(out.returncode, 0, out.stderr)
        return out.stdout.decode()

    def test_first_script_sees_the_api_and_its_calls_reach_the_shell(self):
        text = "copied through __ORBEL__ \u2713"
        self.start({"name": "calls", "text": text})
        body = self.report("calls")

        self.assertEqual(body["firstScript"], {"type": "object", "members": MEMBERS})
        for name in PLUGINS:
            self.assertEqual(body["readOnly"][name], {"assignment": "TypeError", "deleted": False, "same": True,
                                                      "frozen": True}, name)
        self.assertEqual(body["replaced"], "replaced by the page")

        self.assertEqual(body["written"], {"ok": True, "value": None})
        self.assertEqual(self.clipboard(), text)
        self.assertEqual(body["emitted"], {"ok": True, "value": None})
        self.assertEqual(body["heard"], {"event": "api-ping", "payload": {"n": 1}})
        self.assertEqual(body["title"], {"ok": True, "value": "Korvandel"})
        self.assertEqual(body["version"], {"ok": True, "value": "0.1.1"})
        self.assertEqual(body["exit"], {"ok": False, "error": "Command plugin:process|exit not allowed by ACL"})
        self.assertEqual(body["tray"], {"ok": False, "error": "plugin tray not found"})
        self.assertEqual(body["separator"], "/")
        self.assertIsNone(self.shell.process.poll(), "the refused exit left the shell running")

    def test_close_request_with_a_handler_destroys_the_window_and_ends_the_shell(self):
        self.start({"name": "close"})
        self.report("listening")
        self.shell.close_like_a_user(self.window)
        body = self.report("close-requested")
        self.assertEqual(body, {"kind": "close-requested", "event": "orbel://close-requested", "prevented": False})
        self.assertEqual(self.shell.wait_exit(), 0)

    def test_close_request_prevented_keeps_the_window(self):
        self.start({"name": "prevent"}, hold=["/go/after"])
        self.report("listening")
        self.shell.close_like_a_user(self.window)
        body = self.report("close-requested")
        self.assertEqual(body["prevented"], True)
        # The page has handled the request and is waiting for /go/after: the window and the
        # shell are still there, and the page still gets answers.
        self.server.release("/go/after")
        self.assertEqual(self.report("alive")["title"], {"ok": True, "value": "Korvandel"})
        self.assertEqual(self.shell.geometry(self.window)[0] > 0, True)
        self.assertIsNone(self.shell.process.poll())


if __name__ == "__main__":
    unittest.main()
