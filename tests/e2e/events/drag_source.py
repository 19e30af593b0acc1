"""A small GTK window that offers one file (the first argument) as a drag source, the way
a file manager does. Prints "ready <X window id>" once it is shown, then runs until killed."""
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def main():
    uri = GLib.filename_to_uri(sys.argv[1], None)
    window = Gtk.Window(title="korvandel-drag-source")
    window.set_default_size(120, 120)
    window.move(1500, 800)
    box = Gtk.EventBox()
    box.add(Gtk.Label(label="drag me"))
    window.add(box)
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    box.drag_source_add_uri_targets()
    box.connect("drag-data-get", lambda _w, _c, data, _i, _t: data.set_uris([uri]))
    window.connect("destroy", Gtk.main_quit)

    def shown(*_):
        print("ready", window.get_window().get_xid(), flush=True)
        return False

    window.connect("map-event", shown)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
