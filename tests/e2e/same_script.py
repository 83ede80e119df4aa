"""One script for every desktop Quillimo replays into, and what each must
see of it, in one vocabulary: X11 (the X11 probe), wlroots (the Wayland
probe on headless sway), uinput (the Wayland probe on sway in the VM) and
Windows (the wine probe). Each test turns its probe's lines into that
vocabulary with the function of its probe here and compares them with SEEN,
so the four see the same events or one of them fails.

Every point is on the first output of each desktop (sway's HEADLESS-1,
800x600 at the origin) and in each probe window (800x600 at 0,0). The first
pause gives sway in the VM, on an emulated CPU, the second it takes to set
up a new device; then 250 ms between entries, which libinput and a loaded
emulated CPU need (tests/e2e/test_uinput_vm.py says why). Replayed with
--all-buttons (the middle button and the wheel)."""

SCRIPT = [
    ["EM", "mouse left down", [100, 150], 4000],
    ["EM", "mouse left up", [100, 150], 250],
    ["EM", "mouse right down", [700, 500], 250],
    ["EM", "mouse right up", [700, 500], 250],
    ["EM", "mouse middle down", [400, 300], 250],
    ["EM", "mouse middle up", [400, 300], 250],
    # One notch toward the user.
    ["EM", "mouse wheel", [400, 300, -120], 250],
    ["EK", "key down", [160, "Lshift"], 250],
    ["EK", "key down", [65, "A"], 250],
    ["EK", "key up", [65, "A"], 250],
    ["EK", "key up", [160, "Lshift"], 250],
    ["EK", "key down", [49, "1"], 250],
    ["EK", "key up", [49, "1"], 250],
]

SEEN = [
    ("left down", 100, 150), ("left up", 100, 150),
    ("right down", 700, 500), ("right up", 700, 500),
    ("middle down", 400, 300), ("middle up", 400, 300),
    ("wheel down", 400, 300),
    ("shift down",), ("a down",), ("a up",), ("shift up",), ("1 down",), ("1 up",),
]

_KEYS = {"Shift_L": "shift", "a": "a", "A": "a", "1": "1", "exclam": "1"}


def from_x11(lines):
    """The X11 probe's lines: "button_press 1 100 150 T", "key_press a T"."""
    buttons = {"1": "left", "2": "middle", "3": "right"}
    seen = []
    for line in lines:
        words = line.split()
        kind = words[0].split("_")[1]  # press, release
        if words[0].startswith("button_"):
            x, y = int(words[2]), int(words[3])
            if words[1] in buttons:
                seen.append((f"{buttons[words[1]]} {'down' if kind == 'press' else 'up'}", x, y))
            elif words[1] == "5" and kind == "press":  # a notch is a click of 5
                seen.append(("wheel down", x, y))
        elif words[0].startswith("key_") and words[1] in _KEYS:
            seen.append((f"{_KEYS[words[1]]} {'down' if kind == 'press' else 'up'}",))
    return seen


def from_wayland(lines):
    """The Wayland probe's lines on surface 0 (HEADLESS-1, whose surface
    pixels are the layout's): a press is where the last motion or enter put
    the pointer."""
    buttons = {"272": "left", "273": "right", "274": "middle"}
    keys = {"42": "shift", "30": "a", "2": "1"}
    seen = []
    at = None
    for line in lines:
        words = line.split()
        if words[0] in ("motion", "enter") and len(words) >= 4:
            at = (round(float(words[2])), round(float(words[3])))
        elif words[0] in ("button_press", "button_release") and words[2] in buttons:
            seen.append((f"{buttons[words[2]]} {'down' if words[0] == 'button_press' else 'up'}",
                         *at))
        elif words[0] in ("axis_discrete", "axis_value120") and words[1] == "vertical":
            steps = int(words[2]) // (120 if words[0] == "axis_value120" else 1)
            seen += [("wheel down" if steps > 0 else "wheel up", *at)] * abs(steps)
        elif words[0] in ("key_press", "key_release") and words[1] in keys:
            seen.append((f"{keys[words[1]]} {'down' if words[0] == 'key_press' else 'up'}",))
    return seen


def from_wine(messages):
    """The wine probe's messages without their times: "WM_LBUTTONDOWN 100
    150", "WM_MOUSEWHEEL 400 300 -120", "WM_KEYDOWN 65"."""
    buttons = {"L": "left", "R": "right", "M": "middle"}
    keys = {"16": "shift", "65": "a", "49": "1"}
    seen = []
    for message in messages:
        words = message.split()
        name = words[0]
        if name[3:4] in buttons and name[4:10] == "BUTTON":
            seen.append((f"{buttons[name[3]]} {'down' if name.endswith('DOWN') else 'up'}",
                         int(words[1]), int(words[2])))
        elif name == "WM_MOUSEWHEEL":
            steps = int(words[3]) // 120
            seen += [("wheel up" if steps > 0 else "wheel down", int(words[1]),
                      int(words[2]))] * abs(steps)
        elif name in ("WM_KEYDOWN", "WM_KEYUP") and words[1] in keys:
            seen.append((f"{keys[words[1]]} {'down' if name == 'WM_KEYDOWN' else 'up'}",))
    return seen
