#!/usr/bin/python3
# Another program of the desktop for the drag tests: a GTK window that drags files or a picture,
# or takes a drop.
# gtk_drag_peer.py files URI... | gtk_drag_peer.py image FILE | gtk_drag_peer.py target
# Prints "ready" when shown, "end ACTION" when its drag ended, and for a drop "uris URI..." or
# "image WIDTH HEIGHT" and "action ACTION".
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
if kind == "target":
    box.drag_dest_set(Gtk.DestDefaults.ALL, [], Gdk.DragAction.COPY | Gdk.DragAction.MOVE)
    box.drag_dest_add_uri_targets()
    box.drag_dest_add_image_targets()
else:
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
    if kind == "files":
        box.drag_source_add_uri_targets()
    else:
        box.drag_source_add_image_targets()


def data_received(widget, context, x, y, data, info, time):
    uris = data.get_uris()
    if uris:
        print("uris", " ".join(uris), flush=True)
    else:
        pixbuf = data.get_pixbuf()
        if pixbuf:
            print("image", pixbuf.get_width(), pixbuf.get_height(), flush=True)
    print("action", context.get_selected_action(), flush=True)
    GLib.timeout_add(300, Gtk.main_quit)


def data_get(widget, context, data, info, time):
    if kind == "files":
        data.set_uris(sys.argv[2:])
    else:
        data.set_pixbuf(GdkPixbuf.Pixbuf.new_from_file(sys.argv[2]))


def drag_end(widget, context):
    print("end", context.get_selected_action(), flush=True)
    GLib.timeout_add(300, Gtk.main_quit)


box.connect("drag-data-get", data_get)
box.connect("drag-data-received", data_received)
box.connect("drag-end", drag_end)
window.connect("destroy", Gtk.main_quit)
window.show_all()
GLib.timeout_add(100, lambda: print("ready", flush=True) and False)
GLib.timeout_add(30000, Gtk.main_quit)
Gtk.main()
