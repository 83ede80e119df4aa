"""The options beyond the plain format, end to end: set in the window's
context menu and kept between starts; the middle and side buttons, the
wheels and drags replayed into xev; a drag recorded across text in an xterm
selecting the same text on replay; the record hotkey; the command line's
--speed and --all-buttons."""

import json
import os
import re
import subprocess
import time
import unittest

import window as w
from xsession import LineReader, XTestCase, _stop_process, mouse

# Where a right click hits the window's background (no control there).
BACKGROUND = (300, 140)


class Xev:
    """xev's window at the top left, its report parsed into events:
    (type, button or None, x, y, state, server time)."""

    def __init__(self, server, geometry="600x400+0+0"):
        self.proc = subprocess.Popen(["xev", "-geometry", geometry, "-event", "mouse"],
                                     env=server.env(), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, text=True, bufsize=1)
        self.reader = LineReader(self.proc.stdout)
        w.wait_until(lambda: w.xdotool(server, "search", "--onlyvisible", "--name",
                                       "^Event Tester$", check=False).stdout.strip(),
                     timeout=20, what="xev's window")
        time.sleep(0.5)
        self.pending = []

    def events(self, settle=1.0):
        """What xev has reported so far (once it has been quiet for `settle`)."""
        text = []
        while (line := self.reader.next(settle)) is not None:
            text.append(line)
        events = []
        for block in "\n".join(self.pending + text).split("\n\n"):
            kind = block.split(" event,", 1)[0].strip()
            if kind not in ("ButtonPress", "ButtonRelease", "MotionNotify"):
                continue
            place = re.search(r"root:\((-?\d+),(-?\d+)\)", block)
            state = re.search(r"state (0x[0-9a-f]+)", block)
            button = re.search(r"button (\d+)", block)
            stamp = re.search(r"time (\d+)", block)
            events.append((kind, int(button.group(1)) if button else None, int(place.group(1)),
                           int(place.group(2)), int(state.group(1), 16), int(stamp.group(1))))
        self.pending = []
        return events

    def stop(self):
        _stop_process(self.proc)
        self.reader.close(self.proc.stdout)


BUTTON1_MASK = 0x100

# Every button and both wheels, then a drag: the left button down at
# (100, 100), moves with it held, released at (300, 150).
ALL_BUTTONS = [
    mouse("mouse middle down", 50, 60, 0), mouse("mouse middle up", 50, 60, 20),
    mouse("mouse x1 down", 50, 60, 20), mouse("mouse x1 up", 50, 60, 20),
    mouse("mouse x2 down", 50, 60, 20), mouse("mouse x2 up", 50, 60, 20),
    ["EM", "mouse wheel", [50, 60, 120], 20], ["EM", "mouse wheel", [50, 60, -240], 20],
    # Two half notches make one.
    ["EM", "mouse wheel", [50, 60, 60], 20], ["EM", "mouse wheel", [50, 60, 60], 20],
    ["EM", "mouse hwheel", [50, 60, 120], 20], ["EM", "mouse hwheel", [50, 60, -120], 20],
    mouse("mouse left down", 100, 100, 20),
    mouse("mouse move", 150, 110, 20), mouse("mouse move", 200, 120, 20),
    mouse("mouse move", 250, 140, 20),
    mouse("mouse left up", 300, 150, 20),
]


