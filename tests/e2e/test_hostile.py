"""Bad scripts of every kind a user or a crafted file can produce, through
the real windowless replay: each ends in a clear one-line error naming the
file (or replays harmlessly), never a crash, a sanitizer report or a hang."""

import itertools
import json
import os
import unittest

from xsession import XTestCase

TYPES = [None, True, False, 0, -1, 1.5, 1e300, 2**63, "s", "\u0000\u202e", [], {}, [[[]]]]
SANE = {"EM": ["EM", "mouse left down", [10, 10], 0], "EK": ["EK", "key up", [65, "A"], 0]}


class HostileScriptTest(XTestCase):
    def replay(self, name, text, *args, timeout=30):
        path = os.path.join(self.workdir, name)
        with open(path, "wb") as f:
            f.write(text if isinstance(text, bytes) else text.encode())
        done = self.run_quillimo(path, *args, timeout=timeout)
        self.assertNotIn("Sanitizer", done.stderr)
        self.assertNotIn("runtime error", done.stderr)
        self.assertIn(done.returncode, (0, 1), done.stderr)
        if done.returncode == 1:
            lines = done.stderr.strip().split("\n")
            self.assertEqual(len(lines), 1, done.stderr)
            self.assertTrue(lines[0].startswith(path + ": "), done.stderr)
        return done

    def assertFails(self, name, text, *expected):
        done = self.replay(name, text)
        self.assertEqual(done.returncode, 1, f"{name} did not fail: {done.stderr}")
        for part in expected:
            self.assertIn(part, done.stderr)

    def test_structure(self):
        cases = {
            "deep.txt": ("[" * 200000 + "]" * 200000, "entry 1"),
            "deep_entry.txt": ('[["EK", "key up", [65], 0, ' + "[" * 200000 + "]" * 200000 + "]]", None),
            "unclosed.txt": ("[" * 200000, "line 1"),
            "object.txt": ('{"EM": 1}', "not a list"),
            "number.txt": ("42", "not a list"),
            "string.txt": ('"abc"', "not a list"),
            "nul.txt": (b"[\x00]", "line 1"),
            "bad_utf8.txt": (b'[["EK", "key up", [65, "\xff\xfe"], 0]]', "UTF-8"),
            "overlong_utf8.txt": (b'[["EK", "key up", [65, "\xc0\xaf"], 0]]', "UTF-8"),
            "raw_control.txt": (b'[["EK", "key\x01up", [65], 0]]', "line 1"),
            "huge_number.txt": ('[["EM", "mouse left down", [1e400, 1], 0]]', "line 1"),
            "empty.txt": ("", "empty"),
            "spaces.txt": (" \r\n\t ", "line"),
            "bom.txt": (b"\xef\xbb\xbf[]", None),
            "trailing.txt": ("[] []", "line 1"),
            "long_name.txt": ('[["EK", "key up", [65, "' + "x" * 5_000_000 + '"], 0]]', None),
        }
        for name, (text, expected) in cases.items():
            with self.subTest(name):
                done = self.replay(name, text)
                if expected:
                    self.assertEqual(done.returncode, 1, done.stderr)
                    self.assertIn(expected, done.stderr)

    def test_limits(self):
        fails = {
            "x_past_int.txt": ('[["EM", "mouse left up", [2147483648, 0], 0]]', "out of range"),
            "y_below_int.txt": ('[["EM", "mouse left up", [0, -2147483649], 0]]', "out of range"),
            "code_256.txt": ('[["EK", "key up", [256], 0]]', "0-255"),
            "code_negative.txt": ('[["EK", "key up", [-1], 0]]', "0-255"),
            "code_fraction.txt": ('[["EK", "key up", [65.5], 0]]', "0-255"),
            "delay_past.txt": ('[["XX", "", [], 2147483648]]', "too large"),
            "delay_string.txt": ('[["EK", "key up", [65], "10"]]', "not a number"),
        }
        for name, (text, expected) in fails.items():
            with self.subTest(name):
                self.assertFails(name, text, "entry 1", expected)
        passes = {
            "x_at_int.txt": '[["EM", "mouse move", [2147483647, -2147483648], 0]]',
            "code_255.txt": '[["EK", "key up", [255], 0]]',
            "code_float.txt": '[["EK", "key up", [65.0], 0]]',
            "negative_delay.txt": '[["EK", "key up", [65], -1e300]]',
        }
        for name, text in passes.items():
            with self.subTest(name):
                self.assertEqual(self.replay(name, text).returncode, 0)

    def test_every_wrong_type_at_every_position(self):
        n = 0
        for kind, position, value in itertools.product(SANE, range(4), TYPES):
            entry = json.loads(json.dumps(SANE[kind]))
            entry[position] = value
            n += 1
            with self.subTest(kind=kind, position=position, value=value):
                self.replay(f"t{n}.txt", json.dumps([entry]))
        for kind, element, value in itertools.product(SANE, range(2), TYPES):
            entry = json.loads(json.dumps(SANE[kind]))
            entry[2][element] = value
            n += 1
            with self.subTest(kind=kind, data_element=element, value=value):
                self.replay(f"t{n}.txt", json.dumps([entry]))
        for short in ([], ["EM"], ["EM", "mouse left up"], ["EM", "mouse left up", [1, 1]],
                      ["EK", "key up", []], 5, "EMEK", None):
            n += 1
            with self.subTest(entry=short):
                self.replay(f"t{n}.txt", json.dumps([SANE["EK"], short]))

    def test_paths_that_are_not_scripts(self):
        os.mkdir(os.path.join(self.workdir, "folder.txt"))
        os.mkfifo(os.path.join(self.workdir, "pipe.txt"))
        for path, expected in (("folder.txt", "a folder"), ("/dev/zero", "not a regular file"),
                               ("/dev/null", "not a regular file"), ("pipe.txt", "not a regular file"),
                               ("missing.txt", "cannot read")):
            with self.subTest(path):
                done = self.run_quillimo(path, timeout=20)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn(expected, done.stderr)


if __name__ == "__main__":
    unittest.main()
