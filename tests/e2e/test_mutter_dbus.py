"""The mutter backend's D-Bus half, against a stand-in for mutter's services
on a bus of the test's own (mutter_standin.py): the session it sets up, the
calls a replay becomes, and what it says when mutter refuses or answers out
of shape. mutter itself, with PipeWire, is the VM test's."""

import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from xsession import binary

STANDIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "mutter_standin.py")
DBUS_DAEMON = shutil.which("dbus-daemon")

# mutter in the logical layout mode: a monitor at scale 2 (its stream in
# device pixels, twice the layout's) and one at scale 1 right of it.
MONITORS = [[0, 0, 2, 0, "Meta-0", 1600, 1200], [800, 0, 1, 0, "DP-1", 1280, 800]]
SETUP = ["GetCurrentState", "CreateSession",
         "Get org.gnome.Mutter.RemoteDesktop.Session SessionId",
         "ScreenCast.CreateSession same-session", "RecordMonitor Meta-0", "RecordMonitor DP-1",
         "Start", "NotifyPointerMotionRelative 0 0"]
STREAM = "/org/gnome/Mutter/ScreenCast/Stream/"


@unittest.skipIf(DBUS_DAEMON is None, "no dbus-daemon")
class MutterDBusTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="quillimo-mutter-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.address = "unix:path=" + os.path.join(self.dir, "bus")
        bus = subprocess.Popen([DBUS_DAEMON, "--session", "--nofork", "--nopidfile",
                                "--address=" + self.address], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (bus.terminate(), bus.wait()))
        deadline = time.monotonic() + 30
        while not os.path.exists(os.path.join(self.dir, "bus")):
            self.assertLess(time.monotonic(), deadline, "dbus-daemon did not start")
            time.sleep(0.05)
        self.log = os.path.join(self.dir, "calls.log")

    def standin(self, **config):
        config.setdefault("monitors", MONITORS)
        path = os.path.join(self.dir, "standin.json")
        with open(path, "w") as f:
            json.dump(config, f)
        proc = subprocess.Popen(["python3", STANDIN, path, self.log], env=self.env(),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

        def stop():
            if proc.poll() is None:
                proc.terminate()
                proc.wait()
            proc.stdout.close()
            proc.stderr.close()
        self.addCleanup(stop)
        line = proc.stdout.readline().strip()
        if line != "ready":
            proc.kill()
            self.fail(f"the stand-in did not start: {proc.stderr.read()}")
        return stop

    def env(self):
        return {"PATH": "/usr/bin:/bin", "HOME": self.dir, "XDG_RUNTIME_DIR": self.dir,
                "LANG": "C.UTF-8", "DBUS_SESSION_BUS_ADDRESS": self.address,
                "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "")}

    def replay(self, entries, *args):
        script = os.path.join(self.dir, "s.txt")
        with open(script, "w") as f:
            json.dump(entries, f)
        return subprocess.run([binary("QUILLIMO_BIN"), "--backend", "mutter", *args, script],
                              env=self.env(), cwd=self.dir, capture_output=True, text=True,
                              timeout=120)

    def calls(self):
        with open(self.log) as f:
            return f.read().splitlines()

    def test_a_replay_is_one_session_and_each_entry_its_calls(self):
        self.standin()
        done = self.replay([
            ["EM", "mouse left down", [400, 300], 0], ["EM", "mouse left up", [400, 300], 0],
            ["EM", "mouse right down", [1440, 400], 0], ["EM", "mouse right up", [1440, 400], 0],
            # Off the layout: onto the nearest monitor's edge.
            ["EM", "mouse move", [5000, -20], 0],
            ["EM", "mouse wheel", [5000, -20, -240], 0],
            ["EK", "key down", [72, "H"], 0], ["EK", "key up", [72, "H"], 0]], "--all-buttons")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.calls(), SETUP + [
            f"NotifyPointerMotionAbsolute {STREAM}Meta_0 800 600", "NotifyPointerButton 272 True",
            f"NotifyPointerMotionAbsolute {STREAM}Meta_0 800 600", "NotifyPointerButton 272 False",
            f"NotifyPointerMotionAbsolute {STREAM}DP_1 640 400", "NotifyPointerButton 273 True",
            f"NotifyPointerMotionAbsolute {STREAM}DP_1 640 400", "NotifyPointerButton 273 False",
            f"NotifyPointerMotionAbsolute {STREAM}DP_1 1279 0",
            f"NotifyPointerMotionAbsolute {STREAM}DP_1 1279 0", "NotifyPointerAxisDiscrete 0 2",
            # Without a Wayland display to ask: the key by its US place.
            "NotifyKeyboardKeycode 35 True", "NotifyKeyboardKeycode 35 False",
            "Stop"])

    def test_what_goes_wrong_is_said_in_one_line(self):
        click = [["EM", "mouse left down", [10, 10], 0], ["EM", "mouse left up", [10, 10], 0]]
        odd_monitor = [[0, 0, 0, 0, "Meta-0", 1600, 1200]]
        named = [[0, 0, 1, 0, "Meta-0\nDP-1", 1600, 1200]]
        cases = [
            (None, "--backend mutter: org.gnome.Mutter.DisplayConfig is not on the session bus (mutter's, in a "
             "GNOME session)"),
            # GIO's refusal of the reply's shape (its quotes vary): a
            # fragment list.
            ({"odd_state": True}, ("--backend mutter: GetCurrentState: Method ", "(s)",
                                   "(ua((ssss)a(siiddada{sv})a{sv})a(iiduba(ssss)a{sv})a{sv})")),
            ({"monitors": odd_monitor}, "--backend mutter: org.gnome.Mutter.DisplayConfig: monitor Meta-0: "
             "scale 0 out of range"),
            ({"monitors": named}, "--backend mutter: org.gnome.Mutter.DisplayConfig: a monitor's connector name "
             "is not a name"),
            ({"monitors": []}, "--backend mutter: org.gnome.Mutter.DisplayConfig: no monitor"),
            ({"layout_mode": 7}, "--backend mutter: org.gnome.Mutter.DisplayConfig: layout-mode 7 is neither "
             "logical (1) nor physical (2)"),
            ({"fail": {"Start": "Failed to start remote desktop: Couldn't connect pipewire "
                                "context"}},
             "--backend mutter: org.gnome.Mutter.RemoteDesktop: Start: Failed to start remote desktop: Couldn't "
             "connect pipewire context (is PipeWire running? mutter places the pointer through "
             "a screen-cast stream)"),
            # A refusal in the middle of a run ends it, naming the call; a
            # long message is cut, a line break is a blank.
            ({"fail": {"NotifyPointerButton": "Session\nnot started " + "x" * 300}},
             "org.gnome.Mutter.RemoteDesktop: NotifyPointerButton 272 true: NotifyPointerButton: "
             "Session not started " + "x" * 180),
        ]
        for config, message in cases:
            with self.subTest(config=config):
                if os.path.exists(self.log):
                    os.remove(self.log)
                stop = self.standin(**config) if config is not None else (lambda: None)
                try:
                    done = self.replay(click)
                finally:
                    stop()
                self.assertEqual(done.returncode, 1, done.stderr)
                last = done.stderr.splitlines()[-1]
                if isinstance(message, tuple):
                    self.assertTrue(last.startswith(message[0]), done.stderr)
                    for part in message[1:]:
                        self.assertIn(part, last)
                else:
                    self.assertEqual(last, message, done.stderr)


if __name__ == "__main__":
    unittest.main()
