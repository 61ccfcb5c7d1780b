#!/usr/bin/python3
# Another program of the desktop for the drag tests: a GTK window that drags files or a picture.
# gtk_drag_peer.py files URI... | gtk_drag_peer.py image FILE
# Prints "ready" when shown and "end ACTION" when its drag ended.
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GdkPixbuf, GLib, Gtk  # noqa: E402

kind = sys.argv[1]
window = Gtk.Window(title="kinemo-drag-peer")
window.set_default_size(120, 100)
window.move(400, 300)
box = Gtk.EventBox()
box.add(Gtk.Label(label="drag me"))
window.add(box)
box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
if kind == "files":
    box.drag_source_add_uri_targets()
else:
    box.drag_source_add_image_targets()


def data_get(widget, context, data, info, time):
    if kind == "files":
        data.set_uris(sys.argv[2:])
    else:
        data.set_pixbuf(GdkPixbuf.Pixbuf.new_from_file(sys.argv[2]))


def drag_end(widget, context):
    print("end", context.get_selected_action(), flush=True)
    GLib.timeout_add(300, Gtk.main_quit)


box.connect("drag-data-get", data_get)
box.connect("drag-end", drag_end)
window.connect("destroy", Gtk.main_quit)
window.show_all()
GLib.timeout_add(100, lambda: print("ready", flush=True) and False)
GLib.timeout_add(30000, Gtk.main_quit)
Gtk.main()
