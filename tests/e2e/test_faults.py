"""Faults from outside: the disk full while a recording is saved, and the X
server going away in the middle of a run. The recording must survive, the
window must stay usable, and a lost display must end the process with a
clear message -- no hang, no core dump."""

import os
import signal
import subprocess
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
