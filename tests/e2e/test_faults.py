"""Faults from outside: the disk full while a recording is saved, and the X
server going away in the middle of a run. The recording must survive, the
window must stay usable, and a lost display must end the process with a
clear message -- no hang, no core dump."""

import json
import os
import shutil
import string
import signal
import subprocess
import tempfile
import time
import unittest

import window as w
from xsession import LineReader, XServer, XTestCase, binary, key


class DiskFullTest(XTestCase):
    WINDOW_MANAGER = True

    def test_recording_survives_a_full_disk_and_the_window_goes_on(self):
        flag = os.path.join(self.workdir, "disk-full")
        open(flag, "w").close()
        tmp = os.path.join(self.workdir, "tmp")
        os.mkdir(tmp)
        scripts = os.path.join(self.workdir, "scripts")
        os.mkdir(scripts)
        with open(os.path.join(scripts, "0101_0800.txt"), "w") as f:
            f.write("[]")
        report = os.path.join(self.workdir, "ui.json")
        env = self.quillimo_env(gui=True, LD_PRELOAD=os.environ["QUILLIMO_ENOSPC_SHIM"],
                                QUILLIMO_FAULT_FLAG=flag, TMPDIR=tmp, QUILLIMO_UI_REPORT=report)
        env["ASAN_OPTIONS"] = "detect_leaks=0:verify_asan_link_order=0"
        proc = self.start_quillimo(env=env)
        out = LineReader(proc.stdout)
        win = w.find_window(self.server, proc=proc)

        def record():
            w.click_control(self.server, win, w.BTRECORD)
            time.sleep(0.3)
            w.xdotool(self.server, "key", "a")
            time.sleep(0.3)
            w.click_control(self.server, win, w.BTRECORD)

        record()
        lines = []
        while not any(l.startswith("recording kept in ") for l in lines):
            line = out.next(15)
            self.assertIsNotNone(line, f"no fallback reported; stdout: {lines}")
            lines.append(line)
        self.assertIn("record errors", lines)
        kept = [l for l in lines if l.startswith("recording kept in ")][0][len("recording kept in "):]
        self.assertTrue(kept.startswith(tmp), kept)
        with open(kept) as f:
            self.assertIn('["EK", "key down", [65, "A"], 1000]', f.read())
        self.assertEqual(os.listdir(scripts), ["0101_0800.txt"],
                         "a partial or temporary file was left")
        # The list shows what is on disk, not the name that was never saved,
        # and the status says where the recording went.
        controls = w.wait_until(
            lambda: (c := w.ui_report(report))["tnumrd"]["label"].startswith("failed") and c,
            what="the failed status")
        self.assertEqual(controls["tnumrd"]["label"], "failed, kept in " + kept)
        self.assertEqual(controls["choice_script"]["items"], ["0101_0800.txt"])
        self.assertEqual(controls["choice_script"]["selection"], 0)
        # F8 runs the script that is there.
        w.xdotool(self.server, "key", "F8")
        ran = []
        while not any(l.endswith(os.path.join("scripts", "0101_0800.txt")) for l in ran):
            line = out.next(15)
            self.assertIsNotNone(line, f"F8 ran nothing; stdout: {ran}")
            self.assertNotEqual(line, "run error")
            ran.append(line)
        w.wait_until(lambda: w.ui_report(report)["tnumrd"]["label"] == "finished",
                     what="the run finished")

        # The disk has room again: the window records as before.
        os.remove(flag)
        record()
        w.wait_until(lambda: len(os.listdir(scripts)) == 2, what="the second recording")
        self.assertIsNone(proc.poll())


# Where a right click on the status label `tnumrd` lands.
STATUS = (30, 145)


