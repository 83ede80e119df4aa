#!/usr/bin/env python3
"""A stand-in for the three D-Bus services of mutter that the mutter backend
calls (DisplayConfig, RemoteDesktop, ScreenCast), on whatever session bus
DBUS_SESSION_BUS_ADDRESS names: it answers from a JSON file and writes one
line per call it gets, so that a test sees the messages the backend sends
and what it makes of refusals and of replies out of shape. Not mutter: the
VM test runs the real one.

  mutter_standin.py CONFIG.json LOG

CONFIG: {"layout_mode": 1, "monitors": [[x, y, scale, transform, connector,
width, height], ...], "fail": {"Method": "message", ...}, "odd_state": bool}
"ready" on standard output once the names are owned.
"""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

CONFIG = json.load(open(sys.argv[1]))
LOG = open(sys.argv[2], "a", buffering=1)
DC = "org.gnome.Mutter.DisplayConfig"
RD = "org.gnome.Mutter.RemoteDesktop"
SC = "org.gnome.Mutter.ScreenCast"
SESSION_ID = "q'\"\\{id}"  # mutter's are random printable characters
STATE = "ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv}"


def log(*words):
    print(*words, file=LOG)


def number(value):
    return f"{value:g}" if isinstance(value, float) else str(value)


def maybe_fail(method):
    if method in CONFIG.get("fail", {}):
        raise dbus.exceptions.DBusException(CONFIG["fail"][method],
                                            name="org.freedesktop.DBus.Error.Failed")


def state():
    monitors, logical = [], []
    for x, y, scale, transform, connector, width, height in CONFIG["monitors"]:
        spec = (connector, "Vendor", "Product", "0")
        modes = [("other", width // 2, height // 2, 60.0, 1.0, [1.0], {}),
                 ("current", width, height, 60.0, 1.0, [1.0, 2.0],
                  {"is-current": dbus.Boolean(True)})]
        monitors.append((spec, modes, {}))
        logical.append((x, y, float(scale), dbus.UInt32(transform), False, [spec], {}))
    return (dbus.UInt32(1), monitors, logical,
            {"layout-mode": dbus.UInt32(CONFIG.get("layout_mode", 1))})


class DisplayConfig(dbus.service.Object):
    @dbus.service.method(DC, in_signature="", out_signature=STATE)
    def GetCurrentState(self):
        log("GetCurrentState")
        return state()


class OddDisplayConfig(dbus.service.Object):
    @dbus.service.method(DC, in_signature="", out_signature="s")
    def GetCurrentState(self):
        log("GetCurrentState")
        return "not a state"


class RemoteDesktop(dbus.service.Object):
    @dbus.service.method(RD, in_signature="", out_signature="o")
    def CreateSession(self):
        log("CreateSession")
        maybe_fail("CreateSession")
        return "/org/gnome/Mutter/RemoteDesktop/Session/1"


class RemoteDesktopSession(dbus.service.Object):
    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        log("Get", interface, name)
        return dbus.String(SESSION_ID, variant_level=1)

    @dbus.service.method(RD + ".Session", in_signature="", out_signature="")
    def Start(self):
        log("Start")
        maybe_fail("Start")

    @dbus.service.method(RD + ".Session", in_signature="", out_signature="")
    def Stop(self):
        log("Stop")

    @dbus.service.method(RD + ".Session", in_signature="sdd", out_signature="")
    def NotifyPointerMotionAbsolute(self, stream, x, y):
        log("NotifyPointerMotionAbsolute", stream, number(x), number(y))
        maybe_fail("NotifyPointerMotionAbsolute")

    @dbus.service.method(RD + ".Session", in_signature="dd", out_signature="")
    def NotifyPointerMotionRelative(self, dx, dy):
        log("NotifyPointerMotionRelative", number(dx), number(dy))

    @dbus.service.method(RD + ".Session", in_signature="ib", out_signature="")
    def NotifyPointerButton(self, button, pressed):
        log("NotifyPointerButton", int(button), bool(pressed))
        maybe_fail("NotifyPointerButton")

    @dbus.service.method(RD + ".Session", in_signature="ui", out_signature="")
    def NotifyPointerAxisDiscrete(self, axis, steps):
        log("NotifyPointerAxisDiscrete", int(axis), int(steps))

    @dbus.service.method(RD + ".Session", in_signature="ub", out_signature="")
    def NotifyKeyboardKeycode(self, code, pressed):
        log("NotifyKeyboardKeycode", int(code), bool(pressed))


class ScreenCast(dbus.service.Object):
    @dbus.service.method(SC, in_signature="a{sv}", out_signature="o")
    def CreateSession(self, options):
        log("ScreenCast.CreateSession", "same-session" if
            options.get("remote-desktop-session-id") == SESSION_ID else "other-session")
        return "/org/gnome/Mutter/ScreenCast/Session/1"


class ScreenCastSession(dbus.service.Object):
    streams = 0

    @dbus.service.method(SC + ".Session", in_signature="sa{sv}", out_signature="o")
    def RecordMonitor(self, connector, properties):
        ScreenCastSession.streams += 1
        log("RecordMonitor", connector)
        return f"/org/gnome/Mutter/ScreenCast/Stream/{connector.replace('-', '_')}"


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
keep = [dbus.service.BusName(name, bus) for name in (DC, RD, SC)]
objects = [
    (OddDisplayConfig if CONFIG.get("odd_state") else DisplayConfig)(
        bus, "/org/gnome/Mutter/DisplayConfig"),
    RemoteDesktop(bus, "/org/gnome/Mutter/RemoteDesktop"),
    RemoteDesktopSession(bus, "/org/gnome/Mutter/RemoteDesktop/Session/1"),
    ScreenCast(bus, "/org/gnome/Mutter/ScreenCast"),
    ScreenCastSession(bus, "/org/gnome/Mutter/ScreenCast/Session/1"),
]
print("ready", flush=True)
GLib.MainLoop().run()
