#!/usr/bin/env python3
"""Stands in for systemd-logind on the test VM's system bus (there is no
systemd there): one session "1" of UID on seat0, always active, whose
TakeDevice opens a DRM or input node as root and hands its descriptor to the
compositor, as logind does. libsystemd's sd_session_* calls read the file
/run/systemd/sessions/1, which the guest writes beside this.

  fake_logind.py UID LOG

Prints "ready" once it owns org.freedesktop.login1.
"""

import os
import stat
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PROPERTIES = "org.freedesktop.DBus.Properties"
LOGIN1 = "org.freedesktop.login1"
SESSION_PATH = "/org/freedesktop/login1/session/_31"
SEAT_PATH = "/org/freedesktop/login1/seat/seat0"
# Only what a compositor may take: the display cards and the input nodes.
ALLOWED = ("/dev/dri/", "/dev/input/")


class Log:
    def __init__(self, path):
        self.file = open(path, "a", buffering=1)

    def __call__(self, *words):
        print(*words, file=self.file)


def node_of(major, minor):
    """The character device node of MAJOR:MINOR, if it is one we hand out."""
    if not (0 <= major < 4096 and 0 <= minor < (1 << 20)):
        return None
    try:
        with open(f"/sys/dev/char/{major}:{minor}/uevent") as f:
            text = f.read(4096)
    except OSError:
        return None
    names = [line.split("=", 1)[1] for line in text.splitlines() if line.startswith("DEVNAME=")]
    if len(names) != 1 or ".." in names[0]:
        return None
    path = "/dev/" + names[0]
    if not path.startswith(ALLOWED):
        return None
    try:
        info = os.stat(path)
    except OSError:
        return None
    if not stat.S_ISCHR(info.st_mode) or info.st_rdev != os.makedev(major, minor):
        return None
    return path


def properties_of(table, interface, wanted):
    if interface not in ("", wanted):
        return {}
    return table


class Manager(dbus.service.Object):
    def __init__(self, bus, log, uid):
        super().__init__(bus, "/org/freedesktop/login1")
        self.log, self.uid, self.inhibitors = log, uid, []

    @dbus.service.method(LOGIN1 + ".Manager", in_signature="s", out_signature="o")
    def GetSession(self, session_id):
        self.log("GetSession", session_id)
        return dbus.ObjectPath(SESSION_PATH)

    @dbus.service.method(LOGIN1 + ".Manager", in_signature="u", out_signature="o")
    def GetSessionByPID(self, pid):
        self.log("GetSessionByPID", pid)
        return dbus.ObjectPath(SESSION_PATH)

    @dbus.service.method(LOGIN1 + ".Manager", in_signature="s", out_signature="o")
    def GetSeat(self, seat_id):
        return dbus.ObjectPath(SEAT_PATH)

    @dbus.service.method(LOGIN1 + ".Manager", in_signature="", out_signature="a(susso)")
    def ListSessions(self):
        return [("1", dbus.UInt32(self.uid), "user", "seat0", dbus.ObjectPath(SESSION_PATH))]

    @dbus.service.method(LOGIN1 + ".Manager", in_signature="ssss", out_signature="h")
    def Inhibit(self, what, who, why, mode):
        # The caller holds the read end for as long as it inhibits; the
        # write end stays here (a few, at most: one per caller's request).
        read_end, write_end = os.pipe()
        self.inhibitors = self.inhibitors[-15:] + [write_end]
        reply = dbus.types.UnixFd(read_end)
        os.close(read_end)
        return reply

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return properties_of({"IdleHint": False, "PreparingForSleep": False,
                              "PreparingForShutdown": False, "Docked": False, "LidClosed": False,
                              "OnExternalPower": True}, interface, LOGIN1 + ".Manager")


