#!/usr/bin/python3
"""A recording fake of the desktop's notification service on the session bus.

  fake_notifications.py RECORD [--silent] [--markup]

Each Notify call is appended to RECORD as one JSON line. With --silent, Notify never answers,
as a hung service would; with --markup it says it reads markup in a body, as most daemons do.
Prints "ready" once it owns the service's name.
"""
import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

INTERFACE = "org.freedesktop.Notifications"


class Notifications(dbus.service.Object):
    def __init__(self, bus, record, silent, markup):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.record = record
        self.silent = silent
        self.markup = markup

    @dbus.service.method(INTERFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["body", "body-markup"] if self.markup else ["body"]

    @dbus.service.method(INTERFACE, in_signature="susssasa{sv}i", out_signature="u",
                         async_callbacks=("reply", "error"))
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout, reply, error):
        call = {"app_name": str(app_name), "replaces_id": int(replaces_id), "app_icon": str(app_icon),
                "summary": str(summary), "body": str(body), "actions": [str(a) for a in actions],
                "hints": {str(k): str(v) for k, v in hints.items()}, "timeout": int(timeout)}
        with open(self.record, "a", encoding="utf-8") as out:
            out.write(json.dumps(call, ensure_ascii=False) + "\n")
        if not self.silent:
            reply(dbus.UInt32(1))

    @dbus.service.method(INTERFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("fake", "sunmere-tests", "1", "1.2")


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    service = Notifications(bus, sys.argv[1], "--silent" in sys.argv[2:], "--markup" in sys.argv[2:])
    name = dbus.service.BusName(INTERFACE, bus, do_not_queue=True)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del service, name


if __name__ == "__main__":
    main()
