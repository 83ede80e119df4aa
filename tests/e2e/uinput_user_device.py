#!/usr/bin/env python3
"""A user's keyboard and mouse, made with uinput in the test VM: plugged in,
it waits until the process PID has opened its event node (the hook facility
under test, which must find a device plugged in while it runs), types Shift+A,
clicks with a motion in the same frame, turns a high-resolution wheel by two
halves of a notch, taps F12 and is unplugged. With STEPS, it does those
instead: a key to tap (F8, F9, F12, A), a pause (wait2000, in ms), a motion
(move:10,-5), a click (left, right, middle), the left button alone (down:left,
up:left: a drag with a move between), a wheel's notches (wheel:-1, toward
the user), a wait until a file is there (waitfile:PATH) or a file made
(touch:PATH), or a wait until the log LOG of a process traced with
QUILLIMO_POINTER_TRACE=1 says that it owns this device (waitowned:LOG: the
grab is then in place, so that nothing after it reaches the desktop
first). With --mouse it
is a mouse alone (buttons, motion, a wheel), as a pointer that the
recorder may take for itself.

  uinput_user_device.py [--mouse] PID [STEP...]
"""

import fcntl
import os
import struct
import sys
import time

EV_SYN, EV_KEY, EV_REL = 0, 1, 2
KEY_1, KEY_A, KEY_LEFTSHIFT, KEY_F8, KEY_F9, KEY_F12 = 2, 30, 42, 66, 67, 88
KEYS = {"F8": KEY_F8, "F9": KEY_F9, "F12": KEY_F12, "A": KEY_A}
BTN_LEFT, BTN_RIGHT, BTN_MIDDLE = 0x110, 0x111, 0x112
BUTTONS = {"left": BTN_LEFT, "right": BTN_RIGHT, "middle": BTN_MIDDLE}
REL_X, REL_Y, REL_WHEEL, REL_WHEEL_HI_RES = 0, 1, 8, 11


def _ioc(direction, number, size):
    return (direction << 30) | (size << 16) | (ord("U") << 8) | number


UI_SET_EVBIT = _ioc(1, 100, 4)
UI_SET_KEYBIT = _ioc(1, 101, 4)
UI_SET_RELBIT = _ioc(1, 102, 4)
UI_DEV_SETUP = _ioc(1, 3, 92)  # struct uinput_setup: input_id, name[80], ff_effects_max
UI_DEV_CREATE = _ioc(0, 1, 0)
UI_DEV_DESTROY = _ioc(0, 2, 0)
UI_GET_SYSNAME_64 = _ioc(2, 44, 64)

# One frame a line, 50 ms apart.
FRAMES = [
    [(EV_KEY, KEY_LEFTSHIFT, 1)], [(EV_KEY, KEY_A, 1)], [(EV_KEY, KEY_A, 0)],
    [(EV_KEY, KEY_LEFTSHIFT, 0)],
    [(EV_REL, REL_X, 5), (EV_REL, REL_Y, 3), (EV_KEY, BTN_LEFT, 1)], [(EV_KEY, BTN_LEFT, 0)],
    [(EV_REL, REL_WHEEL_HI_RES, 60)], [(EV_REL, REL_WHEEL_HI_RES, 60), (EV_REL, REL_WHEEL, 1)],
    [(EV_KEY, KEY_F12, 1)], [(EV_KEY, KEY_F12, 0)],
]


def write(fd, kind, code, value):
    os.write(fd, struct.pack("llHHi", 0, 0, kind, code, value))


def node_of(fd):
    buffer = bytearray(64)
    fcntl.ioctl(fd, UI_GET_SYSNAME_64, buffer)
    sysname = bytes(buffer).split(b"\0", 1)[0].decode()
    names = [n for n in os.listdir(f"/sys/devices/virtual/input/{sysname}") if n.startswith("event")]
    return f"/dev/input/{names[0]}"


