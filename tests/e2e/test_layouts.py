"""Keys on other layouts, end to end on X11: a script's letter, digit and
punctuation codes mean on each layout the keys Windows' table for it
gives them (one script, the same keys on Windows and Linux), recorded and
replayed alike; a code the layout has no key for is said once; the keypad
records and replays what was typed whatever Num Lock says."""

import ctypes
import subprocess
import unittest

import window as w
from xsession import XTestCase, tap
from xterm import XtermMixin

# Recorded on US as ";-[zy": VK_OEM_1, VK_OEM_MINUS, VK_OEM_4, Z, Y.
PUNCTUATION = [186, 189, 219, 90, 89]


def lock_group(server, group):
    """Makes XKB group `group` the one in use, as a layout switch does."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    display = ctypes.c_void_p(x11.XOpenDisplay(server.display.encode()))
    if not display.value:
        raise AssertionError("cannot open the display")
    x11.XkbLockGroup(display, 0x100, group)  # XkbUseCoreKbd
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)


def num_lock_on(server):
    done = subprocess.run(["xset", "-display", server.display, "q"], capture_output=True,
                          text=True, check=True)
    return "Num Lock:    on" in done.stdout


class LayoutsTest(XtermMixin, XTestCase):
    WINDOW_MANAGER = True

    def tearDown(self):
        self.set_layout("us")
        if num_lock_on(self.server):
            w.xdotool(self.server, "key", "Num_Lock")

    def replay(self, name, script):
        """Replays `script` into a fresh xterm; (what it typed, stderr). The
        xterm is closed on US: Ctrl+D must be a Ctrl+D whatever the layout."""
        proc, out = self.open_xterm(name)
        done = self.run_quillimo(script)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.set_layout("us")
        return self.close_xterm(name, proc, out), done.stderr.splitlines()

    def test_one_script_types_the_keys_windows_gives_its_codes_on_each_layout(self):
        script = self.write_script("punct.txt", [e for vk in PUNCTUATION for e in tap(vk)])
        for layout, typed, said in [
            ("us", ";-[zy", []),
            ("de", "ü-ßzy", []),
            # French has no VK_OEM_MINUS (its "-" is the 6 key): said once.
            ("fr", "$)zy",
             ["no key for virtual-key code 189 (Oem_Minus) on the layout French; not injected"]),
        ]:
            with self.subTest(layout=layout):
                self.set_layout(layout)
                self.assertEqual(self.replay(layout, script), (typed, said))
        # Letters on a Cyrillic layout are the keys they are on US.
        self.set_layout("ru")
        hi = self.write_script("hi.txt", tap(72) + tap(73))
        self.assertEqual(self.replay("ru", hi), ("рш", []))
        self.assertNothingHeld()

    def test_a_switch_of_group_is_followed_at_once(self):
        subprocess.run(["setxkbmap", "-display", self.server.display, "-layout", "us,de"],
                       check=True)
        script = self.write_script("oem1.txt", tap(186) + tap(89))
        proc, out = self.open_xterm("groups")
        for group in (1, 0, 1):
            lock_group(self.server, group)
            done = self.run_quillimo(script)
            self.assertEqual(done.returncode, 0, done.stderr)
        lock_group(self.server, 0)
        self.assertEqual(self.close_xterm("groups", proc, out), "üy;yüy")

    def test_recorded_on_german_replays_the_same_keys_on_us(self):
        self.set_layout("de")
        typed = self.open_xterm("typed")
        # Ü, -, ß, Z, Y on a German keyboard (Xvfb's evdev keycodes).
        script, entries = self.record_through_the_window(
            lambda: (self.focus("typed"),
                     w.xdotool(self.server, "key", "34", "61", "20", "29", "52", "36")))
        self.assertEqual(self.close_xterm("typed", *typed), "ü-ßzy")
        downs = [e[2][0] for e in entries if e[0] == "EK" and e[1] == "key down"]
        self.assertEqual(downs, PUNCTUATION + [13])
        self.set_layout("us")
        self.assertEqual(self.replay("us", script), (";-[zy", []))

    def test_the_keypad_records_and_replays_what_was_typed_whatever_num_lock(self):
        self.assertFalse(num_lock_on(self.server))
        typed = self.open_xterm("keypad")
        # The keypad's 1 and 7 (End, Home) without Num Lock, 1 and 2 with it,
        # by keycode: xdotool would change Num Lock itself to reach a keysym.
        script, entries = self.record_through_the_window(
            lambda: (self.focus("keypad"),
                     w.xdotool(self.server, "key", "87", "79", "77", "87", "88", "77")))
        self.close_xterm("keypad", *typed)
        downs = [e[2][:2] for e in entries if e[0] == "EK" and e[1] == "key down"]
        self.assertEqual(downs, [[35, "End"], [36, "Home"], [144, "Numlock"], [97, "Numpad1"],
                                 [98, "Numpad2"], [144, "Numlock"]])
        digits = self.write_script("digits.txt", tap(97) + tap(103))
        navigation = self.write_script("navigation.txt", tap(35) + tap(36))
        for num_lock in (False, True):
            with self.subTest(num_lock=num_lock):
                if num_lock_on(self.server) != num_lock:
                    w.xdotool(self.server, "key", "Num_Lock")
                self.assertEqual(self.replay(f"digits-{num_lock}", digits), ("17", []))
                self.assertEqual(num_lock_on(self.server), num_lock, "Num Lock left changed")
                got, _ = self.replay(f"navigation-{num_lock}", navigation)
                # xterm's End and Home: escape sequences, never digits.
                self.assertTrue(got.startswith("\x1b") and not any(c.isdigit() and c in "17"
                                                                   for c in got), repr(got))
        self.assertNothingHeld()


if __name__ == "__main__":
    unittest.main()
