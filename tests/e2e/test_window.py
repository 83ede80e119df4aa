"""The window end to end: start-up, the script list, the hotkeys and the
recorder, driven with xdotool under Xvfb + openbox, with the probe window
reporting what really arrived."""

import json
import os
import re
import subprocess
import time
import unittest

import window as w
from xsession import LineReader, XTestCase, click, key, mouse, tap

PROBE_GEOMETRY = "480x600+0+0"  # clear of the window at (506, 283)


def buttons(lines):
    return [l for l in lines if l.startswith("button_")]


def wait_for_buttons(probe, count, timeout=15):
    """The next `count` button lines the probe prints (key lines skipped)."""
    got = []
    deadline = time.monotonic() + timeout
    while len(got) < count:
        left = deadline - time.monotonic()
        if left <= 0:
            raise AssertionError(f"expected {count} button events, got {got}")
        got += buttons(probe.wait_for(1, timeout=left))
    return got


def keys_named(lines, keysym):
    return [l for l in lines if l.split()[:2] in (["key_press", keysym], ["key_release", keysym])]


class GuiTestCase(XTestCase):
    WINDOW_MANAGER = True

    def start_window(self):
        self.proc = self.start_quillimo(env=self.quillimo_env(gui=True))
        self.out = LineReader(self.proc.stdout)
        self.window = w.find_window(self.server, proc=self.proc)
        return self.window

    def stdout_lines_until(self, predicate, timeout=10):
        lines = []
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            line = self.out.next(max(0.0, deadline - time.monotonic()))
            if line is None:
                break
            lines.append(line)
            if predicate(line):
                return lines
        raise AssertionError(f"stdout never matched; got {lines}")

    def probe_events(self):
        w.focus(self.server, "quillimo-probe")
        return self.probe.events()

    def key(self, *keys):
        w.xdotool(self.server, "key", *keys)

    def put_script(self, name, entries):
        os.makedirs(os.path.join(self.workdir, "scripts"), exist_ok=True)
        with open(os.path.join(self.workdir, "scripts", name), "w") as f:
            json.dump(entries, f)


class StartTest(GuiTestCase):
    def test_window_in_an_empty_folder(self):
        window = self.start_window()
        first = self.out.next(10)
        self.assertEqual(first, f"['{os.environ['QUILLIMO_BIN']}']")
        self.assertTrue(os.path.isdir(os.path.join(self.workdir, "scripts")))
        self.assertIn("_NET_WM_STATE_ABOVE", w.net_wm_state(self.server, window))
        _, _, width, height = w.geometry(self.server, window)
        self.assertEqual((width, height), (350, 163))
        print("screenshot:", w.screenshot(self.server, window, "window"))
        # Nothing listed: a start request says so and replays nothing.
        w.click_control(self.server, window, w.BTRUN)
        time.sleep(0.5)
        self.assertIsNone(self.proc.poll())

    def test_every_control_in_its_place(self):
        report = os.path.join(self.workdir, "ui.json")
        self.proc = self.start_quillimo(env=self.quillimo_env(gui=True, QUILLIMO_UI_REPORT=report))
        w.find_window(self.server, proc=self.proc)
        controls = w.ui_report(report)
        self.assertEqual(sorted(controls), sorted(w.CONTROLS))
        for name, (x, y, width, height, text) in w.CONTROLS.items():
            c = controls[name]
            self.assertEqual((c["x"], c["y"]), (x, y), name)
            if name == "tstop":
                # The hint is as wide as its text needs in the toolkit's font.
                self.assertEqual((c["x"], c["y"], c["height"]), (x, y, height))
                self.assertGreaterEqual(c["width"], width)
                self.assertFalse(c["shown"])
                self.assertEqual(c["label"], text)
                continue
            if name == "stimes":
                # GTK cannot draw a spin control that small: it grows, from
                # the same place, to the smallest size GTK can draw.
                self.assertGreaterEqual(c["width"], width)
                self.assertGreaterEqual(c["height"], height)
                self.assertEqual(c["value"], text)
                continue
            self.assertEqual((c["width"], c["height"]), (width, height), name)
            self.assertEqual(c["shown"], name != "tstop", name)
            if name.startswith("choice_"):
                self.assertEqual(c["items"], w.KEYS if name != "choice_script" else [], name)
                self.assertEqual(c["items"][c["selection"]] if c["selection"] >= 0 else None, text,
                                 name)
            else:
                self.assertEqual(c.get("label", c.get("value")), text, name)

    def test_a_name_that_is_not_utf8_is_listed_readably_and_plays(self):
        folder = os.path.join(self.workdir, "scripts")
        os.makedirs(folder)
        # Latin-1 bytes, as an old archive or another system may leave them.
        with open(os.path.join(os.fsencode(folder), b"caf\xe9.txt"), "w") as f:
            json.dump([key("key down", 65, 10), key("key up", 65, 10)], f)
        report = os.path.join(self.workdir, "ui.json")
        self.proc = self.start_quillimo(env=self.quillimo_env(gui=True, QUILLIMO_UI_REPORT=report))
        w.find_window(self.server, proc=self.proc)
        choice = w.ui_report(report)["choice_script"]
        self.assertEqual(choice["items"], ["caf\ufffd.txt"])
        self.assertEqual(choice["selection"], 0)
        probe = self.open_probe(PROBE_GEOMETRY)
        w.focus(self.server, "quillimo-probe")
        w.xdotool(self.server, "key", "F8")
        got = [l for l in probe.wait_for(4, timeout=15) if "F8" not in l]
        self.assertEqual([l.split()[:2] for l in got], [["key_press", "a"], ["key_release", "a"]])

    def test_no_display(self):
        env = self.quillimo_env(gui=True)
        env.pop("DISPLAY")
        done = self.run_quillimo(env=env)
        self.assertNotEqual(done.returncode, 0)
        self.assertTrue(done.stdout.startswith("['"), done.stdout)
        self.assertIn("display", done.stderr.lower())