def read_text(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def owned_lines(log):
    return [line.split()[-1] for line in read_text(log).splitlines()
            if line.startswith("pointer: owns ")]


def opened_by(pid, node):
    folder = f"/proc/{pid}/fd"
    for fd in os.listdir(folder):
        try:
            if os.readlink(os.path.join(folder, fd)) == node:
                return True
        except OSError:
            pass
    return False


def main():
    args = sys.argv[1:]
    mouse_only = args[:1] == ["--mouse"]
    if mouse_only:
        args = args[1:]
    reader = int(args[0])
    steps = args[1:]
    fd = os.open("/dev/uinput", os.O_WRONLY)
    fcntl.ioctl(fd, UI_SET_EVBIT, EV_KEY)
    fcntl.ioctl(fd, UI_SET_EVBIT, EV_REL)
    keys = (BTN_LEFT, BTN_RIGHT, BTN_MIDDLE) if mouse_only else (
        KEY_1, KEY_A, KEY_LEFTSHIFT, KEY_F8, KEY_F9, KEY_F12, BTN_LEFT)
    for code in keys:
        fcntl.ioctl(fd, UI_SET_KEYBIT, code)
    for code in (REL_X, REL_Y, REL_WHEEL, REL_WHEEL_HI_RES):
        fcntl.ioctl(fd, UI_SET_RELBIT, code)
    name = b"Test user mouse" if mouse_only else b"Test user keyboard and mouse"
    setup = struct.pack("HHHH80sI", 0x03, 0x1234, 0x5678, 1, name, 0)
    fcntl.ioctl(fd, UI_DEV_SETUP, setup)
    # What the logs said before this device was there: a node's number comes
    # again once its device has gone, so only later lines are this one's.
    owned_before = {step[len("waitowned:"):]: owned_lines(step[len("waitowned:"):])
                    for step in steps if step.startswith("waitowned:")}
    fcntl.ioctl(fd, UI_DEV_CREATE)
    node = node_of(fd)
    deadline = time.monotonic() + 60
    while not opened_by(reader, node):
        if time.monotonic() > deadline:
            sys.exit(f"process {reader} never opened {node}")
        time.sleep(0.02)
    print(f"opened {node}", flush=True)
    frames = FRAMES
    if steps:
        frames = []
        for step in steps:
            if step.startswith("waitfile:"):
                frames.append(step[len("waitfile:"):])
            elif step.startswith("waitowned:"):
                frames.append(("owned", step[len("waitowned:"):]))
            elif step.startswith("touch:"):
                frames.append(("touch", step[len("touch:"):]))
            elif step.startswith("wait"):
                frames.append(int(step[4:]) / 1000)
            elif step.startswith("move:"):
                dx, dy = (int(v) for v in step[5:].split(","))
                frames.append([(EV_REL, REL_X, dx), (EV_REL, REL_Y, dy)])
            elif step in BUTTONS:
                button = BUTTONS[step]
                frames += [[(EV_KEY, button, 1)], [(EV_KEY, button, 0)]]
            elif step in ("down:left", "up:left"):
                frames.append([(EV_KEY, BTN_LEFT, 1 if step == "down:left" else 0)])
            elif step.startswith("wheel:"):
                notches = int(step[6:])
                frames.append([(EV_REL, REL_WHEEL_HI_RES, notches * 120),
                               (EV_REL, REL_WHEEL, notches)])
            else:
                frames += [[(EV_KEY, KEYS[step], 1)], [(EV_KEY, KEYS[step], 0)]]
    for frame in frames:
        if isinstance(frame, float):
            time.sleep(frame)
            continue
        if isinstance(frame, str):
            while not os.path.exists(frame):
                time.sleep(0.02)
            continue
        if isinstance(frame, tuple) and frame[0] == "owned":
            deadline = time.monotonic() + 60
            while node not in owned_lines(frame[1])[len(owned_before[frame[1]]):]:
                if time.monotonic() > deadline:
                    sys.exit(f"{frame[1]} never said that {node} is owned")
                time.sleep(0.02)
            continue
        if isinstance(frame, tuple):
            open(frame[1], "w").close()
            continue
        time.sleep(0.05)
        for event in frame:
            write(fd, *event)
        write(fd, EV_SYN, 0, 0)
    time.sleep(0.2)
    fcntl.ioctl(fd, UI_DEV_DESTROY)
    os.close(fd)


if __name__ == "__main__":
    main()
