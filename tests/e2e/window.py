"""The running window, seen from outside: finding it on the X server, its
properties, and clicking its controls where the window lays them out."""

import json
import os
import re
import subprocess
import time

# Every control of the window: (x, y, width, height) within the panel, and
# its text at start.
CONTROLS = {
    "btrecord": (202, 12, 56, 32, "录制"),
    "btrun": (274, 12, 56, 32, "启动"),
    "tnumrd": (17, 135, 100, 36, "ready.."),
    "tstop": (25, 332, 183, 18, "If you want to stop it, Press F12"),
    "stimes": (206, 101, 45, 18, 1),
    "staticText2": (203, 61, 136, 26, "执行次数(0为无限循环)"),
    "textCtrl1": (24, 296, 40, 22, "119"),
    "textCtrl2": (80, 296, 36, 22, "123"),
    "staticText3": (17, 20, 40, 32, "脚本"),
    "choice_script": (79, 15, 108, 25, None),
    "staticText1": (16, 63, 56, 24, "启动热键"),
    "staticText4": (16, 102, 56, 32, "终止热键"),
    "choice_start": (79, 58, 108, 25, "F8"),
    "choice_stop": (79, 98, 108, 25, "F12"),
}
KEYS = [f"F{n}" for n in range(3, 13)]
# The labels in English (po/en.po); the other controls read the same in both.
ENGLISH = {"btrecord": "Record", "btrun": "Start", "staticText2": "Times (0: endless)",
           "staticText3": "Script", "staticText1": "Start on", "staticText4": "Stop on"}
CHINESE = {name: CONTROLS[name][4] for name in ENGLISH}

# Centres of controls, in client (panel) coordinates.
BTRECORD = (202 + 28, 12 + 16)
BTRUN = (274 + 28, 12 + 16)
CHOICE_SCRIPT = (79 + 54, 15 + 12)
CHOICE_START = (79 + 54, 58 + 12)
CHOICE_STOP = (79 + 54, 98 + 12)


def xdotool(server, *args, check=True):
    return subprocess.run(["xdotool", *args], env=server.env(), capture_output=True, text=True,
                          check=check)


def find_window(server, name="^Quillimo$", timeout=30, proc=None):
    """The id of the visible top-level window whose title matches."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        done = xdotool(server, "search", "--onlyvisible", "--name", name, check=False)
        ids = done.stdout.split()
        if ids:
            return ids[-1]
        if proc is not None and proc.poll() is not None:
            raise AssertionError(f"quillimo ended with {proc.returncode}: {proc.stderr.read()}")
        time.sleep(0.1)
    raise AssertionError(f"no window named {name} appeared")


def geometry(server, window):
    """(x, y, width, height) of the window's client area on the root.
    (xwininfo, not xdotool: under openbox xdotool adds the title bar twice.)"""
    out = subprocess.run(["xwininfo", "-id", window], env=server.env(), capture_output=True,
                         text=True, check=True).stdout
    def field(name):
        return int(re.search(name + r":\s+(-?\d+)", out).group(1))
    return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
            field("Height"))


def xprop(server, window, *props):
    return subprocess.run(["xprop", "-id", window, *props], env=server.env(), capture_output=True,
                          text=True).stdout


def net_wm_state(server, window):
    return xprop(server, window, "_NET_WM_STATE")


def is_viewable(server, window):
    out = subprocess.run(["xwininfo", "-id", window], env=server.env(), capture_output=True,
                         text=True).stdout
    return "IsViewable" in out


def click_control(server, window, control, button=1):
    x, y, _, _ = geometry(server, window)
    click_at(server, x + control[0], y + control[1], button)


def click_at(server, x, y, button=1):
    # One xdotool run, no --sync: the server takes the move and the click in
    # order anyway, and --sync waits ~15 s when the pointer is there already.
    xdotool(server, "mousemove", str(x), str(y), "click", str(button))


def focus(server, name):
    """Gives the keyboard focus to the top-level window whose title is `name`
    (the probe must have it before its barrier key is typed)."""
    ids = xdotool(server, "search", "--onlyvisible", "--name", f"^{name}$").stdout.split()
    xdotool(server, "windowactivate", "--sync", ids[-1], check=False)
    xdotool(server, "windowfocus", "--sync", ids[-1], check=False)


def screenshot(server, window, name):
    """Saves a picture of the window for a person to look at (no pixel
    comparison): into $QUILLIMO_E2E_OUT, or the temporary folder."""
    folder = os.environ.get("QUILLIMO_E2E_OUT") or "/tmp/quillimo-e2e-shots"
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name + ".png")
    subprocess.run(["import", "-window", window, path], env=server.env(), capture_output=True)
    return path


def wait_until(predicate, timeout=10, interval=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    raise AssertionError(f"timed out waiting for {what}")


def ui_report(path):
    """The window's own report of its controls (QUILLIMO_UI_REPORT): name ->
    x, y, width, height, shown, and label, value or items and selection."""
    def read():
        try:
            with open(path) as f:
                return json.load(f)["controls"]
        except (OSError, ValueError):
            return None
    return wait_until(read, what="the window's report")


def script_files(workdir):
    folder = os.path.join(workdir, "scripts")
    return sorted(n for n in os.listdir(folder) if n.endswith(".txt"))


ENTRY_LINE = re.compile(r'^ \["(EM|EK)", "[a-z0-9 ]+", \[-?\d+, ("[^"]*"|-?\d+)\], -?\d+\](, )?$')
