#!/usr/bin/python3
"""Waits until the accessibility bus shows what is asked of a program's windows.

  atspi_probe.py frame NAME [busy|idle]   a frame named NAME (in that state)
  atspi_probe.py frame NAME gone          no frame named NAME any more
  atspi_probe.py dialog NAME              a modal dialog named NAME inside a frame
  atspi_probe.py press NAME               a push button named NAME, then presses it
  atspi_probe.py app NAME                 an application named NAME
  atspi_probe.py described ROLE NAME DESCRIPTION
                                          an object of that role ("link", "push button",
                                          "frame") named NAME with that description
  atspi_probe.py focused NAME DESCRIPTION the focused object, named NAME with that description
  atspi_probe.py label NAME               a label named NAME (reading that text)

Exits 0 once seen, 1 with what the bus showed after 10 seconds.

  atspi_probe.py listen SECONDS           prints, for that long, one line per event as it comes:
                                          "busy|FRAME|0 or 1" for a busy state change,
                                          "shown|FRAME" for a frame shown, and
                                          "description|NAME|TEXT" for a new description, TEXT
                                          as the event carries it ("-" for none but the object)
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
    described_as = f" described {accessible.description!r}" if accessible.description else ""
    focused = " focused" if states.contains(pyatspi.STATE_FOCUSED) else ""
    return f"{accessible.getRoleName()} {accessible.name!r}{described_as}{focused} {flags}"


def any_node(test):
    return any(test(node) for window in frames() for node in nodes(window))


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
        source = event.source
        if event.type == "object:state-changed:busy":
            print(f"busy|{source.name}|{event.detail1}", flush=True)
        elif event.type == "object:state-changed:showing":
            if event.detail1 and source.getRole() == pyatspi.ROLE_FRAME:
                print(f"shown|{source.name}", flush=True)
        else:
            text = event.any_data if isinstance(event.any_data, str) else "-"
            print(f"description|{source.name}|{text}", flush=True)

    pyatspi.Registry.registerEventListener(heard, "object:state-changed:busy", "object:state-changed:showing",
                                           "object:property-change:accessible-description")
    GLib.timeout_add(int(seconds * 1000), pyatspi.Registry.stop)
    print("listening", flush=True)
    pyatspi.Registry.start()
    return 0


def seen_for(words):
    """What to wait for: a test that holds once the bus shows what the words ask for."""
    kind = words[0]
    if kind == "described":
        role, name, description = words[1:4]
        return lambda: any_node(lambda node: node.getRoleName() == role and node.name == name
                                and node.description == description)
    if kind == "focused":
        name, description = words[1:3]
        return lambda: any_node(lambda node: node.getState().contains(pyatspi.STATE_FOCUSED)
                                and node.name == name and node.description == description)
    name = words[1]
    state = words[2] if len(words) > 2 else None
    if state == "gone":
        return lambda: not matches(kind, name, None)
    return lambda: matches(kind, name, state)


def main():
    if sys.argv[1] == "listen":
        return listen(float(sys.argv[2]))
    kind = sys.argv[1]
    seen_yet = seen_for(sys.argv[1:])
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            if seen_yet():
                return 0
        except Exception:  # a window that closed while it was read
            pass
        time.sleep(0.05)
    seen = []
    for window in frames():
        seen += [described(node) for node in nodes(window) if node.getRole() in
                 (pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG, pyatspi.ROLE_FILLER, pyatspi.ROLE_WINDOW,
                  pyatspi.ROLE_LABEL) or (kind in ("described", "focused") and node.description)]
    asked = " ".join(repr(word) for word in sys.argv[2:])
    print(f"no {kind} {asked}; the bus shows: {seen}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
