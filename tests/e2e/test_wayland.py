"""Replay into a real Wayland compositor: headless sway (wlroots) with two
outputs, one of them at scale 2 and left of the origin, and `quillimo
--backend wlroots` (or the session's own choice) injecting through the
wlroots virtual pointer and the virtual keyboard. A native client of ours
(tests/probe/wayland_probe.c), fullscreen on both outputs, reports every
pointer and keyboard event; `foot`, a terminal nobody here wrote, runs `cat`
into a file to show that typed text arrives whole.

sway refuses to run as root: as root, the tests make a system user
(quillimo-e2e) once and run sway, the clients and quillimo as that user, on
copies of the binaries in a folder it can read.
"""

import json
import os
import pwd
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import same_script
from test_media_keys import KEYS as MEDIA_KEYS
from xsession import LineReader, _stop_process, binary, click, key, mouse, tap

SWAY = shutil.which("sway")
FOOT = shutil.which("foot")
WESTON = shutil.which("weston")
USER = "quillimo-e2e"

# The layout: HEADLESS-1 800x600 at the origin; HEADLESS-2 1280x960 device
# pixels at scale 2, so 640x480 logical, left of it.
OUTPUTS = {"HEADLESS-1": (0, 0, 800, 600, 1.0), "HEADLESS-2": (-640, 0, 640, 480, 2.0)}
BUTTONS = {"left": 272, "right": 273, "middle": 274}


def _ids():
    """(uid, gid) to run the session as: ours, or the test user's as root."""
    if os.geteuid() != 0:
        return os.getuid(), os.getgid()
    try:
        entry = pwd.getpwnam(USER)
    except KeyError:
        # Another test run may make it at the same moment: whoever wins, the
        # user is there after.
        made = subprocess.run(["useradd", "--system", "--user-group", "--no-create-home",
                               "--home-dir", "/nonexistent", "--shell", "/usr/sbin/nologin",
                               USER], capture_output=True, text=True)
        try:
            entry = pwd.getpwnam(USER)
        except KeyError:
            raise RuntimeError(f"cannot make the test user {USER}: {made.stderr}") from None
    return entry.pw_uid, entry.pw_gid


