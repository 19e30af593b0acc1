"""Serves the demo web app over HTTPS on 127.0.0.1, offers the demo's newer release on the
update endpoint, and opens the shell on it.

The shell runs from a fresh copy of the built bundle (an update replaces the bundle it runs
from, and the build's own must stay as built). With --release, the folder that
`korvandel-release` wrote the newer release into (latest.json and the archive it names under
/releases/), the server answers the update check of the running version with that manifest,
once the page listens for "update-ready", so the page sees the announcement.

With a display the shell opens there, and the demo ends when the shell does (a relaunched
shell included). Without one (--headless) the shell runs under Xvfb and the page runs every
card by itself; then the update check is let through, and once the page shows
"update-ready" a screenshot is saved (demo.png), its Relaunch button clicked, and the
relaunched shell's page saved too (demo-updated.png).
"""
import argparse
import json
import os
import platform
import plistlib
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SITE = os.path.join(HERE, "site")
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))

from Xlib import X  # noqa: E402

from harness.https_server import HttpsServer  # noqa: E402
from harness.session import processes_in_session  # noqa: E402

PAGE_COLOUR_AREA = (200, 200)
# Whatever would make xdg-open hand a link to a desktop's own opener instead of BROWSER.
NO_DESKTOP = {name: "" for name in ("XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                    "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "LXQT_SESSION_CONFIG",
                                    "DESKTOP")}


def bundle_version(bundle):
    with open(os.path.join(bundle, "Contents", "Info.plist"), "rb") as f:
        return plistlib.load(f)["CFBundleShortVersionString"]


def offered_version(release):
    with open(os.path.join(release, "latest.json")) as f:
        return json.load(f)["version"]


def install_copy(bundle, folder):
    """A fresh copy of `bundle` in `folder`; returns its path."""
    target = os.path.join(folder, os.path.basename(bundle.rstrip("/")))
    shutil.rmtree(target, ignore_errors=True)
    os.makedirs(folder, exist_ok=True)
    shutil.copytree(bundle, target, symlinks=True)
    return target


def site_root(folder, running_version=None, release=None, autorun=False):
    """Lays out what the server serves in `folder`: the site's files; with `release`, the
    offer (/offer.json), the manifest at the update endpoint's path for `running_version`
    and the release folder under /releases/; with `autorun`, the file that makes the page
    run every card. Returns the update endpoint's path, or None."""
    for name in os.listdir(SITE):
        os.symlink(os.path.join(SITE, name), os.path.join(folder, name))
    if autorun:
        with open(os.path.join(folder, "autorun.json"), "w") as f:
            json.dump(True, f)
    if not release:
        return None
    with open(os.path.join(folder, "offer.json"), "w") as f:
        json.dump({"version": offered_version(release)}, f)
    os.symlink(os.path.abspath(release), os.path.join(folder, "releases"))
    # The endpoint is https://<origin>/update/{{target}}/{{arch}}/{{current_version}}.
    path = f"/update/linux/{platform.machine()}/{running_version}"
    os.makedirs(os.path.join(folder, os.path.dirname(path.lstrip("/"))))
    shutil.copy(os.path.join(release, "latest.json"), os.path.join(folder, path.lstrip("/")))
    return path


def screen_point(display, window, targets, x, y):
    """Point (x, y) of the page on the screen. Targets are in the page's coordinates, and
    the page's viewport sits at the bottom of the window, under the menu bar."""
    client = display.x.create_resource_object("window", window)
    top = client.get_geometry().height - targets["viewport"]["height"]
    corner = display.x.screen().root.translate_coords(client, 0, 0)
    return int(corner.x + x), int(corner.y + top + y)


def click_target(display, window, targets, name):
    """Clicks the middle of target `name` of a page report."""
    target = targets[name]
    if target is None:
        raise RuntimeError(f"the page shows no {name}")
    x, y = screen_point(display, window, targets, target["x"] + target["width"] / 2,
                        target["y"] + target["height"] / 2)
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"],
                   env={**os.environ, "DISPLAY": display.name}, check=True, timeout=30)


def screenshot(display, window, path):
    """Saves what the screen shows where the window is, menus open over it included (read
    from the screen without grabbing anything, which would close an open menu)."""
    client = display.x.create_resource_object("window", window)
    geometry = client.get_geometry()
    corner = display.x.screen().root.translate_coords(client, 0, 0)
    image = display.x.screen().root.get_image(corner.x, corner.y, geometry.width, geometry.height, X.ZPixmap,
                                              0xFFFFFFFF)
    subprocess.run(["convert", "-size", f"{geometry.width}x{geometry.height}", "-depth", "8", "bgra:-",
                    "-alpha", "off", path], input=image.data, check=True, timeout=60)
    return path


def answer_update_checks(server, update_path):
    """Lets the update check through each time a page says it listens for "update-ready"."""
    while True:
        server.wait_report(timeout=24 * 3600, kind="listening")
        server.release(update_path)


