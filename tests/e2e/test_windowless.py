"""`quillimo SCRIPT [TIMES]` replaying into a real X server: the probe window
reports where the clicks landed and which keys arrived, with server times."""

import os
import shutil
import signal
import subprocess
import time
import unittest

import same_script
from xsession import XTestCase, binary, click, key, mouse, tap


def presses(lines):
    return [line for line in lines if line.startswith(("key_press", "button_press"))]


def without_times(lines):
    """Probe lines less the trailing server time, autorepeats dropped."""
    return [line.rsplit(" ", 1)[0] for line in lines if not line.startswith("key_repeat")]


def server_time(line):
    return int(line.rsplit(" ", 1)[1])


def start_job(test, *args):
    """quillimo in a process group of its own, as a shell starts a job: the
    kernel stops a process on SIGTSTP only where its group has someone to
    continue it (not in an orphaned group)."""
    proc = subprocess.Popen([binary("QUILLIMO_BIN"), *args], cwd=test.workdir,
                            env=test.quillimo_env(), stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            preexec_fn=os.setpgrp)
    test.addCleanup(proc.stderr.close)
    test.addCleanup(proc.stdout.close)
    test.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
    return proc


def guardian_program():
    """quillimo-guardian, built beside the binary."""
    return os.path.join(os.path.dirname(os.path.realpath(binary("QUILLIMO_BIN"))),
                        "quillimo-guardian")


