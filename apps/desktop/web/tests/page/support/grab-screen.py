#!/usr/bin/env python3
# Saves the whole screen of an X display as PNG: grab-screen.py DISPLAY OUT.png
# (the page tests' picture of a real WebKitGTK window under Xvfb).
import sys

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402

display = Gdk.Display.open(sys.argv[1])
if display is None:
    sys.exit(f"sem acesso ao display {sys.argv[1]}")
root = display.get_default_screen().get_root_window()
picture = Gdk.pixbuf_get_from_window(root, 0, 0, root.get_width(), root.get_height())
if picture is None:
    sys.exit("a captura da tela falhou")
picture.savev(sys.argv[2], "png", [], [])