class FullDiskWindow(XTestCase):
    """The window on a disk whose scripts folder and temporary folder are
    full alike (one file system), and what its tests look at."""
    WINDOW_MANAGER = True

    def start(self, **fault):
        self.flag = os.path.join(self.workdir, "disk-full")
        open(self.flag, "w").close()
        self.tmp = os.path.join(self.workdir, "tmp")
        os.mkdir(self.tmp)
        self.scripts = os.path.join(self.workdir, "scripts")
        os.mkdir(self.scripts)
        with open(os.path.join(self.scripts, "0101_0800.txt"), "w") as f:
            f.write("[]")
        self.report = os.path.join(self.workdir, "ui.json")
        env = self.quillimo_env(gui=True, LD_PRELOAD=os.environ["QUILLIMO_ENOSPC_SHIM"],
                                QUILLIMO_FAULT_FLAG=self.flag, TMPDIR=self.tmp,
                                QUILLIMO_FAULT_PATHS="/scripts/:" + self.tmp + "/",
                                QUILLIMO_UI_REPORT=self.report, **fault)
        env["ASAN_OPTIONS"] = "detect_leaks=0:verify_asan_link_order=0"
        self.proc = self.start_quillimo(env=env)
        self.win = w.find_window(self.server, proc=self.proc)

    def status(self):
        return w.ui_report(self.report)["tnumrd"]["label"]

    def wait_status(self, test, what):
        return w.wait_until(lambda: (s := self.status()) and test(s) and s, what=what)

    def record(self, keys):
        w.click_control(self.server, self.win, w.BTRECORD)
        self.wait_status(lambda s: s.startswith("0 actions recorded"), "the recording began")
        for k in keys:
            w.xdotool(self.server, "key", k)
            time.sleep(0.1)
        time.sleep(0.3)
        w.click_control(self.server, self.win, w.BTRECORD)
        return self.wait_status(lambda s: not s.endswith("recorded") and "recorded;" not in s,
                                "the recording's end")

    def saved(self):
        found = {}
        for name in sorted(os.listdir(self.scripts)):
            if name.endswith(".txt") and name != "0101_0800.txt":
                with open(os.path.join(self.scripts, name)) as f:
                    found[name] = json.load(f)
        return found

    def retry_from_the_status_menu(self):
        w.click_control(self.server, self.win, STATUS, button=3)
        time.sleep(0.7)
        w.xdotool(self.server, "key", "--delay", "80", "Down", "Return")  # its first item

    @staticmethod
    def taps(letters):
        entries = []
        for c in letters:
            entries += [["EK", "key down", [ord(c.upper()), c.upper()]],
                        ["EK", "key up", [ord(c.upper()), c.upper()]]]
        return entries

    def journal_entries(self):
        """The journal's entries, or [] while a line of it is cut short (where
        the disk was full, until the rest is written)."""
        with open(os.path.join(self.scripts, ".recording.journal")) as f:
            lines = f.read().splitlines()
        try:
            return [json.loads(line) for line in lines[1:]]
        except ValueError:
            return []

    def assert_caught_up_and_saved_by_the_retry(self, letters):
        """Once there is room: the journal holds every tap of `letters`, the
        status menu's retry saves them all, and the journal goes."""
        entries = w.wait_until(lambda: len(e := self.journal_entries()) >= 2 * len(letters) and e,
                               what="the journal's catching up")
        self.assertEqual([e[:3] for e in entries[:2 * len(letters)]], self.taps(letters))
        self.retry_from_the_status_menu()
        self.wait_status(lambda s: s == "finished", "the retry's save")
        [saved] = self.saved().values()
        self.assertEqual([e[:3] for e in saved], self.taps(letters))
        self.assertFalse(os.path.exists(os.path.join(self.scripts, ".recording.journal")))

    def window_ids(self):
        return w.xdotool(self.server, "search", "--onlyvisible", "--name", "^Quillimo$",
                         check=False).stdout.split()

    def ask_to_close(self):
        w.xdotool(self.server, "windowactivate", "--sync", self.win, check=False)
        w.xdotool(self.server, "key", "alt+F4")
        return w.wait_until(lambda: len(self.window_ids()) == 2, what="the question")