def process_state(proc):
    """The state letter of /proc/PID/stat: "T" while stopped."""
    with open(f"/proc/{proc.pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def wait_until_stopped(proc, timeout=10):
    deadline = time.monotonic() + timeout
    while process_state(proc) != "T":
        if time.monotonic() > deadline:
            raise AssertionError(f"quillimo did not stop (state {process_state(proc)})")
        time.sleep(0.01)


class WindowlessReplayTest(XTestCase):

    def test_clicks_land_where_the_script_says_after_their_pauses(self):
        probe = self.open_probe()
        script = self.write_script("clicks.txt", [
            *click(100, 150),
            mouse("mouse right down", 700, 550, 120),
            mouse("mouse right up", 700, 550),
            # A release elsewhere than its press drags.
            mouse("mouse left down", 200, 200, 30),
            mouse("mouse left up", 420, 330, 30),
            # Other mouse names only move the cursor.
            mouse("mouse middle down", 10, 20),
            mouse("mouse wheel", 15, 25),
        ])
        done = self.run_quillimo(script)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.splitlines()[0], f"['{binary('QUILLIMO_BIN')}', 'clicks.txt']")
        lines = probe.events()
        self.assertEqual(without_times(lines), [
            "button_press 1 100 150", "button_release 1 100 150",
            "button_press 3 700 550", "button_release 3 700 550",
            "button_press 1 200 200", "button_release 1 420 330",
        ])
        # Pauses run on one schedule from the first event: each entry is due
        # its delays after it. Server times are whole milliseconds, and the
        # first event's own injection may come a little after the schedule's
        # start on a loaded machine, so allow 3 ms.
        start = server_time(lines[0])
        self.assertGreaterEqual(server_time(lines[2]) - start, 120 - 3)
        self.assertGreaterEqual(server_time(lines[4]) - start, 150 - 3)
        self.assertGreaterEqual(server_time(lines[5]) - start, 180 - 3)
        self.assertEqual(done.stderr, "")

    def test_the_script_every_desktop_gets(self):
        probe = self.open_probe()
        done = self.run_quillimo("--all-buttons", self.write_script("same.txt", same_script.SCRIPT))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(same_script.from_x11(probe.events()), same_script.SEEN)

    def test_positions_off_the_screen_are_clamped_to_its_edges(self):
        probe = self.open_probe("1280x1024+0+0")
        script = self.write_script("edges.txt", [
            *click(5000, -30), *click(-7, 99999), *click(1279, 1023)])
        done = self.run_quillimo(script)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(without_times(presses(probe.events())), [
            "button_press 1 1279 0", "button_press 1 0 1023", "button_press 1 1279 1023"])

    def test_keys_arrive_in_order_with_side_specific_modifiers_folded(self):
        probe = self.open_probe()
        script = self.write_script("keys.txt", [
            key("key down", 161), *tap(65), key("key up", 161),  # right Shift + a
            key("key down", 163), key("key up", 163),           # right Control
            key("key down", 165), key("key up", 165),           # right Alt
            *tap(90), *tap(48), *tap(57), *tap(112), *tap(116), *tap(123),
            *tap(186), *tap(188), *tap(191), *tap(222), *tap(13), *tap(32),
            # Neither "key down" nor "key up": nothing.
            key("key press", 66),
        ])
        done = self.run_quillimo(script)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = without_times(probe.events())
        names = [" ".join(line.split()[:2]) for line in lines]
        expected = ["key_press Shift_L", "key_press a", "key_release a", "key_release Shift_L",
                    "key_press Control_L", "key_release Control_L",
                    # The right Alt is the right Alt key itself (AltGr
                    # on a layout that has it there; an Alt on US).
                    "key_press Alt_R", "key_release Alt_R"]
        for sym in ["z", "0", "9", "F1", "F5", "F12", "semicolon", "comma", "slash",
                    "apostrophe", "Return", "space"]:
            expected += [f"key_press {sym}", f"key_release {sym}"]
        self.assertEqual(names, expected)
        # The left Shift's key, not the right one's.
        self.assertEqual(lines[0], "key_press Shift_L 50")

    def test_times_gives_the_number_of_passes(self):
        probe = self.open_probe()
        script = self.write_script("q.txt", tap(81))
        cases = [(["3"], 3), (["0"], 0), (["-1"], 0), (["x"], 1), (["2.5"], 1),
                 ([" 2 "], 2), (["+2"], 2), ([], 1), (["2", "ignored"], 2)]
        for args, passes in cases:
            with self.subTest(args=args):
                done = self.run_quillimo(script, *args)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stdout.splitlines()[0],
                                 str([binary("QUILLIMO_BIN"), script, *args]))
                self.assertEqual(without_times(probe.events()),
                                 ["key_press q 24", "key_release q 24"] * passes)

    def test_a_code_without_a_key_injects_nothing_and_says_so_once(self):
        probe = self.open_probe()
        # F13 has no key on Xvfb's keyboard; 200 is no key at all.
        script = self.write_script("unmapped.txt", [*tap(124), *tap(200), *tap(124), *tap(65)])
        done = self.run_quillimo(script)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr.splitlines(), [
            "no key for virtual-key code 124 on this keyboard; not injected",
            "no key for virtual-key code 200 on this keyboard; not injected"])
        self.assertEqual(without_times(probe.events()), ["key_press a 38", "key_release a 38"])


