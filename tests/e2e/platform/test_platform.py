"""The GTK layer under Xvfb: runs one case of gtk_layer_test on a fresh display, with a
private home for GTK and WebKit and no session bus."""
import os
import subprocess
import tempfile
import unittest

import harness

CASES = [
    "MessageChannel.EveryFramePostsStringsWithItsOwnUrl",
    "MessageChannel.FunctionOfANavigatedFrameNoLongerPosts",
    "SchemeRequests.BodiesOverTheLimitAreRefusedAndTheRestArriveWholeInOrder",
    "MediaPermissions.OnlyTheTopFrameOfTheWebviewsOriginGetsCameraAndMicrophone",
    "Clipboard.TextHtmlAndClearingAsOtherProgramsSeeThem",
    "Clipboard.ReadsTextThatAnotherProgramOwns",
    "Clipboard.ImagesRoundTripAsRgba",
    "WindowEvents.ResizeMoveFocusAndBlur",
]


class PlatformTest(unittest.TestCase):
    def run_case(self, case):
        display = harness.Xvfb()
        self.addCleanup(display.close)
        home = tempfile.TemporaryDirectory()
        self.addCleanup(home.cleanup)
        env = dict(os.environ)
        env.update({
            "DISPLAY": display.name,
            "NO_AT_BRIDGE": "1",
            "DBUS_SESSION_BUS_ADDRESS": "disabled:",
            "HOME": home.name,
            # GTK and fontconfig keep caches until the process ends; the run checks memory errors.
            "ASAN_OPTIONS": "detect_leaks=0:abort_on_error=0",
        })
        for name in ("XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"):
            path = os.path.join(home.name, name.lower())
            os.makedirs(path, mode=0o700)
            env[name] = path
        done = subprocess.run([os.environ["KORVANDEL_GTK_LAYER_TEST"], f"--gtest_filter={case}"], env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=150, start_new_session=True)
        output = done.stdout.decode(errors="replace")
        self.assertEqual(done.returncode, 0, output)
        self.assertIn("[  PASSED  ] 1 test", output, output)


for _case in CASES:
    setattr(PlatformTest, "test_" + _case.replace(".", "_"), lambda self, c=_case: self.run_case(c))

if __name__ == "__main__":
    unittest.main()