class UnsavedRecordingTest(FullDiskWindow):
    """A finished recording stays in memory until there is room (the disk
    made full by the LD_PRELOAD shim)."""

    def test_full_before_the_recording_kept_in_memory_and_saved_by_the_retry(self):
        self.start()
        shown = self.record(["a"])
        folder = os.path.realpath(self.scripts)
        self.assertTrue(shown.startswith("failed: "), shown)
        self.assertIn("No space left on device", shown)
        self.assertIn("the recording is kept in memory, to be saved in ", shown)
        self.assertIn(folder if folder in shown else self.scripts, shown)
        # A second recording while the disk is still full keeps the first.
        shown = self.record(["b"])
        self.assertIn("2 recordings are kept in memory", shown)
        self.assertEqual(self.saved(), {})
        # Room again: the status label's menu saves both, every entry.
        os.remove(self.flag)
        self.retry_from_the_status_menu()
        self.wait_status(lambda s: s == "finished", "the retry's save")
        saved = list(self.saved().values())
        self.assertEqual([[e[:3] for e in entries] for entries in saved],
                         [self.taps("a"), self.taps("b")])
        self.assertFalse(os.path.exists(os.path.join(self.scripts, ".recording.journal")))
        self.assertIsNone(self.proc.poll())

    def test_filling_during_the_recording_loses_nothing(self):
        # Room for the journal's header and a few entries only.
        self.start(QUILLIMO_FAULT_AFTER="200")
        letters = "cdefghijklmnopq"
        w.click_control(self.server, self.win, w.BTRECORD)
        self.wait_status(lambda s: s.startswith("0 actions recorded"), "the recording began")
        for k in letters:
            w.xdotool(self.server, "key", k)
            time.sleep(0.1)
        # The window says the journal lags behind, and how far.
        shown = self.wait_status(lambda s: "not in the journal yet" in s, "the journal's note")
        self.assertRegex(shown, r"^\d+ actions recorded; \d+ entries not in the journal yet "
                                r"\(.*No space left on device\)$")
        time.sleep(0.3)
        w.click_control(self.server, self.win, w.BTRECORD)
        shown = self.wait_status(lambda s: s.startswith("failed: "), "the failed save")
        self.assertIn("kept in memory", shown)
        # Room again: the journal catches up whole, with no line cut, and the
        # retry saves every entry.
        os.remove(self.flag)
        self.assert_caught_up_and_saved_by_the_retry(letters)

    def test_the_close_question_saves_again_once_there_is_room(self):
        self.start()
        self.record(["y"])
        os.remove(self.flag)
        self.ask_to_close()
        time.sleep(0.5)
        # From its default (cancel) to 再次保存 (save again), and chosen.
        w.xdotool(self.server, "key", "Tab", "Return")
        self.proc.wait(15)
        self.assertEqual(self.proc.returncode, 0)
        self.assertEqual([[e[:3] for e in entries] for entries in self.saved().values()],
                         [self.taps("y")])

    def test_a_close_asks_and_a_signal_keeps_the_recording(self):
        self.start()
        self.record(["x"])
        # The close button asks; cancelled, the window and the recording stay.
        self.ask_to_close()
        time.sleep(0.5)
        w.xdotool(self.server, "key", "Escape")
        w.wait_until(lambda: len(self.window_ids()) == 1, what="the question gone")
        time.sleep(0.5)
        self.assertIsNone(self.proc.poll(), "closed without the recording")
        self.assertTrue(self.status().startswith("failed: "))
        # Asked again, and a signal comes meanwhile: nobody can answer it,
        # so the recording goes where it can: with the disk still full, and
        # no journal, nowhere, and standard error says so without its keys
        # (a log may keep them, and they may be a password).
        self.ask_to_close()
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(15)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.fail(self.proc.stderr.read())
        self.assertEqual(self.proc.returncode, 128 + signal.SIGTERM)
        err = self.proc.stderr.read()
        self.assertIn("could not be saved anywhere", err)
        self.assertIn("it is lost", err)
        self.assertNotIn('"X"', err)