class AllButtonsReplayTest(XTestCase):
    """The windowless replay into xev, a program of nobody here."""

    def presses(self, events):
        return [(kind, button) for kind, button, *_ in events if kind != "MotionNotify"]

    def test_every_button_and_wheel_and_a_real_drag(self):
        xev = Xev(self.server)
        self.addCleanup(xev.stop)
        script = self.write_script("all.txt", ALL_BUTTONS)
        done = self.run_quillimo("--all-buttons", script)
        self.assertEqual(done.returncode, 0, done.stderr)
        events = xev.events()
        self.assertEqual(self.presses(events), [
            ("ButtonPress", 2), ("ButtonRelease", 2), ("ButtonPress", 8), ("ButtonRelease", 8),
            ("ButtonPress", 9), ("ButtonRelease", 9),
            ("ButtonPress", 4), ("ButtonRelease", 4),
            ("ButtonPress", 5), ("ButtonRelease", 5), ("ButtonPress", 5), ("ButtonRelease", 5),
            ("ButtonPress", 4), ("ButtonRelease", 4),
            ("ButtonPress", 7), ("ButtonRelease", 7), ("ButtonPress", 6), ("ButtonRelease", 6),
            ("ButtonPress", 1), ("ButtonRelease", 1)])
        # Between the press and the release the pointer moved with the
        # button held, through the recorded path: a drag.
        press = next(i for i, e in enumerate(events) if e[:2] == ("ButtonPress", 1))
        release = next(i for i, e in enumerate(events) if e[:2] == ("ButtonRelease", 1))
        held_moves = [(x, y) for kind, _, x, y, state, _ in events[press:release]
                      if kind == "MotionNotify" and state & BUTTON1_MASK]
        self.assertEqual(held_moves, [(150, 110), (200, 120), (250, 140), (300, 150)])
        self.assertEqual(events[release][2:4], (300, 150))
        self.assertNothingHeld()

    def test_without_the_option_the_other_buttons_only_move(self):
        xev = Xev(self.server)
        self.addCleanup(xev.stop)
        done = self.run_quillimo(self.write_script("all.txt", ALL_BUTTONS))
        self.assertEqual(done.returncode, 0, done.stderr)
        events = xev.events()
        self.assertEqual(self.presses(events), [("ButtonPress", 1), ("ButtonRelease", 1)])
        self.assertIn(("MotionNotify", None, 50, 60), [e[:4] for e in events])

    def test_speed_and_bad_options(self):
        # A second's pause at 4x takes a quarter of it, and at 0.5x twice it
        # (the server's times of the two clicks; a wide margin for a loaded
        # machine, but far from the undivided second).
        xev = Xev(self.server)
        self.addCleanup(xev.stop)
        script = self.write_script("slow.txt", [mouse("mouse left down", 80, 80, 0),
                                                mouse("mouse left up", 80, 80, 1000)])
        for speed, low, high in (("4", 200, 600), ("0.5", 1950, 2600)):
            done = self.run_quillimo("--speed", speed, script)
            self.assertEqual(done.returncode, 0, done.stderr)
            clicks = [e for e in xev.events() if e[0] != "MotionNotify"]
            self.assertEqual(len(clicks), 2, clicks)
            self.assertTrue(low <= clicks[1][5] - clicks[0][5] <= high, (speed, clicks))
        for bad in (["--speed", "0"], ["--speed", "-1"], ["--speed", "fast"], ["--speed"],
                    ["--loud"]):
            done = self.run_quillimo(*bad, script)
            self.assertEqual(done.returncode, 2, (bad, done.stderr))
            self.assertIn("usage:", done.stderr)
        self.assertEqual(xev.events(settle=0.5), [], "a usage error replayed something")


class WindowOptionsTestCase(XTestCase):
    WINDOW_MANAGER = True

    def setUp(self):
        super().setUp()
        self.config = os.path.join(self.workdir, "config")
        self.report = os.path.join(self.workdir, "ui.json")
        self.proc = None

    def start_window(self):
        env = self.quillimo_env(gui=True, XDG_CONFIG_HOME=self.config,
                                QUILLIMO_UI_REPORT=self.report)
        if os.path.exists(self.report):
            os.remove(self.report)
        self.proc = self.start_quillimo(env=env)
        self.out = LineReader(self.proc.stdout)
        self.window = w.find_window(self.server, proc=self.proc)
        return w.ui_report(self.report)

    def close_window(self):
        w.xdotool(self.server, "windowactivate", "--sync", self.window, check=False)
        w.xdotool(self.server, "key", "alt+F4")
        self.proc.wait(15)
        self.assertEqual(self.proc.returncode, 0)
        return self.proc.stderr.read()

    def state(self):
        with open(self.report) as f:
            return json.load(f)["state"]

    def menu(self, *keys):
        """A right click on the background, then keys in the menu (its items:
        record mouse movement, wheel/middle/side buttons, speed >, record key >)."""
        w.click_control(self.server, self.window, BACKGROUND, button=3)
        time.sleep(0.7)
        w.xdotool(self.server, "key", "--delay", "80", *keys)
        time.sleep(0.5)
        return self.state()

    def config_file(self):
        with open(os.path.join(self.config, "quillimo", "quillimo.conf")) as f:
            return dict(line.split("=", 1) for line in f.read().split() if "=" in line)


