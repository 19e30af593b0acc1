"""The release tool's round trip with the real shell.

korvandel-release packs a bundle that reports a newer version (the built bundle with the
newer build's program and Info.plist), signs it with the test build's updater key and writes
the manifest; the local update server serves both. The shell, running from a copy of the
built bundle, installs the release through its updater, its page restarts it, and the
relaunched shell reports the release's version from the installed bundle.
"""
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import harness

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "updater"))
from update_peer import ARCHIVE_PATH, UpdateServer  # noqa: E402

PAGES = os.path.join(HERE, "pages")


def tool(*arguments):
    """Runs korvandel-release; returns its output, fails the test with its one-line error."""
    run = subprocess.run([os.environ["KORVANDEL_RELEASE"], *arguments], capture_output=True, text=True,
                         timeout=300)
    if run.returncode != 0:
        raise AssertionError(f"korvandel-release {arguments[0]} failed ({run.returncode}): {run.stderr}")
    return run.stdout


def link_or_copy(source, target):
    try:
        os.link(source, target)
    except OSError:
        shutil.copy2(source, target)


def tree(root):
    """Every entry below `root`: its type and permission bits, and a link's text."""
    found = {}
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            kind = "link " + os.readlink(path) if os.path.islink(path) else oct(info.st_mode)
            found[os.path.relpath(path, root)] = kind
    return found


class ReleaseTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="korvandel-release-e2e-")
        self.addCleanup(shutil.rmtree, self.work, True)
        built = os.environ["KORVANDEL_BUNDLE"]

        # The installed shell: a copy of the built bundle, on the same volume as its
        # temporary directory.
        self.installed = os.path.join(self.work, "apps", "Korvandel.app")
        shutil.copytree(built, self.installed, copy_function=link_or_copy)
        self.tmp = os.path.join(self.work, "tmp")
        os.makedirs(self.tmp)

        # The release: the built bundle with the newer program and Info.plist.
        self.release = os.path.join(self.work, "release", "Korvandel.app")
        shutil.copytree(built, self.release, copy_function=link_or_copy)
        program = os.path.join(self.release, "Contents", "MacOS", "korvandel")
        os.remove(program)
        shutil.copy2(os.environ["KORVANDEL_NEXT_EXECUTABLE"], program)
        plist = os.path.join(self.release, "Contents", "Info.plist")
        os.remove(plist)
        shutil.copy2(os.environ["KORVANDEL_NEXT_INFO_PLIST"], plist)
        self.version = os.environ["KORVANDEL_NEXT_VERSION"]

        self.display = harness.Xvfb()
        self.addCleanup(self.display.close)
        self.server = harness.origin_server(PAGES).__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)
        self.updates = UpdateServer()
        self.addCleanup(self.updates.close)
        # The manifest waits until the page listens for "update-ready".
        self.updates.hold("manifest")

    def make_release(self):
        """The archive and latest.json, made and checked by the tool as a publisher would."""
        out = os.path.join(self.work, "out")
        os.makedirs(out)
        archive = os.path.join(out, "Korvandel.app.tar.gz")
        public_key = os.path.join(out, "updater.pub")
        with open(public_key, "w") as f:
            f.write(os.environ["KORVANDEL_UPDATER_PUBKEY"])  # the build's form: base64 of the key file
        manifest = os.path.join(out, "latest.json")
        tool("pack", self.release, "-o", archive)
        tool("sign", archive, "-s", os.environ["KORVANDEL_UPDATER_SECRET_KEY"])
        with open(archive + ".sig") as f:
            trusted_comment = f.read().split("\n")[2]
        self.assertTrue(trusted_comment.endswith("\tversion:" + self.version), trusted_comment)
        tool("manifest", "--version", self.version, "--url", self.updates.url + ARCHIVE_PATH, "--archive", archive,
             "--signature", archive + ".sig", "--public-key", public_key, "--notes", "e2e release", "-o", manifest)
        tool("verify", "--manifest", manifest, "--archive", archive, "--public-key", public_key)
        with open(archive, "rb") as f:
            self.updates.archive = f.read()
        with open(manifest) as f:
            self.updates.manifest = f.read()

    def test_a_release_made_by_the_tool_installs_and_the_relaunched_shell_reports_its_version(self):
        self.make_release()
        saved = os.environ["KORVANDEL_SHELL"]
        os.environ["KORVANDEL_SHELL"] = os.path.join(self.installed, "Contents", "MacOS", "korvandel")
        # On a session bus, as a desktop runs it: the relaunched shell must become the running
        # copy, not hand over to the one that installed it.
        bus = harness.SessionBus()
        self.addCleanup(bus.close)
        try:
            shell = harness.Shell(self.display, extra_env={"TMPDIR": self.tmp}, bus=bus.address)
        finally:
            os.environ["KORVANDEL_SHELL"] = saved
        self.addCleanup(shell.close)

        first = self.server.wait_report(kind="ready", timeout=120)
        self.assertTrue(first["listening"]["ok"], first)
        self.assertNotEqual(first["version"], {"ok": True, "value": self.version})
        self.updates.release("manifest")
        self.assertRegex(self.updates.wait_for("request"), r"^/update/linux/[^/]+/")
        self.assertEqual(self.updates.wait_for("request"), ARCHIVE_PATH)

        ready = self.server.wait_report(kind="update-ready", timeout=120)
        self.assertEqual(ready["payload"], self.version)
        # The page restarts the shell; the old process ends with 0.
        self.assertEqual(shell.wait_exit(), 0, shell.stderr())

        # The installed bundle is the release, and the relaunched shell is its program.
        self.assertEqual(tree(self.installed), tree(self.release))
        self.assertTrue(filecmp.cmp(os.path.join(self.installed, "Contents", "MacOS", "korvandel"),
                                    os.environ["KORVANDEL_NEXT_EXECUTABLE"], shallow=False))
        relaunched = self.server.wait_report(kind="ready", timeout=120)
        self.assertEqual(relaunched["version"], {"ok": True, "value": self.version})
        self.assertEqual([n for n in os.listdir(self.tmp) if n.startswith("orbel_")], [])


if __name__ == "__main__":
    unittest.main()