class FullFileSystemTest(FullDiskWindow):
    """The same on a real file system that fills up during the recording: a
    small tmpfs as the working directory (mounting it needs root)."""

    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            self.skipTest("mounting a tmpfs needs root")
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k,mode=0700", "tmpfs",
                               self.workdir], capture_output=True, text=True)
        if done.returncode != 0:
            self.skipTest(f"cannot mount a tmpfs: {done.stderr.strip()}")
        self.addCleanup(subprocess.run, ["umount", "-l", self.workdir])
        # Outside: the window's report must not fail with the disk.
        self.outside = tempfile.mkdtemp(prefix="quillimo-e2e-report-")
        self.addCleanup(shutil.rmtree, self.outside, ignore_errors=True)

    def test_a_file_system_that_fills_during_the_recording_loses_nothing(self):
        self.tmp = os.path.join(self.workdir, "tmp")
        os.mkdir(self.tmp)
        self.scripts = os.path.join(self.workdir, "scripts")
        os.mkdir(self.scripts)
        self.report = os.path.join(self.outside, "ui.json")
        env = self.quillimo_env(gui=True, TMPDIR=self.tmp, QUILLIMO_UI_REPORT=self.report)
        self.proc = self.start_quillimo(env=env)
        self.win = w.find_window(self.server, proc=self.proc)
        journal = os.path.join(self.scripts, ".recording.journal")
        w.click_control(self.server, self.win, w.BTRECORD)
        self.wait_status(lambda s: s.startswith("0 actions recorded"), "the recording began")
        self.assertTrue(os.path.exists(journal))
        # Full now: the journal has the rest of its first page, then no more.
        filler = os.path.join(self.workdir, "filler")
        with open(filler, "wb", buffering=0) as f:
            try:
                while True:
                    f.write(b"\0" * 4096)
            except OSError:
                pass
        letters = (string.ascii_lowercase * 6)[:150]
        w.xdotool(self.server, "type", "--delay", "20", letters)
        shown = self.wait_status(lambda s: "not in the journal yet" in s, "the journal's note")
        self.assertIn("No space left on device", shown)
        time.sleep(0.5)
        w.click_control(self.server, self.win, w.BTRECORD)
        shown = self.wait_status(lambda s: s.startswith("failed: "), "the failed save")
        self.assertIn("No space left on device; the recording is kept in memory", shown)
        # Room again: the journal catches up whole, and the retry saves
        # every entry.
        os.remove(filler)
        self.assert_caught_up_and_saved_by_the_retry(letters)


class LostDisplayTest(unittest.TestCase):
    """Each test kills its own X server."""

    def setUp(self):
        self.server = XServer().start()
        self.addCleanup(self.server.stop)
        self.workdir = os.path.join(os.environ.get("TMPDIR", "/tmp"), f"quillimo-lost-{os.getpid()}")
        os.makedirs(self.workdir, exist_ok=True)

    def run_until_server_dies(self, args, env):
        proc = subprocess.Popen([binary("QUILLIMO_BIN"), *args], cwd=self.workdir, env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        time.sleep(2)
        self.assertIsNone(proc.poll(), "quillimo ended before the server went away")
        self.server.proc.kill()
        self.server.proc.wait()
        try:
            _, err = proc.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            self.fail("quillimo hung after the X server went away")
        self.assertGreater(proc.returncode, 0, f"ended by a signal: {proc.returncode}")
        return err

    def test_windowless_run_in_a_long_pause(self):
        script = os.path.join(self.workdir, "long.txt")
        with open(script, "w") as f:
            f.write(str([key("key down", 65, 100), key("key up", 65, 60000)]).replace("'", '"'))
        err = self.run_until_server_dies([script], self.server.env())
        self.assertIn("lost the connection to X display", err)

    def test_window(self):
        env = self.server.env(ASAN_OPTIONS="detect_leaks=0")
        err = self.run_until_server_dies([], env)
        self.assertTrue(err.strip(), "no message")


if __name__ == "__main__":
    unittest.main()