class HotkeyTest(GuiTestCase):
    # A click, then a key after a long pause: a stop in the pause keeps the
    # key from ever arriving.
    SCRIPT = click(100, 100, delay=100) + [key("key down", 65, 4000), key("key up", 65, 50)]

    def setUp(self):
        super().setUp()
        self.probe = self.open_probe(PROBE_GEOMETRY)
        self.put_script("0101_0800.txt", self.SCRIPT)
        self.start_window()

    def test_start_and_stop_keys(self):
        self.key("F8")
        got = wait_for_buttons(self.probe, 2)
        self.assertEqual([l.split()[:4] for l in got],
                         [["button_press", "1", "100", "100"], ["button_release", "1", "100", "100"]])
        # The stop, released during the four-second pause.
        self.key("F12")
        stopped_at = time.monotonic()
        time.sleep(4.5)
        self.assertEqual(keys_named(self.probe_events(), "a"), [], "the entry after the pause came")
        self.assertNothingHeld()
        # F8 right after starts again.
        self.key("F8")
        again = wait_for_buttons(self.probe, 1)
        self.assertTrue(again[0].startswith("button_press 1 100 100"), again)
        self.key("F12")
        self.assertLess(stopped_at, time.monotonic())

    def test_changing_the_start_key_moves_the_hotkey(self):
        # choice_start: F8 -> F5 with the keyboard in its pop-up.
        w.click_control(self.server, self.window, w.CHOICE_START)
        time.sleep(0.5)
        self.key("Up", "Up", "Up", "Return")
        time.sleep(0.5)
        self.key("F8")
        time.sleep(1.5)
        self.assertEqual(buttons(self.probe_events()), [], "F8 still started a run")
        self.key("F5")
        got = wait_for_buttons(self.probe, 1)
        self.assertTrue(got[0].startswith("button_press 1 100 100"), got)
        self.key("F12")


