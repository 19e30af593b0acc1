"""Wayland sessions for the shell: weston (nested in an Xvfb, which gives it a seat, or on
its headless back end, which has none) and mutter (headless, with a virtual monitor).

A compositor stands in for the display of harness.Shell: its `name` is the X display its
clients see (none), and `client_env()` the environment that sends GTK to it:

    with harness.weston(x) as wl:                      # x: a harness.Xvfb, or None for no seat
        with harness.shell(wl, extra_env=wl.client_env()) as shell:
            ...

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

    def xdotool(self, *args):
        """xdotool on the Xvfb: through weston's X window, keys and clicks reach its seat."""
        subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": self.x.name}, check=True, timeout=30)

    def key(self, keys):
        """Presses `keys` (xdotool's names) on the seat's keyboard (weston's window has the X
        focus); weston hands them to the surface it has focused."""
        self.xdotool("key", "--clearmodifiers", keys)

    def wait_pixel_not(self, x, y, colour, timeout=30):
        """Waits until the Xvfb's screen (what weston shows) has anything but `colour` at
        (x, y), such as a menu opening over it; returns what it shows."""
        deadline = time.monotonic() + timeout
        seen = self.x.pixel(x, y)
        while seen == colour and time.monotonic() < deadline:
            select.select([self.x.x.fileno()], [], [], 0.1)
            while self.x.x.pending_events():
                self.x.x.next_event()
            seen = self.x.pixel(x, y)
        return seen

    def find_colour(self, colour, timeout=30):
        """(left, top, right, bottom) of the pixels of `colour` on the Xvfb's screen (what
        weston shows), once there are any: where a page painted itself."""
        from Xlib import X
        deadline = time.monotonic() + timeout
        root = self.x.x.screen().root
        geometry = root.get_geometry()
        while True:
            image = root.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xFFFFFFFF).data
            found = _bounds(bytes(image), geometry.width, colour)
            if found or time.monotonic() > deadline:
                return found
            select.select([self.x.x.fileno()], [], [], 0.2)
            while self.x.x.pending_events():
                self.x.x.next_event()


def _bounds(image, width, colour):
    """The first and last pixel of `colour` in a 32-bit BGRX image, as a rectangle: the
    corners of a painted area that nothing covers."""
    r, g, b = colour
    pixel = bytes((b, g, r))
    first = image.find(pixel)
    while first != -1 and first % 4:
        first = image.find(pixel, first + 1)
    last = image.rfind(pixel)
    while last != -1 and last % 4:
        last = image.rfind(pixel, 0, last + len(pixel) - 1)
    if first == -1:
        return None
    return ((first // 4) % width, (first // 4) // width, (last // 4) % width, (last // 4) // width)


class Mutter(_Compositor):
    """GNOME's compositor without Xwayland, on the session bus `bus_address` (it needs one):
    headless with one virtual monitor (its seat has a pointer but no keyboard), or nested in
    the Xvfb `x`, whose keyboard and pointer are then its seat."""

    def __init__(self, bus_address, x=None, width=1280, height=800, timeout=30):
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

    def close(self):
        # The command's process ends mutter; end mutter's whole session either way.
        try:
            os.killpg(self.process.pid, 15)
        except ProcessLookupError:
            pass
        super().close()
