"""The GTK layer under Xvfb: runs one case of gtk_layer_test on a fresh display, with a
private home for GTK and WebKit. A case gets a session bus of its own (dbus-run-session)
or none, and a window manager (openbox) when it needs one."""
import os
import select
import subprocess
import tempfile
import time
import unittest

from Xlib import X

import harness

BUS, WM, ORIGIN, SCALE_TWO = "bus", "wm", "origin", "scale two"

# Each case with what it needs beyond the display.
CASES = {
    "MessageChannel.EveryFramePostsStringsWithItsOwnUrl": (),
    "MessageChannel.FunctionOfANavigatedFrameNoLongerPosts": (),
    "QueuedScripts.RunInOrderWithPostedWorkAndOneThatThrowsStopsNoOther": (),
    "SchemeRequests.BodiesOverTheLimitAreRefusedAndTheRestArriveWholeInOrder": (),
    "MediaPermissions.OnlyTheTopFrameOfTheWebviewsOriginGetsCameraAndMicrophone": (),
    "Clipboard.TextHtmlAndClearingAsOtherProgramsSeeThem": (),
    "Clipboard.ReadsTextThatAnotherProgramOwns": (),
    "Clipboard.ImagesRoundTripAsRgba": (),
    "WindowEvents.ResizeMoveFocusAndBlur": (),
    "WindowGeometry.ContentAndFrameAsTheXServerHasThem": (WM,),
    "WindowGeometry.MaximizedFillsTheWorkAreaAndComesBack": (WM,),
    "WindowGeometry.AtScaleTwoSettersTakeLogicalPixelsAndAnswersArePhysical": (WM, SCALE_TWO),
    "WindowActions.MovesAndResizesStartFromTheHeldButton": (WM,),
    "WindowActions.FocusComesBackFromAnotherProgram": (WM,),
    "WindowSettings.KeptSettingsAnswerAsSet": (),
    "WindowSettings.SettingsReachTheWindowManager": (WM,),
    "WindowSettings.IconAttentionCursorAndGrabAsTheXServerHasThem": (),
    "Displays.MonitorsPointerAndTheWindowsMonitor": (),
    "Badge.CountIsAnnouncedOnTheSessionBusAndKeptForLaunchers": (BUS,),
    "Badge.WithoutASessionBusTheAnswerIsAnError": (),
    "Webviews.PlaceZoomVisibilityAndClosing": (),
    "Menus.AReplacedMenuLeavesNoKeyOrActionBehind": (),
    "Menus.KeysReachTheirItemsAsTheShellNamesThem": (),
    "Menus.AShownBarIsDrawnAboveTheWebviewAndClicked": (),
    "Menus.APopupOpensWhereAskedAndReportsItsItem": (),
    "Menus.AboutShowsTheItemsOrElseTheMenusMetadata": (),
    "WebsiteData.CookiesAreKeptInTheApplicationsFolderAndClearedWithTheRest": (ORIGIN,),
    "UniqueApplication.TheNameIsHeldWhileTheLoopRunsAndFreeWhenItEnds": (BUS,),
}

PAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages")


def start_window_manager(display, env):
    """openbox on the display, once it has announced itself on the root window."""
    root = display.x.screen().root
    root.change_attributes(event_mask=X.PropertyChangeMask)
    check = display.x.intern_atom("_NET_SUPPORTING_WM_CHECK")
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          start_new_session=True)
    deadline = time.monotonic() + 30
    while root.get_full_property(check, X.AnyPropertyType) is None:
        left = deadline - time.monotonic()
        if left <= 0 or wm.poll() is not None:
            wm.kill()
            raise RuntimeError("openbox did not start")
        select.select([display.x.fileno()], [], [], left)
        while display.x.pending_events():
            display.x.next_event()
    return wm


class PlatformTest(unittest.TestCase):
    def run_case(self, case, needs):
        display = harness.Xvfb()
        self.addCleanup(display.close)
        home = tempfile.TemporaryDirectory()
        self.addCleanup(home.cleanup)
        env = dict(os.environ)
        env.update({
            "DISPLAY": display.name,
            "GDK_BACKEND": "x11",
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
        if SCALE_TWO in needs:
            env["GDK_SCALE"] = "2"
        if WM in needs:
            wm = start_window_manager(display, env)
            self.addCleanup(lambda: (wm.terminate(), wm.wait(10)))
        if ORIGIN in needs:
            server = harness.origin_server(PAGES).__enter__()
            self.addCleanup(server.__exit__, None, None, None)
        command = [os.environ["KORVANDEL_GTK_LAYER_TEST"], f"--gtest_filter={case}"]
        if BUS in needs:
            del env["DBUS_SESSION_BUS_ADDRESS"]
            command = ["dbus-run-session", "--"] + command
        done = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=150,
                              start_new_session=True)
        output = done.stdout.decode(errors="replace")
        self.assertEqual(done.returncode, 0, output)
        self.assertIn("[  PASSED  ] 1 test", output, output)


for _case, _needs in CASES.items():
    setattr(PlatformTest, "test_" + _case.replace(".", "_"), lambda self, c=_case, n=_needs: self.run_case(c, n))

if __name__ == "__main__":
    unittest.main()
