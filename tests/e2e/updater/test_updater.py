"""The start-up update task and the process commands in the real shell, against the local
update server: a newer release is installed over the bundle and announced to the page,
which restarts into it; a bad signature, an older release announced as a newer one, 204
and a window closed mid-download change nothing; restart starts the same shell again with
the same arguments.

The shell runs from a copy of the build's bundle (an update replaces it) with its own
temporary directory, so that what the installation leaves behind can be seen.
"""
import os
import plistlib
import select
import shutil
import stat
import tempfile
import time
import unittest

import harness
from deletion_watch import DeletionWatch
from update_peer import ARCHIVE_PATH, UpdateServer, make_archive, sign

PAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages")
ARGUMENTS = ["--e2e-probe", "two words", "it's \"quoted\"", ""]
REFUSED_EXIT = {"ok": False, "error": "Command plugin:process|exit not allowed by ACL"}

# The new release's program: it writes how it was started to the probe named in its
# environment.
PROBE_PROGRAM = b"""#!/bin/sh
{ printf 'program:%s\\n' "$0"; for a in "$@"; do printf 'arg:%s\\n' "$a"; done; echo end; } >"$KORVANDEL_E2E_PROBE"
"""


def release_archive(version="1.2.0"):
    """The release of `version`: its top directory has another name than the installed
    bundle, and its binary Info.plist names another executable."""
    info = plistlib.dumps({"CFBundleExecutable": "korvandel-next", "CFBundleShortVersionString": version},
                          fmt=plistlib.FMT_BINARY)
    return make_archive(f"Korvandel-{version}.app", {
        "Contents/Info.plist": (info, 0o644),
        "Contents/MacOS/korvandel-next": (PROBE_PROGRAM, 0o755),
        "Contents/Resources/version.txt": (version.encode() + b"\n", 0o644),
    })


RELEASE_TREE = {"Contents", "Contents/Info.plist", "Contents/MacOS", "Contents/MacOS/korvandel-next",
                "Contents/Resources", "Contents/Resources/version.txt"}


def tree(root):
    found = set()
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def identity(path):
    info = os.stat(path)
    return info.st_ino, info.st_size, info.st_mtime_ns


def link_or_copy(source, target):
    try:
        os.link(source, target)
    except OSError:
        shutil.copy2(source, target)


