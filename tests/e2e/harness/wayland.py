"""Wayland sessions for the shell: weston (nested in an Xvfb, which gives it a seat, or on
its headless back end, which has none) and mutter (headless with a virtual monitor, or
nested in an Xvfb).

A compositor stands in for the display of harness.Shell: its `name` is the X display its
clients see (none), and `client_env()` the environment that sends GTK to it:

    with harness.weston(x) as wl:                      # x: a harness.Xvfb, or None for no seat
        with harness.shell(wl, extra_env=wl.client_env()) as shell:
            ...

A nested compositor's seat is the Xvfb's keyboard and pointer (`wl.key("ctrl+q")`,
`wl.xdotool("mousemove", ...)`), and what it shows is on the Xvfb's screen
(`wl.find_colour(colour)`: where a page or a menu is painted).

Each is ready when it says so: weston's systemd-notify module sends READY=1 on a socket of
the test's own, mutter starts a command of ours once it serves clients.
"""
import os
import select
import shutil
import socket
import subprocess
import tempfile
import time


def _runtime_dir():
    path = tempfile.mkdtemp(prefix="korvandel-wl-")
    os.chmod(path, 0o700)
    return path


def _stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class _Compositor:
    # Clients of the compositor see no X server.
    name = ""
    # The Xvfb it is nested in, whose keyboard and pointer are its seat; None without one.
    x = None

    def client_env(self):
        """The environment for a client of this compositor: Wayland only, and no X server."""
        return {"GDK_BACKEND": "wayland", "WAYLAND_DISPLAY": self.socket, "DISPLAY": ""}

    def run_client(self, argv, **kwargs):
        """Runs a Wayland client (wl-paste, ...) of this compositor to its end."""
        env = {**os.environ, "XDG_RUNTIME_DIR": self.runtime, **self.client_env()}
        env.pop("DISPLAY")
        return subprocess.run(argv, env=env, capture_output=True, text=True, timeout=kwargs.pop("timeout", 30),
                              **kwargs)

    def log(self):
        with open(self._log_path, errors="replace") as f:
            return f.read()

    def close(self):
        _stop(self.process)
        self._log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)

    # ---- nested in an Xvfb: its seat and its screen ----

    def xdotool(self, *args):
        """xdotool on the Xvfb: through the compositor's X window, keys and clicks reach its
        seat."""
        subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": self.x.name}, check=True, timeout=30)

    def key(self, keys):
        """Presses `keys` (xdotool's names) on the seat's keyboard (the compositor's window has
        the X focus); the compositor hands them to the surface it has focused."""
        self.xdotool("key", "--clearmodifiers", keys)

    def wait_pixel_not(self, x, y, colour, timeout=30):
        """Waits until the Xvfb's screen (what the compositor shows) has anything but
        `colour` at (x, y), such as a menu opening over it; returns what it shows."""
        deadline = time.monotonic() + timeout
        seen = self.x.pixel(x, y)
        while seen == colour and time.monotonic() < deadline:
            _wait_for_x(self.x)
            seen = self.x.pixel(x, y)
        return seen

    def find_colour(self, colour, timeout=30, within=None, other_than=None):
        """See find_colour(): on the screen this compositor draws into."""
        return find_colour(self.x, colour, timeout, within, other_than)

    def wait_colour_gone(self, colour, timeout=30):
        """Whether the screen comes to show no pixel of `colour` within `timeout` seconds:
        the window that showed it is hidden or closed."""
        return _watch_screen(self.x, colour, None, lambda box: box is None, timeout)[0]


class Weston(_Compositor):
    """weston with its desktop shell. With `x` (a harness.Xvfb) it draws into a window of that
    X server, whose keyboard and pointer are its seat (xdotool on the Xvfb reaches the shell
    through it); without, it runs headless and announces no seat at all. `scale` is its
    output's scale factor."""

    def __init__(self, x=None, scale=1, width=1280, height=800, timeout=30):
        self.x = x
        self.runtime = _runtime_dir()
        self.socket = os.path.join(self.runtime, "wayland-korvandel")
        notify_path = os.path.join(self.runtime, "notify")
        notify = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        notify.bind(notify_path)
        env = {**os.environ, "XDG_RUNTIME_DIR": self.runtime, "NOTIFY_SOCKET": notify_path}
        env.pop("WAYLAND_DISPLAY", None)
        if x:
            env["DISPLAY"] = x.name
        else:
            env.pop("DISPLAY", None)
        backend = "x11-backend.so" if x else "headless-backend.so"
        self._log_path = os.path.join(self.runtime, "weston.log")
        self._log = open(self._log_path, "w")
        self.process = subprocess.Popen(
            ["weston", f"--backend={backend}", "--socket=wayland-korvandel", "--shell=desktop-shell.so",
             "--modules=systemd-notify.so", f"--width={width}", f"--height={height}", f"--scale={scale}",
             "--idle-time=0", "--no-config"],
            env=env, stdout=self._log, stderr=subprocess.STDOUT, start_new_session=True)
        try:
            notify.settimeout(timeout)
            while b"READY=1" not in notify.recv(4096):
                pass
        except OSError:
            self.close()
            raise RuntimeError("weston did not start: " + self.log()[-2000:])
        finally:
            notify.close()
        if x:
            # The keyboard's focus goes to weston's window once, before any client: weston
            # takes a focus change of its X window as its seat's, and keys pressed while one
            # is still arriving could be lost.
            self.xdotool("windowfocus", "--sync", str(self.x_window()))

    def x_window(self):
        """The X id of weston's output window on the Xvfb (mapped before weston is ready)."""
        for child in self.x.x.screen().root.query_tree().children:
            if (child.get_wm_class() or ("",))[-1] == "Weston Compositor":
                return child.id
        raise RuntimeError("weston has no window on the X server")


