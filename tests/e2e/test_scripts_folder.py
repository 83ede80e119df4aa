"""The window and what it is given to work on: a scripts folder another user
made or can write (in a shared working directory), a file where the folder
should be, a script name holding terminal controls, an options folder that
cannot be written, and an endless run with no pauses, stopped."""

import json
import os
import shutil
import signal
import time
import unittest

import window as w
from xsession import LineReader, XTestCase, click, key

PROBE_GEOMETRY = "480x600+0+0"  # clear of the window at (506, 283)
BACKGROUND = (300, 140)  # a place on the window's panel with no control
NOBODY = 65534


class WindowTestCase(XTestCase):
    WINDOW_MANAGER = True

    def setUp(self):
        super().setUp()
        self.folder = os.path.join(self.workdir, "scripts")
        self.report = os.path.join(self.workdir, "ui.json")

    def start_window(self, **env):
        if os.path.exists(self.report):
            os.remove(self.report)
        # Where a recording that cannot be saved is kept.
        os.makedirs(os.path.join(self.workdir, "tmp"), exist_ok=True)
        self.proc = self.start_quillimo(env=self.quillimo_env(
            gui=True, QUILLIMO_UI_REPORT=self.report, TMPDIR=os.path.join(self.workdir, "tmp"),
            **env))
        self.out = LineReader(self.proc.stdout)
        self.window = w.find_window(self.server, proc=self.proc)
        return w.ui_report(self.report)

    def end_window(self):
        """Ends the window (SIGTERM) and returns its standard error."""
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait(15)
        return self.proc.stderr.read()

    def status(self):
        return w.ui_report(self.report)["tnumrd"]["label"]

    def put_script(self, name, entries):
        os.makedirs(self.folder, exist_ok=True)
        with open(os.path.join(os.fsencode(self.folder), os.fsencode(name)), "w") as f:
            json.dump(entries, f)


class PlantedScriptsTest(WindowTestCase):
    def plant(self):
        """What another user leaves: a script that types, selected first, and
        a journal that would be recovered as the user's own."""
        self.put_script("9999_9999.txt", [key("key down", 65, 10), key("key up", 65, 10)])
        with open(os.path.join(self.folder, ".recording.journal"), "w") as f:
            f.write("quillimo journal 1 1700000000\n")
            f.write(json.dumps(key("key down", 66, 10)) + "\n")

    def test_a_folder_that_is_not_the_users_own_is_refused(self):
        ways = {"open to every user": (lambda: os.chmod(self.folder, 0o777),
                                       "writable by every user (mode 0777)")}
        if os.geteuid() == 0:
            def give_away():
                for name in [self.folder] + [os.path.join(self.folder, n)
                                             for n in os.listdir(self.folder)]:
                    os.chown(name, NOBODY, NOBODY)
            ways["another user's"] = (give_away, f"owned by another user, nobody (uid {NOBODY})")
        probe = self.open_probe(PROBE_GEOMETRY)
        for way, (make, wrong) in ways.items():
            with self.subTest(way):
                shutil.rmtree(self.folder, ignore_errors=True)
                self.plant()
                make()
                said = (f"{self.folder}: {wrong}; its scripts are not listed, run or recovered")
                controls = self.start_window()
                self.assertEqual(controls["choice_script"]["items"], [])
                self.assertEqual(self.status(), said)
                w.focus(self.server, "quillimo-probe")
                w.xdotool(self.server, "key", "F8")
                w.click_control(self.server, self.window, w.BTRUN)
                time.sleep(1)
                w.focus(self.server, "quillimo-probe")
                typed = [l for l in probe.events() if l.split()[:2] == ["key_press", "a"]]
                self.assertEqual(typed, [], "the planted script ran")
                self.assertEqual(self.status(), said)
                # Nothing recovered: the journal is where it was, no script made.
                self.assertEqual(sorted(os.listdir(self.folder)),
                                 [".recording.journal", "9999_9999.txt"])
                # A recording is not saved there: it goes where a failed save goes.
                w.click_control(self.server, self.window, w.BTRECORD)
                w.wait_until(lambda: self.status().endswith("actions recorded"),
                             what="the recording to start")
                w.click_control(self.server, self.window, w.BTRECORD)
                w.wait_until(lambda: self.status() not in (said, "finished") and
                             not self.status().endswith("actions recorded"),
                             what="the recording's end")
                self.assertEqual(sorted(os.listdir(self.folder)),
                                 [".recording.journal", "9999_9999.txt"])
                # Said at the start, at each of the two starts asked for, and
                # by the save (and the listing after it).
                stderr = self.end_window()
                lines = [l for l in stderr.splitlines() if self.folder in l]
                self.assertEqual(set(lines), {said})
                self.assertGreaterEqual(len(lines), 4)
                printed = []
                while (line := self.out.next(5)) is not None:
                    printed.append(line)
                self.assertEqual([l for l in printed if l.startswith("recovered")], [])

    def test_a_script_others_can_write_is_listed_but_not_run(self):
        self.put_script("0101_0800.txt", [key("key down", 65, 10), key("key up", 65, 10)])
        os.chmod(self.folder, 0o755)
        os.chmod(os.path.join(self.folder, "0101_0800.txt"), 0o666)
        probe = self.open_probe(PROBE_GEOMETRY)
        controls = self.start_window()
        self.assertEqual(controls["choice_script"]["items"], ["0101_0800.txt"])
        w.focus(self.server, "quillimo-probe")
        w.xdotool(self.server, "key", "F8")
        w.wait_until(lambda: "not run" in self.status(), what="the refusal")
        self.assertEqual([l for l in probe.events() if l.split()[:2] == ["key_press", "a"]], [])
        self.assertEqual(self.status(), os.path.join(self.folder, "0101_0800.txt") +
                         ": writable by every user (mode 0666); not run")

    def test_a_file_named_scripts_is_said_in_the_status(self):
        with open(self.folder, "w") as f:
            f.write("notes")
        self.start_window()
        self.assertEqual(self.status(), f"{self.folder}: is a file, not a folder; no script can "
                                        "be listed or saved there")
        self.assertIn("is a file, not a folder", self.end_window())


