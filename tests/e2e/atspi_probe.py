#!/usr/bin/python3
"""Waits until the accessibility bus shows what is asked of a program's windows.

  atspi_probe.py frame NAME [busy|idle]   a frame named NAME (in that state)
  atspi_probe.py frame NAME gone          no frame named NAME any more
  atspi_probe.py dialog NAME              a modal dialog named NAME inside a frame
  atspi_probe.py press NAME               a push button named NAME, then presses it
  atspi_probe.py app NAME                 an application named NAME
  atspi_probe.py link NAME DESCRIPTION    a link named NAME with that description
  atspi_probe.py label NAME               a label named NAME (reading that text)

Exits 0 once seen, 1 with what the bus showed after 10 seconds.

  atspi_probe.py listen SECONDS           prints each busy state change as it comes, one line
                                          "APPLICATION|FRAME|0 or 1", for that long
"""
import sys
import time

import pyatspi
from gi.repository import GLib


def nodes(accessible, depth=0):
    if accessible is None or depth > 12:
        return
    yield accessible
    for i in range(accessible.childCount):
        yield from nodes(accessible.getChildAtIndex(i), depth + 1)


def frames():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        for window in app:
            if window is not None:
                yield window


def described(accessible):
    states = accessible.getState()
    flags = [name for name, state in (("busy", pyatspi.STATE_BUSY), ("modal", pyatspi.STATE_MODAL))
             if states.contains(state)]
    return f"{accessible.getRoleName()} {accessible.name!r} {flags}"


def matches(kind, name, state):
    if kind == "app":
        return any(app is not None and app.name == name for app in pyatspi.Registry.getDesktop(0))
    for window in frames():
        if kind == "frame":
            if window.getRole() != pyatspi.ROLE_FRAME or window.name != name:
                continue
            busy = window.getState().contains(pyatspi.STATE_BUSY)
            if state is None or busy == (state == "busy"):
                return True
        elif kind == "link":
            for node in nodes(window):
                if node.getRole() == pyatspi.ROLE_LINK and node.name == name and node.description == state:
                    return True
        elif kind == "label":
            for node in nodes(window):
                if node.getRole() == pyatspi.ROLE_LABEL and node.name == name:
                    return True
        elif kind == "press":
            for node in nodes(window):
                if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == name:
                    node.queryAction().doAction(0)
                    return True
        elif window.getRole() == pyatspi.ROLE_FRAME:
            for node in nodes(window):
                if (node.getRole() == pyatspi.ROLE_DIALOG and node.name == name
                        and node.getState().contains(pyatspi.STATE_MODAL)):
                    return True
    return False


def listen(seconds):
    def heard(event):
        print(f"{event.source.getApplication().name}|{event.source.name}|{event.detail1}", flush=True)

    pyatspi.Registry.registerEventListener(heard, "object:state-changed:busy")
    GLib.timeout_add(int(seconds * 1000), pyatspi.Registry.stop)
    print("listening", flush=True)
    pyatspi.Registry.start()
    return 0


def main():
    if sys.argv[1] == "listen":
        return listen(float(sys.argv[2]))
    kind, name = sys.argv[1], sys.argv[2]
    state = sys.argv[3] if len(sys.argv) > 3 else None
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            if state == "gone":
                if not matches(kind, name, None):
                    return 0
            elif matches(kind, name, state):
                return 0
        except Exception:  # a window that closed while it was read
            pass
        time.sleep(0.05)
    seen = []
    for window in frames():
        seen += [described(node) for node in nodes(window) if node.getRole() in
                 (pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG, pyatspi.ROLE_FILLER, pyatspi.ROLE_WINDOW,
                  pyatspi.ROLE_LABEL)]
    print(f"no {kind} {name!r} {state or ''}; the bus shows: {seen}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
