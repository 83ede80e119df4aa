"""AltGr on a German keyboard map, end to end: text typed with it into an
xterm while the window records comes out the same when that recording is
replayed windowless into a fresh xterm; a hand-written right Alt + Q types
"@" there; and on a US map the right Alt is still an Alt."""

import unittest

import window as w
from xsession import XTestCase, key, tap
from xterm import XtermMixin

# What the user types, as keycodes of Xvfb's evdev keyboard (a user presses
# keys, not characters): AltGr is the right Alt key, 108.
ALTGR = "108"
TYPED = [("38", "a"), ((ALTGR, "24"), "@"), ("56", "b"), ((ALTGR, "26"), "€"), ("54", "c"),
         ((ALTGR, "16"), "{"), ((ALTGR, "17"), "["), ((ALTGR, "18"), "]"), ((ALTGR, "19"), "}"),
         ((ALTGR, "94"), "|")]
TEXT = "".join(ch for _, ch in TYPED)


def right_alt_tap(vk):
    """The right Alt held around a tap of `vk`, as the recorder writes it."""
    return ([key("key down", 165, name="Rmenu")] + tap(vk) + [key("key up", 165, name="Rmenu")])


class AltGrTest(XtermMixin, XTestCase):
    WINDOW_MANAGER = True

    def type_as_a_user(self):
        for keys, _ in TYPED:
            if isinstance(keys, tuple):
                held, tapped = keys
                w.xdotool(self.server, "keydown", held, "key", tapped, "keyup", held)
            else:
                w.xdotool(self.server, "key", keys)
        w.xdotool(self.server, "key", "36")  # Return: cat has the line

    def test_text_typed_with_altgr_replays_as_typed(self):
        self.set_layout("de")
        typed = self.open_xterm("typed")
        script, entries = self.record_through_the_window(
            lambda: (self.focus("typed"), self.type_as_a_user()))
        self.assertEqual(self.close_xterm("typed", *typed), TEXT, "what the user's typing gave")
        keys = [e[2][:2] for e in entries if e[0] == "EK" and e[1] == "key down"]
        self.assertIn([165, "Rmenu"], keys)
        self.assertIn([81, "Q"], keys)
        self.assertEqual(self.replay_into_xterm("replayed", script), TEXT)
        self.assertNothingHeld()

    def test_a_right_alt_is_altgr_on_de_and_an_alt_on_us(self):
        script = self.write_script("q.txt", right_alt_tap(81) + tap(13))
        left = self.write_script("left.txt", [key("key down", 164, name="Lmenu")] + tap(81) +
                                 [key("key up", 164, name="Lmenu")] + tap(13))
        self.set_layout("de")
        # The right Alt key itself, not the virtual LVL3 key (92) that
        # carries AltGr too.
        probe = self.open_probe()
        w.focus(self.server, "quillimo-probe")
        done = self.run_quillimo(self.write_script("tap.txt", tap(165)))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual([line.split()[:3] for line in probe.events()],
                         [["key_press", "ISO_Level3_Shift", ALTGR],
                          ["key_release", "ISO_Level3_Shift", ALTGR]])
        probe.stop()
        self.assertEqual(self.replay_into_xterm("de", script), "@")
        # The left Alt stays an Alt.
        self.assertEqual(self.replay_into_xterm("de-left", left), "ñ")
        self.set_layout("us")
        self.assertEqual(self.replay_into_xterm("us", script), "ñ")
        self.assertNothingHeld()


if __name__ == "__main__":
    unittest.main()
