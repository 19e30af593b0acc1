"""Custom-scheme requests in the real shell: a body over the shell's limit is refused with a
text the page can read and the shell goes on answering; requests the shell drops (a wrong
invoke key), each with a large body, do not make the shell's memory grow."""
import json
import os
import shutil
import sys
import tempfile
import unittest
import urllib.parse

import harness

HERE = os.path.dirname(os.path.abspath(__file__))
PAGES = os.path.join(HERE, "pages")
# The scenario pages share the bridge pages' helpers (report, outcome, run).
COMMON = os.path.join(HERE, "..", "bridge", "pages", "common.js")
LIMIT = 64 * 1024 * 1024
# The flood: WAVE requests at a time, each with a BODY-byte body; the shell's resident memory
# after COUNT of them may exceed what it was after the warm-up by at most GROWTH_BOUND. Kept,
# the bodies alone would be COUNT * BODY (about 10 GB).
BODY = 1024 * 1024
WARM_UP = 500
COUNT = 10_000
WAVE = 50
GROWTH_BOUND = 256 * 1024 * 1024


def resident_bytes(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    raise RuntimeError(f"no VmRSS for {pid}")


class SchemeRequestTest(unittest.TestCase):
    def setUp(self):
        self.display = harness.Xvfb()
        self.addCleanup(self.display.close)
        self.work = tempfile.mkdtemp(prefix="korvandel-scheme-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def start_at(self, page, hold=None, **query):
        """The shell opens the origin's root, which sends the main frame on to `page`; the
        answer for the path `hold` waits until the test releases it."""
        pages = os.path.join(self.work, "pages")
        shutil.copytree(PAGES, pages)
        shutil.copy(COMMON, pages)
        target = page + "?" + urllib.parse.urlencode(query)
        with open(os.path.join(pages, "index.html"), "w") as f:
            f.write(f"<!doctype html><script>location.replace({json.dumps('/' + target)});</script>")
        self.server = harness.origin_server(pages).__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)
        if hold:
            self.server.hold(hold)
        self.shell = harness.Shell(self.display)
        self.addCleanup(self.shell.close)

    def test_body_over_the_limit_is_refused_and_the_shell_goes_on(self):
        self.start_at("oversized.html")
        report = self.server.wait_report(kind="oversized", timeout=180)
        self.assertEqual(report["tooLarge"], {"ok": False, "error": f"request body exceeds the limit of {LIMIT} bytes"})
        self.assertTrue(report["after"]["ok"], report)
        self.assertEqual(report["warnings"], [])

    def test_dropped_requests_leave_the_shell_memory_flat(self):
        self.start_at("flood.html", hold="/measured", size=BODY, warm=WARM_UP, count=COUNT, wave=WAVE)
        self.server.wait_report(kind="warm", timeout=300)
        pid = self.shell.process.pid
        before = resident_bytes(pid)
        self.server.release("/measured")
        sent = 0
        while sent < COUNT:
            sent = self.server.wait_report(kind="progress", timeout=300)["sent"]
            growth = resident_bytes(pid) - before
            print(f"after {sent} dropped requests of {BODY} bytes: {growth / 2**20:+.0f} MiB", file=sys.stderr)
            # Checked as the flood goes, so that a shell that keeps the bodies fails early.
            self.assertLess(growth, GROWTH_BOUND, f"after {sent} requests")
        report = self.server.wait_report(kind="flood", timeout=300)
        self.assertTrue(report["after"]["ok"], report)
        self.assertLess(resident_bytes(pid) - before, GROWTH_BOUND)


if __name__ == "__main__":
    unittest.main()