class OwnStartKeyTest(GuiTestCase):
    """A script whose last entry is the start key's release (a recording
    ended by F8 out of habit): the release the run injects reaches the
    hotkey just after the run has ended, and must not start it again."""

    SCRIPT = click(100, 100) + tap(119)

    def setUp(self):
        super().setUp()
        self.probe = self.open_probe(PROBE_GEOMETRY)
        self.put_script("0101_0800.txt", self.SCRIPT)
        config = os.path.join(self.workdir, "config")
        os.makedirs(os.path.join(config, "quillimo"))
        with open(os.path.join(config, "quillimo", "quillimo.conf"), "w") as f:
            f.write("record_key=F9\n")
        self.report = os.path.join(self.workdir, "ui.json")
        self.proc = self.start_quillimo(env=self.quillimo_env(
            gui=True, QUILLIMO_UI_REPORT=self.report, XDG_CONFIG_HOME=config))
        self.out = LineReader(self.proc.stdout)
        self.window = w.find_window(self.server, proc=self.proc)

    def starts_within(self, seconds):
        """How many runs start (each prints the script's path) in `seconds`."""
        starts = 0
        deadline = time.monotonic() + seconds
        while (left := deadline - time.monotonic()) > 0:
            line = self.out.next(left)
            if line is None:
                break
            starts += line.endswith("/scripts/0101_0800.txt")
        return starts

    def test_one_pass_by_the_button_and_by_xdotools_start_key(self):
        # xdotool's F8 comes through XTest as the run's own does: it still
        # starts a run, and that run ends after its pass too.
        for how, start in (("the button", lambda: w.click_control(self.server, self.window,
                                                                   w.BTRUN)),
                           ("F8", lambda: self.key("F8"))):
            with self.subTest(how):
                start()
                self.assertEqual(self.starts_within(2.5), 1)
                presses = [l for l in buttons(self.probe_events())
                           if l.startswith("button_press")]
                self.assertEqual(len(presses), 1, presses)
                self.assertEqual(w.ui_report(self.report)["tnumrd"]["label"], "finished")
                self.assertNothingHeld()

    def test_the_record_key_a_run_sent_starts_no_recording(self):
        self.put_script("0101_0800.txt", click(100, 100) + tap(120))  # F9
        w.click_control(self.server, self.window, w.BTRUN)
        self.assertEqual(self.starts_within(2.5), 1)
        with open(self.report) as f:
            self.assertEqual(json.load(f)["state"]["recording"], "0")
        self.assertEqual(w.ui_report(self.report)["tnumrd"]["label"], "finished")
        self.assertEqual(w.script_files(self.workdir), ["0101_0800.txt"])


class LargeScriptStopTest(GuiTestCase):
    def test_a_stop_while_a_large_script_is_read_ends_the_run(self):
        # About 10 MB, as an hour's recording with movement is: a click first,
        # then the cursor's path. F12 comes while the worker is reading it.
        path = [mouse("mouse move", 100 + i % 500, 100 + i % 300, 1) for i in range(270000)]
        self.put_script("0101_0800.txt", click(100, 100) + path)
        self.probe = self.open_probe(PROBE_GEOMETRY)
        report = os.path.join(self.workdir, "ui.json")
        self.proc = self.start_quillimo(env=self.quillimo_env(gui=True, QUILLIMO_UI_REPORT=report))
        w.find_window(self.server, proc=self.proc)
        w.xdotool(self.server, "key", "F8", "sleep", "0.05", "key", "F12")
        w.wait_until(lambda: w.ui_report(report)["tnumrd"]["label"] == "finished", timeout=60,
                     what="the run to end")
        time.sleep(1)
        self.assertEqual(buttons(self.probe_events()), [], "the stopped run replayed its click")
        self.assertEqual(w.ui_report(report)["tnumrd"]["label"], "finished")


