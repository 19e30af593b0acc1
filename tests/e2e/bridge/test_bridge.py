"""The page bridge in the real shell: a granted command answers over the custom scheme,
refused commands get the ACL text, a wrong invoke key never settles and the key is written
nowhere, and the same page from another origin is refused. The clipboard command puts its
text on the system clipboard over either transport, answers beyond the message channel's
inline limit arrive intact, a frame of another origin holding the key cannot invoke, and
arguments nested beyond the bridge's depth limit are refused on either transport while
the shell goes on answering, and so are messages beyond the message channel's size limit."""
import http.server
import json
import os
import queue
import shutil
import stat
import subprocess
import tempfile
import threading
import time
import unittest
import urllib.parse

import harness

PAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages")
REFUSED = [
    "plugin:clipboard-manager|read_text",
    "plugin:process|exit",
    "plugin:opener|open_path",
    "plugin:updater|check",
    "plugin:updater|download",
    "plugin:updater|install",
    "plugin:updater|download_and_install",
]


class PlainServer:
    """The pages over plain http, with the same /report as the HTTPS server."""

    def __init__(self, root):
        self.reports = queue.Queue()
        owner = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=root, **kwargs)

            def log_message(self, *args):
                pass

            def do_POST(self):
                raw = self.rfile.read(int(self.headers.get("Content-Length") or 0))
                owner.reports.put(json.loads(raw.decode() or "null"))
                self.send_response(204)
                self.end_headers()

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.origin = f"http://127.0.0.1:{self.httpd.server_address[1]}/"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class BridgeTest(unittest.TestCase):
    def setUp(self):
        self.display = harness.Xvfb()
        self.addCleanup(self.display.close)
        self.work = tempfile.mkdtemp(prefix="korvandel-bridge-")
        self.addCleanup(shutil.rmtree, self.work, True)
        # The shell's standard output goes to a file too, so that both streams can be searched.
        self.stdout_path = os.path.join(self.work, "stdout.txt")
        wrapper = os.path.join(self.work, "korvandel")
        with open(wrapper, "w") as f:
            f.write(f'#!/bin/sh\nexec "{harness.shell_path()}" "$@" >"{self.stdout_path}"\n')
        os.chmod(wrapper, stat.S_IRWXU)
        self.wrapper = wrapper

    def start(self, pages):
        self.server = harness.origin_server(pages).__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)
        saved = os.environ["KORVANDEL_SHELL"]
        os.environ["KORVANDEL_SHELL"] = self.wrapper
        try:
            self.shell = harness.Shell(self.display)
        finally:
            os.environ["KORVANDEL_SHELL"] = saved
        self.addCleanup(self.shell.close)
        return self.shell

    def start_at(self, page, **query):
        """The shell opens the origin's root, which sends the main frame on to `page`."""
        pages = os.path.join(self.work, "pages")
        shutil.copytree(PAGES, pages)
        target = page + "?" + urllib.parse.urlencode(query)
        with open(os.path.join(pages, "index.html"), "w") as f:
            f.write(f"<!doctype html><script>location.replace({json.dumps('/' + target)});</script>")
        return self.start(pages)

    def clipboard(self):
        """The CLIPBOARD selection as another X client reads it."""
        out = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env={**os.environ, "DISPLAY": self.display.name},
                             capture_output=True, timeout=30)
        self.assertEqual(out.returncode, 0, out.stderr)
        return out.stdout.decode()

    def assert_large_answers_intact(self, large):
        # Each is well beyond 10240 bytes of JSON.
        for name in ("string", "array"):
            self.assertEqual((large[name]["ok"], large[name]["same"]), (True, True), large)
            self.assertGreaterEqual(large[name]["length"], 16384, large)

    def output(self):
        with open(self.stdout_path, "rb") as f:
            out = f.read().decode(errors="replace")
        return out + self.shell.stderr()

    def test_granted_refused_and_wrong_key(self):
        self.start(PAGES)
        report = self.server.wait_report(kind="hosted", timeout=120)
        self.assertEqual(report["granted"], {"ok": True, "value": None})
        for cmd in REFUSED:
            self.assertEqual(report["refused"][cmd], {"ok": False, "error": f"Command {cmd} not allowed by ACL"}, cmd)
        self.assertEqual(report["after"], {"ok": True, "value": None})
        self.assertFalse(report["wrongSettled"])
        key = report["key"]
        self.assertIsInstance(key, str)
        self.assertEqual(len(key), 20)
        out = self.output()
        self.assertIn("a request with a wrong invoke key was dropped: plugin:event|emit", out)
        self.assertNotIn(key, out)

    def test_same_host_over_http_or_another_port_is_refused(self):
        # The same pages from https on another port and from plain http; the hosted page
        # is pointed at each in turn.
        pem, key = harness.certificate()
        other = harness.HttpsServer(PAGES, pem, key).__enter__()
        self.addCleanup(other.__exit__, None, None, None)
        plain = PlainServer(PAGES)
        self.addCleanup(plain.close)
        pages = os.path.join(self.work, "pages")
        shutil.copytree(PAGES, pages)
        with open(os.path.join(pages, "index.html")) as f:
            page = f.read()
        hop = (f'<script>window.addEventListener("load", () => {{ location.href = {json.dumps(other.origin)} '
               '+ "index.html?scenario=elsewhere"; });</script>')
        with open(os.path.join(pages, "index.html"), "w") as f:
            f.write(page.replace("<body>", "<body>" + hop, 1))
        self.start(pages)
        report = other.wait_report(kind="elsewhere", timeout=120)
        self.assertEqual(report["result"], {"ok": False, "error": "Command plugin:event|emit not allowed by ACL"})
        # Then plain http on a third port, in a new shell.
        self.shell.close()
        with open(os.path.join(pages, "index.html"), "w") as f:
            f.write(page.replace("<body>", "<body>" + hop.replace(json.dumps(other.origin), json.dumps(plain.origin)), 1))
        self.shell = harness.Shell(self.display)
        self.addCleanup(self.shell.close)
        got = plain.reports.get(timeout=120)
        self.assertEqual(got["kind"], "elsewhere")
        self.assertEqual(got["result"], {"ok": False, "error": "Command plugin:event|emit not allowed by ACL"})

    def test_write_text_reaches_the_system_clipboard(self):
        text = "Korvandel \U0001F4CB copied \u2713"
        self.start_at("clipboard.html", text=text)
        report = self.server.wait_report(kind="clipboard", timeout=120)
        self.assertEqual(report["written"], {"ok": True, "value": None})
        self.assertEqual(report["number"], {
            "ok": False,
            "error": "invalid args `text` for command `write_text`: invalid type: integer `5`, expected a string"})
        self.assertEqual(self.clipboard(), text)
        self.assert_large_answers_intact(report["large"])

    def test_blocked_scheme_falls_back_to_message_channel(self):
        text = "over the message channel \U0001F501"
        self.start_at("fallback.html", text=text)
        report = self.server.wait_report(kind="fallback", timeout=120)
        self.assertEqual(report["written"], {"ok": True, "value": None})
        self.assertEqual(report["refused"],
                         {"ok": False, "error": "Command plugin:clipboard-manager|read_text not allowed by ACL"})
        self.assertEqual(report["warnings"],
                         ["IPC custom protocol failed, Orbel will now use the postMessage interface instead"])
        self.assertEqual(self.clipboard(), text)
        self.assert_large_answers_intact(report["large"])

    def test_frame_of_another_origin_cannot_invoke(self):
        pem, key = harness.certificate()
        other = harness.HttpsServer(PAGES, pem, key).__enter__()
        self.addCleanup(other.__exit__, None, None, None)
        self.start_at("frame_top.html", text="written by the top page", other=other.origin)
        report = self.server.wait_report(kind="frame", timeout=120)
        self.assertEqual(report["top"], {"ok": True, "value": None})
        self.assertEqual(report["keyLength"], 20)
        self.assertFalse(report["frameHasInternals"])
        refusal = "Command plugin:clipboard-manager|write_text not allowed by ACL"
        self.assertEqual(report["scheme"], {"status": 200, "response": "error", "body": json.dumps(refusal)})
        self.assertEqual(report["channel"], {"ok": False, "error": refusal})
        self.assertEqual(self.clipboard(), "written by the top page")

    def report_while_the_shell_runs(self, kind, timeout=150):
        """The report of `kind`, or a failure as soon as the shell ends first."""
        deadline = time.monotonic() + timeout
        while True:
            try:
                return self.server.wait_report(kind=kind, timeout=2)
            except TimeoutError:
                status = self.shell.process.poll()
                if status is not None:
                    self.fail(f"the shell ended with {status}: {self.shell.stderr()[-2000:]}")
                if time.monotonic() > deadline:
                    raise

    def check_deep_arguments(self, page, transport):
        self.start_at(page, transport=transport, depths="256,100000")
        report = self.report_while_the_shell_runs("deep")
        self.assertEqual(report["first"], {"ok": True, "value": None})
        self.assertEqual(report["keyLength"], 20)
        answers = report["answers"]
        self.assertEqual(answers["plugin:event|emit 256"], {"ok": True, "status": 200, "text": "null"}
                         if transport == "scheme" else {"ok": True, "text": "null"})
        for cmd in ("plugin:event|emit", "plugin:notification|notify"):
            refusal = f"invalid args for command `{cmd}`: arrays and objects nested deeper than 256 levels"
            within, beyond = answers[f"{cmd} 256"], answers[f"{cmd} 100000"]
            self.assertNotIn("timeout", within, cmd)
            self.assertNotEqual(within["text"], json.dumps(refusal), cmd)
            self.assertEqual((beyond["ok"], beyond["text"]), (False, json.dumps(refusal)), cmd)
        self.assertEqual(report["after"], {"ok": True, "value": None})
        self.assertIsNone(self.shell.process.poll())

    def test_deep_arguments_over_the_scheme_are_refused_and_the_shell_keeps_answering(self):
        self.check_deep_arguments("deep.html", "scheme")

    def test_deep_arguments_over_the_message_channel_are_refused_and_the_shell_keeps_answering(self):
        self.check_deep_arguments("deep_channel.html", "channel")

    def test_oversized_channel_messages_are_refused_and_the_shell_keeps_answering(self):
        self.start_at("oversized_channel.html")
        report = self.report_while_the_shell_runs("oversized")
        refusal = "message exceeds the limit of 67108864 bytes"
        self.assertEqual(report["first"], {"ok": True, "value": None})
        self.assertEqual(report["large"], {"ok": False, "error": refusal})
        self.assertEqual(report["posted"], refusal)
        self.assertEqual(report["within"], {"ok": True, "value": None})
        self.assertEqual(report["after"], {"ok": True, "value": None})
        self.assertIsNone(self.shell.process.poll())


if __name__ == "__main__":
    unittest.main()
