"""A recording survives the window being killed: typing into an xterm is
recorded, the window gets SIGKILL mid-recording, and the next start lists and
selects the recovered script, which holds what was typed up to shortly before
the kill and replays the same text into a fresh xterm. A journal that is
damaged or no file of its own never stops the window's start, and the live
journal of a window recording in the same folder on another desktop is left
alone."""

import json
import os
import shutil
import signal
import tempfile
import time
import unittest

import window as w
from xsession import XServer, XTestCase, _stop_process
from xterm import XtermMixin

# xterm keycodes of Xvfb's evdev keyboard: h e l l o, then Return.
TYPED = ["43", "26", "46", "46", "32", "36"]


class RecoveryTest(XtermMixin, XTestCase):
    WINDOW_MANAGER = True

    def test_a_killed_recording_is_recovered_and_replays_the_same_text(self):
        self.set_layout("us")
        report = os.path.join(self.workdir, "ui.json")
        proc, state = self.recording_window(report)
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

    def recording_window(self, report):
        """A window on this desktop that records; returns (process, state)."""
        proc = self.start_quillimo(env=self.quillimo_env(gui=True, QUILLIMO_UI_REPORT=report))
        window = w.find_window(self.server, proc=proc)
        button = w.ui_report(report)["btrecord"]
        centre = (button["x"] + button["width"] // 2, button["y"] + button["height"] // 2)

        def state():
            with open(report) as f:
                return json.load(f)

        w.click_control(self.server, window, centre)
        w.wait_until(lambda: state()["state"]["recording"] == "1", what="the recording started")
        return proc, state

    def test_a_damaged_journal_or_no_file_of_its_own_never_stops_the_start(self):
        entry = '["EK", "key down", [72, "H"], 20]\n'
        journal = os.path.join("scripts", ".recording.journal")

        def header_no_time(path):
            with open(path, "w") as f:
                f.write("quillimo journal 1 99999999999999999\n" + entry)

        def zeros(path):
            with open(path, "wb") as f:
                f.write(bytes(4096))

        cannot = journal + ": the recording left behind cannot be recovered ({}); the journal stays"
        cases = [
            # (what, make it, the status, what stays in its place)
            ("a header that is no time", header_no_time,
             "recovered {name}; 1 line of the journal could not be read; it is kept as {name}.journal",
             None),
            ("zeros (a power loss)", zeros,
             "the recording's journal is damaged: nothing in it could be read; it is kept as "
             "{kept}", None),
            ("a FIFO", lambda p: os.mkfifo(p, 0o600), cannot.format("a named pipe"), "fifo"),
            ("a link to /dev/zero", lambda p: os.symlink("/dev/zero", p),
             cannot.format("a symbolic link"), "link"),
            ("a folder", os.mkdir, cannot.format("a folder"), "folder"),
        ]
        for what, make, said, stays in cases:
            with self.subTest(what):
                workdir = tempfile.mkdtemp(prefix="quillimo-e2e-", dir=self.workdir)
                self.workdir, outer = workdir, self.workdir
                try:
                    os.mkdir(os.path.join(workdir, "scripts"))
                    path = os.path.join(workdir, journal)
                    make(path)
                    report = os.path.join(workdir, "ui.json")
                    proc = self.start_quillimo(
                        env=self.quillimo_env(gui=True, QUILLIMO_UI_REPORT=report))
                    w.find_window(self.server, proc=proc, timeout=15)
                    controls = w.wait_until(
                        lambda: (lambda c: c if c["tnumrd"]["label"] != "ready.." else None)(
                            w.ui_report(report)), what="the journal said")
                    label = controls["tnumrd"]["label"]
                    self.assertIsNone(proc.poll(), "the window ended")
                    kept = [n for n in os.listdir(os.path.join(workdir, "scripts"))
                            if n.endswith(".journal") and n != ".recording.journal"]
                    names = w.script_files(workdir)
                    if "{name}" in said:
                        self.assertEqual(len(names), 1, names)
                        self.assertEqual(label, said.format(name=names[0]))
                        self.assertEqual(kept, [names[0] + ".journal"])
                        with open(os.path.join(workdir, "scripts", names[0])) as f:
                            self.assertEqual([e[2][1] for e in json.load(f)], ["H"])
                    else:
                        self.assertEqual(names, [])
                        self.assertEqual(label, said.format(kept=kept[0] if kept else "?"))
                    if stays == "fifo":
                        self.assertTrue(os.path.exists(path) and not os.path.islink(path))
                    elif stays == "link":
                        self.assertEqual(os.readlink(path), "/dev/zero")
                    elif stays == "folder":
                        self.assertTrue(os.path.isdir(path))
                    _stop_process(proc)
                    self.assertIn(label.split("; ", 1)[-1] if "{name}" in said else label,
                                  proc.stderr.read())
                finally:
                    self.workdir = outer

    def test_a_live_journal_of_a_window_on_another_desktop_is_left_alone(self):
        report = os.path.join(self.workdir, "ui.json")
        a, state = self.recording_window(report)
        journal = os.path.join(self.workdir, "scripts", ".recording.journal")
        xterm, out = self.open_xterm("typed")
        w.xdotool(self.server, "key", "43")  # h
        w.wait_until(lambda: os.path.getsize(journal) > 40, what="the journal written")

        # Window B in the same folder, on a desktop of its own (the one-window
        # claim is the desktop's): A's recording is not B's to recover.
        other = XServer(window_manager=True)
        self.addCleanup(other.stop)
        other.start()
        report_b = os.path.join(self.workdir, "ui-b.json")
        b = self.start_quillimo(env=dict(self.quillimo_env(gui=True, QUILLIMO_UI_REPORT=report_b),
                                         DISPLAY=other.display))
        w.find_window(other, proc=b)
        label = w.wait_until(
            lambda: (lambda l: l if l != "ready.." else None)(
                w.ui_report(report_b)["tnumrd"]["label"]), what="B's status")
        self.assertEqual(label, "scripts/.recording.journal: a recording under way in another "
                                "window; left alone")
        _stop_process(b)
        self.assertNotIn("recovered", b.stdout.read())
        self.assertEqual(w.script_files(self.workdir), [])
        self.assertTrue(os.path.exists(journal))

        # A goes on recording into its journal: a kill of A loses none of it.
        w.xdotool(self.server, "key", "26")  # e
        def recorded():
            label = state()["controls"]["tnumrd"]["label"]
            return int(label.split()[0]) if label[:1].isdigit() else 0

        w.wait_until(lambda: recorded() >= 4, what="every key recorded")
        time.sleep(0.5)  # more than the journal's write interval
        os.kill(a.pid, signal.SIGKILL)
        a.wait(10)
        self.assertEqual(self.close_xterm("typed", xterm, out), "he")
        os.remove(report)
        again = self.start_quillimo(env=self.quillimo_env(gui=True, QUILLIMO_UI_REPORT=report))
        names = w.wait_until(lambda: w.script_files(self.workdir), what="the recovered script")
        _stop_process(again)
        with open(os.path.join(self.workdir, "scripts", names[0])) as f:
            keys = [(e[1], e[2][1]) for e in json.load(f) if e[0] == "EK"]
        self.assertEqual(keys, [("key down", "H"), ("key up", "H"), ("key down", "E"),
                                ("key up", "E")])
        self.assertFalse(os.path.exists(journal))


if __name__ == "__main__":
    unittest.main()
