"""The webview's developer extras under Xvfb, as the build asks for them; in the test preset
(as in release builds and the Debian package) they are off."""
import os
import subprocess
import tempfile
import unittest

import harness


class InspectorTest(unittest.TestCase):
    def test_webview_has_developer_extras_as_the_build_says(self):
        wanted = os.environ["KORVANDEL_INSPECTOR_WANTED"] == "1"
        with harness.display() as x, tempfile.TemporaryDirectory(prefix="korvandel-inspector-") as home:
            env = {**os.environ, "DISPLAY": x.name, "GDK_BACKEND": "x11", "NO_AT_BRIDGE": "1", "HOME": home,
                   "XDG_RUNTIME_DIR": home, "XDG_CACHE_HOME": home, "XDG_DATA_HOME": home,
                   "XDG_CONFIG_HOME": home, "DBUS_SESSION_BUS_ADDRESS": "disabled:",
                   "ASAN_OPTIONS": "detect_leaks=0", "UBSAN_OPTIONS": "suppressions=" + os.path.join(
                       os.path.dirname(os.path.abspath(harness.__file__)), "webkit_ubsan.supp"),
                   "LIBGL_ALWAYS_SOFTWARE": "1",
                   "WEBKIT_DISABLE_DMABUF_RENDERER": "1"}
            os.chmod(home, 0o700)
            run = subprocess.run([os.environ["KORVANDEL_INSPECTOR_TEST"]], env=env, capture_output=True, text=True,
                                 timeout=120)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertIn("developer extras " + ("on" if wanted else "off"), run.stdout)


if __name__ == "__main__":
    unittest.main()
