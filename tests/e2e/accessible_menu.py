#!/usr/bin/env python3
"""Prints, as a JSON list, the names of the entries of the next menu whose entry takes the
focus, read from the accessibility bus of the session bus in DBUS_SESSION_BUS_ADDRESS. Prints
"listening" once it listens, so that the caller opens the menu (and moves into it) only then.
Exits 1 with an empty list when no menu entry takes the focus within --timeout seconds.

Qt does not list popup menus among an application's children, so the menu is found through
the focus event of its entry.

Usage: accessible_menu.py [--timeout SECONDS]
"""

import argparse
import json
import sys

import pyatspi
from gi.repository import GLib

ENTRY_ROLES = {pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_RADIO_MENU_ITEM}


def entries(menu):
    return [child.name for child in menu
            if child is not None and child.getRole() in ENTRY_ROLES]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--timeout", type=float, default=20)
    options = parser.parse_args()
    found = []

    def on_focus(event):
        if found or not event.detail1:
            return
        source = event.source
        if source is None or source.getRole() not in ENTRY_ROLES or source.parent is None:
            return
        found.append(entries(source.parent))
        pyatspi.Registry.stop()

    def give_up():
        pyatspi.Registry.stop()
        return False

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    GLib.timeout_add(int(options.timeout * 1000), give_up)
    GLib.idle_add(lambda: print("listening", flush=True) and False)
    pyatspi.Registry.start()
    print(json.dumps(found[0] if found else []), flush=True)
    return 0 if found else 1


if __name__ == "__main__":
    sys.exit(main())