def find_colour(x, colour, timeout=30, within=None, other_than=None):
    """Waits until the Xvfb `x` shows pixels of `colour` (only those inside `within`, a
    (left, top, right, bottom) rectangle, when given) and returns the rectangle that holds
    them all, as (left, top, right, bottom): where a page painted itself, or a menu opened.
    With `other_than`, a rectangle of `colour` seen before, it waits for another one (the
    next menu). None if nothing came within `timeout` seconds."""
    came, box = _watch_screen(x, colour, within, lambda box: box is not None and box != other_than, timeout)
    return box if came else None


def _watch_screen(x, colour, within, wanted, timeout):
    """Looks at the screen until wanted(the rectangle of `colour` in `within`, or None) holds
    or `timeout` seconds have passed; returns (whether it held, the rectangle last seen)."""
    from Xlib import X
    root = x.x.screen().root
    if within is None:
        geometry = root.get_geometry()
        within = (0, 0, geometry.width - 1, geometry.height - 1)
    left, top, right, bottom = within
    width = right - left + 1
    deadline = time.monotonic() + timeout
    while True:
        image = root.get_image(left, top, width, bottom - top + 1, X.ZPixmap, 0xFFFFFFFF).data
        box = _bounds(bytes(image), width, colour)
        if box:
            box = (box[0] + left, box[1] + top, box[2] + left, box[3] + top)
        if wanted(box) or time.monotonic() > deadline:
            return wanted(box), box
        _wait_for_x(x, 0.2)


def _wait_for_x(x, timeout=0.1):
    """Waits until the X connection says something, or briefly: what the screen shows
    changes without telling the test."""
    select.select([x.x.fileno()], [], [], timeout)
    while x.x.pending_events():
        x.x.next_event()


def _bounds(image, width, colour):
    """The rectangle (left, top, right, bottom) that holds every pixel of `colour` in a
    32-bit BGRX image, or None: a painted area, also one with rounded corners."""
    r, g, b = colour
    pixel = bytes((b, g, r))
    stride = width * 4
    found = None
    for row in range(len(image) // stride):
        start, end = row * stride, (row + 1) * stride
        first = image.find(pixel, start, end)
        while first != -1 and first % 4:
            first = image.find(pixel, first + 1, end)
        if first == -1:
            continue
        last = image.rfind(pixel, start, end)
        while last % 4:
            last = image.rfind(pixel, start, last + len(pixel) - 1)
        first, last = (first - start) // 4, (last - start) // 4
        if found is None:
            found = [first, row, last, row]
        else:
            found = [min(found[0], first), found[1], max(found[2], last), row]
    return tuple(found) if found else None


class Mutter(_Compositor):
    """GNOME's compositor without Xwayland, on the session bus `bus_address` (it needs one):
    headless with one virtual monitor (its seat has a pointer but no keyboard), or nested in
    the Xvfb `x`, whose keyboard and pointer are then its seat (key() presses its keys, its
    own bindings among them: Alt+F4 closes the focused window)."""

    def __init__(self, bus_address, x=None, width=1280, height=800, timeout=30):
        self.x = x
        self.runtime = _runtime_dir()
        self.socket = os.path.join(self.runtime, "wayland-korvandel")
        ready = os.path.join(self.runtime, "ready")
        os.mkfifo(ready)
        # Read and write, so that the pipe has a writer and waits for the line.
        fd = os.open(ready, os.O_RDWR | os.O_NONBLOCK)
        env = {**os.environ, "XDG_RUNTIME_DIR": self.runtime, "DBUS_SESSION_BUS_ADDRESS": bus_address}
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        if x:
            env["DISPLAY"] = x.name
            mode = ["--nested"]
        else:
            mode = ["--headless", f"--virtual-monitor={width}x{height}"]
        self._log_path = os.path.join(self.runtime, "mutter.log")
        self._log = open(self._log_path, "w")
        # mutter starts the command once it serves clients, and ends when it ends.
        self.process = subprocess.Popen(
            ["mutter", "--wayland", *mode, "--no-x11", "--sm-disable", "--wayland-display=wayland-korvandel", "--", "sh", "-c", f'echo ready > "{ready}"; exec sleep 100000'],
            env=env, stdout=self._log, stderr=subprocess.STDOUT, start_new_session=True)
        try:
            line = b""
            deadline = time.monotonic() + timeout
            while not line.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or self.process.poll() is not None:
                    raise RuntimeError("mutter did not start: " + self.log()[-2000:])
                if select.select([fd], [], [], min(left, 1))[0]:
                    line += os.read(fd, 64)
        except Exception:
            self.close()
            raise
        finally:
            os.close(fd)
        if x:
            # Keys reach mutter's seat while its window has the X focus.
            self.xdotool("windowfocus", "--sync", str(self.x_window()))

    def x_window(self):
        """The X id of mutter's output window: the one window shown on the Xvfb."""
        from Xlib import X
        for child in self.x.x.screen().root.query_tree().children:
            if child.get_attributes().map_state == X.IsViewable:
                return child.id
        raise RuntimeError("mutter has no window on the X server")

    def close(self):
        # The command's process ends mutter; end mutter's whole session either way.
        try:
            os.killpg(self.process.pid, 15)
        except ProcessLookupError:
            pass
        super().close()
