#!/usr/bin/env python3
"""Lays out mutter's monitors through org.gnome.Mutter.DisplayConfig (the
session bus): the virtual monitor (Meta-0) at scale 2 at the origin, the DRM
one right of it at scale 1 and primary. Prints, as JSON, the layout mode
(1 logical, 2 physical) and each logical monitor's connector, place and
scale as mutter then reports them."""
import json

from gi.repository import Gio, GLib

NAME, PATH = "org.gnome.Mutter.DisplayConfig", "/org/gnome/Mutter/DisplayConfig"
bus = Gio.bus_get_sync(Gio.BusType.SESSION)


def call(method, args=None):
    return bus.call_sync(NAME, PATH, NAME, method, args, None, Gio.DBusCallFlags.NONE, 30000,
                         None).unpack()


def current_mode(modes):
    for flag in ("is-current", "is-preferred"):
        chosen = [m for m in modes if m[6].get(flag)]
        if chosen:
            return chosen[0]
    return modes[0]


serial, monitors, _, properties = call("GetCurrentState")
mode = properties.get("layout-mode", 1)
chosen = {spec[0]: current_mode(modes) for spec, modes, _ in monitors}
scaled = next(c for c in chosen if c.startswith("Meta-"))
drm = next(c for c in chosen if not c.startswith("Meta-"))
# In the physical layout mode places are device pixels; in the logical one a
# scale-2 monitor takes half its width.
width = chosen[scaled][1] if mode == 2 else chosen[scaled][1] // 2
logical = [(0, 0, 2.0, 0, False, [(scaled, chosen[scaled][0], {})]),
           (width, 0, 1.0, 0, True, [(drm, chosen[drm][0], {})])]
call("ApplyMonitorsConfig",
     GLib.Variant("(uua(iiduba(ssa{sv}))a{sv})", (serial, 1, logical, {})))
_, monitors, logical, properties = call("GetCurrentState")
sizes = {spec[0]: current_mode(modes)[1:3] for spec, modes, _ in monitors}
print(json.dumps({
    "layout-mode": properties.get("layout-mode", 1),
    "monitors": [{"connector": m[5][0][0], "x": m[0], "y": m[1], "scale": m[2],
                  "mode": list(sizes[m[5][0][0]]), "primary": m[4]} for m in logical]}))
