"""The media, browser and application keys on X11: pressed on Xvfb's evdev
keyboard while the window records, they are saved with their Windows codes
and names (and, with the physical option, their E0-prefixed scan codes);
a script of those codes replays them as the same keys."""

import json
import os
import time
import unittest

import window as w
from test_options import WindowOptionsTestCase
from xsession import Probe, key

PROBE_GEOMETRY = "480x600+0+0"  # clear of the window

# Virtual-key code, its name, and the key that makes it on Xvfb's evdev map:
# its keysym and keycode (the kernel's code + 8), and the scan code Windows
# reports for it.
KEYS = [
    (95, "Sleep", "XF86Sleep", 150, 0xE05F),
    (166, "Browser_Back", "XF86Back", 166, 0xE06A),
    (167, "Browser_Forward", "XF86Forward", 167, 0xE069),
    (168, "Browser_Refresh", "XF86Reload", 181, 0xE067),
    (169, "Browser_Stop", "Cancel", 136, 0xE068),
    (170, "Browser_Search", "XF86Search", 225, 0xE065),
    (171, "Browser_Favorites", "XF86Favorites", 164, 0xE066),
    (172, "Browser_Home", "XF86HomePage", 180, 0xE032),
    (173, "Volume_Mute", "XF86AudioMute", 121, 0xE020),
    (174, "Volume_Down", "XF86AudioLowerVolume", 122, 0xE02E),
    (175, "Volume_Up", "XF86AudioRaiseVolume", 123, 0xE030),
    (176, "Media_Next_Track", "XF86AudioNext", 171, 0xE019),
    (177, "Media_Prev_Track", "XF86AudioPrev", 173, 0xE010),
    (178, "Media_Stop", "XF86AudioStop", 174, 0xE024),
    (179, "Media_Play_Pause", "XF86AudioPlay", 172, 0xE022),
    (180, "Launch_Mail", "XF86Mail", 163, 0xE06C),
    (181, "Launch_Media_Select", "XF86AudioMedia", 234, 0xE06D),
    (182, "Launch_App1", "XF86MyComputer", 165, 0xE06B),
    (183, "Launch_App2", "XF86Calculator", 148, 0xE021),
]
NAMES = {vk: name for vk, name, *_ in KEYS}

# Other keys of the same map that stand for one of the codes: a USB
# keyboard's My Computer key (XF86Explorer), a pause-only and a play-only
# key, KEY_CANCEL, the second mail key.
OTHER_KEYS = [(152, 182), (209, 179), (208, 179), (231, 169), (223, 180)]


def key_lines(lines):
    """(press or release, keysym, keycode) of the probe's key lines."""
    keys = []
    for line in lines:
        words = line.split()
        if words[0] in ("key_press", "key_release"):
            keys.append((words[0], words[1], int(words[2])))
    return keys


def pressed(keys):
    return [(way, sym, code) for _, _, sym, code, _ in keys
            for way in ("key_press", "key_release")]


class MediaKeysTest(WindowOptionsTestCase):

    def setUp(self):
        super().setUp()
        self.probe = Probe(self.server, PROBE_GEOMETRY)
        self.addCleanup(self.probe.stop)

    def record(self, keycodes):
        """The keys typed by keycode into the probe while the window records;
        the saved script's name and entries."""
        report = self.start_window()
        button = report["btrecord"]
        centre = (button["x"] + button["width"] // 2, button["y"] + button["height"] // 2)
        w.click_control(self.server, self.window, centre)
        w.wait_until(lambda: self.state()["recording"] == "1", what="the recording started")
        w.focus(self.server, "quillimo-probe")
        w.xdotool(self.server, "key", "--delay", "40", *[str(code) for code in keycodes])
        time.sleep(0.3)
        w.click_control(self.server, self.window, centre)
        names = w.wait_until(lambda: w.script_files(self.workdir), what="a saved script")
        self.assertEqual(len(names), 1, names)
        self.assertEqual(self.close_window(), "")
        self.probe.events()  # what it saw of the typing
        with open(os.path.join(self.workdir, "scripts", names[0])) as f:
            return os.path.join("scripts", names[0]), json.load(f)

    def replay(self, *args):
        w.focus(self.server, "quillimo-probe")
        done = self.run_quillimo(*args)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, "")
        return key_lines(self.probe.events())

    def test_each_key_records_as_its_code_and_name(self):
        typed = [code for _, _, _, code, _ in KEYS] + [code for code, _ in OTHER_KEYS]
        _, entries = self.record(typed)
        keys = [(e[1], e[2]) for e in entries if e[0] == "EK"]
        expected = [vk for vk, *_ in KEYS] + [vk for _, vk in OTHER_KEYS]
        self.assertEqual(keys, [(f"key {way}", [vk, NAMES[vk]]) for vk in expected
                                for way in ("down", "up")])

    def test_a_script_of_their_codes_replays_the_keys(self):
        script = self.write_script("media.txt", [
            key(f"key {way}", vk, name=name) for vk, name, *_ in KEYS for way in ("down", "up")])
        self.assertEqual(self.replay(script), pressed(KEYS))

    def test_with_the_physical_option_they_keep_their_scan_codes(self):
        os.makedirs(os.path.join(self.config, "quillimo"))
        with open(os.path.join(self.config, "quillimo", "quillimo.conf"), "w") as f:
            f.write("physical=1\n")
        script, entries = self.record([code for _, _, _, code, _ in KEYS])
        keys = [e[2] for e in entries if e[0] == "EK" and e[1] == "key down"]
        self.assertEqual(keys, [[vk, name, scan] for vk, name, _, _, scan in KEYS])
        # By scan code, then by virtual-key code: the same keys either way.
        self.assertEqual(self.replay("--physical", script), pressed(KEYS))
        self.assertEqual(self.replay(script), pressed(KEYS))


if __name__ == "__main__":
    unittest.main()
