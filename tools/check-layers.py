#!/usr/bin/env python3
"""Checks that the layers include only what they may: each folder's
project includes against the table below, and that OS and toolkit headers
appear only in their rooms. Run by tools/test.sh; prints every break.

The rooms of the OS headers: platform/x11 (Xlib), platform/wayland
(libwayland and the protocols' generated headers), platform/win32
(<windows.h>), the kernel's <linux/...> in platform/evdev, xkbcommon in
platform/wayland and platform/evdev, GIO in platform/remote_desktop (D-Bus)
and platform/evdev (GSettings, the desktop's pointer settings), POSIX in the Linux rooms, and, in any
layer, a file whose name ends in _posix or _win32
(ninja's convention: script/save_win32.cc saves with an ACL, app/
interrupt_posix.cc handles signals). wx belongs to ui/. The chooser,
platform/choose_posix.cc, is the one file that sees every Linux backend.
Tests, benchmarks and the fuzz target are outside the layers and may use
anything.
"""

import os
import re
import subprocess
import sys

# Folder -> the project folders its files may include (their own included).
# "platform" is the interfaces alone (platform/*.h), not the backends.
LAYERS = {
    "platform": {"platform"},
    "platform/fake": {"platform", "platform/fake"},
    # Code the Linux backends share (POSIX only).
    "platform/linux": {"platform", "platform/linux"},
    "platform/x11": {"platform", "platform/x11", "platform/linux"},
    "platform/win32": {"platform", "platform/win32"},
    "platform/wayland": {"platform", "platform/wayland"},
    "platform/evdev": {"platform", "platform/evdev", "platform/linux"},
    # mutter's RemoteDesktop speaks the kernel's codes: the pure translation
    # of platform/evdev (uinput_events.h, xkb_keycodes.h) is shared.
    "platform/remote_desktop": {"platform", "platform/remote_desktop", "platform/evdev"},
    "state": {"state", "platform"},
    "script": {"script"},
    "playback": {"playback", "state", "script", "platform"},
    "recording": {"recording", "state", "script", "platform"},
    "ui": {"ui", "recording", "playback", "state", "script", "platform"},
    "app": {"app", "ui", "playback", "script", "platform"},
}
# What a unit test beside the code may include besides its layer's table.
TEST_EXTRA = {"platform/fake", "tests/unit"}
# The one include of ui/ that app/ may use: the entry of the window. And the
# one of script/ that platform/ may use: the words that hook events and
# script entries share (a leaf header).
APP_UI = {"ui/gui_main.h"}
PLATFORM_SCRIPT = {"script/entry_names.h"}
# The file that picks a Linux session's backend, and the rooms it reaches.
CHOOSER = {"platform/choose_posix.cc": {"platform/x11", "platform/wayland", "platform/evdev",
                                        "platform/remote_desktop"}}
LINUX_ROOMS = ("platform/linux", "platform/x11", "platform/wayland", "platform/evdev",
               "platform/remote_desktop")

POSIX = re.compile(r"<(unistd|poll|fcntl|signal|dlfcn|pthread|termios)\.h>|<sys/")
X11 = re.compile(r"<X11/")
WINDOWS = re.compile(r"<(windows|winbase|winuser|aclapi|sddl|shlobj|mmsystem|io)\.h>",
                     re.IGNORECASE)
WX = re.compile(r"<wx/")
WAYLAND = re.compile(r"<wayland-[a-z-]+\.h>")
# wayland-scanner's output, found on the build's include path.
GENERATED = re.compile(r'^"[a-z0-9-]+-client-protocol\.h"$')
XKB = re.compile(r"<xkbcommon/")
# The kernel's own interface (linux/uinput.h, linux/input-event-codes.h).
KERNEL = re.compile(r"<linux/")
LIBEVDEV = re.compile(r"<libevdev/|<libinput\.h>")
GIO = re.compile(r"<(gio|glib|glib-object)[/.]")


