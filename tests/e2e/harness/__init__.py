"""End-to-end harness: the real shell under Xvfb against a local HTTPS origin.

A test directory tests/e2e/<name>/ holds its pages and a unittest module, and registers
each case in its CMakeLists.txt:

    include(korvandel_e2e)
    korvandel_e2e_test(NAME e2e.<name>.<case> SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/test_x.py
                       CASE SomeTest.test_<case>)

which runs it with /usr/bin/python3, label "e2e" and the shared origin lock, and passes
the build's shell, certificate and origin in the environment. In the test:

    with harness.display() as x, harness.origin_server(pages) as server:
        with harness.shell(x, dbus=True) as shell:   # dbus: a private session bus
            window = shell.wait_window()              # the Korvandel window appears
            report = server.wait_report(kind="loaded")  # a page POSTed {"kind": "loaded", ...} to /report
            shell.close_like_a_user(window)           # WM_DELETE_WINDOW
            assert shell.wait_exit() == 0
            assert shell.wait_helpers_gone() == []

Frames, maximize and focus need a window manager: `harness.window_manager(x)` runs openbox
on the display until it has taken the screen. `harness.session_bus()` is a private D-Bus
session bus whose `address` can be handed to the shell (extra_env) and to dbus-monitor.

Wayland sessions (harness/wayland.py): `harness.weston(x)` nests weston in the Xvfb (its
keyboard and pointer are the seat), `harness.weston()` runs it headless with no seat, and
`harness.mutter(bus.address)` runs GNOME's compositor headless (`harness.mutter(bus.address,
x)` nested in the Xvfb); pass the compositor as the
shell's display with `extra_env=compositor.client_env()`.

Everything waits for an event with a bound. Pages report with
fetch("/report", {method: "POST", body: JSON.stringify({kind: ..., ...})}).
"""
import contextlib

from .https_server import HttpsServer, Event, port_is_free
from .session import (Xvfb, Shell, WindowManager, SessionBus, certificate, origin_port, shell_path,
                      processes_in_session, wait_x_event)
from .scenario import ScenarioTest
from .wayland import Weston, Mutter


# Each peer of a test, closed when its `with` block ends.
def display():
    return contextlib.closing(Xvfb())


def origin_server(root, cert=None, key=None, headers=None):
    """The HTTPS server on the origin's port compiled into the shell; `headers` are added
    to every file it sends."""
    pem, pem_key = certificate()
    return HttpsServer(root, cert or pem, key or pem_key, port=origin_port(), headers=headers)


def shell(x, **kwargs):
    return contextlib.closing(Shell(x, **kwargs))


def window_manager(x):
    return contextlib.closing(WindowManager(x))


def session_bus():
    return contextlib.closing(SessionBus())


def weston(x=None, **kwargs):
    """weston nested in the Xvfb `x` (a seat), or headless without `x` (no seat)."""
    return contextlib.closing(Weston(x, **kwargs))


def mutter(bus_address, x=None, **kwargs):
    """mutter on the session bus `bus_address`: nested in the Xvfb `x` (a seat with a
    keyboard), or headless with a virtual monitor."""
    return contextlib.closing(Mutter(bus_address, x, **kwargs))
