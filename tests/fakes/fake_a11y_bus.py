#!/usr/bin/python3
"""A stand-in for the accessibility bus's launcher on the session bus.

  fake_a11y_bus.py ADDRESS

Owns org.a11y.Bus and hands out ADDRESS from GetAddress, saying that a screen reader runs.
Prints "ready" once it owns the name.
"""
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

STATUS = "org.a11y.Status"


class Launcher(dbus.service.Object):
    def __init__(self, bus, address):
        super().__init__(bus, "/org/a11y/bus")
        self.address = address

    @dbus.service.method("org.a11y.Bus", in_signature="", out_signature="s")
    def GetAddress(self):
        return self.address

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == STATUS and name in ("IsEnabled", "ScreenReaderEnabled"):
            return dbus.Boolean(True, variant_level=1)
        raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.UnknownProperty")

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"IsEnabled": True, "ScreenReaderEnabled": True} if interface == STATUS else {}


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
session = dbus.SessionBus()
name = dbus.service.BusName("org.a11y.Bus", session)
launcher = Launcher(session, sys.argv[1])
print("ready", flush=True)
GLib.MainLoop().run()