class OptionsMenuTest(WindowOptionsTestCase):

    def test_the_menu_sets_each_option_and_they_survive_a_restart(self):
        self.assertEqual(self.start_window()["tnumrd"]["label"], "ready..")
        self.assertEqual(self.state(), {"record_moves": "0", "all_buttons": "0", "speed": "1",
                                        "record_key": "none", "recording": "0"})
        self.assertFalse(os.path.exists(self.config), "defaults were written")
        self.menu("Down", "Return")
        self.menu("Down", "Down", "Return")
        self.menu("Down", "Down", "Down", "Right", "Down", "Down", "Down", "Down", "Return")  # 4x
        # The record key: F8 (the start key) is refused and moves on to F9.
        self.menu("Down", "Down", "Down", "Down", "Right", *["Down"] * 6, "Return")
        expected = {"record_moves": "1", "all_buttons": "1", "speed": "4", "record_key": "F9"}
        self.assertEqual({k: v for k, v in self.state().items() if k != "recording"}, expected)
        self.assertEqual(self.config_file(), expected)
        self.close_window()
        self.start_window()
        self.assertEqual({k: v for k, v in self.state().items() if k != "recording"}, expected)
        # Unchecked again: off.
        self.assertEqual(self.menu("Down", "Return")["record_moves"], "0")
        self.assertEqual(self.config_file()["record_moves"], "0")

    def test_a_damaged_config_is_reported_once_and_replaced_by_defaults(self):
        os.makedirs(os.path.join(self.config, "quillimo"))
        with open(os.path.join(self.config, "quillimo", "quillimo.conf"), "wb") as f:
            f.write(b"[[[broken\nspeed=fast\n\x00\xff = = =\nrecord_moves=1\n")
        self.start_window()
        self.assertEqual(self.state()["speed"], "1")
        self.assertEqual(self.state()["record_moves"], "0")
        err = self.close_window()
        self.assertEqual(err.count("is damaged"), 1, err)
        self.assertEqual(self.config_file(), {"record_moves": "0", "all_buttons": "0",
                                              "speed": "1", "record_key": "none"})
        self.start_window()
        self.assertNotIn("damaged", self.close_window())

    def test_the_backend_item_chooses_what_runs_inject_through(self):
        os.makedirs(os.path.join(self.workdir, "scripts"))
        with open(os.path.join(self.workdir, "scripts", "0101_0800.txt"), "w") as f:
            json.dump([["EK", "key down", [16, "Shift"], 50], ["EK", "key up", [16, "Shift"], 50]],
                      f)
        backend = ("Down",) * 5 + ("Right",)  # its submenu: automatic, x11, wlroots, uinput, mutter
        self.start_window()
        # wlroots in an X11 session: it cannot be had, and the window says
        # why; a start tries again and says it again.
        state = self.menu(*backend, "Down", "Down", "Return")
        self.assertEqual(state["backend"], "wlroots")
        label = w.ui_report(self.report)["tnumrd"]["label"]
        self.assertTrue(label.startswith("failed: --backend wlroots: "), label)
        self.assertIn("WAYLAND_DISPLAY", label)
        self.assertEqual(self.config_file()["backend"], "wlroots")
        w.xdotool(self.server, "key", "F8")
        time.sleep(1)
        self.assertEqual(w.ui_report(self.report)["tnumrd"]["label"], label)
        # x11 is there: the run plays, and the choice is kept.
        self.assertEqual(self.menu(*backend, "Down", "Return")["backend"], "x11")
        self.assertEqual(w.ui_report(self.report)["tnumrd"]["label"], "ready..")
        w.xdotool(self.server, "key", "F8")
        w.wait_until(lambda: w.ui_report(self.report)["tnumrd"]["label"] == "finished",
                     what="the run through x11")
        err = self.close_window()
        self.assertEqual(err.count("cannot replay through wlroots: "), 2, err)
        self.start_window()
        self.assertEqual(self.config_file().get("backend"), "x11", self.state())
        self.assertEqual(self.state()["backend"], "x11")
        # The session's choice again: nothing of it is written.
        self.assertNotIn("backend", self.menu(*backend, "Return"))
        self.assertNotIn("backend", self.config_file())


