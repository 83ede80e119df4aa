#!/usr/bin/env python3
"""Checks that the layers include only what they may: each folder's
project includes against the table below, and that OS and toolkit headers
appear only in their rooms. Run by tools/test.sh; prints every break.

The build enforces the same table on the libraries (quillimo_layer in
cmake/layers.cmake: each library's include path holds only the rooms it
may use); this check also holds the tests beside the code to their layer,
the exceptions of single files (app/ uses only ui/gui_main.h of ui/, the
chooser), and the OS headers.

platform/ is layered within: its top holds the interfaces alone, which
every platform has (and the pieces of no OS every platform shares: the key
names, the scan codes, the stop hooks); platform/linux holds what the Linux
backends share and the top's POSIX implementations (clock_posix.cc,
guardian_posix.cc, desktop_posix.cc, choose_posix.cc), platform/win32 the
Win32 backend and the top's Win32 implementations (win32_clock.cc,
guardian_win32.cc, choose_win32.cc). Below everything, vocabulary/ holds the
words hook events and script entries share, so that neither platform/ nor
script/ includes the other.

The rooms of the OS headers: platform/x11 (Xlib), platform/wayland
(libwayland and the protocols' generated headers), platform/win32
(<windows.h>), the kernel's <linux/...> in platform/evdev, xkbcommon in
platform/wayland and platform/evdev, GIO in platform/remote_desktop (D-Bus)
and platform/evdev (GSettings, the desktop's pointer settings), POSIX in
the Linux rooms, and, in any layer, a file whose name ends in _posix or
_win32 (ninja's convention: script/save_win32.cc saves with an ACL, app/
interrupt_posix.cc handles signals). wx belongs to ui/. The chooser,
platform/linux/choose_posix.cc, is the one file that sees every Linux
backend. Tests, benchmarks and the fuzz target are outside the layers and
may use anything.

With --build DIR, also checks the build's include paths (DIR's
compile_commands.json) against the same table: every file of a layer is
compiled with a view of quillimo_layer's, the view holds no room beyond
the tables of its library's files, what a library shows its users
(layers/<target>/interface) none beyond its own, and no other include
directory reaches a room (the source root on a library's path would undo
the layers without a compile failing).
"""

import json
import os
import re
import shlex
import subprocess
import sys

# Folder -> the project folders its files may include (their own included;
# vocabulary/, the bottom, is open to every layer). "platform" is the
# interfaces alone (platform/*.h), not the backends nor what the Linux ones
# share (platform/linux).
LAYERS = {
    "vocabulary": {"vocabulary"},
    "platform": {"platform"},
    "platform/fake": {"platform", "platform/fake"},
    # Code the Linux backends share (POSIX only).
    "platform/linux": {"platform", "platform/linux"},
    "platform/x11": {"platform", "platform/linux", "platform/x11"},
    "platform/win32": {"platform", "platform/win32"},
    "platform/wayland": {"platform", "platform/linux", "platform/wayland"},
    "platform/evdev": {"platform", "platform/linux", "platform/evdev"},
    # mutter's RemoteDesktop speaks the kernel's codes: the pure translation
    # of platform/evdev (uinput_events.h, xkb_keycodes.h) is shared.
    "platform/remote_desktop": {"platform", "platform/linux", "platform/remote_desktop",
                                "platform/evdev"},
    "state": {"state", "platform"},
    "script": {"script"},
    "playback": {"playback", "state", "script", "platform"},
    "recording": {"recording", "state", "script", "platform"},
    # The options' table and stored forms: they name playback's speeds.
    "options": {"options", "playback", "script", "platform"},
    "session": {"session", "options", "recording", "playback", "state", "script", "platform"},
    "ui": {"ui", "session", "options", "recording", "playback", "state", "script", "platform"},
    "app": {"app", "ui", "session", "options", "playback", "script", "platform"},
}
# The words that hook events and script entries share, below every layer.
BOTTOM = {"vocabulary"}
# What a unit test beside the code may include besides its layer's table.
TEST_EXTRA = {"platform/fake", "tests/unit"}
# The one include of ui/ that app/ may use: the entry of the window.
APP_UI = {"ui/gui_main.h"}
# The file that picks a Linux session's backend, and the rooms it reaches.

