"""A test case whose page plays a scenario: the test writes scenario.json beside a copy of
the page, starts the origin and the shell, and waits for the page's reports. Requests for
/go/<step> that the test holds let it decide when the page goes on."""
import json
import os
import shutil
import tempfile
import unittest

from .https_server import HttpsServer
from .session import Xvfb, Shell, WindowManager, certificate, origin_port


class ScenarioTest(unittest.TestCase):
    PAGES = None  # the directory whose index.html plays the scenarios
    WINDOW_MANAGER = False  # openbox on the display for every case

    def setUp(self):
        self.display = Xvfb()
        self.addCleanup(self.display.close)
        self.wm = None
        if self.WINDOW_MANAGER:
            self.wm = WindowManager(self.display)
            self.addCleanup(self.wm.close)
        self.pages = tempfile.mkdtemp(prefix="korvandel-scenario-")
        self.addCleanup(shutil.rmtree, self.pages, True)
        shutil.copy(os.path.join(self.PAGES, "index.html"), self.pages)

    def start(self, scenario, hold=(), extra_env=None):
        """Starts the shell on the page with `scenario` ({"name": ...} or a name)."""
        if isinstance(scenario, str):
            scenario = {"name": scenario}
        with open(os.path.join(self.pages, "scenario.json"), "w") as f:
            json.dump(scenario, f)
        pem, key = certificate()
        self.server = HttpsServer(self.pages, pem, key, port=origin_port()).__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)
        for path in hold:
            self.server.hold(path)
        self.shell = Shell(self.display, extra_env=extra_env)
        self.addCleanup(self.shell.close)
        self.window = self.shell.wait_window()
        if self.wm:
            self.wm.wait_active(self.window)
        return self.shell

    def report(self, kind, timeout=120):
        """The page's report of `kind`; a page without the bridge or whose scenario threw
        fails the test at once."""
        def match(e):
            return e.kind == "report" and isinstance(e.body, dict) and e.body.get("kind") in (kind, "failed",
                                                                                              "no-bridge")
        body = self.server.wait_for(match, timeout, f"report {kind}").body
        self.assertEqual(body.get("kind"), kind, body)
        return body
