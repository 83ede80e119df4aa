"""Physical keys and relative mouse motion, for games (the option
物理按键与相对移动, `--physical` for a windowless replay): recorded on one
keyboard layout and replayed on another, the same keys arrive by their key
codes; the mouse's own motion replays as the same deltas. Without the
option, the keys arrive by their characters and relative motion moves
nothing, as before."""

import json
import os
import subprocess
import time
import unittest

import window as w
from test_hooks import HookProbe
from test_options import WindowOptionsTestCase
from xsession import Probe
from xterm import XtermMixin

PROBE_GEOMETRY = "480x600+0+0"  # clear of the window at (506, 283)
# The mouse's own motion, as a game reads it: what the "user" below moves.
MOTION = [["ER", "mouse move relative", [30, -20], 20], ["ER", "mouse move relative", [-7, 12], 20],
          ["ER", "mouse move relative", [15, 0], 20]]


def key_lines(lines):
    """(press or release, keysym, keycode) of the probe's key lines, the
    barrier's left out."""
    keys = []
    for line in lines:
        words = line.split()
        if words[0] in ("key_press", "key_release"):
            keys.append((words[0], words[1], int(words[2])))
    return keys


class PhysicalTest(WindowOptionsTestCase, XtermMixin):

    def setUp(self):
        super().setUp()
        self.set_layout("us")
        self.addCleanup(self.set_layout, "us")
        os.makedirs(os.path.join(self.config, "quillimo"))
        with open(os.path.join(self.config, "quillimo", "quillimo.conf"), "w") as f:
            f.write("physical=1\n")

    def move_mouse(self):
        """The user's mouse: relative motion from XTest, as a mouse makes it
        (a replay of MOTION by a second, windowless quillimo)."""
        path = os.path.join(self.workdir, "motion.txt")
        with open(path, "w") as f:
            json.dump(MOTION, f)
        done = self.run_quillimo("--physical", path)
        self.assertEqual(done.returncode, 0, done.stderr)

    def record(self):
        """Z and Y typed into the probe on a US layout, and the mouse moved:
        the saved script's name, its entries, and the probe."""
        self.start_window()
        self.assertEqual(self.state()["physical"], "1")
        probe = Probe(self.server, PROBE_GEOMETRY)
        self.addCleanup(probe.stop)
        w.click_control(self.server, self.window, w.BTRECORD)
        time.sleep(0.3)
        self.focus("quillimo-probe")
        w.xdotool(self.server, "key", "--delay", "80", "z", "y")
        self.move_mouse()
        time.sleep(0.3)
        w.click_control(self.server, self.window, w.BTRECORD)
        names = w.wait_until(lambda: w.script_files(self.workdir), what="a saved script")
        self.close_window()
        probe.events()  # what it saw of the recording
        with open(os.path.join(self.workdir, "scripts", names[0])) as f:
            return names[0], json.load(f), probe

    def test_keys_recorded_on_one_layout_replay_as_the_same_keys_on_another(self):
        name, entries, probe = self.record()
        keys = [e[:3] for e in entries if e[0] == "EK"]
        # Z and Y of the US layout: scan codes 0x2C and 0x15.
        self.assertEqual(keys, [["EK", "key down", [90, "Z", 44]], ["EK", "key up", [90, "Z", 44]],
                                ["EK", "key down", [89, "Y", 21]], ["EK", "key up", [89, "Y", 21]]])
        # The mouse's motion, summed over 10 ms at most: the same total.
        motion = [e[2] for e in entries if e[0] == "ER"]
        self.assertTrue(motion, entries)
        self.assertEqual([sum(m[0] for m in motion), sum(m[1] for m in motion)], [38, -8])

        self.set_layout("de")  # Y and Z trade places
        script = os.path.join("scripts", name)
        replays = {}
        for args in (["--physical"], []):
            self.focus("quillimo-probe")
            done = self.run_quillimo(*args, script)
            self.assertEqual(done.returncode, 0, done.stderr)
            replays[" ".join(args)] = key_lines(probe.events())
        # With the option the keys of the recording (US z = 52, y = 29),
        # which this layout reads as y and z; without it the characters.
        self.assertEqual(replays["--physical"], [("key_press", "y", 52), ("key_release", "y", 52),
                                                 ("key_press", "z", 29), ("key_release", "z", 29)])
        self.assertEqual(replays[""], [("key_press", "z", 29), ("key_release", "z", 29),
                                       ("key_press", "y", 52), ("key_release", "y", 52)])


class RelativeReplayTest(WindowOptionsTestCase):
    """The mouse's own motion as a game reads it: XInput2 raw motion."""

    def test_relative_entries_replay_as_the_same_deltas_and_only_with_the_option(self):
        hooks = HookProbe(self.server)
        self.addCleanup(hooks.stop)
        for command in ("new", "hook 1 mouse", "hook 1 relative"):
            hooks.command(command)
        path = os.path.join(self.workdir, "motion.txt")
        with open(path, "w") as f:
            json.dump([["EM", "mouse left down", [200, 200], 0], *MOTION,
                       ["EM", "mouse left up", [200, 200], 20]], f)
        seen = {}
        for args in (["--physical"], []):
            done = self.run_quillimo(*args, path)
            self.assertEqual(done.returncode, 0, done.stderr)
            lines = hooks.command("sync")
            seen[" ".join(args)] = [tuple(int(v) for v in l.rsplit(" d", 1)[1].split(","))
                                    for l in lines if " mouse move relative d" in l]
        self.assertEqual(seen["--physical"], [(30, -20), (-7, 12), (15, 0)])
        # A reader of the plain format waits and moves nothing for them; the
        # press and release's own moves are no relative motion.
        self.assertEqual(seen[""], [])


if __name__ == "__main__":
    unittest.main()
