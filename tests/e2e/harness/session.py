"""The real shell under Xvfb: display, process, windows, keys, screenshots.

Everything waits for an event with a bound (the display number written by Xvfb, a window
appearing, the process ending, a pixel showing a colour); nothing sleeps for a fixed time.
"""
import os
import shutil
import signal
import subprocess
import tempfile
import time

from Xlib import X, Xatom, display as xdisplay, protocol


def _config(name):
    value = os.environ.get(name)
    if not value:
        raise RuntimeError(f"{name} is not set (run the test through CTest)")
    return value


def shell_path():
    return _config("KORVANDEL_SHELL")


def certificate():
    """(certificate, key) the build pins for its origin."""
    pem = _config("KORVANDEL_CERTIFICATE")
    return pem, os.path.splitext(pem)[0] + ".key"


def origin_port():
    origin = _config("KORVANDEL_ORIGIN")
    return int(origin.rstrip("/").rsplit(":", 1)[1])


def _start_announcing(command, name):
    """Starts `command` (a list in which "{fd}" stands for a pipe it writes one line to when
    it is ready) and returns (process, that line)."""
    read_end, write_end = os.pipe()
    process = subprocess.Popen([part.replace("{fd}", str(write_end)) for part in command], pass_fds=(write_end,),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write_end)
    line = b""
    with os.fdopen(read_end, "rb") as r:
        while not line.endswith(b"\n"):
            chunk = r.read(1)
            if not chunk:
                break
            line += chunk
    if not line.strip():
        process.kill()
        raise RuntimeError(f"{name} did not start")
    return process, line.decode().strip()


class Xvfb:
    def __init__(self, width=1920, height=1080):
        self.process, number = _start_announcing(
            ["Xvfb", "-displayfd", "{fd}", "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp", "-noreset"],
            "Xvfb")
        self.name = ":" + number
        self.x = xdisplay.Display(self.name)

    def close(self):
        try:
            self.x.close()
        except Exception:
            pass
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def pixel(self, x, y):
        """(r, g, b) of the root window at (x, y)."""
        image = self.x.screen().root.get_image(x, y, 1, 1, X.ZPixmap, 0xFFFFFFFF)
        b, g, r = image.data[0], image.data[1], image.data[2]
        return (r, g, b)

    def screenshot(self, path, window=None):
        """Saves the screen (or one window, by X id) as an image file."""
        target = "root" if window is None else hex(window)
        subprocess.run(["import", "-display", self.name, "-window", target, path], check=True, timeout=60)
        return path


