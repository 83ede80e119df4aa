"""A recording survives the window being killed: typing into an xterm is
recorded, the window gets SIGKILL mid-recording, and the next start lists and
selects the recovered script, which holds what was typed up to shortly before
the kill and replays the same text into a fresh xterm."""

import json
import os
import signal
import time
import unittest

import window as w
from xsession import XTestCase, _stop_process
from xterm import XtermMixin

# xterm keycodes of Xvfb's evdev keyboard: h e l l o, then Return.
TYPED = ["43", "26", "46", "46", "32", "36"]


class RecoveryTest(XtermMixin, XTestCase):
    WINDOW_MANAGER = True

    def test_a_killed_recording_is_recovered_and_replays_the_same_text(self):
        self.set_layout("us")
        report = os.path.join(self.workdir, "ui.json")
        proc = self.start_quillimo(env=self.quillimo_env(gui=True, QUILLIMO_UI_REPORT=report))
        window = w.find_window(self.server, proc=proc)
        button = w.ui_report(report)["btrecord"]
        centre = (button["x"] + button["width"] // 2, button["y"] + button["height"] // 2)

        def state():
            with open(report) as f:
                return json.load(f)

        w.click_control(self.server, window, centre)
        w.wait_until(lambda: state()["state"]["recording"] == "1", what="the recording started")
        xterm, out = self.open_xterm("typed")
        for code in TYPED:
            w.xdotool(self.server, "key", code)
        def recorded():
            label = state()["controls"]["tnumrd"]["label"]
            return int(label.split()[0]) if label[:1].isdigit() else 0

        w.wait_until(lambda: recorded() >= 2 * len(TYPED), what="every key recorded")
        # More than the journal's write interval: all of it is on the disk.
        time.sleep(0.5)
        os.kill(proc.pid, signal.SIGKILL)
        proc.wait(10)
        self.assertEqual(w.script_files(self.workdir), [])
        journal = os.path.join(self.workdir, "scripts", ".recording.journal")
        self.assertTrue(os.path.exists(journal))
        self.assertEqual(os.stat(journal).st_mode & 0o777, 0o600)
        self.assertEqual(self.close_xterm("typed", xterm, out), "hello")

        os.remove(report)
        again = self.start_quillimo(env=self.quillimo_env(gui=True, QUILLIMO_UI_REPORT=report))
        self.addCleanup(_stop_process, again)
        names = w.wait_until(lambda: w.script_files(self.workdir), what="the recovered script")
        self.assertEqual(len(names), 1, names)
        controls = w.wait_until(
            lambda: (lambda c: c if c["tnumrd"]["label"].startswith("recovered") else None)(
                w.ui_report(report)), what="the recovery said")
        self.assertEqual(controls["tnumrd"]["label"], "recovered " + names[0])
        self.assertEqual(controls["choice_script"]["items"], names)
        self.assertEqual(controls["choice_script"]["selection"], 0)
        self.assertFalse(os.path.exists(journal))
        path = os.path.join(self.workdir, "scripts", names[0])
        self.assertEqual(os.stat(path).st_mode & 0o777, 0o600)
        with open(path) as f:
            entries = json.load(f)
        # Every key's press and release (a click on the xterm may come first).
        keys = [(e[1], e[2][1]) for e in entries if e[0] == "EK"]
        self.assertEqual(keys, [(m, k) for k in ["H", "E", "L", "L", "O", "Return"]
                                for m in ("key down", "key up")], entries)
        _stop_process(again)
        self.assertEqual(self.replay_into_xterm("replayed", os.path.join("scripts", names[0])),
                         "hello")


if __name__ == "__main__":
    unittest.main()
