#!/usr/bin/python3
# Prints what assistive technology reads of the running vantrel over the accessibility bus:
# each result box's text and the status bar's panels and counts that are shown, one
# "name<TAB>text" per line with line ends shown as "\n". Waits up to 20 seconds for the
# program to appear.
import sys
import time

import pyatspi

BOXES = ("Directory Missing Errors", "File Missing Errors", "File Size Errors")
PANELS = ("Status message", "Run state")


def find_program():
    for _ in range(100):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.name.lower() == "vantrel":
                return app
        time.sleep(0.2)
    return None


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def main():
    app = find_program()
    if app is None:
        print("no program named vantrel on the accessibility bus", file=sys.stderr)
        return 1
    for node in walk(app):
        role = node.getRoleName()
        if node.name in BOXES and role != "panel":
            text = node.queryText()
            shown = text.getText(0, -1).replace("\n", "\\n")
            print(f"{node.name}\t{shown}")
        elif role == "label" and (node.description in PANELS or node.description in BOXES):
            # A hidden label is not read.
            if not node.getState().contains(pyatspi.STATE_SHOWING):
                continue
            print(f"{node.description}: label\t{node.name}")
    return 0


sys.exit(main())