class Session(dbus.service.Object):
    def __init__(self, bus, path, log, uid):
        super().__init__(bus, path)
        self.log = log
        self.properties = {
            "Id": "1", "Name": "user", "Active": True, "State": "active", "Type": "wayland",
            "Class": "user", "Remote": False, "Service": "", "Desktop": "",
            "VTNr": dbus.UInt32(0), "Leader": dbus.UInt32(1), "IdleHint": False,
            "LockedHint": False,
            "Seat": dbus.Struct(("seat0", dbus.ObjectPath(SEAT_PATH)), signature="so"),
            "User": dbus.Struct((dbus.UInt32(uid),
                                 dbus.ObjectPath(f"/org/freedesktop/login1/user/_{uid}")),
                                signature="uo"),
        }

    @dbus.service.method(LOGIN1 + ".Session", in_signature="b")
    def TakeControl(self, force):
        self.log("TakeControl", bool(force))

    @dbus.service.method(LOGIN1 + ".Session")
    def ReleaseControl(self):
        self.log("ReleaseControl")

    @dbus.service.method(LOGIN1 + ".Session", in_signature="uu", out_signature="hb")
    def TakeDevice(self, major, minor):
        path = node_of(int(major), int(minor))
        self.log("TakeDevice", major, minor, path)
        if path is None:
            raise dbus.exceptions.DBusException(f"no device {major}:{minor} to hand out",
                                                name=LOGIN1 + ".NoSuchDevice")
        fd = os.open(path, os.O_RDWR | os.O_CLOEXEC | os.O_NONBLOCK | os.O_NOCTTY)
        reply = dbus.types.UnixFd(fd)  # a duplicate: ours is closed at once
        os.close(fd)
        return reply, False

    @dbus.service.method(LOGIN1 + ".Session", in_signature="uu")
    def ReleaseDevice(self, major, minor):
        self.log("ReleaseDevice", major, minor)

    @dbus.service.method(LOGIN1 + ".Session", in_signature="uu")
    def PauseDeviceComplete(self, major, minor):
        pass

    # Never sent (the session never goes inactive), but clients subscribe.
    @dbus.service.signal(LOGIN1 + ".Session", signature="uus")
    def PauseDevice(self, major, minor, kind):
        pass

    @dbus.service.signal(LOGIN1 + ".Session", signature="uuh")
    def ResumeDevice(self, major, minor, fd):
        pass

    @dbus.service.method(LOGIN1 + ".Session")
    def Activate(self):
        pass

    @dbus.service.method(LOGIN1 + ".Session", in_signature="s")
    def SetType(self, kind):
        pass

    @dbus.service.method(LOGIN1 + ".Session", in_signature="b")
    def SetIdleHint(self, idle):
        pass

    @dbus.service.method(LOGIN1 + ".Session", in_signature="b")
    def SetLockedHint(self, locked):
        pass

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.properties[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return properties_of(self.properties, interface, LOGIN1 + ".Session")


class Seat(dbus.service.Object):
    TABLE = {"Id": "seat0", "CanTTY": False, "CanGraphical": True,
                  "ActiveSession": dbus.Struct(("1", dbus.ObjectPath(SESSION_PATH)),
                                               signature="so")}

    @dbus.service.method(LOGIN1 + ".Seat", in_signature="u")
    def SwitchTo(self, vt):
        pass

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.TABLE[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return properties_of(self.TABLE, interface, LOGIN1 + ".Seat")


def main():
    if len(sys.argv) != 3 or not sys.argv[1].isdigit():
        sys.exit("usage: fake_logind.py UID LOG")
    uid, log = int(sys.argv[1]), Log(sys.argv[2])
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SystemBus()
    name = dbus.service.BusName(LOGIN1, bus)
    keep = [Manager(bus, log, uid), Seat(bus, SEAT_PATH), Seat(bus, SEAT_PATH[:-5] + "auto")]
    # Clients also ask for their own session by the "self" and "auto" names.
    for leaf in ("_31", "self", "auto"):
        keep.append(Session(bus, "/org/freedesktop/login1/session/" + leaf, log, uid))
    log("ready", name.get_name())
    print("ready", flush=True)
    GLib.MainLoop().run()
    del keep


if __name__ == "__main__":
    main()