class WiringTest(GuiTestCase):
    """The controls drive what they should: the repeat count the run, the
    key choices the code fields."""

    # A click at the start of each pass, then a second's pause: one click
    # in the probe per pass.
    SCRIPT = click(100, 100) + [["XX", "pause", [], 1000]]

    def setUp(self):
        super().setUp()
        self.probe = self.open_probe(PROBE_GEOMETRY)
        self.put_script("0101_0800.txt", self.SCRIPT)
        self.report = os.path.join(self.workdir, "ui.json")
        self.proc = self.start_quillimo(
            env=self.quillimo_env(gui=True, QUILLIMO_UI_REPORT=self.report))
        self.out = LineReader(self.proc.stdout)
        self.window = w.find_window(self.server, proc=self.proc)
        self.controls = w.ui_report(self.report)

    def status(self):
        return w.ui_report(self.report)["tnumrd"]["label"]

    def type_count(self, text):
        x, y, _, height = (self.controls["stimes"][k] for k in ("x", "y", "width", "height"))
        w.click_control(self.server, self.window, (x + 12, y + height // 2))
        self.key("ctrl+a", *list(text))
        w.wait_until(lambda: w.ui_report(self.report)["stimes"]["value"] == int(text),
                     what=f"the count {text}")

    def passes(self):
        return len([l for l in buttons(self.probe_events()) if l.startswith("button_press")])

    def wait_finished(self, timeout=20):
        w.wait_until(lambda: self.status() == "finished", timeout=timeout, what="the run's end")

    def test_the_repeat_count_drives_the_run(self):
        self.type_count("3")
        self.key("F8")
        self.wait_finished()
        self.assertEqual(self.passes(), 3)

        # 0: without end, until F12.
        self.type_count("0")
        self.key("F8")
        time.sleep(4.5)
        self.assertTrue(self.status().endswith(" runing.."), self.status())
        self.key("F12")
        self.wait_finished(timeout=5)
        self.assertGreaterEqual(self.passes(), 4)
        time.sleep(1.5)
        self.assertEqual(self.passes(), 0, "passes after the stop")

        # Changed during an endless run, in a pass's pause: two more passes.
        self.key("F8")
        wait_for_buttons(self.probe, 2)  # a pass has begun
        time.sleep(0.2)
        self.type_count("2")
        self.wait_finished()
        self.assertEqual(self.passes(), 2)

    def choose(self, control, *keys):
        w.click_control(self.server, self.window, control)
        time.sleep(0.5)
        self.key(*keys, "Return")
        time.sleep(0.3)
        controls = w.ui_report(self.report)
        return [(controls[n]["selection"], controls[f]["value"])
                for n, f in (("choice_start", "textCtrl1"), ("choice_stop", "textCtrl2"))]

    def test_the_key_choices_stay_apart_and_set_the_codes(self):
        # Start F8 -> F5: stop stays F12.
        self.assertEqual(self.choose(w.CHOICE_START, "Up", "Up", "Up"), [(2, "116"), (9, "123")])
        # Start F5 -> F12, the stop key: start wraps round to F3.
        self.assertEqual(self.choose(w.CHOICE_START, *["Down"] * 7), [(0, "114"), (9, "123")])
        # Stop F12 -> F3, the start key: stop moves on to F4.
        self.assertEqual(self.choose(w.CHOICE_STOP, *["Up"] * 9), [(0, "114"), (1, "115")])
        # Stop F4 -> F8 with start F3: as chosen.
        self.assertEqual(self.choose(w.CHOICE_STOP, *["Down"] * 4), [(0, "114"), (5, "119")])


class BadScriptTest(GuiTestCase):
    def test_a_bad_entry_fails_the_run_and_the_window_goes_on(self):
        self.probe = self.open_probe(PROBE_GEOMETRY)
        self.put_script("0101_0900.txt", click(100, 100, delay=100) +
                        [["EK", "key down", "not a key", 10], key("key down", 65, 10)])
        self.start_window()
        self.key("F8")
        self.assertEqual(len(wait_for_buttons(self.probe, 2)), 2)
        lines = self.stdout_lines_until(lambda l: l == "run error")
        self.assertTrue(any(l.endswith("0101_0900.txt") for l in lines), lines)
        self.assertEqual(keys_named(self.probe_events(), "a"), [])
        self.assertNothingHeld()
        # Still usable: a recording starts and is saved.
        w.click_control(self.server, self.window, w.BTRECORD)
        time.sleep(0.3)
        w.click_control(self.server, self.window, w.BTRECORD)
        w.wait_until(lambda: len(w.script_files(self.workdir)) == 2, what="a new recording")


class RecorderTest(GuiTestCase):
    def setUp(self):
        super().setUp()
        self.probe = self.open_probe(PROBE_GEOMETRY)
        self.start_window()

    def record(self, actions):
        before = set(w.script_files(self.workdir))
        w.click_control(self.server, self.window, w.BTRECORD)
        time.sleep(0.3)
        actions()
        time.sleep(0.3)
        w.click_control(self.server, self.window, w.BTRECORD)
        new = w.wait_until(lambda: set(w.script_files(self.workdir)) - before,
                           what="a saved script")
        self.assertEqual(len(new), 1, new)
        name = new.pop()
        with open(os.path.join(self.workdir, "scripts", name), "rb") as f:
            return name, f.read().decode("ascii")

    def test_click_and_key_are_recorded_and_replay(self):
        def actions():
            w.click_at(self.server, 100, 150)
            time.sleep(0.2)
            self.key("q")

        name, text = self.record(actions)
        self.assertRegex(name, r"^\d{4}_\d{4}\.txt$")
        lines = text.split("\n")
        self.assertEqual(lines[0], "[")
        self.assertEqual(lines[-1], "]")
        for line in lines[1:-1]:
            self.assertRegex(line, w.ENTRY_LINE)
        self.assertTrue(all(l.endswith("], ") for l in lines[1:-2]), text)
        entries = json.loads(text)
        self.assertEqual([e[:3] for e in entries], [
            ["EM", "mouse left down", [100, 150]],
            ["EM", "mouse left up", [100, 150]],
            ["EK", "key down", [81, "Q"]],
            ["EK", "key up", [81, "Q"]]])
        delays = [e[3] for e in entries]
        self.assertTrue(0 <= delays[0] < 2000 and all(0 <= d < 2000 for d in delays), delays)
        # Selected and first: F8 replays it into the probe.
        self.probe_events()
        self.key("F8")
        got = [l for l in self.probe.wait_for(6, timeout=15) if "F8" not in l]
        self.assertEqual([l.split()[:4] for l in got[:2]],
                         [["button_press", "1", "100", "150"],
                          ["button_release", "1", "100", "150"]])
        self.assertEqual([l.split()[:2] for l in got[2:]], [["key_press", "q"], ["key_release", "q"]])

    # What the user does in every recording below; the file must hold exactly
    # this, whichever way the recording ends.
    USERS = [["EM", "mouse left down", [100, 150]], ["EM", "mouse left up", [100, 150]],
             ["EK", "key down", [81, "Q"]], ["EK", "key up", [81, "Q"]]]

    def users_input(self):
        w.click_at(self.server, 100, 150)
        time.sleep(0.2)
        self.key("q")
        time.sleep(0.3)

    def saved_entries(self):
        names = w.wait_until(lambda: w.script_files(self.workdir), what="a saved script")
        self.assertEqual(len(names), 1, names)
        with open(os.path.join(self.workdir, "scripts", names[0])) as f:
            return [e[:3] for e in json.load(f)]

    def activate(self):
        """Our window to the front, as the window manager does it: no input."""
        w.xdotool(self.server, "windowactivate", "--sync", self.window, check=False)
        time.sleep(0.3)

    def test_every_way_of_ending_leaves_the_gesture_out(self):
        def frame_extents():
            out = w.xprop(self.server, self.window, "_NET_FRAME_EXTENTS")
            return [int(v) for v in re.findall(r"\d+", out.partition("=")[2])]

        def close_button():
            # openbox's default layout puts the close button last in the
            # title bar, at its right end.
            x, y, width, _ = w.geometry(self.server, self.window)
            left, right, top, _ = frame_extents()
            w.click_at(self.server, x + width + right - top // 2 - 2, y - top // 2)

        def closed_by_the_window_manager():
            time.sleep(2.5)  # well after the user's last input
            subprocess.run(["wmctrl", "-i", "-c", hex(int(self.window))], env=self.server.env(),
                           check=True)

        ways = {
            "the record button clicked": lambda: w.click_control(self.server, self.window,
                                                                 w.BTRECORD),
            "Space on the record button": lambda: (self.activate(), self.key("space")),
            "Enter on the record button": lambda: (self.activate(), self.key("Return")),
            "Alt+F4": lambda: (self.activate(), self.key("alt+F4")),
            "the title bar's close button": lambda: (self.activate(), close_button()),
            "the window manager closing it": closed_by_the_window_manager,
        }
        for way, end in ways.items():
            with self.subTest(way):
                if self.proc.poll() is not None:
                    self.start_window()
                for name in w.script_files(self.workdir):
                    os.remove(os.path.join(self.workdir, "scripts", name))
                w.click_control(self.server, self.window, w.BTRECORD)
                time.sleep(0.3)
                self.users_input()
                end()
                self.assertEqual(self.saved_entries(), self.USERS)
                if way not in ("the record button clicked", "Space on the record button",
                               "Enter on the record button"):
                    self.proc.wait(15)
                    self.assertEqual(self.proc.returncode, 0)
                print("screenshot:", w.screenshot(self.server, "root", "ended-" + way.replace(" ", "-")))

    def test_no_input_gives_an_empty_script(self):
        _, text = self.record(lambda: None)
        self.assertEqual(text, "[]")

    def test_the_stop_hotkey_is_recorded_and_stops_nothing(self):
        _, text = self.record(lambda: self.key("F12"))
        self.assertEqual([e[:3] for e in json.loads(text)],
                         [["EK", "key down", [123, "F12"]], ["EK", "key up", [123, "F12"]]])
        self.assertEqual(json.loads(text)[0][3], 1000)

    def test_two_recordings_in_a_minute_get_two_names(self):
        # Within one minute the second name gets the seconds; a pair that
        # straddles a minute says nothing, so record until a pair shares one.
        names = [self.record(lambda: None)[0]]
        collisions = 0
        while collisions == 0 and len(names) < 5:
            names.append(self.record(lambda: None)[0])
            minute = names[-2][:9]
            if names[-1].startswith(minute):
                collisions += 1
                self.assertRegex(names[-1], "^" + minute + r"\d\d\.txt$", names)
            else:
                self.assertRegex(names[-1], r"^\d{4}_\d{4}\.txt$", names)
        self.assertEqual(collisions, 1, names)
        self.assertRegex(names[0], r"^\d{4}_\d{4}\.txt$")


if __name__ == "__main__":
    unittest.main()
