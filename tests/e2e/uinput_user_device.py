#!/usr/bin/env python3
"""A user's keyboard and mouse, made with uinput in the test VM: plugged in,
it waits until the process PID has opened its event node (the hook facility
under test, which must find a device plugged in while it runs), types Shift+A,
clicks with a motion in the same frame, turns a high-resolution wheel by two
halves of a notch, taps F12 and is unplugged. With STEPS, it does those
instead: a key to tap (F8, F9, F12, A) or a pause (wait2000, in ms).

  uinput_user_device.py PID [STEP...]
"""

import fcntl
import os
import struct
import sys
import time

EV_SYN, EV_KEY, EV_REL = 0, 1, 2
KEY_1, KEY_A, KEY_LEFTSHIFT, KEY_F8, KEY_F9, KEY_F12 = 2, 30, 42, 66, 67, 88
KEYS = {"F8": KEY_F8, "F9": KEY_F9, "F12": KEY_F12, "A": KEY_A}
BTN_LEFT = 0x110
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
    reader = int(sys.argv[1])
    fd = os.open("/dev/uinput", os.O_WRONLY)
    fcntl.ioctl(fd, UI_SET_EVBIT, EV_KEY)
    fcntl.ioctl(fd, UI_SET_EVBIT, EV_REL)
    for code in (KEY_1, KEY_A, KEY_LEFTSHIFT, KEY_F8, KEY_F9, KEY_F12, BTN_LEFT):
        fcntl.ioctl(fd, UI_SET_KEYBIT, code)
    for code in (REL_X, REL_Y, REL_WHEEL, REL_WHEEL_HI_RES):
        fcntl.ioctl(fd, UI_SET_RELBIT, code)
    setup = struct.pack("HHHH80sI", 0x03, 0x1234, 0x5678, 1, b"Test user keyboard and mouse", 0)
    fcntl.ioctl(fd, UI_DEV_SETUP, setup)
    fcntl.ioctl(fd, UI_DEV_CREATE)
    node = node_of(fd)
    deadline = time.monotonic() + 60
    while not opened_by(reader, node):
        if time.monotonic() > deadline:
            sys.exit(f"process {reader} never opened {node}")
        time.sleep(0.02)
    print(f"opened {node}", flush=True)
    frames = FRAMES
    if len(sys.argv) > 2:
        frames = []
        for step in sys.argv[2:]:
            if step.startswith("wait"):
                frames.append(int(step[4:]) / 1000)
            else:
                frames += [[(EV_KEY, KEYS[step], 1)], [(EV_KEY, KEYS[step], 0)]]
    for frame in frames:
        if isinstance(frame, float):
            time.sleep(frame)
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