class Sway:
    """Headless sway in a folder of its own, with the outputs of OUTPUTS."""

    def __init__(self):
        self.uid, self.gid = _ids()
        self.root = tempfile.mkdtemp(prefix="quillimo-wayland-")
        os.chmod(self.root, 0o755)
        self.run_dir = self._folder("run", 0o700)
        self.home = self._folder("home", 0o700)
        self.out = self._folder("out", 0o755)
        # Copies the user can run whatever the checkout's permissions.
        self.bin = self._folder("bin", 0o755)
        self.quillimo = self._copy(binary("QUILLIMO_BIN"))
        self.probe = self._copy(binary("QUILLIMO_WAYLAND_PROBE"))
        self.proc = None
        self.display = None

    def _folder(self, name, mode):
        path = os.path.join(self.root, name)
        os.mkdir(path, mode)
        os.chmod(path, mode)
        os.chown(path, self.uid, self.gid)
        return path

    def _copy(self, path):
        target = os.path.join(self.bin, os.path.basename(path))
        shutil.copy2(path, target)
        os.chmod(target, 0o755)
        return target

    def env(self, **extra):
        env = {"HOME": self.home, "XDG_RUNTIME_DIR": self.run_dir, "PATH": "/usr/bin:/bin",
               "LANG": "C.UTF-8", "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "")}
        if self.display:
            env["WAYLAND_DISPLAY"] = self.display
            env["SWAYSOCK"] = self.swaysock
        env.update(extra)
        return {k: v for k, v in env.items() if v is not None}

    def _as_user(self):
        if os.geteuid() != 0:
            return {}
        return {"user": self.uid, "group": self.gid, "extra_groups": []}

    def popen(self, args, env=None, **kwargs):
        return subprocess.Popen(args, env=env or self.env(), cwd=self.out, **self._as_user(),
                                **kwargs)

    def run(self, args, env=None, timeout=60, **kwargs):
        return subprocess.run(args, env=env or self.env(), cwd=self.out, capture_output=True,
                              text=True, timeout=timeout, **self._as_user(), **kwargs)

    def start(self, timeout=30, xwayland=False):
        config = os.path.join(self.root, "config")
        with open(config, "w") as f:
            f.write("output HEADLESS-1 mode 800x600 pos 0 0\n"
                    "default_border none\n"
                    f"xwayland {'enable' if xwayland else 'disable'}\n")
        os.chmod(config, 0o644)
        self._log = open(os.path.join(self.root, "sway.log"), "w")
        self.proc = self.popen([SWAY, "-c", config], env=self.env(
            WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman"),
            stdin=subprocess.DEVNULL, stdout=self._log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + timeout
        while self.display is None:
            names = os.listdir(self.run_dir)
            sockets = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
            ipc = [n for n in names if n.startswith("sway-ipc.")]
            if sockets and ipc:
                self.display = sockets[0]
                self.swaysock = os.path.join(self.run_dir, ipc[0])
            elif time.monotonic() > deadline or self.proc.poll() is not None:
                raise RuntimeError(f"sway did not start: {self.log()}")
            else:
                time.sleep(0.05)
        while self.run(["swaymsg", "-t", "get_version"]).returncode != 0:
            if time.monotonic() > deadline or self.proc.poll() is not None:
                raise RuntimeError(f"sway does not answer: {self.log()}")
            time.sleep(0.05)
        self.msg("create_output")
        self.msg("--", "output", "HEADLESS-2", "mode", "1280x960", "scale", "2", "pos", "-640", "0")
        return self

    def msg(self, *args):
        done = self.run(["swaymsg", *args])
        if done.returncode != 0:
            raise RuntimeError(f"swaymsg {' '.join(args)}: {done.stdout} {done.stderr}")
        return json.loads(done.stdout)

    def outputs(self):
        return {o["name"]: (o["rect"]["x"], o["rect"]["y"], o["rect"]["width"],
                            o["rect"]["height"], o["scale"]) for o in self.msg("-t", "get_outputs")}

    def focused_app(self):
        def walk(node):
            if node.get("focused"):
                return node.get("app_id")
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                found = walk(child)
                if found:
                    return found
            return None
        return walk(self.msg("-t", "get_tree"))

    def log(self):
        try:
            with open(os.path.join(self.root, "sway.log")) as f:
                return f.read()[-3000:]
        except OSError:
            return ""

    def stop(self):
        _stop_process(self.proc)
        if self.proc is not None:
            self._log.close()
        shutil.rmtree(self.root, ignore_errors=True)


class Weston(Sway):
    """Headless weston: a compositor without the wlroots protocols (as GNOME
    and KDE are without them)."""

    def start(self, timeout=30):
        self._log = open(os.path.join(self.root, "sway.log"), "w")
        self.proc = self.popen([WESTON, "--backend=headless-backend.so", "--socket=wayland-q",
                                "--no-config", "--idle-time=0"],
                               stdin=subprocess.DEVNULL, stdout=self._log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + timeout
        while not os.path.exists(os.path.join(self.run_dir, "wayland-q")):
            if time.monotonic() > deadline or self.proc.poll() is not None:
                raise RuntimeError(f"weston did not start: {self.log()}")
            time.sleep(0.05)
        self.display = "wayland-q"
        self.swaysock = None
        return self


class WaylandProbe:
    """The probe on both outputs: surface 0 on HEADLESS-1, 1 on HEADLESS-2."""

    def __init__(self, sway, devices=None, window=True):
        """`devices`: the probe holds a mouse and a keyboard of this layout,
        as a desktop has (the seat without them has neither). `window`:
        False for the devices alone."""
        where = ["--output", "HEADLESS-1", "--output", "HEADLESS-2"] if window else ["--no-window"]
        self.proc = sway.popen([sway.probe, *where, *(["--devices", devices] if devices else [])],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self._reader = LineReader(self.proc.stdout)
        lines = []
        while not lines or lines[-1] != "ready":
            line = self._reader.next(20)
            if line is None:
                self.stop()
                raise RuntimeError(f"the probe did not get ready (said {lines})")
            lines.append(line)
        self.surfaces = [line for line in lines[:-1] if line.startswith("surface ")]
        # What came while the surfaces were made (the pointer entering one
        # of them) belongs to the first events().
        self._early = [line for line in lines[:-1] if not line.startswith("surface ")]

    def events(self, timeout=20):
        """Every event up to now: the compositor answers the probe's sync
        after all it sent before, and quillimo waits, before it exits, until
        the compositor has handled every request of its own."""
        self.proc.stdin.write("sync\n")
        self.proc.stdin.flush()
        early, self._early = self._early, []
        lines, _ = self._reader.until(lambda line: line == "synced", timeout,
                                      "the probe never synced")
        return early + lines

    def wait_for(self, prefix, timeout=20):
        lines, last = self._reader.until(lambda line: line.startswith(prefix), timeout,
                                         f"no {prefix!r} from the probe")
        return lines + [last]

    def stop(self):
        _stop_process(self.proc)
        self.proc.stdin.close()
        self._reader.close(self.proc.stdout)


def event_time(line):
    return int(line.rsplit(" ", 1)[1])


TIMED = ("motion", "button_press", "button_release", "axis ", "key_press", "key_release",
         "axis_stop")


def normalized(lines):
    """The probe's lines without their times and without empty frames (a
    frame the compositor closes after a move to where the cursor was)."""
    result = []
    for line in lines:
        if line.startswith(TIMED):
            line = line.rsplit(" ", 1)[0]
        if line == "frame" and (not result or result[-1] == "frame"):
            continue
        result.append(line)
    return result


def pointer_at_press(events):
    """(surface, x, y) of the pointer at the first button press: the last
    enter or motion before it (a move to where the cursor already is makes
    neither)."""
    where = None
    for event in events:
        kind, *fields = event.split()
        if kind in ("enter", "motion"):
            where = (int(fields[0]), fields[1], fields[2])
        elif kind == "button_press":
            return where
    return where


def wheel(message, x, y, amount, delay=0):
    return ["EM", message, [x, y, amount], delay]


@unittest.skipIf(SWAY is None, "sway is not installed (tools/deps.sh --test installs it)")
class WaylandReplayTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.sway = Sway()
        cls.addClassCleanup(cls.sway.stop)
        cls.sway.start()

    # The probe holds a mouse and a US keyboard, as a desktop has: without
    # them the seat has none before quillimo makes its own, and a client
    # cannot take a device before it is there, so the first events could
    # come before the probe listens for them.
    DEVICES = {"test_without_a_seat_keyboard_the_default_keymap_is_said": None,
               "test_keys_type_what_they_type_on_the_seats_own_keymap": "de",
               "test_physical_keys_and_the_mouses_own_motion": "de",
               "test_without_physical_keys_go_by_their_codes_and_relative_motion_waits": "de"}

    def setUp(self):
        self.probe = WaylandProbe(self.sway, self.DEVICES.get(self._testMethodName, "us"))
        self.addCleanup(self.probe.stop)

    def replay(self, entries, *args, env=None, timeout=60):
        path = os.path.join(self.sway.out, "script.txt")
        with open(path, "w") as f:
            json.dump(entries, f)
        os.chmod(path, 0o644)
        return self.sway.run([self.sway.quillimo, *args, path], env=env, timeout=timeout)

    def test_the_layout_is_two_outputs_one_scaled_one_left_of_the_origin(self):
        self.assertEqual(self.sway.outputs(), OUTPUTS)
        # The probe covers each output with a surface of its logical size.
        self.assertEqual(self.probe.surfaces,
                         ["surface 0 HEADLESS-1 800 600", "surface 1 HEADLESS-2 640 480"])

    def test_the_script_every_desktop_gets(self):
        done = self.replay(same_script.SCRIPT, "--backend", "wlroots", "--all-buttons")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(same_script.from_wayland(self.probe.events()), same_script.SEEN)

    def test_every_button_both_wheels_and_keys_land_at_layout_pixels(self):
        script = [
            *click(100, 150), *click(100, 150, delay=40),
            # On the scaled output: layout (-320, 240) is its middle.
            mouse("mouse right down", -320, 240, 120), mouse("mouse right up", -320, 240),
            mouse("mouse middle down", 799, 599, 30), mouse("mouse middle up", 799, 599),
            mouse("mouse x1 down", -640, 0), mouse("mouse x1 up", -640, 0),
            mouse("mouse x2 down", -1, 479), mouse("mouse x2 up", -1, 479),
            # A notch toward the user, then two halves away, right, left.
            wheel("mouse wheel", 400, 300, -120), wheel("mouse wheel", 400, 300, 60),
            wheel("mouse wheel", 400, 300, 60), wheel("mouse hwheel", 400, 300, 120),
            wheel("mouse hwheel", 400, 300, -240),
            # Off the layout: onto the nearest output's edge.
            *click(5000, -30), *click(-9000, 470),
            # Keys go where the last click put the focus; the right Shift
            # folds to Shift, which makes a capital.
            key("key down", 161, 25), *tap(65), key("key up", 161), *tap(66),
            *tap(13), *tap(112),
        ]
        done = self.replay(script, "--backend", "wlroots", "--all-buttons")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, "")
        lines = self.probe.events()
        events = normalized(lines)
        # Up to the first click, sway says where the pointer is and hands
        # the virtual keyboard's keymap to the focused surface.
        first = events.index("button_press 0 272")
        self.assertEqual(pointer_at_press(events), (0, "100", "150"))
        self.assertIn("keymap English (US)", events[:first])
        self.assertEqual(events[first:], [
            "button_press 0 272", "frame", "button_release 0 272", "frame",
            "button_press 0 272", "frame", "button_release 0 272", "frame",
            # Onto the other output: the pointer and the focus follow.
            "keyboard_leave 0", "keyboard_enter 1", "modifiers 0 0 0 0",
            "leave 0", "frame", "enter 1 320 240", "frame",
            "button_press 1 273", "frame", "button_release 1 273", "frame",
            "keyboard_leave 1", "keyboard_enter 0", "modifiers 0 0 0 0",
            "leave 1", "frame", "enter 0 799 599", "frame",
            "button_press 0 274", "frame", "button_release 0 274", "frame",
            "keyboard_leave 0", "keyboard_enter 1", "modifiers 0 0 0 0",
            "leave 0", "frame", "enter 1 0 0", "frame",
            "button_press 1 275", "frame", "button_release 1 275", "frame",
            "motion 1 639 479", "frame",
            "button_press 1 276", "frame", "button_release 1 276", "frame",
            "keyboard_leave 1", "keyboard_enter 0", "modifiers 0 0 0 0",
            "leave 1", "frame", "enter 0 400 300", "frame",
            # 15 a notch; a half notch scrolls its half and clicks nothing.
            "axis_source 0", "axis_discrete vertical 1", "axis 0 vertical 15", "frame",
            "axis_source 0", "axis 0 vertical -7.5", "frame",
            "axis_source 0", "axis_discrete vertical -1", "axis 0 vertical -7.5", "frame",
            "axis_source 0", "axis_discrete horizontal 1", "axis 0 horizontal 15", "frame",
            "axis_source 0", "axis_discrete horizontal -2", "axis 0 horizontal -30", "frame",
            "motion 0 799 0", "frame",
            "button_press 0 272", "frame", "button_release 0 272", "frame",
            "keyboard_leave 0", "keyboard_enter 1", "modifiers 0 0 0 0",
            "leave 0", "frame", "enter 1 0 470", "frame",
            "button_press 1 272", "frame", "button_release 1 272", "frame",
            "key_press 42 Shift_L", "modifiers 1 0 0 0",
            "key_press 30 A", "key_release 30 A",
            "key_release 42 Shift_L", "modifiers 0 0 0 0",
            "key_press 48 b", "key_release 48 b",
            "key_press 28 Return", "key_release 28 Return",
            "key_press 59 F1", "key_release 59 F1",
        ])
        # The pauses, on the times quillimo stamps its requests with (whole
        # milliseconds), from the second click: the first event of a run
        # also pays for everything done the first time.
        # The reference may itself be late (a loaded machine: 146 ms for 150
        # was seen), so a pause reads short by that much: a skipped pause is
        # what this catches; the schedule's precision is bench/'s figure.
        presses = [line for line in lines if line.startswith(("button_press", "key_press"))]
        start = event_time(presses[1])
        self.assertGreaterEqual(event_time(presses[2]) - start, 120 - 20)
        self.assertGreaterEqual(event_time(presses[3]) - start, 150 - 20)
        self.assertGreaterEqual(event_time(presses[8]) - start, 175 - 20)

    def test_the_session_chooses_wlroots_in_a_wayland_session(self):
        # XWayland's DISPLAY beside it (here one with no server) does not
        # make it an X11 session; --backend wlroots does the same.
        runs = [([], self.sway.env(DISPLAY=":4711"), (-100, 50), (1, "540", "50")),
                (["--backend", "wlroots"], None, (300, 50), (0, "300", "50"))]
        for args, env, (x, y), where in runs:
            with self.subTest(args=args):
                done = self.replay([*click(x, y), *tap(90)], *args, env=env)
                self.assertEqual(done.returncode, 0, done.stderr)
                events = normalized(self.probe.events())
                self.assertEqual(pointer_at_press(events), where)
                surface = where[0]
                self.assertEqual([e for e in events if e.startswith(("button", "key_"))], [
                    f"button_press {surface} 272", f"button_release {surface} 272",
                    "key_press 44 z", "key_release 44 z"])

    def test_without_a_seat_keyboard_the_default_keymap_is_said(self):
        done = self.replay(tap(65), "--backend", "wlroots")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr.splitlines(), [
            "the Wayland seat has no keyboard to take its keymap from: typing with XKB's default "
            "keymap, English (US) (XKB_DEFAULT_LAYOUT and the other XKB_DEFAULT_* variables "
            "choose another)"])

    def test_keys_type_what_they_type_on_the_seats_own_keymap(self):
        # A German keyboard: z and y swapped, AltGr on the right Alt.
        script = [*tap(ord("Z")), *tap(ord("Y")), key("key down", 165), *tap(81),
                  key("key up", 165)]
        done = self.replay(script, "--backend", "wlroots")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, "")  # the seat had a keymap to take
        events = normalized(self.probe.events())
        self.assertIn("keymap German", events)
        keys = [e for e in events if e.startswith(("key_", "modifiers"))]
        self.assertEqual(keys[keys.index("key_press 21 z"):], [
            "key_press 21 z", "key_release 21 z", "key_press 44 y", "key_release 44 y",
            "key_press 100 ISO_Level3_Shift", "modifiers 128 0 0 0",
            "key_press 16 at", "key_release 16 at",
            "key_release 100 ISO_Level3_Shift", "modifiers 0 0 0 0"])

    def test_a_keypad_digit_locks_num_lock_for_its_press_alone(self):
        # Off: locked with the press and put back at once. On (by its own
        # key): sent as it is.
        script = [*tap(97), *tap(35), *tap(144), *tap(103)]
        done = self.replay(script, "--backend", "wlroots")
        self.assertEqual(done.returncode, 0, done.stderr)
        events = normalized(self.probe.events())
        keys = [e for e in events if e.startswith(("key_", "modifiers"))]
        self.assertEqual(keys[keys.index("modifiers 0 0 16 0"):], [
            "modifiers 0 0 16 0", "key_press 79 KP_1", "modifiers 0 0 0 0", "key_release 79 KP_End",
            "key_press 107 End", "key_release 107 End",
            "key_press 69 Num_Lock", "modifiers 16 0 16 0", "key_release 69 Num_Lock",
            "modifiers 0 0 16 0", "key_press 71 KP_7", "key_release 71 KP_7"])

    def physical_replay(self, *args):
        """The keys pressed and the pointer's motion after a click, of a
        script that has keys by their scan codes (W, Right in the extended
        block, the key a US keyboard has Y on: Z on the German seat keymap),
        A without one, and the mouse's own motion after the click."""
        def scan_tap(vk, name, scan=None):
            data = [vk, name] if scan is None else [vk, name, scan]
            return [["EK", "key down", data, 0], ["EK", "key up", data, 0]]
        script = [*click(100, 150), ["ER", "mouse move relative", [30, -20], 0],
                  ["ER", "mouse move relative", [-5, 4], 0],
                  *scan_tap(87, "W", 17), *scan_tap(39, "Right", 57421), *scan_tap(65, "A"),
                  *scan_tap(89, "Y", 21)]
        done = self.replay(script, "--backend", "wlroots", *args)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, "")
        events = normalized(self.probe.events())
        self.assertIn("keymap German", events)
        after = events[events.index("button_release 0 272"):]
        return ([e for e in after if e.startswith("key_press")],
                [e for e in after if e.startswith(("motion", "enter", "leave"))])

    # (A probe each: after a run, sway's seat has no keyboard until one
    # types, and a second run would get XKB's default keymap.)
    def test_physical_keys_and_the_mouses_own_motion(self):
        keys, motion = self.physical_replay("--physical")
        self.assertEqual(keys, ["key_press 17 w", "key_press 106 Right", "key_press 30 a",
                                "key_press 21 z"])
        # sway moves the cursor by the counts, unaccelerated.
        self.assertEqual(motion, ["motion 0 130 130", "motion 0 125 134"])

    def test_without_physical_keys_go_by_their_codes_and_relative_motion_waits(self):
        keys, motion = self.physical_replay()
        self.assertEqual(keys, ["key_press 17 w", "key_press 106 Right", "key_press 30 a",
                                "key_press 44 y"])
        self.assertEqual(motion, [])

    def test_media_keys_arrive_as_their_keys(self):
        script = [*click(100, 150), *[e for vk, *_ in MEDIA_KEYS for e in tap(vk)]]
        done = self.replay(script, "--backend", "wlroots")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, "")
        events = normalized(self.probe.events())
        after = events[events.index("button_release 0 272"):]
        # The seat keymap's keys for them: the kernel's code and its keysym.
        self.assertEqual([e for e in after if e.startswith(("key_press", "key_release"))], [
            f"{way} {keycode - 8} {sym}" for _, _, sym, keycode, _ in MEDIA_KEYS
            for way in ("key_press", "key_release")])

    def test_an_interrupted_run_lets_go_of_what_it_held(self):
        script = [key("key down", 160), key("key down", 65), mouse("mouse left down", 300, 200),
                  mouse("mouse left up", 300, 200, 60000)]
        path = os.path.join(self.sway.out, "held.txt")
        with open(path, "w") as f:
            json.dump(script, f)
        os.chmod(path, 0o644)
        proc = self.sway.popen([self.sway.quillimo, "--backend", "wlroots", path],
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
        self.addCleanup(_stop_process, proc)
        self.probe.wait_for("button_press 0 272 ")
        proc.send_signal(signal.SIGTERM)
        _, stderr = proc.communicate(timeout=20)
        self.assertEqual(proc.returncode, 128 + signal.SIGTERM, stderr)
        releases = [e for e in normalized(self.probe.events())
                    if e.startswith(("button_release", "key_release"))]
        # Last pressed first.
        self.assertEqual(releases, ["button_release 0 272", "key_release 30 A",
                                    "key_release 42 Shift_L"])

    def test_what_is_missing_is_said_in_one_line(self):
        script = tap(65)
        cases = [
            (["--backend", "wlroots"], {"WAYLAND_DISPLAY": "wayland-404"}, 1,
             '--backend wlroots: cannot connect to the Wayland display "wayland-404": '
             "No such file or directory"),
            ([], {"WAYLAND_DISPLAY": "wayland-404"}, 1,
             "no input backend for this Wayland session (WAYLAND_DISPLAY is set): wlroots: "
             'cannot connect to the Wayland display "wayland-404"'),
            (["--backend", "wayland"], {}, 2, "quillimo: --backend wayland: not one of x11, "
             "wlroots, uinput"),
        ]
        for args, env, status, message in cases:
            with self.subTest(args=args, env=env):
                done = self.replay(script, *args, env=self.sway.env(**env))
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertTrue(done.stderr.startswith(message), done.stderr)
                if status == 1:
                    self.assertEqual(len(done.stderr.splitlines()), 1, done.stderr)
        self.assertEqual([e for e in self.probe.events() if e.startswith(("button", "key_"))], [])


@unittest.skipIf(SWAY is None, "sway is not installed (tools/deps.sh --test installs it)")
class WaylandFootTest(unittest.TestCase):
    """foot running `cat > FILE`: what quillimo types is what the file gets."""

    @classmethod
    def setUpClass(cls):
        if FOOT is None:
            raise RuntimeError("foot is not installed (tools/deps.sh --test installs it)")
        cls.sway = Sway()
        cls.addClassCleanup(cls.sway.stop)
        cls.sway.start()

    def start_cat(self, name, layout):
        """foot running cat into `name`, on a seat whose keyboard has `layout`."""
        keyboard = WaylandProbe(self.sway, layout, window=False)
        self.addCleanup(keyboard.stop)
        path = os.path.join(self.sway.out, name)
        foot = self.sway.popen([FOOT, "sh", "-c", f"exec cat > {path}"],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        self.addCleanup(_stop_process, foot)
        deadline = time.monotonic() + 30
        while not (os.path.exists(path) and self.sway.focused_app() == "foot"):
            if time.monotonic() > deadline or foot.poll() is not None:
                raise AssertionError(f"foot did not start: {self.sway.log()}")
            time.sleep(0.1)
        return path

    def type_script(self, text_entries, env=None):
        path = os.path.join(self.sway.out, "typing.txt")
        with open(path, "w") as f:
            json.dump(text_entries, f)
        os.chmod(path, 0o644)
        done = self.sway.run([self.sway.quillimo, "--backend", "wlroots", path], env=env)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done

    def wait_for_text(self, path, text, timeout=20):
        deadline = time.monotonic() + timeout
        while True:
            with open(path, encoding="utf-8") as f:
                got = f.read()
            if got == text or time.monotonic() > deadline:
                return got
            time.sleep(0.1)

    def test_typed_text_arrives_whole(self):
        path = self.start_cat("typed.txt", "us")
        shift = lambda *entries: [key("key down", 160), *entries, key("key up", 160)]
        letters = lambda word: [e for c in word for e in tap(ord(c))]
        script = [
            *shift(*tap(ord("H"))), *letters("ELLP"), *tap(8), *letters("O"), *tap(188),
            *tap(32), *shift(*tap(ord("W"))), *letters("ORLD"), *shift(*tap(ord("1"))), *tap(32),
            *letters("1"), *shift(*tap(187)), *letters("2"), *tap(187), *letters("3"), *tap(32),
            *shift(*tap(192)), *tap(191), *letters("A"), *shift(*tap(189)), *letters("B"),
            *shift(*tap(222)), *letters("C"), *shift(*tap(222)), *tap(13),
        ]
        self.type_script(script)
        expected = 'Hello, World! 1+2=3 ~/a_b"c"\n'
        self.assertEqual(self.wait_for_text(path, expected), expected)

    def test_the_right_alt_is_altgr_on_a_german_keymap(self):
        # The seat's keymap: quillimo takes it from there.
        path = self.start_cat("german.txt", "de")
        script = [key("key down", 165), *tap(81), *tap(69), *tap(55), key("key up", 165),
                  *tap(ord("Z")), *tap(ord("Y")), *tap(13)]
        self.type_script(script)
        expected = "@€{zy\n"
        self.assertEqual(self.wait_for_text(path, expected), expected)

    def test_punctuation_codes_are_the_keys_windows_has_them_on(self):
        # ;-[zy recorded on US: VK_OEM_1, VK_OEM_MINUS, VK_OEM_4, Z, Y. On
        # German those codes are Ü - ß; French has no VK_OEM_MINUS key, which
        # is said once, and the rest are $ ) there.
        script = [e for vk in (186, 189, 219, 90, 89, 189, 13) for e in tap(vk)]
        for layout, expected, said in [
                ("de", "ü-ßzy-\n", []),
                ("fr", "$)zy\n",
                 ["no key for virtual-key code 189 (Oem_Minus) on the layout French; "
                  "not injected"])]:
            with self.subTest(layout=layout):
                path = self.start_cat(f"oem-{layout}.txt", layout)
                done = self.type_script(script)
                self.assertEqual(self.wait_for_text(path, expected), expected)
                self.assertEqual(done.stderr.splitlines(), said)
                self.doCleanups()

    def test_letters_on_a_cyrillic_layout_are_the_us_keys(self):
        # As Windows puts VK_A ... VK_Z on Russian: H and I are the keys of
        # р and ш.
        path = self.start_cat("russian.txt", "ru")
        done = self.type_script([*tap(ord("H")), *tap(ord("I")), *tap(13)])
        self.assertEqual(self.wait_for_text(path, "рш\n"), "рш\n")
        self.assertEqual(done.stderr, "")

    def test_the_keypads_digits_type_digits_whatever_num_lock_is(self):
        # Num Lock off at the start, then on (its key), then off again.
        path = self.start_cat("keypad.txt", "us")
        digits = [*tap(97), *tap(103)]
        self.type_script([*digits, *tap(144), *digits, *tap(144), *digits, *tap(13)])
        self.assertEqual(self.wait_for_text(path, "171717\n"), "171717\n")



class WaylandWithoutTheProtocolsTest(unittest.TestCase):
    """A compositor without the wlroots protocols (weston), on this machine,
    whose kernel has no uinput: one line says what each backend lacked."""

    @classmethod
    def setUpClass(cls):
        if WESTON is None:
            raise RuntimeError("weston is not installed (tools/deps.sh --test installs it)")
        cls.weston = Weston()
        cls.addClassCleanup(cls.weston.stop)
        cls.weston.start()

    def replay(self, *args):
        path = os.path.join(self.weston.out, "s.txt")
        with open(path, "w") as f:
            json.dump(click(10, 10), f)
        os.chmod(path, 0o644)
        return self.weston.run([self.weston.quillimo, *args, path])

    lacks = ('the Wayland compositor "wayland-q" offers no zwlr_virtual_pointer_manager_v1 nor '
             'zwp_virtual_keyboard_manager_v1 (the wlroots virtual pointer and the virtual '
             'keyboard)')

    @unittest.skipIf(os.path.exists("/dev/uinput"), "this kernel has /dev/uinput")
    def test_the_sessions_choice_says_what_each_backend_lacked(self):
        done = self.replay()
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual(done.stderr,
                         "no input backend for this Wayland session (WAYLAND_DISPLAY is set): "
                         f"wlroots: {self.lacks}; uinput: cannot open /dev/uinput for writing: "
                         "No such file or directory; load the kernel's uinput module: "
                         "sudo modprobe uinput; mutter: no session bus "
                         "(DBUS_SESSION_BUS_ADDRESS is not set)\n")

    def test_wlroots_forced_names_the_missing_protocols(self):
        done = self.replay("--backend", "wlroots")
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertEqual(done.stderr, f"--backend wlroots: {self.lacks}\n")


class WaylandWindowTest(unittest.TestCase):
    """The window in a Wayland session: it runs through XWayland (an X
    client, so its hotkeys and stay-on-top work as on X11), and its runs
    inject through the session's own backend into native Wayland windows."""

    @classmethod
    def setUpClass(cls):
        cls.sway = Sway().start(xwayland=True)
        cls.addClassCleanup(cls.sway.stop)
        # XWayland's display, as the session's programs get it.
        found = os.path.join(cls.sway.out, "display")
        cls.sway.msg("exec", f"echo $DISPLAY > {found}")
        deadline = time.monotonic() + 30
        while not (os.path.exists(found) and open(found).read().strip()):
            if time.monotonic() > deadline:
                raise RuntimeError(f"sway gave its programs no DISPLAY: {cls.sway.log()}")
            time.sleep(0.05)
        with open(found) as f:
            cls.x_display = f.read().strip()

    def xdotool(self, *args):
        # XWayland lets in the session's user only.
        return self.sway.run(["xdotool", *args], env=self.sway.env(DISPLAY=self.x_display))

    def test_one_window_with_either_display_variable_unset(self):
        # The window claims the session's X server and its compositor: a
        # start that sees only one of them finds it taken.
        self.start_window([])
        for what, env in [("DISPLAY unset", {"DISPLAY": None}),
                          ("WAYLAND_DISPLAY unset", {"DISPLAY": self.x_display,
                                                     "WAYLAND_DISPLAY": None})]:
            with self.subTest(what):
                env = self.sway.env(ASAN_OPTIONS="detect_leaks=0", **env)
                second = self.sway.popen([self.sway.quillimo], env=env,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE, text=True)
                try:
                    out, err = second.communicate(timeout=30)
                except subprocess.TimeoutExpired:
                    second.kill()
                    second.communicate()
                    self.fail("a second window opened")
                self.assertEqual(second.returncode, 0, err)
                self.assertIn("brought it to the front", out)
        self.assertIsNone(self.window.poll())

    def start_window(self, script):
        """The window in sway's folder with `script` as its one script, up
        to its tray icon; (its standard output's lines, what it said)."""
        scripts = os.path.join(self.sway.out, "scripts")
        os.makedirs(scripts, exist_ok=True)
        with open(os.path.join(scripts, "0101_0800.txt"), "w") as f:
            json.dump(script, f)
        # The user's own: the window takes no scripts from a folder that
        # another user (root, here) made or that others can write.
        for path in (scripts, os.path.join(scripts, "0101_0800.txt")):
            os.chown(path, self.sway.uid, self.sway.gid)
        window = self.sway.popen(
            [self.sway.quillimo],
            env=self.sway.env(DISPLAY=self.x_display, ASAN_OPTIONS="detect_leaks=0",
                              QUILLIMO_STARTUP_TRACE="1"),
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            text=True)
        out = LineReader(window.stdout)
        errors = LineReader(window.stderr)
        self.addCleanup(out.close, window.stdout)
        self.addCleanup(errors.close, window.stderr)
        self.addCleanup(_stop_process, window)
        self.window = window
        said = []
        while not any("startup tray icon" in line for line in said):
            line = errors.next(60)
            self.assertIsNotNone(line, f"the window never came up; it said {said}")
            said.append(line)
        return out, said

    def test_f8_in_the_window_replays_through_wlroots(self):
        probe = WaylandProbe(self.sway)
        self.addCleanup(probe.stop)
        _, said = self.start_window([["EM", "mouse left down", [100, 150], 500],
                                     ["EM", "mouse left up", [100, 150], 50]])
        self.assertNotEqual(self.xdotool("search", "--name", "^Quillimo$").stdout.strip(), "",
                            "the window is not an X client")
        # This machine's kernel has no input devices: the window says, once,
        # that it sees only XWayland's keys.
        notices = [line for line in said if "keys typed in Wayland windows are not seen" in line]
        self.assertEqual(notices, ["keys typed in Wayland windows are not seen: cannot watch "
                                   "/dev/input for input devices: No such file or directory"]
                         if not os.path.exists("/dev/input") else notices, said)
        # F8 as a key of XWayland: the window's hooks see it, the run goes
        # through wlroots into the probe, a native Wayland client.
        self.assertEqual(self.xdotool("key", "F8").returncode, 0)
        seen = probe.wait_for("button_release", timeout=30)
        presses = [l.rsplit(" ", 1)[0] for l in seen if l.startswith(("motion", "button_"))]
        self.assertEqual(presses, ["motion 0 100 150", "button_press 0 272", "button_release 0 272"])

    def test_a_script_ending_with_f8s_release_runs_once_into_the_window(self):
        # The run types into the focused window, ours, through wlroots: its
        # F8 comes back to the hooks as XWayland's own keyboard's, as a key
        # the user types there would, and starts no second run.
        out, _ = self.start_window(tap(119, delay=300))
        self.sway.msg('[title="^Quillimo$"] focus')
        for _ in range(2):
            # xdotool's F8 (XTest in XWayland) starts a run each time.
            self.assertEqual(self.xdotool("key", "F8").returncode, 0)
            starts = 0
            deadline = time.monotonic() + 3
            while (left := deadline - time.monotonic()) > 0:
                line = out.next(left)
                if line is None:
                    break
                starts += line.endswith("/scripts/0101_0800.txt")
            self.assertEqual(starts, 1)


if __name__ == "__main__":
    unittest.main()
