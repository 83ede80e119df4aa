"""How the window ends and how many there are, end to end under Xvfb (with
openbox where a test needs it): a termination signal closes it like its close button (what a run
held is let go, a recording is saved), seen by xev, a program of nobody
here; and one window per desktop (a second start brings the first to the
front)."""

import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import window as w
from xsession import XServer, XTestCase, binary, key, mouse, pressed_now

XEV_GEOMETRY = "400x300+0+0"  # clear of the window at (506, 283)
IN_XEV = (100, 100)  # a point in xev's window, on the root


class Xev:
    """xev's window at the top left; its key and button events parsed into
    (type, detail, state): detail is the button number or the keysym name."""

    def __init__(self, server):
        self.server = server
        self.proc = subprocess.Popen(
            ["xev", "-geometry", XEV_GEOMETRY, "-event", "keyboard", "-event", "button"],
            env=server.env(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
        try:
            w.wait_until(lambda: w.xdotool(server, "search", "--onlyvisible", "--name",
                                           "^Event Tester$", check=False).stdout.strip(),
                         timeout=20, what="xev's window")
        except AssertionError:
            found = w.xdotool(server, "search", "--name", "Event", check=False).stdout.split()
            raise AssertionError(f"xev's window did not show (xev {self.proc.poll()}, "
                                 f"windows named so: {found}); the X log: {server.log()}")
        self.window = w.xdotool(server, "search", "--onlyvisible", "--name",
                                "^Event Tester$").stdout.split()[-1]
        self.text = ""
        self.seen = 0  # events before this are history (mark())
        os.set_blocking(self.proc.stdout.fileno(), False)

    def focus(self):
        w.xdotool(self.server, "windowactivate", "--sync", self.window, check=False)
        w.xdotool(self.server, "windowfocus", "--sync", self.window, check=False)

    def mark(self):
        """From now on, events() and wait_for() look only at what comes next."""
        self.seen += len(self.events())

    def events(self):
        """Every key and button event since the last mark."""
        while True:
            try:
                chunk = self.proc.stdout.read()
            except (BlockingIOError, TypeError):
                chunk = None
            if not chunk:
                break
            self.text += chunk
        events = []
        for block in self.text.split("\n\n"):
            kind = block.strip().split(" event,", 1)[0]
            state = re.search(r"state (0x[0-9a-f]+)", block)
            if kind in ("KeyPress", "KeyRelease"):
                detail = re.search(r"keysym 0x[0-9a-f]+, ([^)]+)\)", block).group(1)
            elif kind in ("ButtonPress", "ButtonRelease"):
                detail = int(re.search(r"button (\d+)", block).group(1))
            else:
                continue
            events.append((kind, detail, int(state.group(1), 16)))
        return events[self.seen:]

    def wait_for(self, event, timeout=20):
        return w.wait_until(lambda: event in self.events(), timeout=timeout,
                            what=f"xev to see {event}; it saw {self.events()}")

    def stop(self):
        self.proc.terminate()
        self.proc.wait(5)
        self.proc.stdout.close()


def stopped(proc):
    """Whether the process is stopped (state T in /proc/PID/stat)."""
    with open(f"/proc/{proc.pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()[0] == "T"


class WindowTestCase(XTestCase):
    def start_window(self, **env):
        self.proc = self.start_quillimo(env=self.quillimo_env(gui=True, **env))
        self.window = w.find_window(self.server, proc=self.proc)
        return self.window

    def put_script(self, name, entries):
        os.makedirs(os.path.join(self.workdir, "scripts"), exist_ok=True)
        with open(os.path.join(self.workdir, "scripts", name), "w") as f:
            json.dump(entries, f)


class SignalTest(WindowTestCase):
    """SIGTERM (kill, a logout), SIGHUP (the terminal closed) and SIGINT
    (Ctrl+C in it) end the window as a close does, with 128 + the signal."""

    SIGNALS = (signal.SIGTERM, signal.SIGHUP, signal.SIGINT)

    # No window manager: nothing here needs one, and on a loaded machine
    # openbox was seen to leave xev's window unmapped for over 20 s.
    def setUp(self):
        super().setUp()
        self.xev = Xev(self.server)
        self.addCleanup(self.xev.stop)

    def test_a_run_holding_shift_and_the_left_button_lets_both_go(self):
        # Shift and the left button down in xev, then a minute's wait.
        self.put_script("0101_0800.txt", [
            key("key down", 160, 100, "Lshift"),
            mouse("mouse left down", *IN_XEV, 100),
            key("key up", 90, 60000, "Z")])
        for sig in self.SIGNALS:
            with self.subTest(sig.name):
                self.start_window()
                self.addCleanup(self.proc.kill)
                self.xev.mark()
                self.xev.focus()
                w.xdotool(self.server, "key", "F8")
                self.xev.wait_for(("ButtonPress", 1, 0x1))  # with Shift down
                self.assertEqual(len(pressed_now(self.server)[1]), 1)
                self.proc.send_signal(sig)
                self.assertEqual(self.proc.wait(15), 128 + sig)
                self.xev.wait_for(("ButtonRelease", 1, 0x101))
                self.xev.wait_for(("KeyRelease", "Shift_L", 0x1))
                self.assertNothingHeld()
                # Typing goes on as typing, not as Shift+A.
                self.xev.focus()
                w.xdotool(self.server, "key", "a")
                self.xev.wait_for(("KeyRelease", "a", 0))
                self.assertNotIn("A", [e[1] for e in self.xev.events()])
                self.assertNotIn("Z", [e[1] for e in self.xev.events()])

    def test_a_killed_run_leaves_nothing_pressed(self):
        # SIGKILL gives a run no chance to let go: its guardian does. Shift
        # and A down in xev, then a minute's wait; windowless, and the
        # window's run.
        script = [key("key down", 160, 100, "Lshift"), key("key down", 65, 100, "A"),
                  key("key up", 90, 60000, "Z")]
        self.put_script("0101_0800.txt", script)
        for how in ("windowless", "window"):
            with self.subTest(how):
                self.xev.mark()
                self.xev.focus()
                if how == "window":
                    self.start_window()
                    self.xev.focus()
                    w.xdotool(self.server, "key", "F8")
                else:
                    self.proc = self.start_quillimo(os.path.join("scripts", "0101_0800.txt"))
                self.addCleanup(self.proc.kill)
                self.xev.wait_for(("KeyPress", "A", 0x1))
                self.proc.kill()
                self.proc.wait(15)
                killed = time.monotonic()
                self.xev.wait_for(("KeyRelease", "A", 0x1), timeout=5)
                self.xev.wait_for(("KeyRelease", "Shift_L", 0x1), timeout=5)
                self.assertLess(time.monotonic() - killed, 1.5, self.xev.events())
                self.assertNothingHeld()
                # No auto-repeat after the releases: the server holds nothing.
                released = len(self.xev.events())
                time.sleep(1)
                self.assertEqual(self.xev.events()[released:], [])
                presses = [e for e in self.xev.events() if e[:2] == ("KeyPress", "A")]
                self.assertEqual(len(presses), 1, self.xev.events())

    def test_ctrl_z_lets_go_of_what_a_run_holds_before_it_stops(self):
        # The window started from a terminal (a job: a process group of its
        # own, which the kernel stops on SIGTSTP), its run holding Shift and
        # A; stopped so, the server would repeat A all the while.
        self.put_script("0101_0800.txt", [
            key("key down", 160, 100, "Lshift"), key("key down", 65, 100, "A"),
            key("key up", 65, 2500, "A"), key("key up", 160, 0, "Lshift")])
        self.proc = subprocess.Popen(
            [binary("QUILLIMO_BIN")], cwd=self.workdir, env=self.quillimo_env(gui=True),
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
            preexec_fn=os.setpgrp)
        self.addCleanup(self.proc.stderr.close)
        self.addCleanup(self.proc.stdout.close)
        self.addCleanup(lambda: self.proc.poll() is None and (self.proc.kill(), self.proc.wait()))
        w.find_window(self.server, proc=self.proc)
        self.xev.mark()
        self.xev.focus()
        w.xdotool(self.server, "key", "F8")
        self.xev.wait_for(("KeyPress", "A", 0x1))
        self.proc.send_signal(signal.SIGTSTP)
        w.wait_until(lambda: stopped(self.proc), what="the window to stop")
        self.assertNothingHeld()
        self.xev.wait_for(("KeyRelease", "A", 0x1))
        self.xev.wait_for(("KeyRelease", "Shift_L", 0x1))
        released = len(self.xev.events())
        time.sleep(1.5)  # beyond the server's auto-repeat delay
        self.assertEqual(self.xev.events()[released:], [])
        self.assertTrue(stopped(self.proc))
        # Continued, the run goes on to its end, pressing nothing again;
        # the window then closes as ever.
        self.proc.send_signal(signal.SIGCONT)
        time.sleep(3)
        self.assertNothingHeld()
        presses = [e[1] for e in self.xev.events() if e[0] == "KeyPress" and e[1] != "F8"]
        self.assertEqual(presses, ["Shift_L", "A"], self.xev.events())
        self.proc.send_signal(signal.SIGTERM)
        self.assertEqual(self.proc.wait(15), 128 + signal.SIGTERM)

    def test_a_recording_is_saved_whole(self):
        for sig in (signal.SIGHUP, signal.SIGTERM):
            with self.subTest(sig.name):
                folder = os.path.join(self.workdir, "scripts")
                for name in os.listdir(folder) if os.path.isdir(folder) else []:
                    os.remove(os.path.join(folder, name))
                self.start_window()
                self.addCleanup(self.proc.kill)
                self.xev.mark()
                w.click_control(self.server, self.window, w.BTRECORD)
                time.sleep(0.5)
                w.click_at(self.server, *IN_XEV)
                self.xev.wait_for(("ButtonRelease", 1, 0x100))
                self.xev.focus()
                w.xdotool(self.server, "type", "--delay", "50", "abc")
                self.xev.wait_for(("KeyRelease", "c", 0))
                time.sleep(0.3)
                self.proc.send_signal(sig)
                self.assertEqual(self.proc.wait(15), 128 + sig)
                names = w.script_files(self.workdir)
                self.assertEqual(len(names), 1, names)
                with open(os.path.join(folder, names[0])) as f:
                    entries = [e[:3] for e in json.load(f)]
                self.assertEqual(entries, [
                    ["EM", "mouse left down", list(IN_XEV)], ["EM", "mouse left up", list(IN_XEV)],
                    ["EK", "key down", [65, "A"]], ["EK", "key up", [65, "A"]],
                    ["EK", "key down", [66, "B"]], ["EK", "key up", [66, "B"]],
                    ["EK", "key down", [67, "C"]], ["EK", "key up", [67, "C"]]])


def own_mounts(setup, command, test):
    """`command` in a mount namespace of its own, after the shell lines
    `setup`; the test is skipped where no namespace can be made."""
    if os.geteuid() != 0:
        test.skipTest("a mount namespace of its own needs root")
    tried = subprocess.run(["unshare", "--mount", "--propagation", "private", "true"],
                           capture_output=True)
    if tried.returncode != 0:
        test.skipTest(f"no mount namespace here: {tried.stderr.decode().strip()}")
    return ["unshare", "--mount", "--propagation", "private", "sh", "-ec",
            setup + '\nexec "$@"', "sh", *command]


class OneWindowTest(WindowTestCase):
    WINDOW_MANAGER = True  # to minimise the window

    def visible_windows(self):
        done = w.xdotool(self.server, "search", "--onlyvisible", "--name", "^Quillimo$",
                         check=False)
        return done.stdout.split()

    def test_a_second_start_brings_the_first_window_to_the_front(self):
        first = self.start_window()
        w.xdotool(self.server, "windowminimize", "--sync", first, check=False)
        w.wait_until(lambda: not w.is_viewable(self.server, first), what="the window minimised")
        second = self.run_quillimo(env=self.quillimo_env(gui=True), timeout=30)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertIn("brought it to the front", second.stdout)
        w.wait_until(lambda: w.is_viewable(self.server, first), what="the window restored")
        self.assertNotIn("_NET_WM_STATE_HIDDEN", w.net_wm_state(self.server, first))
        self.assertEqual(self.visible_windows(), [first])
        self.assertIsNone(self.proc.poll())
        # The windowless replay is not a window: it runs beside it.
        with open(os.path.join(self.workdir, "tap.txt"), "w") as f:
            json.dump([key("key down", 65, 10), key("key up", 65, 10)], f)
        replay = self.run_quillimo("tap.txt")
        self.assertEqual(replay.returncode, 0, replay.stderr)
        self.assertIsNone(self.proc.poll())

    def test_one_window_however_the_environment_names_the_desktop(self):
        # The desktop is its X server, whichever way DISPLAY spells it; the
        # claim's folder is the user's one, whatever XDG_RUNTIME_DIR says.
        number = self.server.display.lstrip(":")
        runtime = tempfile.mkdtemp(prefix="quillimo-runtime-")
        self.addCleanup(shutil.rmtree, runtime, ignore_errors=True)
        os.chmod(runtime, 0o700)
        without_runtime = {k: v for k, v in self.quillimo_env(gui=True).items()
                           if k != "XDG_RUNTIME_DIR"}
        cases = [
            ("DISPLAY=unix:N", {}, self.quillimo_env(gui=True, DISPLAY=f"unix:{number}"), None),
            ("DISPLAY=:N.0", {}, self.quillimo_env(gui=True, DISPLAY=f":{number}.0"), None),
            ("XDG_RUNTIME_DIR unset", {"XDG_RUNTIME_DIR": runtime}, without_runtime, None),
            ("XDG_RUNTIME_DIR unwritable", {"XDG_RUNTIME_DIR": runtime},
             self.quillimo_env(gui=True, XDG_RUNTIME_DIR=runtime), "read-only"),
        ]
        for what, first_env, second_env, read_only in cases:
            with self.subTest(what):
                first = self.start_window(**first_env)
                command = [binary("QUILLIMO_BIN")]
                if read_only:
                    command = self.with_read_only(runtime, command)
                try:
                    code, out, err = self.start_that_must_end(command, second_env, self.workdir)
                    self.assertEqual(code, 0, err)
                    self.assertIn("brought it to the front", out)
                    self.assertEqual(self.visible_windows(), [first])
                finally:
                    self.proc.kill()
                    self.proc.wait(10)
                    w.wait_until(lambda: not self.visible_windows(), what="the window gone")

    def start_that_must_end(self, command, env, cwd):
        """Runs a start that must end by itself: (status, output, errors);
        fails, with its window closed, when it opens one."""
        proc = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            out, err = proc.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            proc.terminate()
            out, err = proc.communicate()
            self.fail(f"the start opened a window of its own: {err}")
        return proc.returncode, out, err

    def with_read_only(self, folder, command):
        """`command` seeing `folder` read-only: root writes anywhere else."""
        if os.geteuid() != 0:
            os.chmod(folder, 0o500)
            self.addCleanup(os.chmod, folder, 0o700)
            return command
        return own_mounts(f"mount --bind -o ro '{folder}' '{folder}'", command, self)

    def test_two_x_servers_are_two_desktops(self):
        self.start_window()
        other = XServer(window_manager=False).start()
        self.addCleanup(other.stop)
        env = self.quillimo_env(gui=True, DISPLAY=other.display)
        second = self.start_quillimo(env=env)
        w.find_window(other, proc=second)
        self.assertEqual(len(self.visible_windows()), 1)
        self.assertIsNone(self.proc.poll())

    def test_a_claim_folder_another_user_may_have_made_is_refused(self):
        # /tmp/quillimo-UID taken before the user's first start: open to
        # everyone, a link to somewhere else, another user's. In a mount
        # namespace of its own, so that the machine's /tmp stays as it is
        # (the X server is still reached by its abstract socket).
        uid = os.getuid()
        folder = f"/tmp/quillimo-{uid}"
        cases = [
            ("open to everyone", f"mkdir -m 0777 {folder}", "open to other users (mode 0777)"),
            ("a symbolic link", f"mkdir -m 0700 /tmp/elsewhere && ln -s /tmp/elsewhere {folder}",
             "a symbolic link"),
            ("another user's", f"mkdir -m 0700 {folder} && chown nobody {folder}",
             "owned by user"),
        ]
        # What the start needs from the machine's /tmp (the build itself,
        # when the checkout is there, as a CI clone may be) is bound back
        # from under the new one.
        keep = sorted({os.path.relpath(path, "/tmp").split(os.sep)[0]
                       for path in (os.path.realpath(binary("QUILLIMO_BIN")),
                                    os.path.realpath(self.workdir))
                       if path.startswith("/tmp/")})
        hide = ("cd /tmp && mount -t tmpfs -o mode=1777 none /tmp && " +
                # (mount would resolve ./top to the new /tmp's)
                "".join(f"mkdir '/tmp/{top}' && "
                        f"mount --no-canonicalize --bind './{top}' '/tmp/{top}' && "
                        for top in keep) +
                "cd / && if [ -d /run/user ]; then mount -t tmpfs none /run/user; fi && ")
        for what, make, said in cases:
            with self.subTest(what):
                command = own_mounts(hide + make, [binary("QUILLIMO_BIN")], self)
                code, _, err = self.start_that_must_end(command, self.quillimo_env(gui=True), "/")
                self.assertEqual(code, 1, err)
                self.assertIn(f"quillimo: {folder} is not this user's alone ({said}", err)
                self.assertIn(f"rm -r '{folder}'", err)
                self.assertEqual(self.visible_windows(), [])

    def test_a_window_that_was_killed_leaves_no_claim_behind(self):
        self.start_window()
        self.proc.kill()
        self.proc.wait(10)
        w.wait_until(lambda: not self.visible_windows(), what="the killed window gone")
        self.start_window()
        self.assertEqual(len(self.visible_windows()), 1)


if __name__ == "__main__":
    unittest.main()