class UpdaterTest(unittest.TestCase):
    def setUp(self):
        self.display = harness.Xvfb()
        self.addCleanup(self.display.close)
        self.work = tempfile.mkdtemp(prefix="korvandel-updater-e2e-")
        self.addCleanup(shutil.rmtree, self.work, True)

        self.bundle = os.path.join(self.work, "apps", "Korvandel.app")
        shutil.copytree(os.environ["KORVANDEL_BUNDLE"], self.bundle, copy_function=link_or_copy)
        self.executable = os.path.join(self.bundle, "Contents", "MacOS", "korvandel")
        self.original_tree = tree(self.bundle)
        self.original_executable = identity(self.executable)
        # The shell's temporary directory, on the bundle's volume.
        self.tmp = os.path.join(self.work, "tmp")
        os.makedirs(self.tmp)

        self.pages = os.path.join(self.work, "pages")
        shutil.copytree(PAGES, self.pages)
        self.server = harness.origin_server(self.pages).__enter__()
        self.addCleanup(self.server.__exit__, None, None, None)
        self.server.hold("/proceed")
        self.updates = UpdateServer()
        self.addCleanup(self.updates.close)
        # The manifest waits until the page listens for "update-ready".
        self.updates.hold("manifest")

        # A FIFO that the relaunched program reports on; held open for writing too, so that
        # reading waits for data rather than seeing an end.
        self.probe = os.path.join(self.work, "probe")
        os.mkfifo(self.probe)
        self.probe_fd = os.open(self.probe, os.O_RDWR | os.O_NONBLOCK)
        self.addCleanup(os.close, self.probe_fd)

    def proceed_with(self, action):
        with open(os.path.join(self.pages, "proceed"), "w") as f:
            f.write(action)

    def start(self):
        """The shell from the copied bundle with ARGUMENTS; returns once its page listens."""
        wrapper = os.path.join(self.work, "start-shell")
        quoted = " ".join("'" + a.replace("'", "'\\''") + "'" for a in ARGUMENTS)
        with open(wrapper, "w") as f:
            f.write(f'#!/bin/sh\nexec "{self.executable}" {quoted}\n')
        os.chmod(wrapper, stat.S_IRWXU)
        saved = os.environ["KORVANDEL_SHELL"]
        os.environ["KORVANDEL_SHELL"] = wrapper
        try:
            self.shell = harness.Shell(self.display, extra_env={"TMPDIR": self.tmp, "KORVANDEL_E2E_PROBE": self.probe})
        finally:
            os.environ["KORVANDEL_SHELL"] = saved
        self.addCleanup(self.shell.close)
        listening = self.server.wait_report(kind="listening", timeout=120)
        self.assertTrue(listening["listening"]["ok"], listening)
        self.updates.release("manifest")
        manifest_path = self.updates.wait_for("request")
        self.assertRegex(manifest_path, r"^/update/linux/[^/]+/0\.1\.1$")
        return self.shell

    def read_probe(self, timeout=60):
        """How the relaunched program was started: (program, [arguments])."""
        data = b""
        deadline = time.monotonic() + timeout
        while not data.endswith(b"end\n"):
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError(f"the relaunched program did not report; got {data!r}")
            ready, _, _ = select.select([self.probe_fd], [], [], left)
            if ready:
                data += os.read(self.probe_fd, 65536)
        lines = data.decode().split("\n")[:-2]
        program = lines[0].removeprefix("program:")
        return program, [line.removeprefix("arg:") for line in lines[1:]]

    def assert_nothing_installed(self):
        self.assertEqual(tree(self.bundle), self.original_tree)
        self.assertEqual(identity(self.executable), self.original_executable)
        self.assertEqual([n for n in os.listdir(self.tmp) if n.startswith("orbel_")], [])
        self.assertEqual([e.body for e in self.server.seen("report") if e.body.get("kind") == "update-ready"], [])

    def test_a_newer_release_is_installed_announced_and_restart_starts_it(self):
        self.updates.offer("v1.2.0", release_archive())
        self.proceed_with("restart")
        shell = self.start()
        self.assertEqual(self.updates.wait_for("request"), ARCHIVE_PATH)

        ready = self.server.wait_report(kind="update-ready", timeout=120)
        self.assertEqual((ready["payload"], ready["type"]), ("1.2.0", "string"))
        # The bundle path holds exactly the archive's content, under the installed name,
        # and the installation's temporary directories are gone.
        self.assertEqual(tree(self.bundle), RELEASE_TREE)
        self.assertEqual(stat.S_IMODE(os.stat(os.path.join(self.bundle, "Contents/MacOS/korvandel-next")).st_mode),
                         0o755)
        self.assertEqual([n for n in os.listdir(self.tmp) if n.startswith("orbel_")], [])

        # The page restarts: the old process ends with 0 and the new bundle's program starts
        # with the same arguments.
        self.server.release("/proceed")
        proceeding = self.server.wait_report(kind="proceeding")
        self.assertEqual(proceeding["received"], ["1.2.0"])
        self.assertEqual(proceeding["exit"], REFUSED_EXIT)
        self.assertEqual(proceeding["resources"],
                         {"ok": True, "value": os.path.join(os.path.realpath(self.bundle), "Contents", "Resources")})
        self.assertEqual(shell.wait_exit(), 0, shell.stderr())
        program, arguments = self.read_probe()
        self.assertEqual(program, os.path.join(self.bundle, "Contents", "MacOS", "korvandel-next"))
        self.assertEqual(arguments, ARGUMENTS)

    def test_a_bad_signature_changes_nothing_and_says_nothing(self):
        self.updates.offer("1.2.0", release_archive(), signature=sign(b"another archive"))
        self.proceed_with("stay")
        shell = self.start()
        self.updates.wait_for("archive-sent")
        self.server.release("/proceed")
        proceeding = self.server.wait_report(kind="proceeding")
        self.assertEqual(proceeding["received"], [])
        shell.close_like_a_user(shell.wait_window())
        self.assertEqual(shell.wait_exit(), 0, shell.stderr())
        self.assert_nothing_installed()

    def test_an_older_release_announced_as_newer_installs_nothing(self):
        # Whoever answers for the update endpoint announces 9.9.9 and names an older release,
        # validly signed (minisign's signature names no version).
        self.updates.offer("9.9.9", release_archive("0.1.0"))
        self.proceed_with("stay")
        watch = DeletionWatch(self.tmp)
        self.addCleanup(watch.close)
        shell = self.start()
        self.assertEqual(self.updates.wait_for("request"), ARCHIVE_PATH)
        # The installation has ended once both its temporary directories are removed.
        watch.wait_for(lambda names: {n[:len("orbel_current_app")] for n in names} >= {
            "orbel_current_app", "orbel_updated_app"}, 120, "end of the installation")
        self.assertEqual(tree(self.bundle), self.original_tree)
        self.assertEqual(identity(self.executable), self.original_executable)

        self.server.release("/proceed")
        proceeding = self.server.wait_report(kind="proceeding")
        self.assertEqual(proceeding["received"], [])
        shell.close_like_a_user(shell.wait_window())
        self.assertEqual(shell.wait_exit(), 0, shell.stderr())
        self.assert_nothing_installed()

    def test_no_update_then_restart_starts_the_same_shell_with_the_same_arguments(self):
        self.updates.status = 204
        self.proceed_with("restart")
        shell = self.start()
        self.server.release("/proceed")
        proceeding = self.server.wait_report(kind="proceeding")
        # The relaunched page stays (it starts only after this page has reported).
        self.proceed_with("stay")
        self.assertEqual(proceeding["received"], [])
        self.assertEqual(proceeding["exit"], REFUSED_EXIT)
        self.assertEqual(shell.wait_exit(), 0, shell.stderr())

        # The new shell loads the page again and checks for an update again.
        self.server.wait_report(kind="listening", timeout=120)
        relaunched = [pid for pid in harness.processes_in_session(shell.sid) if self.runs_the_shell(pid)]
        self.assertEqual(len(relaunched), 1, relaunched)
        with open(f"/proc/{relaunched[0]}/cmdline", "rb") as f:
            command_line = f.read().split(b"\0")[:-1]
        self.assertEqual([a.decode() for a in command_line],
                         [os.path.realpath(self.executable)] + ARGUMENTS)
        self.assertEqual(self.updates.seen("request").count(ARCHIVE_PATH), 0)
        self.assert_nothing_installed()

    def runs_the_shell(self, pid):
        try:
            return os.path.samefile(f"/proc/{pid}/exe", self.executable)
        except OSError:
            return False

    def test_closing_the_window_during_a_slow_download_ends_with_zero_and_installs_nothing(self):
        self.updates.offer("1.2.0", release_archive())
        self.updates.hold("archive")
        shell = self.start()
        self.updates.wait_for("archive-stalled")
        shell.close_like_a_user(shell.wait_window())
        self.assertEqual(shell.wait_exit(), 0, shell.stderr())
        self.updates.release("archive")
        self.assert_nothing_installed()


if __name__ == "__main__":
    unittest.main()