CHOOSER = {"platform/linux/choose_posix.cc": {"platform/x11", "platform/wayland",
                                              "platform/evdev", "platform/remote_desktop"}}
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


def rooms_shown(folder):
    """The rooms whose headers an include directory reaches."""
    return {room for room in LAYERS
            if os.path.isdir(os.path.join(folder, room)) and
            any(name.endswith(".h") for name in os.listdir(os.path.join(folder, room)))}


def include_dirs(command):
    args = shlex.split(command)
    dirs = []
    for i, arg in enumerate(args):
        for flag in ("-I", "-isystem", "-iquote", "-idirafter"):
            if arg == flag and i + 1 < len(args):
                dirs.append(args[i + 1])
            elif arg.startswith(flag) and len(arg) > len(flag) and \
                    (flag == "-I" or arg[len(flag)] == "/"):
                dirs.append(arg[len(flag):])
    return dirs


def check_build(root, build):
    """The breaks of the build's include paths, and the compile commands read."""
    root = os.path.realpath(root)
    build = os.path.realpath(build)
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        commands = json.load(f)
    breaks = []
    views = {}    # a library's view -> the rooms it shows
    allowed = {}  # a library -> what its files' tables allow together
    shown = {}    # a library's interface -> the rooms it shows
    for entry in commands:
        path = os.path.relpath(os.path.realpath(os.path.join(entry["directory"], entry["file"])),
                               root)
        layer = layer_of(path) if not path.startswith("..") else None
        owner = re.search(r"CMakeFiles/([^/ ]+)\.dir/", entry["command"])
        if layer is None or (owner and owner.group(1) == "quillimo_tests"):
            continue  # outside the layers: tests, benchmarks, generated code
        if not path.endswith(".cc"):
            continue  # resources (platform/win32/manifest.rc) include no room
        own_view = None
        for folder in include_dirs(entry["command"]):
            folder = os.path.realpath(os.path.join(entry["directory"], folder))
            if not (folder.startswith(root + os.sep) or folder == root or
                    folder.startswith(build + os.sep)):
                continue  # the system's and the toolkits' headers
            m = re.search(r"/layers/([^/]+)/(view|interface)$", folder)
            rooms = rooms_shown(folder)
            if m and m.group(2) == "view":
                own_view = m.group(1)
                views[own_view] = rooms
            elif m:
                shown[m.group(1)] = rooms
            elif rooms:
                breaks.append(f"{path}: {folder} on its include path shows "
                              f"{', '.join(sorted(rooms))} outside the layers' views")
        if own_view is None:
            breaks.append(f"{path}: compiled without a layer's view (quillimo_layer)")
            continue
        allowed.setdefault(own_view, set()).update(
            LAYERS[layer] | BOTTOM | CHOOSER.get(path, set()))
    for target, rooms in sorted(views.items()):
        extra = rooms - allowed[target]
        if extra:
            breaks.append(f"{target}: its view shows {', '.join(sorted(extra))}, which its "
                          f"files may not include")
    for target, rooms in sorted(shown.items()):
        # A library of headers alone compiles nothing: it may show the bottom.
        extra = rooms - allowed.get(target, BOTTOM)
        if extra:
            breaks.append(f"{target}: shows its users {', '.join(sorted(extra))}, which its "
                          f"own files may not include")
    return breaks, len(commands)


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
        allowed = set(LAYERS[layer]) | BOTTOM | (TEST_EXTRA if is_test else set()) | \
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
    if "--build" in sys.argv:
        build_breaks, count = check_build(root, sys.argv[sys.argv.index("--build") + 1])
        for b in build_breaks:
            print(b)
        if build_breaks:
            print(f"include paths: 0 passed, 1 failed ({len(build_breaks)} out of place)")
            return 1
        print(f"include paths: 1 passed, 0 failed ({count} compile commands)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
