"""Every virtual-key code of the X11 key table, pressed once through
`quillimo SCRIPT`: the probe must see the key that carries the expected
keysym, and a code whose keysym the keyboard lacks must say so on stderr."""

import unittest

from xsession import XTestCase, keymap, tap

# Virtual-key code -> keysyms that may stand for it, the preferred first
# (US layout for the punctuation codes).
EXPECTED = {
    8: ["BackSpace"], 9: ["Tab"], 12: ["Clear", "KP_Begin"], 13: ["Return"],
    16: ["Shift_L"], 17: ["Control_L"], 18: ["Alt_L"], 19: ["Pause"], 20: ["Caps_Lock"],
    27: ["Escape"], 32: ["space"], 33: ["Prior"], 34: ["Next"], 35: ["End"], 36: ["Home"],
    37: ["Left"], 38: ["Up"], 39: ["Right"], 40: ["Down"], 44: ["Print"], 45: ["Insert"],
    46: ["Delete"], 91: ["Super_L"], 92: ["Super_R"], 93: ["Menu"],
    106: ["KP_Multiply"], 107: ["KP_Add"], 108: ["KP_Separator"], 109: ["KP_Subtract"],
    110: ["KP_Decimal"], 111: ["KP_Divide"], 144: ["Num_Lock"], 145: ["Scroll_Lock"],
    160: ["Shift_L"], 161: ["Shift_R"], 162: ["Control_L"], 163: ["Control_R"],
    164: ["Alt_L"], 165: ["ISO_Level3_Shift", "Alt_R", "Alt_L"],
    186: ["semicolon"], 187: ["equal"], 188: ["comma"], 189: ["minus"], 190: ["period"],
    191: ["slash"], 192: ["grave"], 219: ["bracketleft"], 220: ["backslash"],
    221: ["bracketright"], 222: ["apostrophe"], 226: ["less"],
}
EXPECTED.update({ord("A") + i: [chr(ord("a") + i)] for i in range(26)})
EXPECTED.update({ord("0") + i: [str(i)] for i in range(10)})
EXPECTED.update({96 + i: [f"KP_{i}"] for i in range(10)})
EXPECTED.update({112 + i: [f"F{i + 1}"] for i in range(24)})

# The right Alt (165) is pressed as itself, AltGr where the layout has it.
FOLDED = {160: 16, 161: 16, 162: 17, 163: 17, 164: 18}

# <RALT> on Xvfb's evdev keyboard. The right Alt presses this key when it
# carries one of 165's keysyms, not the first key that carries the keysym:
# on a US map ISO_Level3_Shift is on the virtual LVL3 key (92) only.
RIGHT_ALT_KEYCODE = 108


def keycode_for(keysym, keys):
    """The key XKeysymToKeycode picks: the lowest level first, then the
    lowest keycode; None when no key carries the keysym."""
    levels = max(len(syms) for syms in keys.values())
    for level in range(levels):
        for code in sorted(keys):
            if level < len(keys[code]) and keys[code][level] == keysym:
                return code
    return None


class KeymapTest(XTestCase):

    def test_every_table_key_arrives_as_its_keysym(self):
        keys = keymap(self.server)
        probe = self.open_probe()
        codes = sorted(EXPECTED)
        # Replay folds the side-specific modifiers onto the generic keys.
        injected = {vk: EXPECTED[FOLDED.get(vk, vk)] for vk in codes}
        expected_keys, unmapped = [], []
        for vk in codes:
            found = [(sym, keycode_for(sym, keys)) for sym in injected[vk]]
            if vk == 165 and keys.get(RIGHT_ALT_KEYCODE, [None])[0] in injected[vk]:
                found = [(keys[RIGHT_ALT_KEYCODE][0], RIGHT_ALT_KEYCODE)]
            found = [(sym, code) for sym, code in found if code is not None]
            if found:
                expected_keys.append((vk, *found[0]))
            else:
                unmapped.append(vk)
        # Xvfb's keyboard has no F13-F24; most of the table must be there.
        self.assertGreater(len(expected_keys), 90)
        self.assertIn(124, unmapped)

        script = self.write_script("all.txt", [entry for vk in codes for entry in tap(vk)])
        done = self.run_quillimo(script)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(sorted(done.stderr.splitlines()), sorted(
            f"no key for virtual-key code {vk} on this keyboard; not injected"
            for vk in unmapped))

        lines = [line.split() for line in probe.events() if not line.startswith("key_repeat")]
        self.assertEqual(len(lines), 2 * len(expected_keys))
        for i, (vk, sym, code) in enumerate(expected_keys):
            press, release = lines[2 * i], lines[2 * i + 1]
            with self.subTest(vk=vk, keysym=sym):
                self.assertEqual(press[0], "key_press")
                self.assertEqual(release[:3], ["key_release", press[1], press[2]])
                self.assertEqual(int(press[2]), code)
                self.assertIn(sym, keys[code])
                if keys[code][0] == sym:
                    self.assertEqual(press[1], sym)


if __name__ == "__main__":
    unittest.main()