class LanguageTest(WindowOptionsTestCase):
    """English through the menu's last item or --lang, applied at once and
    kept; every control in its place in both languages, its text within it."""

    LANGUAGE = ("Down",) * 6 + ("Right",)  # its submenu: 中文 (selected first), English

    def assert_window_in(self, labels, report=None):
        report = report or w.ui_report(self.report)
        for name, (x, y, width, height, _) in w.CONTROLS.items():
            c = report[name]
            self.assertEqual((c["x"], c["y"]), (x, y), name)
            if name == "tstop":
                # As wide as its text in the toolkit's font, in either language.
                self.assertEqual(c["height"], height, name)
                self.assertGreaterEqual(c["width"], width, name)
            elif name != "stimes":
                self.assertEqual((c["width"], c["height"]), (width, height), name)
            if name in labels:
                self.assertEqual(c["label"], labels[name], name)
                # A button's frame takes a few pixels each side.
                room = (c["width"] if name == "tstop" else width) - (8 if name.startswith("bt") else 0)
                self.assertLessEqual(c["text_width"], room, f"{name}: {c['label']!r}")

    def wait_for_labels(self, labels):
        w.wait_until(lambda: all(w.ui_report(self.report)[n]["label"] == t
                                 for n, t in labels.items()), what=f"the labels {labels}")

    def test_the_menu_switches_to_english_at_once_and_it_is_kept(self):
        self.assert_window_in(w.CHINESE, self.start_window())
        self.assertNotIn("language", self.state())
        self.menu(*self.LANGUAGE, "Down", "Return")
        self.wait_for_labels(w.ENGLISH)
        self.assert_window_in(w.ENGLISH)
        self.assertEqual(self.state()["language"], "en")
        self.assertEqual(self.config_file()["language"], "en")
        # The record button's other text, and back.
        w.click_control(self.server, self.window, w.BTRECORD)
        self.wait_for_labels({"btrecord": "Stop"})
        w.click_control(self.server, self.window, w.BTRECORD)
        self.wait_for_labels({"btrecord": "Record"})
        self.close_window()
        self.assert_window_in(w.ENGLISH, self.start_window())
        # Chinese again: the default, so nothing of it is written.
        self.menu(*self.LANGUAGE, "Return")
        self.wait_for_labels(w.CHINESE)
        self.assert_window_in(w.CHINESE)
        self.assertNotIn("language", self.config_file())

    def test_the_command_lines_language_opens_the_window_and_is_kept(self):
        self.proc = None
        for args, labels in [(["--lang", "en"], w.ENGLISH), ([], w.ENGLISH),
                             (["--lang=zh"], w.CHINESE), ([], w.CHINESE)]:
            env = self.quillimo_env(gui=True, XDG_CONFIG_HOME=self.config,
                                    QUILLIMO_UI_REPORT=self.report)
            if os.path.exists(self.report):
                os.remove(self.report)
            self.proc = self.start_quillimo(*args, env=env)
            self.out = LineReader(self.proc.stdout)
            self.window = w.find_window(self.server, proc=self.proc)
            self.assert_window_in(labels, w.ui_report(self.report))
            self.assertEqual(self.close_window(), "", args)
        done = self.run_quillimo("--lang", "de", env=self.quillimo_env(gui=True))
        self.assertEqual(done.returncode, 2)
        self.assertIn("--lang de: the window speaks zh or en", done.stderr)
        self.assertIn("--lang en|zh", self.run_quillimo("--help").stdout)