def run_with_display(executable):
    """Runs the shell in a session of its own, so that a relaunched shell is waited for too;
    Control+C ends them."""
    shell = subprocess.Popen([executable], start_new_session=True)
    status = None
    try:
        status = shell.wait()
        while processes_in_session(shell.pid):
            time.sleep(0.5)
    except KeyboardInterrupt:
        for pid in processes_in_session(shell.pid):
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        status = shell.wait()
    return status


def run_headless(server, executable, update_path, screenshots):
    """Under Xvfb: the page runs its cards, the screenshots are taken, and with an update
    the Relaunch button is clicked and the new version photographed too."""
    from harness import session
    os.environ["KORVANDEL_SHELL"] = executable
    display = session.Xvfb()
    # A private session bus (for the launcher badge; no notification service listens, so
    # notifications are answered but not shown); links and folders go to `true` instead
    # of a browser.
    bus = session.SessionBus()
    shell = session.Shell(display, extra_env={**NO_DESKTOP, "BROWSER": "true", "DBUS_SESSION_BUS_ADDRESS": bus.address})
    failed = {}

    def cards_done():
        done = server.wait_report(timeout=240, kind="autorun-done")
        for card, result in done["results"].items():
            if not result["ok"]:
                failed[f"{card} in {done['version']}"] = result["text"]
        return done

    try:
        window = shell.wait_window(timeout=120)
        done = cards_done()
        targets = done["targets"]
        if update_path:
            # The update arrives after the cards have run, as it would while someone tries them.
            server.wait_report(timeout=60, kind="listening")
            server.release(update_path)
            targets = server.wait_report(timeout=240, kind="update-ready")["targets"]
        # The page paints just after it reports; wait until the background is covered.
        shell.wait_pixel_not(*PAGE_COLOUR_AREA, (18, 18, 18), timeout=30)
        # With the context menu open beside its button (the probe: a point of the menu's top
        # edge, where the page shows a plain background).
        button = targets["context"]
        probe = screen_point(display, window, targets, button["x"] + button["width"] + 100, button["y"] + 2)
        background = display.pixel(*probe)
        click_target(display, window, targets, "context")
        server.wait_for(lambda e: e.kind == "report" and isinstance(e.body, dict) and e.body.get("card") == "context",
                        60, "the context menu")
        shell.wait_pixel_not(*probe, background, timeout=30)
        shell.wait_pixel_not(*probe, (0, 0, 0), timeout=30)  # mapped, then painted
        os.makedirs(screenshots, exist_ok=True)
        path = screenshot(display, window, os.path.join(screenshots, "demo.png"))
        print(f"demo: the page, running {done['version']}: {path}", flush=True)
        subprocess.run(["xdotool", "key", "Escape"], env={**os.environ, "DISPLAY": display.name}, check=True,
                       timeout=30)
        shell.wait_pixel(*probe, background, timeout=30)

        if update_path:
            click_target(display, window, targets, "updateRelaunch")
            status = shell.wait_exit(60)
            if status != 0:
                raise RuntimeError(f"the shell ended with status {status} instead of relaunching")
            relaunched = cards_done()
            window = shell.wait_window(timeout=120)
            shell.wait_pixel_not(*PAGE_COLOUR_AREA, (18, 18, 18), timeout=30)
            path = screenshot(display, window, os.path.join(screenshots, "demo-updated.png"))
            print(f"demo: relaunched into {relaunched['version']}: {path}", flush=True)

        shell.close_like_a_user(window)
        left = shell.wait_helpers_gone(60)
        print("demo: the shell ended" + (f"; still running: {left}" if left else ""), flush=True)
        if failed:
            print(f"demo: cards that failed: {failed}", flush=True)
        return 1 if left or failed else 0
    finally:
        shell.close()
        bus.close()
        display.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bundle", required=True, help="the built Korvandel.app")
    parser.add_argument("--install-dir", help="where the copy that runs goes (default: beside the bundle, installed/)")
    parser.add_argument("--cert", required=True)
    parser.add_argument("--port", type=int, default=48443)
    parser.add_argument("--release", help="the folder with latest.json and the archive of the newer release")
    parser.add_argument("--headless", action="store_true")
    parser.add_argument("--screenshots", default="screenshots", help="where the headless run saves its screenshots")
    args = parser.parse_args()
    key = os.path.splitext(args.cert)[0] + ".key"

    bundle = os.path.abspath(args.bundle)
    installed = install_copy(bundle, args.install_dir or os.path.join(os.path.dirname(bundle), "installed"))
    version = bundle_version(installed)
    executable = os.path.join(installed, "Contents", "MacOS", "korvandel")

    with tempfile.TemporaryDirectory(prefix="korvandel-demo-") as root:
        update_path = site_root(root, version, args.release, autorun=args.headless)
        with HttpsServer(root, args.cert, key, port=args.port) as server:
            offer = f"; offering {offered_version(args.release)}" if update_path else ""
            print(f"demo: serving {server.origin}, running {version} from {installed}{offer}", flush=True)
            if update_path:
                server.hold(update_path)
            if args.headless:
                return run_headless(server, executable, update_path, os.path.abspath(args.screenshots))
            if update_path:
                threading.Thread(target=answer_update_checks, args=(server, update_path), daemon=True).start()
            return run_with_display(executable)


if __name__ == "__main__":
    sys.exit(main())