class WindowlessFailureTest(XTestCase):

    def assertFailed(self, done, *phrases):
        self.assertNotEqual(done.returncode, 0)
        for phrase in phrases:
            self.assertIn(phrase, done.stderr)

    def test_unreadable_or_broken_scripts_fail_before_any_input(self):
        probe = self.open_probe()
        self.write_script("broken.txt", '[["EK", "key down", [65, "A"], 0],\n oops]')
        self.write_script("number.txt", "42")
        for name, where in [("missing.txt", ""), ("broken.txt", "line 2"), ("number.txt", "")]:
            with self.subTest(script=name):
                done = self.run_quillimo(name, "2")
                self.assertFailed(done, name, where)
                self.assertEqual(done.stdout.splitlines(),
                                 [f"['{binary('QUILLIMO_BIN')}', '{name}', '2']"])
                self.assertEqual(probe.events(), [])

    def test_a_bad_third_entry_stops_the_replay_after_the_first_two(self):
        probe = self.open_probe()
        script = self.write_script("bad3.txt", [
            key("key down", 65), key("key up", 65),
            ["EM", "mouse left down", [10, "y"], 0],
            key("key down", 66), key("key up", 66)])
        done = self.run_quillimo(script, "3")
        self.assertFailed(done, script, "entry 3")
        self.assertEqual(without_times(probe.events()), ["key_press a 38", "key_release a 38"])

    def test_a_failing_script_leaves_nothing_pressed(self):
        probe = self.open_probe()
        script = self.write_script("held.txt", [
            key("key down", 160), key("key down", 88),
            mouse("mouse left down", 300, 300), mouse("mouse right down", 310, 310),
            ["EK", "key down", ["not a code", "X"], 0],
            key("key up", 88)])
        done = self.run_quillimo(script)
        self.assertFailed(done, script, "entry 5")
        lines = without_times(probe.events())
        self.assertEqual(presses(lines), [
            "key_press Shift_L 50", "key_press x 53", "button_press 1 300 300",
            "button_press 3 310 310"])
        releases = sorted(line for line in lines if "release" in line)
        self.assertEqual(releases, ["button_release 1 310 310", "button_release 3 310 310",
                                    "key_release Shift_L 50", "key_release x 53"])
        self.assertNothingHeld()

    def test_a_script_that_ends_with_presses_leaves_nothing_pressed(self):
        # A recording cut off while keys were down: once the process has
        # exited, nothing is held, so the server does not auto-repeat "a".
        probe = self.open_probe()
        script = self.write_script("held.txt", [
            key("key down", 160), mouse("mouse left down", 200, 210), key("key down", 65)])
        done = self.run_quillimo(script, "2")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertNothingHeld()
        time.sleep(0.6)  # the server's auto-repeat delay, had "a" stayed down
        lines = [l for l in probe.events() if not l.startswith("key_repeat")]
        # Both passes press again what is already down; the releases come once,
        # at the end, last pressed first.
        self.assertEqual([l.rsplit(" ", 1)[0] for l in lines if "release" in l],
                         ["key_release a 38", "button_release 1 200 210", "key_release Shift_L 50"])
        self.assertNothingHeld()

    def test_sigterm_during_a_long_pause_releases_held_keys(self):
        probe = self.open_probe()
        script = self.write_script("long.txt", [
            key("key down", 161), key("key down", 65), mouse("mouse left down", 50, 60),
            key("key down", 66, delay=60000)])
        proc = self.start_quillimo(script)
        self.assertEqual(without_times(probe.wait_for(3)),
                         ["key_press Shift_L 50", "key_press a 38", "button_press 1 50 60"])
        start = time.monotonic()
        proc.send_signal(signal.SIGTERM)
        stdout, stderr = proc.communicate(timeout=10)
        self.assertLess(time.monotonic() - start, 5, "the pause was not cut short")
        self.assertEqual(proc.returncode, 128 + signal.SIGTERM, stderr)
        self.assertIn("SIGTERM", stderr)
        lines = without_times(probe.events())
        self.assertEqual(sorted(lines), ["button_release 1 50 60", "key_release Shift_L 50",
                                         "key_release a 38"])
        self.assertNothingHeld()

    def test_ctrl_z_lets_go_of_what_the_replay_holds_before_it_stops(self):
        # A held key of a stopped process would stay down and be auto-repeated
        # by the server for as long as the process is stopped.
        probe = self.open_probe()
        script = self.write_script("long.txt", [
            key("key down", 65), mouse("mouse left down", 50, 60),
            key("key up", 65, delay=2500), mouse("mouse left up", 50, 60)])
        proc = start_job(self, script)
        self.assertEqual(without_times(probe.wait_for(2)), ["key_press a 38", "button_press 1 50 60"])
        proc.send_signal(signal.SIGTSTP)
        wait_until_stopped(proc)
        self.assertNothingHeld()
        time.sleep(1.5)  # beyond the server's auto-repeat delay (660 ms)
        lines = probe.events()
        self.assertEqual([l for l in lines if l.startswith("key_repeat")], [])
        self.assertEqual(sorted(without_times(lines)), ["button_release 1 50 60", "key_release a 38"])
        self.assertEqual(process_state(proc), "T")
        # Continued, it goes on to its end; the script's own releases add
        # nothing.
        proc.send_signal(signal.SIGCONT)
        _, stderr = proc.communicate(timeout=20)
        self.assertEqual(proc.returncode, 0, stderr)
        self.assertEqual(probe.events(), [])
        self.assertNothingHeld()

    def test_the_guardian_only_ever_lets_go(self):
        # Its input is a pipe anyone can write to: press flags, a wheel, a
        # move, a key line with the release flag among its flags; then a
        # key line as a run writes it. The guardian program, and the
        # program's own guardian mode.
        probe = self.open_probe()
        told = "+b 2 0\n+b 8 0\n+b 32 0\n+b 128 1\n+b 2048 120\n+b 1 0\n+k 65 30 2\n+k 66\n"
        for command in ([guardian_program()], [binary("QUILLIMO_BIN"), "--guardian"]):
            with self.subTest(command[-1]):
                done = subprocess.run(command, input=told, cwd=self.workdir,
                                      env=self.quillimo_env(), capture_output=True, text=True,
                                      timeout=30)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertNothingHeld()
                self.assertEqual([l for l in probe.events() if "press" in l or "repeat" in l], [])

    def test_a_killed_replay_is_let_go_of_by_the_guardian_beside_it_or_by_itself_again(self):
        # The guardian program beside the binary; a copy of the binary alone
        # (or beside a guardian program that is not safe to run: writable
        # by others) starts itself again as its guardian. Either way the
        # guardian holds nothing the replay had open (here the working
        # folder, handed down to the replay).
        probe = self.open_probe()
        folder_fd = os.open(self.workdir, os.O_RDONLY)
        self.addCleanup(os.close, folder_fd)
        script = self.write_script("long.txt", [key("key down", 65), key("key up", 65, 60000)])
        alone = os.path.join(self.workdir, "alone")
        planted = os.path.join(self.workdir, "planted")
        for folder in (alone, planted):
            os.mkdir(folder)
            shutil.copy(binary("QUILLIMO_BIN"), folder)
        shutil.copy(guardian_program(), planted)
        os.chmod(os.path.join(planted, "quillimo-guardian"), 0o777)
        for program, guardian in [
                (binary("QUILLIMO_BIN"), guardian_program()),
                (os.path.join(alone, "quillimo"), os.path.join(alone, "quillimo")),
                (os.path.join(planted, "quillimo"), os.path.join(planted, "quillimo"))]:
            with self.subTest(program):
                proc = subprocess.Popen([program, script], cwd=self.workdir,
                                        env=self.quillimo_env(), stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        pass_fds=(folder_fd,))
                self.addCleanup(lambda p=proc: p.poll() is None and (p.kill(), p.wait()))
                self.assertEqual(without_times(probe.wait_for(1)), ["key_press a 38"])
                with open(f"/proc/{proc.pid}/task/{proc.pid}/children") as f:
                    children = f.read().split()
                self.assertEqual([os.readlink(f"/proc/{c}/exe") for c in children], [guardian])
                held = [os.readlink(f"/proc/{children[0]}/fd/{fd}")
                        for fd in os.listdir(f"/proc/{children[0]}/fd")]
                self.assertNotIn(os.path.realpath(self.workdir), held)
                proc.kill()
                proc.wait(10)
                proc.stderr.close()
                self.assertEqual(without_times(probe.wait_for(1, timeout=5)), ["key_release a 38"])
                self.assertNothingHeld()

    def test_without_a_display_it_fails_naming_the_display(self):
        script = self.write_script("one.txt", tap(65))
        env = self.quillimo_env()
        del env["DISPLAY"]
        for display, named in [(None, "(unset)"), (":4711", '":4711"')]:
            with self.subTest(display=display):
                if display is not None:
                    env["DISPLAY"] = display
                done = self.run_quillimo(script, env=env)
                self.assertFailed(done, "cannot open X display", named)
                self.assertEqual(len(done.stdout.splitlines()), 1)

    def test_a_script_that_injects_nothing_needs_no_display(self):
        script = self.write_script("empty.txt", "[]")
        env = self.quillimo_env()
        del env["DISPLAY"]
        done = self.run_quillimo(script, "5", env=env)
        self.assertEqual(done.returncode, 0, done.stderr)


if __name__ == "__main__":
    unittest.main()
