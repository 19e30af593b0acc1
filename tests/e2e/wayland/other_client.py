"""Another program's window in the compositor: prints "active" or "inactive" whenever the
compositor gives or takes its focus, and on "sync" (a line on stdin) makes a round trip to
the compositor and prints its state again, so that whatever the compositor decided before
has arrived."""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gdk, Gtk  # noqa: E402


def main():
    Gtk.init([])
    window = Gtk.Window(title="Another program")
    window.set_default_size(400, 300)

    def state(*_):
        print("active" if window.is_active() else "inactive", flush=True)

    window.connect("notify::is-active", state)

    def command(channel, _condition):
        line = channel.readline().strip()
        if line == "sync":
            Gdk.Display.get_default().sync()
            # Focus events that arrived with the round trip are dispatched first.
            GLib.idle_add(lambda: state() or False)
        elif line in ("", "quit"):
            Gtk.main_quit()
            return False
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, command)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
