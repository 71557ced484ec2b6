#!/usr/bin/env python3
"""Prints, as a JSON list, the texts of the labels in the windows of the program with process
id PID, and of its text fields as "text field: <text>", read from the accessibility bus of the
session bus in DBUS_SESSION_BUS_ADDRESS; an empty list while the program is not on that bus.

Usage: accessible_labels.py --pid PID
"""

import argparse
import json
import sys

import pyatspi

# Deep enough for a main window's tool bar; the web page's own tree is not walked.
MAX_DEPTH = 8


def label_texts(accessible, depth=0):
    if accessible is None or depth > MAX_DEPTH:
        return []
    role = accessible.getRole()
    if role == pyatspi.ROLE_LABEL:
        try:
            text = accessible.queryText()
            return [text.getText(0, text.characterCount)]
        except NotImplementedError:
            return [accessible.name]
    if role in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY):
        # What a text field holds, so that a test failing on a label shows what was typed.
        try:
            text = accessible.queryText()
            return ["text field: " + text.getText(0, text.characterCount)]
        except NotImplementedError:
            return []
    if role in (pyatspi.ROLE_DOCUMENT_WEB, pyatspi.ROLE_DOCUMENT_FRAME):
        return []
    texts = []
    for child in accessible:
        texts.extend(label_texts(child, depth + 1))
    return texts


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pid", type=int, required=True)
    options = parser.parse_args()
    texts = []
    for application in pyatspi.Registry.getDesktop(0):
        if application is not None and application.get_process_id() == options.pid:
            texts.extend(label_texts(application))
    print(json.dumps(texts), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