class PrintedPathTest(WindowTestCase):
    def test_the_path_on_standard_output_has_its_controls_escaped(self):
        # A title-setting sequence, a colour and a line break in the name.
        name = "\x1b]0;owned\x07\x1b[31mred\nline.txt"
        self.put_script(name, [key("key down", 65, 10), key("key up", 65, 10)])
        probe = self.open_probe(PROBE_GEOMETRY)
        self.start_window()
        w.focus(self.server, "quillimo-probe")
        w.xdotool(self.server, "key", "F8")
        _, line = self.out.until(lambda l: "red" in l, 15, "the script's path was not printed")
        self.assertEqual(line, os.path.join(self.folder, "\\x1b]0;owned\\x07\\x1b[31mred\\x0aline.txt"))
        # The file itself was opened and played.
        got = probe.wait_for(4)
        self.assertIn(["key_press", "a"], [l.split()[:2] for l in got])


class OptionsNotSavedTest(WindowTestCase):
    def menu(self, *keys):
        w.click_control(self.server, self.window, BACKGROUND, button=3)
        time.sleep(0.7)
        w.xdotool(self.server, "key", "--delay", "80", *keys)
        time.sleep(0.5)

    def test_an_unwritable_options_folder_is_said_in_the_window_once(self):
        # A file where the folder would be: not even root can make it.
        blocker = os.path.join(self.workdir, "config")
        with open(blocker, "w") as f:
            f.write("x")
        self.start_window(XDG_CONFIG_HOME=blocker)
        self.menu("Down", "Return")  # record mouse movement
        w.wait_until(lambda: self.status().startswith("options: not saved: "),
                     what="the window to say the options were not saved")
        w.xdotool(self.server, "key", "F8")  # nothing listed: the status moves on
        w.wait_until(lambda: self.status() == "script not found, please record first!")
        self.menu("Down", "Return")
        time.sleep(0.5)
        self.assertEqual(self.status(), "script not found, please record first!")
        # Each change is tried, and said on standard error.
        self.assertEqual(self.end_window().count("options: not saved: "), 2)


class EndlessBurstStopTest(WindowTestCase):
    def test_an_endless_run_without_pauses_stops_and_lets_go(self):
        # Shift held, then clicks on the probe, all at 0 ms, without end.
        self.put_script("0101_0800.txt", [key("key down", 160, 0, "Lshift")] + click(100, 100))
        probe = self.open_probe(PROBE_GEOMETRY)
        controls = self.start_window()
        spin = controls["stimes"]
        w.click_control(self.server, self.window,
                        (spin["x"] + 12, spin["y"] + spin["height"] // 2))
        w.xdotool(self.server, "key", "ctrl+a", "0")
        w.wait_until(lambda: w.ui_report(self.report)["stimes"]["value"] == 0, what="count 0")
        w.focus(self.server, "quillimo-probe")  # for its barrier key
        w.xdotool(self.server, "key", "F8")
        probe.wait_for(200, timeout=15)  # the run is under way
        w.xdotool(self.server, "key", "F12")
        w.wait_until(lambda: self.status() == "finished", timeout=15, what="the run's end")
        probe.events(timeout=60)
        time.sleep(0.5)
        after = [l for l in probe.events() if l.startswith("button_")]
        self.assertEqual(after, [], "clicks after the run ended")
        self.assertNothingHeld()


if __name__ == "__main__":
    unittest.main()