class RecordWithOptionsTest(WindowOptionsTestCase):

    def saved(self):
        names = w.wait_until(lambda: w.script_files(self.workdir), what="a saved script")
        self.assertEqual(len(names), 1, names)
        with open(os.path.join(self.workdir, "scripts", names[0])) as f:
            return names[0], json.load(f)

    def test_the_record_key_starts_and_stops_and_is_not_recorded(self):
        self.start_window()
        self.menu("Down", "Down", "Down", "Down", "Right", *["Down"] * 7, "Return")  # F9
        self.assertEqual(self.state()["record_key"], "F9")
        w.xdotool(self.server, "key", "F9")
        w.wait_until(lambda: self.state()["recording"] == "1", what="recording")
        w.xdotool(self.server, "key", "q")
        time.sleep(0.3)
        w.xdotool(self.server, "key", "F9")
        _, entries = self.saved()
        self.assertEqual([e[:3] for e in entries],
                         [["EK", "key down", [81, "Q"]], ["EK", "key up", [81, "Q"]]])
        self.assertEqual(self.state()["recording"], "0")
        # The report is rewritten after each change, the status last.
        w.wait_until(lambda: w.ui_report(self.report)["tnumrd"]["label"] == "finished",
                     what="the status finished")

    def test_the_menu_during_a_recording_is_left_out_and_its_choice_applies_at_once(self):
        self.start_window()
        w.click_control(self.server, self.window, w.BTRECORD)
        w.wait_until(lambda: self.state()["recording"] == "1", what="recording")
        w.xdotool(self.server, "key", "q")
        time.sleep(0.3)
        # The menu opened with a right click, and a click on its first item
        # (record mouse movement), as a user would.
        x, y, _, _ = w.geometry(self.server, self.window)
        px, py = x + BACKGROUND[0], y + BACKGROUND[1]
        w.click_at(self.server, px, py, button=3)
        time.sleep(0.7)
        w.click_at(self.server, px + 40, py + 15)
        w.wait_until(lambda: self.state()["record_moves"] == "1", what="the option chosen")
        # It applies to this recording: its moves are in it from now on (made
        # through XTest: the event source does not see xdotool's warps).
        moves = [mouse("mouse move", px + dx, py - 100, 30) for dx in (-250, -200, -150)]
        done = self.run_quillimo(self.write_script("moves.txt", moves))
        self.assertEqual(done.returncode, 0, done.stderr)
        w.xdotool(self.server, "key", "w")
        time.sleep(0.3)
        w.click_control(self.server, self.window, w.BTRECORD)
        _, entries = self.saved()
        self.assertEqual([e[:2] for e in entries if e[1] != "mouse move"],
                         [["EK", "key down"], ["EK", "key up"], ["EK", "key down"], ["EK", "key up"]],
                         entries)
        self.assertIn(["EM", "mouse move", [px - 200, py - 100]], [e[:3] for e in entries])
        # Its replay does not open the menu, so the option stays as chosen.
        chosen = self.config_file()
        self.assertEqual(chosen["record_moves"], "1")
        w.xdotool(self.server, "key", "F8")
        w.wait_until(lambda: w.ui_report(self.report)["tnumrd"]["label"] == "finished",
                     timeout=20, what="the replay's end")
        time.sleep(1)
        self.assertEqual(self.state()["record_moves"], "1")
        self.assertEqual(self.config_file(), chosen)
        self.close_window()

    def test_a_drag_across_an_xterm_selects_the_same_text_when_replayed(self):
        text = "quillimo drags across this line of text"
        xterm = subprocess.Popen(
            ["xterm", "-geometry", "60x6+0+0", "-fa", "Mono", "-fs", "12", "-title", "drag-me",
             "-e", "sh", "-c", f"printf '%s\\n' '{text}'; sleep 600"],
            env=self.server.env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        self.addCleanup(_stop_process, xterm)
        term = w.wait_until(lambda: w.xdotool(self.server, "search", "--onlyvisible", "--name",
                                              "^drag-me$", check=False).stdout.split(),
                            timeout=20, what="the xterm")[-1]
        time.sleep(1)
        tx, ty, _, _ = w.geometry(self.server, term)
        self.start_window()
        self.menu("Down", "Return")  # record mouse movement
        # The user's drag, as XTest motion (a real device's path, which the
        # event source reports; xdotool's own moves are warps it cannot see):
        # from the start of "drags" to the end of "this".
        y = ty + 10
        path = [mouse("mouse left down", tx + 80, y, 0)]
        path += [mouse("mouse move", tx + 80 + 8 * i, y, 15) for i in range(1, 24)]
        path += [mouse("mouse left up", tx + 80 + 8 * 24, y, 15)]
        user = self.write_script("user.txt", path)
        w.click_control(self.server, self.window, w.BTRECORD)
        time.sleep(0.5)
        done = self.run_quillimo(user)
        self.assertEqual(done.returncode, 0, done.stderr)
        time.sleep(0.3)
        selected = self.primary()
        self.assertIn("drags across", selected)
        self.assertTrue(text.startswith(selected) or selected in text, repr(selected))
        w.click_control(self.server, self.window, w.BTRECORD)
        name, entries = self.saved()
        moves = [e for e in entries if e[1] == "mouse move"]
        self.assertGreaterEqual(len(moves), 10, entries)
        self.assertTrue(all(e[2][1] == y for e in moves), moves)
        # Another selection replaces it; the replay brings the same one back.
        subprocess.run(["xclip", "-selection", "primary"], input="something else", text=True,
                       env=self.server.env(), check=True)
        self.assertEqual(self.primary(), "something else")
        done = self.run_quillimo(os.path.join("scripts", name))
        self.assertEqual(done.returncode, 0, done.stderr)
        try:
            w.wait_until(lambda: self.primary() == selected, what="the same selection")
        except AssertionError:
            raise AssertionError(f"{self.primary()!r} != {selected!r}; replayed {entries}")

    def primary(self):
        return subprocess.run(["xclip", "-o", "-selection", "primary"], env=self.server.env(),
                              capture_output=True, text=True, timeout=10).stdout


if __name__ == "__main__":
    unittest.main()
