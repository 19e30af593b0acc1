"""The hosted page reads the application's facts through the bridge: name, version and
identifier as this build configured them, and a well-known directory from the XDG base
directories the shell was started with."""
import json
import os
import unittest

import harness

PAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages")


class AppFactsTest(unittest.TestCase):
    def test_page_reads_the_application_facts(self):
        with open(os.environ["KORVANDEL_CONFIG"]) as f:
            config = json.load(f)
        with harness.display() as x, harness.origin_server(PAGES) as server:
            with harness.shell(x) as shell:
                report = server.wait_report(kind="facts", timeout=120)
                answers = report["answers"]
                self.assertEqual(answers["name"], {"ok": True, "value": config["productName"]})
                self.assertEqual(answers["version"], {"ok": True, "value": config["version"]})
                self.assertEqual(answers["identifier"], {"ok": True, "value": config["identifier"]})
                self.assertEqual(answers["bundle_type"], {"ok": True, "value": "app"})
                config_home = os.path.join(shell.home, "config")
                self.assertEqual(answers["appConfig"],
                                 {"ok": True, "value": os.path.join(config_home, config["identifier"])})


if __name__ == "__main__":
    unittest.main()
