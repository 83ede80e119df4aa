"""Which backend the runs inject through, on an X11 desktop: --backend is for
the start it is given to, the menu's choice is kept, a kept choice that
cannot be had at the start gives way to the session's own (the status says
so), and a Wayland display that does not answer (a Wayland login's leftover
in a terminal) beside a working X display is an X11 session."""

import json
import os
import tempfile
import unittest

import window as w
from test_options import WindowOptionsTestCase
from xsession import LineReader, XTestCase, click

STALE = "wayland-nonexistent"
NOTE = (f'WAYLAND_DISPLAY "{STALE}" does not answer and DISPLAY "{{display}}" does: '
        "replaying through x11")
SHIFT_TAP = [["EK", "key down", [16, "Shift"], 50], ["EK", "key up", [16, "Shift"], 50]]


class WindowBackendTest(WindowOptionsTestCase):

    def setUp(self):
        super().setUp()
        os.makedirs(os.path.join(self.workdir, "scripts"))
        with open(os.path.join(self.workdir, "scripts", "0101_0800.txt"), "w") as f:
            json.dump(SHIFT_TAP, f)

    def start_window(self, *args, **env):
        environment = self.quillimo_env(gui=True, XDG_CONFIG_HOME=self.config,
                                        QUILLIMO_UI_REPORT=self.report)
        environment.pop("WAYLAND_DISPLAY", None)
        environment.update(env)
        if os.path.exists(self.report):
            os.remove(self.report)
        self.proc = self.start_quillimo(*args, env=environment)
        self.out = LineReader(self.proc.stdout)
        self.window = w.find_window(self.server, proc=self.proc)
        return w.ui_report(self.report)["tnumrd"]["label"]

    def status(self):
        return w.ui_report(self.report)["tnumrd"]["label"]

    def write_config(self, text):
        os.makedirs(os.path.join(self.config, "quillimo"), exist_ok=True)
        with open(os.path.join(self.config, "quillimo", "quillimo.conf"), "w") as f:
            f.write(text)

    def config_or_none(self):
        if not os.path.exists(os.path.join(self.config, "quillimo", "quillimo.conf")):
            return {}
        return self.config_file()

    def run_plays(self):
        w.xdotool(self.server, "key", "F8")
        w.wait_until(lambda: self.status() == "finished", what="the run through x11")

    def test_the_command_lines_backend_is_for_its_start_alone(self):
        # uinput on X11 cannot be had (no Wayland display to place it on).
        label = self.start_window("--backend", "uinput")
        self.assertTrue(label.startswith("failed: --backend uinput: "), label)
        self.assertEqual(self.state().get("backend"), "uinput")
        self.assertNotIn("backend", self.config_or_none())
        self.close_window()
        self.assertNotIn("backend", self.config_or_none())
        # The next plain start is the session's own, and plays.
        self.assertEqual(self.start_window(), "ready..")
        self.assertNotIn("backend", self.state())
        self.run_plays()
        self.close_window()
        self.assertNotIn("backend", self.config_or_none())
        # Beside a kept choice, the command line's leaves it as it was.
        self.write_config("backend=x11\nspeed=2\n")
        self.start_window("--backend", "uinput")
        self.assertEqual(self.menu("Down", "Down", "Down", "Right", "Down", "Return")["speed"],
                         "0.5")
        self.close_window()
        self.assertEqual(self.config_file().get("backend"), "x11")
        self.assertEqual(self.config_file().get("speed"), "0.5")

    def test_a_kept_choice_that_fails_gives_way_to_the_sessions_own(self):
        self.write_config("backend=uinput\nspeed=2\n")
        label = self.start_window()
        self.assertTrue(label.startswith("uinput failed, using x11: "), label)
        self.assertNotIn("--backend", label)
        self.assertEqual(self.state().get("backend"), "uinput")
        self.run_plays()
        err = self.close_window()
        self.assertEqual(err.count("uinput failed, using x11: "), 1, err)
        # Kept as it was, for a start where it can be had.
        self.assertEqual(self.config_file().get("backend"), "uinput")
        self.assertEqual(self.config_file().get("speed"), "2")

    def test_an_unknown_kept_backend_costs_that_value_alone(self):
        self.write_config("backend=wayland\nspeed=2\nrecord_moves=1\n")
        self.assertEqual(self.start_window(), "ready..")
        self.assertEqual(self.state()["speed"], "2")
        self.assertEqual(self.state()["record_moves"], "1")
        err = self.close_window()
        self.assertEqual(err.count("is damaged (not one of its forms: backend)"), 1, err)
        config = self.config_file()
        self.assertNotIn("backend", config)
        self.assertEqual((config["speed"], config["record_moves"]), ("2", "1"))
        self.start_window()
        self.assertNotIn("damaged", self.close_window())

    def test_a_stale_wayland_display_leaves_the_window_an_x11_one(self):
        with tempfile.TemporaryDirectory() as runtime:
            label = self.start_window(WAYLAND_DISPLAY=STALE, XDG_RUNTIME_DIR=runtime)
            self.assertEqual(label, "ready..")
            self.run_plays()
            err = self.close_window()
        self.assertEqual(err.count(NOTE.format(display=self.server.display)), 1, err)
        self.assertNotIn("not seen", err)


class WindowlessBackendTest(XTestCase):

    def test_a_stale_wayland_display_beside_a_working_x_display_replays_into_x(self):
        probe = self.open_probe()
        script = self.write_script("clicks.txt", [*click(100, 150), *click(300, 200)])
        with tempfile.TemporaryDirectory() as runtime:
            done = self.run_quillimo(script, "2", env=self.quillimo_env(
                WAYLAND_DISPLAY=STALE, XDG_RUNTIME_DIR=runtime))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, NOTE.format(display=self.server.display) + "\n")
        presses = [line for line in probe.events() if line.startswith("button_press")]
        self.assertEqual([line.split()[2:4] for line in presses],
                         [["100", "150"], ["300", "200"]] * 2)
        self.assertNothingHeld()
        # A Wayland display that is named on the command line's backend is
        # not second-guessed.
        done = self.run_quillimo("--backend", "wlroots", script, env=self.quillimo_env(
            WAYLAND_DISPLAY=STALE, XDG_RUNTIME_DIR="/nonexistent"))
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertTrue(done.stderr.startswith("--backend wlroots: "), done.stderr)


if __name__ == "__main__":
    unittest.main()