def layer_of(path):
    folder = os.path.dirname(path)
    while folder and folder not in LAYERS:
        folder = os.path.dirname(folder)
    return folder or None


def include_folder(target):
    """platform/x11/x11_keymap.h -> platform/x11; platform/input.h -> platform."""
    folder = os.path.dirname(target)
    return folder


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    files = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard",
                            "*.cc", "*.h"], cwd=root, capture_output=True, text=True,
                           check=True).stdout.split()
    files = sorted(f for f in set(files) if os.path.exists(os.path.join(root, f)))
    breaks = []
    table = {}
    for path in files:
        layer = layer_of(path)
        if layer is None:
            continue  # tests/, bench/, fuzz/
        name = os.path.splitext(os.path.basename(path))[0]
        is_test = name.endswith("_test")
        suffix = name.removesuffix("_test")
        allowed = set(LAYERS[layer]) | (TEST_EXTRA if is_test else set()) | \
            CHOOSER.get(path, set())
        with open(os.path.join(root, path), encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                m = re.match(r'\s*#\s*include\s+([<"][^>"]+[>"])', line)
                if not m:
                    continue
                spec = m.group(1)
                where = f"{path}:{number}: {spec}"
                if GENERATED.match(spec):
                    if layer != "platform/wayland":
                        breaks.append(f"{where}: Wayland protocol headers belong to "
                                      f"platform/wayland")
                    continue
                if spec.startswith('"'):
                    target = spec.strip('"')
                    folder = include_folder(target)
                    table.setdefault(layer, set()).add(folder)
                    if layer == "app" and folder == "ui" and target not in APP_UI:
                        breaks.append(f"{where}: app/ uses only {', '.join(sorted(APP_UI))} of ui/")
                    elif layer.startswith("platform") and target in PLATFORM_SCRIPT:
                        pass
                    elif folder not in allowed:
                        breaks.append(f"{where}: {layer}/ may not include {folder}/")
                    continue
                if X11.search(spec) and layer != "platform/x11" and not suffix.endswith("_posix"):
                    breaks.append(f"{where}: X11 headers belong to platform/x11")
                if WINDOWS.search(spec) and layer != "platform/win32" and \
                        not suffix.endswith("_win32"):
                    breaks.append(f"{where}: Windows headers belong to platform/win32 or a "
                                  f"*_win32 file")
                if POSIX.search(spec) and layer not in LINUX_ROOMS and \
                        not suffix.endswith("_posix"):
                    breaks.append(f"{where}: POSIX headers belong to the Linux rooms "
                                  f"({', '.join(LINUX_ROOMS)}) or a *_posix file")
                if WAYLAND.search(spec) and layer != "platform/wayland":
                    breaks.append(f"{where}: Wayland headers belong to platform/wayland")
                if XKB.search(spec) and layer not in ("platform/wayland", "platform/evdev"):
                    breaks.append(f"{where}: xkbcommon belongs to platform/wayland and "
                                  f"platform/evdev")
                if KERNEL.search(spec) and layer != "platform/evdev":
                    breaks.append(f"{where}: the kernel's headers belong to platform/evdev")
                if LIBEVDEV.search(spec) and layer != "platform/evdev":
                    breaks.append(f"{where}: libevdev and libinput belong to platform/evdev")
                if GIO.search(spec) and layer not in ("platform/remote_desktop", "platform/evdev"):
                    breaks.append(f"{where}: GLib and GIO belong to platform/remote_desktop and "
                                  "platform/evdev")
                if WX.search(spec) and layer != "ui":
                    breaks.append(f"{where}: wx belongs to ui/")
    if "--table" in sys.argv:
        for layer in sorted(table):
            print(f"  {layer:15} includes {', '.join(sorted(table[layer]))}")
    for b in breaks:
        print(b)
    if breaks:
        print(f"layers: 0 passed, 1 failed ({len(breaks)} includes out of place)")
        return 1
    print(f"layers: 1 passed, 0 failed ({len(files)} files)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