def processes_in_session(sid):
    """Pids of live processes whose session id is `sid` (the shell and its helpers)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        state, session = fields[0], int(fields[3])
        if session == sid and state != "Z":
            found.append(int(entry))
    return found


class Shell:
    """The shell process in its own session, with temporary XDG directories. `home` names
    the home of an earlier launch to start in again (it is then left for its owner to
    remove); `bus` is the address of a session bus to share with other launches."""

    def __init__(self, display, dbus=False, extra_env=None, home=None, bus=None):
        self.display = display
        self._own_home = home is None
        self.home = home or tempfile.mkdtemp(prefix="korvandel-e2e-")
        env = dict(os.environ)
        env.update({
            "DISPLAY": display.name,
            "GDK_BACKEND": "x11",
            "NO_AT_BRIDGE": "1",
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self._dir("runtime", 0o700),
            "XDG_CACHE_HOME": self._dir("cache"),
            "XDG_DATA_HOME": self._dir("data"),
            "XDG_CONFIG_HOME": self._dir("config"),
            # GTK's and GLib's own allocations that live until exit make LeakSanitizer noisy.
            "ASAN_OPTIONS": "detect_leaks=0:abort_on_error=0",
            # A false report of the sanitized shell about WebKit's own objects (see the file).
            "UBSAN_OPTIONS": "suppressions=" + os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                            "webkit_ubsan.supp"),
            # No GPU under Xvfb.
            "LIBGL_ALWAYS_SOFTWARE": "1",
            "WEBKIT_DISABLE_DMABUF_RENDERER": "1",
        })
        command = [shell_path()]
        if bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = bus
        elif dbus:
            command = ["dbus-run-session", "--"] + command
        else:
            env["DBUS_SESSION_BUS_ADDRESS"] = "disabled:"
        env.update(extra_env or {})
        self.stderr_path = os.path.join(self.home, "stderr.txt")
        self._stderr = open(self.stderr_path, "ab")
        self.process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=self._stderr,
                                        start_new_session=True)
        self.sid = self.process.pid

    def _dir(self, name, mode=0o755):
        path = os.path.join(self.home, name)
        os.makedirs(path, mode=mode, exist_ok=True)
        os.chmod(path, mode)
        return path

    def stderr(self):
        self._stderr.flush()
        with open(self.stderr_path, "rb") as f:
            return f.read().decode(errors="replace")

    def wait_window(self, name="Korvandel", timeout=60):
        """The X id of the first visible window with that title."""
        try:
            out = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", f"^{name}$"],
                                 env={**os.environ, "DISPLAY": self.display.name}, capture_output=True, text=True,
                                 timeout=timeout)
        except subprocess.TimeoutExpired:
            raise TimeoutError(f"no window {name!r} within {timeout} s; stderr: {self.stderr()[-2000:]}")
        return int(out.stdout.split()[0])

    def geometry(self, wid):
        """(width, height) of the window."""
        g = self.display.x.create_resource_object("window", wid).get_geometry()
        return g.width, g.height

    def resize(self, wid, width, height):
        window = self.display.x.create_resource_object("window", wid)
        window.configure(width=width, height=height)
        self.display.x.sync()

    def wait_geometry(self, wid, predicate, timeout=30):
        """Waits until predicate((width, height)) holds (the window's configure has arrived)."""
        deadline = time.monotonic() + timeout
        window = self.display.x.create_resource_object("window", wid)
        window.change_attributes(event_mask=X.StructureNotifyMask)
        self.display.x.sync()
        while True:
            size = self.geometry(wid)
            if predicate(size):
                return size
            if time.monotonic() > deadline:
                raise TimeoutError(f"window size stayed {size}")
            self._next_event(deadline)

    def _next_event(self, deadline):
        import select
        x = self.display.x
        if x.pending_events():
            x.next_event()
            return
        left = max(0.0, deadline - time.monotonic())
        select.select([x.fileno()], [], [], min(left, 0.5))
        while x.pending_events():
            x.next_event()

    def wait_pixel(self, x, y, colour, timeout=30):
        """Waits until the screen shows `colour` at (x, y); returns what it last showed."""
        deadline = time.monotonic() + timeout
        seen = None
        while time.monotonic() < deadline:
            seen = self.display.pixel(x, y)
            if seen == colour:
                return seen
            # Repaints arrive as Expose/Damage on the window; without them, look again
            # when the X connection has something to say or shortly after.
            self._next_event(min(deadline, time.monotonic() + 0.1))
        return seen

    def wait_pixel_not(self, x, y, colour, timeout=30):
        """Waits until the screen shows anything but `colour` at (x, y); returns it."""
        deadline = time.monotonic() + timeout
        seen = self.display.pixel(x, y)
        while seen == colour and time.monotonic() < deadline:
            self._next_event(min(deadline, time.monotonic() + 0.1))
            seen = self.display.pixel(x, y)
        return seen

    def close_like_a_user(self, wid):
        """The window manager's close: a WM_DELETE_WINDOW client message."""
        x = self.display.x
        window = x.create_resource_object("window", wid)
        protocols = x.intern_atom("WM_PROTOCOLS")
        delete = x.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        x.flush()

    def key(self, wid, keys):
        env = {**os.environ, "DISPLAY": self.display.name}
        subprocess.run(["xdotool", "windowfocus", "--sync", str(wid)], env=env, check=True, timeout=30)
        subprocess.run(["xdotool", "key", "--clearmodifiers", keys], env=env, check=True, timeout=30)

    def signal(self, sig=signal.SIGTERM):
        self.process.send_signal(sig)

    def wait_exit(self, timeout=60):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TimeoutError(f"the shell did not end within {timeout} s; stderr: {self.stderr()[-2000:]}")

    def wait_helpers_gone(self, timeout=30):
        """Waits until no process of the shell's session is left; returns those left."""
        deadline = time.monotonic() + timeout
        left = processes_in_session(self.sid)
        while left and time.monotonic() < deadline:
            try:
                os.waitpid(-1, os.WNOHANG)
            except ChildProcessError:
                pass
            # Helpers end when their connection to the shell closes; look again shortly.
            select_timeout = min(0.2, max(0.0, deadline - time.monotonic()))
            time.sleep(select_timeout)
            left = processes_in_session(self.sid)
        return left

    def close(self):
        """Kills whatever is left of the shell's session and removes the temporary home."""
        for pid in processes_in_session(self.sid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self._stderr.close()
        if self._own_home:
            shutil.rmtree(self.home, ignore_errors=True)


class WindowManager:
    """openbox on the display: frames, maximize and focus need a window manager. Ready once
    it has claimed the screen (_NET_SUPPORTING_WM_CHECK on the root window)."""

    def __init__(self, display, timeout=30):
        self.display = display
        config = tempfile.mkdtemp(prefix="korvandel-wm-")
        self._home = config
        env = {**os.environ, "DISPLAY": display.name, "HOME": config, "XDG_CONFIG_HOME": config,
               "XDG_CACHE_HOME": config, "DBUS_SESSION_BUS_ADDRESS": "disabled:"}
        self.process = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)
        x = display.x
        root = x.screen().root
        root.change_attributes(event_mask=X.PropertyChangeMask)
        x.sync()
        check = x.intern_atom("_NET_SUPPORTING_WM_CHECK")
        deadline = time.monotonic() + timeout
        while root.get_full_property(check, Xatom.WINDOW) is None:
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.close()
                raise RuntimeError("openbox did not take the screen")
            wait_x_event(x, deadline)

    def active_window(self):
        x = self.display.x
        value = x.screen().root.get_full_property(x.intern_atom("_NET_ACTIVE_WINDOW"), Xatom.WINDOW)
        return value.value[0] if value and len(value.value) else None

    def wait_active(self, wid, timeout=30):
        """Waits until the window manager calls `wid` (or its frame's client) active."""
        deadline = time.monotonic() + timeout
        while self.active_window() != wid:
            if time.monotonic() > deadline:
                raise TimeoutError(f"window {wid:#x} did not become active; active: {self.active_window()}")
            wait_x_event(self.display.x, deadline)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self._home, ignore_errors=True)


def wait_x_event(x, deadline):
    """Waits for the X connection to deliver something (at most until `deadline`)."""
    import select
    while x.pending_events():
        x.next_event()
    left = max(0.0, deadline - time.monotonic())
    select.select([x.fileno()], [], [], min(left, 0.5))
    while x.pending_events():
        x.next_event()


class SessionBus:
    """A private session bus for the shell and the test (the shell gets `address`)."""

    def __init__(self):
        self.process, self.address = _start_announcing(
            ["dbus-daemon", "--session", "--nofork", "--print-address={fd}"], "dbus-daemon")

    def monitor(self, match):
        """dbus-monitor on the bus with one match rule; read its stdout line by line."""
        return subprocess.Popen(["dbus-monitor", "--address", self.address, match], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True, bufsize=1)

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
