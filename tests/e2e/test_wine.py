"""quillimo.exe, cross-built, replaying under wine into a wine window of ours
(tests/win32/win32_probe.cc) on Xvfb, and the same script replayed by both
builds compared.

Under wine, injected input (SendInput) reaches wine's own windows and wine's
low-level hooks only, while SetCursorPos moves the X pointer: so the probe is
a wine window, focused. A barrier key typed with xdotool (real X input, after
every injected event in the queue) tells when everything has arrived.

From the environment (ctest sets them):
  QUILLIMO_EXE        quillimo.exe
  QUILLIMO_WIN_PROBE  win32_probe.exe
  QUILLIMO_WINE_RUN   tests/win32/wine_run.sh (the project's wine prefix)
  QUILLIMO_WIN_RESOURCES  win32_resources.exe (a program file's icon and
                      version, read back through Windows' calls)
  QUILLIMO_BIN, QUILLIMO_PROBE  the Linux quillimo and x11_probe, for the
                      Linux-versus-Windows checks (skipped without them)
"""

import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import same_script
from xsession import LineReader, Probe, XTestCase, _stop_process, binary, click, key, mouse, tap

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(SOURCE, "tools"))
import make_icon  # noqa: E402  (the icon's generator: the pictures as meant)

# The barrier: Pause is mapped on Xvfb's keyboard, wine reads it as VK_PAUSE,
# and no test replays it.
BARRIER_KEYSYM = "Pause"
VK_PAUSE = 19


# Under wine a cursor jump comes back, as X motion, through the process whose
# window is under the pointer, and that sets wine's cursor position again. A
# second jump right after the first can be undone that way before its click
# is injected; Windows has no such echo. Jumps from click to click wait this
# long, so the tests see replay and not that race.
WARP_SETTLE_MS = 60


def windows_path(path):
    """A Linux path as wine's Z: drive shows it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class WineProbe:
    """The wine probe window; each line is one message that really arrived."""

    def __init__(self, server, geometry="800x600+0+0", hooks=False, timeout=300, moves=False,
                 scan=False, hidden=False, raw=False, relative=False):
        self.server = server
        args = [binary("QUILLIMO_WINE_RUN"), binary("QUILLIMO_WIN_PROBE"),
                "--geometry", geometry, "--timeout", str(timeout)]
        if hooks:
            args.append("--hooks")
        if moves:
            args.append("--moves")
        if scan:
            args.append("--scan")
        if hidden:
            args.append("--hidden")
        if raw:
            args.append("--raw")
        if relative:
            args.append("--relative")
        self.proc = subprocess.Popen(args, env=server.env(), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, text=True)
        self._reader = LineReader(self.proc.stdout)
        # The first start of a fresh prefix takes its time.
        line = self._reader.next(90)
        if line != "ready":
            self.stop()
            raise RuntimeError(f"the wine probe did not get ready (said {line!r})")

    def lines(self, timeout=30):
        """Every line up to now: types the barrier key and returns the lines
        before it (the barrier's own hook lines left out)."""
        subprocess.run(["xdotool", "key", BARRIER_KEYSYM], env=self.server.env(), check=True)
        lines, _ = self._reader.until(lambda line: line.startswith(f"WM_KEYUP {VK_PAUSE} "),
                                      timeout, "the wine probe never saw the barrier")
        return [l for l in lines if not is_barrier(l)]

    def next_line(self, timeout):
        """The next line as it comes, or None after `timeout`."""
        return self._reader.next(timeout)

    def messages(self, timeout=30):
        """The window messages up to now, without their times."""
        return [l.rsplit(" ", 1)[0] for l in self.lines(timeout) if l.startswith("WM_")]

    def stop(self):
        _stop_process(self.proc)
        self._reader.close(self.proc.stdout)


def is_barrier(line):
    words = line.split()
    if line.startswith(("WM_KEYDOWN", "WM_KEYUP")):
        return int(words[1]) == VK_PAUSE
    if line.startswith("WM_INPUT key "):
        return int(words[2]) == VK_PAUSE
    return line.startswith("hook ") and int(words[3]) == VK_PAUSE


def message_time(line):
    return int(line.rsplit(" ", 1)[1])


def wine_prefix():
    """The prefix tests/win32/wine_run.sh runs programs in."""
    if os.environ.get("WINEPREFIX"):
        return os.environ["WINEPREFIX"]
    cache = os.environ.get("QUILLIMO_CACHE") or (
        os.path.join(os.environ["HOME"], ".cache", "quillimo") if os.environ.get("HOME")
        else "/var/cache/quillimo")
    return os.path.join(cache, "wineprefix")


class WineTestCase(XTestCase):
    """An X server per class; wine programs run in the project's prefix."""

    @classmethod
    def setUpClass(cls):
        # A wine session keeps its desktop on the X server it started with. One
        # that lingers from before (a class before, the unit tests without a
        # display) would take this class's programs in, on a server that is
        # gone: they cannot make windows or hang. Let it end first.
        subprocess.run(["wineserver", "-w"], env=dict(os.environ, WINEPREFIX=wine_prefix()),
                       timeout=60)
        super().setUpClass()

    def open_wine_probe(self, geometry="800x600+0+0", hooks=False, moves=False, scan=False,
                        hidden=False, raw=False, relative=False):
        probe = WineProbe(self.server, geometry, hooks, moves=moves, scan=scan, hidden=hidden,
                          raw=raw, relative=relative)
        self.addCleanup(probe.stop)
        return probe

    def run_exe(self, *args, timeout=60):
        return subprocess.run([binary("QUILLIMO_WINE_RUN"), binary("QUILLIMO_EXE"), *args],
                              cwd=self.workdir, env=self.server.env(), stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=timeout)

    def start_exe(self, *args):
        proc = subprocess.Popen([binary("QUILLIMO_WINE_RUN"), binary("QUILLIMO_EXE"), *args],
                                cwd=self.workdir, env=self.server.env(),
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        self.addCleanup(_stop_process, proc)
        return proc

    def wait_for_line(self, probe, text, timeout=30):
        """The probe's lines until one holds `text`."""
        lines = []
        deadline = time.monotonic() + timeout
        while text not in " ".join(lines):
            line = probe.next_line(max(0.0, deadline - time.monotonic()))
            self.assertIsNotNone(line, f"{text} never came: {lines}")
            lines.append(line)
        return lines

    def write_crlf_script(self, name, entries):
        """A script as the Windows recorder writes it: CR LF line ends."""
        text = "[\r\n" + ", \r\n".join(" " + json.dumps(e) for e in entries) + "\r\n]"
        with open(os.path.join(self.workdir, name), "w", newline="") as f:
            f.write(text)
        return name


def wheel(message, x, y, amount, delay=0):
    """A wheel step as the recorder writes it: the amount is data element 2."""
    return ["EM", message, [x, y, amount], delay]


# The middle and side buttons, both wheels (a fraction of a notch too) and a
# drag through "mouse move" entries: what --all-buttons adds, and what moves
# do either way. Jumps are WARP_SETTLE_MS apart.
ALL_BUTTONS_ENTRIES = [
    wheel("mouse wheel", 100, 150, 120),
    wheel("mouse wheel", 100, 150, -240),
    # Half a notch, twice: a whole one between them.
    wheel("mouse wheel", 100, 150, 60),
    wheel("mouse wheel", 100, 150, 60),
    mouse("mouse wheel", 100, 150),  # no amount: scrolls nothing
    wheel("mouse hwheel", 300, 200, 120, WARP_SETTLE_MS),
    wheel("mouse hwheel", 300, 200, -360),
    *click(400, 300, "middle", WARP_SETTLE_MS),
    *click(500, 350, "x1", WARP_SETTLE_MS),
    *click(600, 400, "x2", WARP_SETTLE_MS),
    mouse("mouse left down", 200, 200, WARP_SETTLE_MS),
    mouse("mouse move", 250, 220, WARP_SETTLE_MS),
    mouse("mouse move", 300, 240, WARP_SETTLE_MS),
    mouse("mouse move", 350, 260, WARP_SETTLE_MS),
    mouse("mouse left up", 420, 330, WARP_SETTLE_MS),
]
# Where the cursor went with the left button held: the moves, then the
# release's own place.
ALL_BUTTONS_DRAG = [(250, 220), (300, 240), (350, 260), (420, 330)]


def split_moves(messages):
    """(the messages other than moves, [(x, y, held)] of the moves)."""
    others, moves = [], []
    for message in messages:
        words = message.split()
        if words[0] == "WM_MOUSEMOVE":
            moves.append((int(words[1]), int(words[2]), words[3]))
        else:
            others.append(message)
    return others, moves


def drag_of(messages):
    """The moves between the first WM_LBUTTONDOWN and the WM_LBUTTONUP after
    it, as (x, y, held), consecutive repeats left out."""
    down = next(i for i, m in enumerate(messages) if m.startswith("WM_LBUTTONDOWN "))
    up = next(i for i, m in enumerate(messages) if i > down and m.startswith("WM_LBUTTONUP "))
    _, moves = split_moves(messages[down + 1:up])
    return [m for i, m in enumerate(moves) if i == 0 or m != moves[i - 1]]


class WineReplayTest(WineTestCase):

    def test_clicks_land_where_the_script_says_after_their_pauses(self):
        probe = self.open_wine_probe()
        script = self.write_crlf_script("clicks.txt", [
            # The first injection of a process pays for wine's set-up (more so
            # with the window's libraries loaded); the schedule is absolute,
            # so that cost would shorten the pause after it. A click off any
            # wine window reaches no one and takes it.
            *click(1200, 1000),
            *click(100, 150, delay=WARP_SETTLE_MS),
            mouse("mouse right down", 700, 550, 120),
            mouse("mouse right up", 700, 550),
            # A release elsewhere than its press drags.
            mouse("mouse left down", 200, 200, WARP_SETTLE_MS),
            mouse("mouse left up", 420, 330, WARP_SETTLE_MS),
            # Other mouse names only move the cursor.
            mouse("mouse middle down", 10, 20),
            mouse("mouse wheel", 15, 25),
            mouse("mouse x1 down", 30, 40),
        ])
        done = self.run_exe(script)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.splitlines()[0],
                         f"['{windows_path(binary('QUILLIMO_EXE'))}', 'clicks.txt']".replace(
                             "\\", "\\\\"))
        self.assertEqual(done.stderr, "")
        lines = [l for l in probe.lines() if l.startswith("WM_")]
        self.assertEqual([l.rsplit(" ", 1)[0] for l in lines], [
            "WM_LBUTTONDOWN 100 150", "WM_LBUTTONUP 100 150",
            "WM_RBUTTONDOWN 700 550", "WM_RBUTTONUP 700 550",
            "WM_LBUTTONDOWN 200 200", "WM_LBUTTONUP 420 330",
        ])
        # Message times are whole milliseconds, so a pause may read 1 ms short;
        # and the schedule is absolute, so an entry that a busy machine let
        # through a few ms late shortens the pause after it by as much.
        slack = 5
        self.assertGreaterEqual(message_time(lines[2]) - message_time(lines[1]), 120 - slack)
        self.assertGreaterEqual(message_time(lines[5]) - message_time(lines[4]),
                                WARP_SETTLE_MS - slack)

    def test_positions_off_the_screen_are_clamped_to_its_edges(self):
        probe = self.open_wine_probe("1280x1024+0+0")
        script = self.write_script("edges.txt", [
            *click(5000, -30), *click(-7, 99999, delay=WARP_SETTLE_MS),
            *click(1279, 1023, delay=WARP_SETTLE_MS)])
        done = self.run_exe(script)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual([m for m in probe.messages() if "DOWN" in m], [
            "WM_LBUTTONDOWN 1279 0", "WM_LBUTTONDOWN 0 1023", "WM_LBUTTONDOWN 1279 1023"])

    def test_keys_arrive_in_order_with_side_specific_modifiers_folded(self):
        probe = self.open_wine_probe()
        script = self.write_script("keys.txt", [
            key("key down", 161), *tap(65), key("key up", 161),  # right Shift + a
            key("key down", 163), key("key up", 163),           # right Control
            key("key down", 165), key("key up", 165),           # right Alt
            key("key down", 160), key("key up", 160),           # left Shift
            *tap(90), *tap(48), *tap(57), *tap(112), *tap(123), *tap(188), *tap(13), *tap(32),
            # Neither "key down" nor "key up": nothing.
            key("key press", 66),
        ])
        done = self.run_exe(script)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(probe.messages(), [
            "WM_KEYDOWN 16", "WM_KEYDOWN 65", "WM_KEYUP 65", "WM_KEYUP 16",
            "WM_KEYDOWN 17", "WM_KEYUP 17",
            # Alt comes as the system messages.
            "WM_SYSKEYDOWN 18", "WM_SYSKEYUP 18",
            "WM_KEYDOWN 16", "WM_KEYUP 16",
            *[f"WM_KEY{s} {vk}" for vk in (90, 48, 57, 112, 123, 188, 13, 32)
              for s in ("DOWN", "UP")],
        ])

    def test_passes_follow_the_count(self):
        probe = self.open_wine_probe()
        script = self.write_script("one.txt", click(300, 200))
        for times, clicks in (("3", 3), ("0", 0), ("-1", 0), ("x", 1), (" +2 ", 2)):
            done = self.run_exe(script, times)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(probe.messages().count("WM_LBUTTONDOWN 300 200"), clicks, times)

    def test_failures_exit_non_zero_naming_the_file_and_the_entry(self):
        probe = self.open_wine_probe()
        done = self.run_exe("missing.txt")
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("missing.txt", done.stderr)
        self.write_script("notjson.txt", "[[\"EK\", ")
        done = self.run_exe("notjson.txt")
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("notjson.txt", done.stderr)
        # Entries before a bad one stay replayed; what they held is let go.
        script = self.write_script("bad.txt", [
            key("key down", 162), *click(50, 60), ["EM", "mouse left down", ["x", 1], 0]])
        done = self.run_exe(script)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("bad.txt: entry 4", done.stderr)
        self.assertEqual(probe.messages(), [
            "WM_KEYDOWN 17", "WM_LBUTTONDOWN 50 60", "WM_LBUTTONUP 50 60", "WM_KEYUP 17"])

    def test_ctrl_c_stops_at_once_releasing_what_was_held(self):
        probe = self.open_wine_probe()
        script = self.write_script("long.txt", [
            key("key down", 17), mouse("mouse right down", 400, 300),
            mouse("mouse right up", 400, 300, 60000), key("key up", 17)])
        proc = self.start_exe(script)
        # The press has arrived: the replay is in its long pause.
        self.wait_for_line(probe, "WM_RBUTTONDOWN")
        # wine turns SIGINT into the console's Ctrl+C event.
        proc.send_signal(signal.SIGINT)
        out, err = proc.communicate(timeout=30)
        self.assertEqual(proc.returncode, 130, err)
        self.assertIn("replay interrupted by Ctrl+C", err)
        self.assertEqual(probe.messages(), ["WM_RBUTTONUP 400 300", "WM_KEYUP 17"])

    def test_a_killed_replay_lets_go_of_what_it_held(self):
        # Killed outright, a run cannot let go itself: its guardian does.
        probe = self.open_wine_probe()
        script = self.write_script("killed.txt", [
            key("key down", 16), mouse("mouse right down", 400, 300),
            mouse("mouse right up", 400, 300, 60000), key("key up", 16)])
        proc = self.start_exe(script)
        self.wait_for_line(probe, "WM_RBUTTONDOWN")
        # The run's own wine process, not its guardian's ("--guardian").
        found = subprocess.run(["pgrep", "-f", r"quillimo\.exe.*killed\.txt"],
                               capture_output=True, text=True).stdout.split()
        self.assertEqual(len(found), 1, found)
        os.kill(int(found[0]), signal.SIGKILL)
        proc.wait(30)
        released = []
        deadline = time.monotonic() + 15
        while not any(line.startswith("WM_KEYUP 16") for line in released):
            line = probe.next_line(max(0.0, deadline - time.monotonic()))
            self.assertIsNotNone(line, f"not let go: {released}; {proc.stderr.read()}")
            released.append(line)
        self.assertEqual([l.rsplit(" ", 1)[0] for l in released if l.startswith("WM_")],
                         ["WM_RBUTTONUP 400 300", "WM_KEYUP 16"])

    def test_the_guardian_only_ever_lets_go(self):
        # Its input is a pipe anyone can write to: press flags, a wheel, a
        # move, a key line with the release flag among its flags. Whatever
        # it is told, it injects releases alone.
        probe = self.open_wine_probe()
        subprocess.run(["xdotool", "mousemove", "--sync", "200", "200"], env=self.server.env(),
                       check=True)
        told = "+b 2 0\n+b 8 0\n+b 32 0\n+b 128 1\n+b 2048 120\n+b 1 0\n+k 65 30 2\n+k 66\n"
        done = subprocess.run([binary("QUILLIMO_WINE_RUN"), binary("QUILLIMO_EXE"), "--guardian"],
                              input=told, cwd=self.workdir, env=self.server.env(),
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        messages = probe.messages()
        self.assertEqual([m for m in messages if "DOWN" in m or "WHEEL" in m], [], messages)

    def test_the_script_every_desktop_gets(self):
        probe = self.open_wine_probe()
        done = self.run_exe("--all-buttons", self.write_script("same.txt", same_script.SCRIPT))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(same_script.from_wine(probe.messages()), same_script.SEEN)

    def test_all_buttons_turns_the_wheels_by_their_amounts_and_presses_every_button(self):
        probe = self.open_wine_probe(moves=True)
        script = self.write_crlf_script("all.txt", ALL_BUTTONS_ENTRIES)
        # Without the option the other buttons' and the wheels' entries only
        # move the cursor (nothing else is held down); the drag is the same
        # either way.
        for options, expected, held in (
                (["--all-buttons"], [
                    "WM_MOUSEWHEEL 100 150 120", "WM_MOUSEWHEEL 100 150 -240",
                    "WM_MOUSEWHEEL 100 150 60", "WM_MOUSEWHEEL 100 150 60",
                    "WM_MOUSEHWHEEL 300 200 120", "WM_MOUSEHWHEEL 300 200 -360",
                    "WM_MBUTTONDOWN 400 300", "WM_MBUTTONUP 400 300",
                    "WM_XBUTTONDOWN 500 350 XBUTTON1", "WM_XBUTTONUP 500 350 XBUTTON1",
                    "WM_XBUTTONDOWN 600 400 XBUTTON2", "WM_XBUTTONUP 600 400 XBUTTON2",
                    "WM_LBUTTONDOWN 200 200", "WM_LBUTTONUP 420 330",
                ], None),
                ([], ["WM_LBUTTONDOWN 200 200", "WM_LBUTTONUP 420 330"], {"-", "L"})):
            with self.subTest(options=options):
                done = self.run_exe(*options, script)
                self.assertEqual(done.returncode, 0, done.stderr)
                messages = probe.messages()
                others, moves = split_moves(messages)
                self.assertEqual(others, expected)
                self.assertEqual(drag_of(messages), [(x, y, "L") for x, y in ALL_BUTTONS_DRAG])
                # The cursor went to every entry's place, in order (what
                # comes before is where it was when the probe opened).
                places = [(x, y) for x, y, _ in moves]
                places = [p for i, p in enumerate(places) if i == 0 or p != places[i - 1]]
                path = [(e[2][0], e[2][1]) for e in ALL_BUTTONS_ENTRIES]
                path = [p for i, p in enumerate(path) if i == 0 or p != path[i - 1]]
                self.assertEqual(places[-len(path):], path, moves)
                if held is not None:
                    self.assertLessEqual({h for _, _, h in moves}, held, moves)

    def test_a_bad_speed_is_a_usage_error_and_replays_nothing(self):
        probe = self.open_wine_probe()
        script = self.write_script("one.txt", click(300, 200))
        # A lone --speed takes the script's name for its factor.
        for options in (["--speed", "0"], ["--speed", "-1"], ["--speed", "abc"],
                        ["--speed=abc"], ["--all-buttons", "--speed", "0"], ["--speed"]):
            with self.subTest(options=options):
                done = self.run_exe(*options, script)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn("--speed", done.stderr)
                self.assertIn("usage:", done.stderr)
                self.assertEqual(probe.messages(), [])
        # Factors that are fine replay.
        for options in (["--speed", "2"], ["--speed=0.5"], ["--all-buttons", "--speed", "4"]):
            with self.subTest(options=options):
                done = self.run_exe(*options, script)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(probe.messages(),
                                 ["WM_LBUTTONDOWN 300 200", "WM_LBUTTONUP 300 200"])

    @unittest.skipIf(os.environ.get("QUILLIMO_EXE_GUI") == "1",
                     "this quillimo.exe opens the window instead (test_wine_window)")
    def test_without_a_script_it_prints_usage_and_exits_2(self):
        done = self.run_exe()
        self.assertEqual(done.returncode, 2)
        self.assertIn("usage:", done.stderr)
        self.assertIn("SCRIPT [TIMES]", done.stderr)

    def test_the_executable_is_self_contained_and_per_monitor_dpi_aware(self):
        with open(binary("QUILLIMO_EXE"), "rb") as f:
            exe = f.read()
        # The manifest sits in the resources as it was written.
        self.assertIn(b"<dpiAwareness", exe)
        self.assertIn(b"PerMonitorV2", exe)
        # Static: it imports from Windows' own DLLs only, none of the toolchain's.
        dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", binary("QUILLIMO_EXE")],
                              capture_output=True, text=True, check=True).stdout
        dlls = {line.split(":", 1)[1].strip().lower() for line in dump.splitlines()
                if "DLL Name:" in line}
        self.assertIn("kernel32.dll", dlls)
        # (With the window, wx's share: common controls, themes, dialogs ...)
        self.assertLessEqual(dlls, {"kernel32.dll", "msvcrt.dll", "user32.dll", "winmm.dll",
                                    "advapi32.dll", "gdi32.dll", "shell32.dll", "ole32.dll",
                                    "oleaut32.dll", "oleacc.dll", "comctl32.dll", "comdlg32.dll",
                                    "uxtheme.dll", "shlwapi.dll", "version.dll"})


def project_version():
    """The one version number, from project() in CMakeLists.txt."""
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"project\(quillimo VERSION ([0-9.]+)", f.read()).group(1)


def argb_rows(hex_pixels, width):
    """AARRGGBB pixels, as win32_resources prints them, as rows of (r, g, b)
    with the alpha apart: (rows, set of alphas)."""
    values = [int(hex_pixels[i:i + 8], 16) for i in range(0, len(hex_pixels), 8)]
    rows = [[((v >> 16) & 255, (v >> 8) & 255, v & 255) for v in values[i:i + width]]
            for i in range(0, len(values), width)]
    return rows, {v >> 24 for v in values}


class WineKeyStrokeTest(WineTestCase):
    """Replayed keys arrive as a keyboard sends them: the probe's lParam
    holds the scan code and the extended-key flag (without it Windows takes
    an arrow, Insert, Delete, Home, End, Page Up or Down for the keypad key
    of the same scan code)."""

    # The keys typed for real (X keysyms) and their virtual-key codes.
    KEYS = [("Left", 37), ("Up", 38), ("Right", 39), ("Down", 40), ("Insert", 45),
            ("Delete", 46), ("Home", 36), ("End", 35), ("Prior", 33), ("Next", 34),
            ("KP_Divide", 111), ("a", 65), ("z", 90), ("1", 49), ("Return", 13),
            ("F5", 116), ("space", 32)]
    EXTENDED = {37, 38, 39, 40, 45, 46, 36, 35, 33, 34, 111}

    def key_lines(self, probe):
        return [m for m in probe.messages() if m.startswith(("WM_KEYDOWN", "WM_KEYUP"))]

    def test_keys_carry_the_scan_code_and_extended_flag_of_a_real_keyboard(self):
        probe = self.open_wine_probe(scan=True)
        subprocess.run(["xdotool", "key", *[k for k, _ in self.KEYS]], env=self.server.env(),
                       check=True)
        typed = self.key_lines(probe)
        self.assertEqual([int(l.split()[1]) for l in typed],
                         [vk for _, vk in self.KEYS for _ in ("down", "up")], typed)
        # The real keyboard's view, as the test expects it.
        self.assertIn("WM_KEYDOWN 37 scan=0x4b ext=1", typed)
        self.assertIn("WM_KEYDOWN 65 scan=0x1e ext=0", typed)
        for line in typed:
            vk, scan, ext = line.split()[1:]
            self.assertEqual(ext == "ext=1", int(vk) in self.EXTENDED, line)
            self.assertNotEqual(scan, "scan=0x0", line)

        script = self.write_script("keys.txt", [e for _, vk in self.KEYS for e in tap(vk)])
        done = self.run_exe(script)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.key_lines(probe), typed)

    def test_keys_held_at_the_end_are_let_go_as_the_same_keys(self):
        probe = self.open_wine_probe(scan=True)
        script = self.write_script("held.txt", [key("key down", 37), key("key down", 65)])
        done = self.run_exe(script)
        self.assertEqual(done.returncode, 0, done.stderr)
        # Last pressed first.
        self.assertEqual(self.key_lines(probe), [
            "WM_KEYDOWN 37 scan=0x4b ext=1", "WM_KEYDOWN 65 scan=0x1e ext=0",
            "WM_KEYUP 65 scan=0x1e ext=0", "WM_KEYUP 37 scan=0x4b ext=1"])


def physical_key(message, vk, name, scan=None, delay=0):
    """A key entry as the recorder writes it with the physical option: the
    scan code (platform/scan_codes.h) as data element 2, where known."""
    return ["EK", message, [vk, name] + ([] if scan is None else [scan]), delay]


def relative(dx, dy, delay=0):
    return ["ER", "mouse move relative", [dx, dy], delay]


def raw_motion(lines):
    """The (dx, dy) of the probe's WM_INPUT mouse lines (--raw) that moved."""
    moves = []
    for line in lines:
        words = line.split()
        if words[:2] == ["WM_INPUT", "mouse"]:
            if words[4] != "flags=0x0":  # 0x1: a position, not motion
                raise AssertionError(f"not relative: {line}")
            if (words[2], words[3]) != ("0", "0"):
                moves.append((int(words[2]), int(words[3])))
    return moves


def cursor_places(lines):
    """Where the probe's WM_MOUSEMOVE lines (--moves) say the cursor was."""
    return [tuple(int(v) for v in l.split()[1:3]) for l in lines if l.startswith("WM_MOUSEMOVE")]


def without_repeats(items):
    return [item for i, item in enumerate(items) if i == 0 or item != items[i - 1]]


# The mouse's own motion, the steps apart as WARP_SETTLE_MS says (under wine
# a moved cursor comes back through X and may bounce once before it
# settles). Every step within 5 counts: wine's injected relative motion goes
# through the mouse's acceleration, which doubles a step of more than 6
# (MouseThreshold1), in raw input too.
MOTION = [relative(5, -3, WARP_SETTLE_MS), relative(4, 2, WARP_SETTLE_MS),
          relative(5, 5, WARP_SETTLE_MS), relative(-2, 4, WARP_SETTLE_MS)]
MOTION_SUM = (12, 8)
MOTION_START = (400, 300)


class WinePhysicalTest(WineTestCase):
    """--physical: keys by their scan codes and the mouse's relative motion,
    as a game reads them (the key messages' lParam and raw input); without
    it the same file replays as before.

    wine 8 takes a key injected with KEYEVENTF_SCANCODE by its virtual-key
    code as given (Windows ignores it and takes the layout's key for the
    scan code): here the codes arrive as recorded, and the scan code and
    the extended flag of each message are the script's."""

    KEYS = [physical_key("key down", 87, "W", 17), physical_key("key up", 87, "W", 17),
            physical_key("key down", 39, "Right", 57421),
            physical_key("key up", 39, "Right", 57421),
            # No scan code recorded: the key of the code on this layout.
            physical_key("key down", 65, "A"), physical_key("key up", 65, "A"),
            # Z where a German keyboard has it: the key of scan code 0x15.
            physical_key("key down", 90, "Z", 0x15), physical_key("key up", 90, "Z", 0x15)]

    def key_lines(self, lines):
        return [l.rsplit(" ", 1)[0] for l in lines if l.startswith(("WM_KEYDOWN", "WM_KEYUP"))]

    def test_keys_go_by_their_scan_codes_only_with_the_option(self):
        probe = self.open_wine_probe(scan=True, raw=True)
        script = self.write_crlf_script("keys.txt", self.KEYS)
        by_scan = ["scan=0x11 ext=0", "scan=0x4d ext=1", "scan=0x1e ext=0", "scan=0x15 ext=0"]
        # Without it, by the codes: the layout's scan codes (Z's is 0x2c),
        # the arrow extended as ever.
        by_code = ["scan=0x11 ext=0", "scan=0x4d ext=1", "scan=0x1e ext=0", "scan=0x2c ext=0"]
        for options, scans in ((["--physical"], by_scan), ([], by_code)):
            with self.subTest(options=options):
                done = self.run_exe(*options, script)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stderr, "")
                lines = probe.lines()
                self.assertEqual(self.key_lines(lines), [
                    f"WM_KEY{what} {vk} {scan}"
                    for vk, scan in zip((87, 39, 65, 90), scans) for what in ("DOWN", "UP")])
                # A game reading raw input sees the same keys.
                raw = [l.split()[3:6] for l in lines if l.startswith("WM_INPUT key ")]
                self.assertEqual(raw, [
                    [*scan.split(), f"up={up}"] for scan in scans for up in (0, 1)], lines)

    def move_to_start(self, probe):
        """The pointer at MOTION_START over the probe (real X motion); what
        the probe reported of that is read and left out."""
        subprocess.run(["xdotool", "mousemove", *map(str, MOTION_START)], env=self.server.env(),
                       check=True)
        probe.lines()

    def test_relative_motion_moves_only_with_the_option(self):
        probe = self.open_wine_probe(moves=True, raw=True)
        script = self.write_crlf_script("motion.txt", MOTION)
        # Without it, the entries wait their pauses and move nothing.
        self.move_to_start(probe)
        done = self.run_exe(script)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = probe.lines()
        self.assertEqual(raw_motion(lines), [])
        self.assertLessEqual(set(cursor_places(lines)), {MOTION_START}, lines)

        done = self.run_exe("--physical", script)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = probe.lines()
        moves = raw_motion(lines)
        self.assertEqual((sum(x for x, _ in moves), sum(y for _, y in moves)), MOTION_SUM, lines)
        # The cursor went along, step by step, and stayed at the end.
        x, y = MOTION_START
        path = []
        for entry in MOTION:
            x, y = x + entry[2][0], y + entry[2][1]
            path.append((x, y))
        places = cursor_places(lines)
        self.assertEqual(without_repeats([p for p in places if p in path]), path, lines)
        self.assertEqual(places[-1], path[-1], lines)


class ExecutableResourcesTest(WineTestCase):
    """What Explorer and the Properties page read from quillimo.exe, read
    back through Windows' own calls (tests/win32/win32_resources.cc)."""

    def read_resources(self):
        done = subprocess.run([binary("QUILLIMO_WINE_RUN"), binary("QUILLIMO_WIN_RESOURCES"),
                               windows_path(binary("QUILLIMO_EXE"))], env=self.server.env(),
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        return [line.split(" ", 2) if line.startswith("string ") else line.split()
                for line in done.stdout.splitlines()]

    def test_explorers_icon_holds_every_size_drawn_by_the_generator(self):
        lines = self.read_resources()
        # The first group is the one Explorer, the taskbar and Alt+Tab show:
        # ours, not one of wxWidgets'.
        self.assertEqual(lines[0], ["group", "QUILLIMO", "4"])
        images = [tuple(int(v) for v in l[1:]) for l in lines if l[0] == "image"]
        self.assertEqual(images, [(16, 16, 32), (32, 32, 32), (48, 48, 32), (256, 256, 32)])
        icons = [l for l in lines if l[0] == "icon"]
        self.assertEqual([(int(l[1]), int(l[2])) for l in icons],
                         [(16, 16), (32, 32), (48, 48), (256, 256)], icons)
        for _, width, height, pixels in icons:
            with self.subTest(size=width):
                rows, alphas = argb_rows(pixels, int(width))
                self.assertEqual(alphas, {255}, "every pixel opaque")
                meant = make_icon.scaled(int(width))
                wrong = [(x, y) for y, row in enumerate(rows) for x, rgb in enumerate(row)
                         if rgb != meant[y][x]]
                self.assertEqual(wrong[:10], [], f"{len(wrong)} pixels off the picture")
        # And the 32x32 one is the tray icon's picture itself.
        rows, _ = argb_rows(icons[1][3], 32)
        self.assertEqual(rows, make_icon.pixels())

    def test_the_tray_icons_embedded_picture_is_the_generators_too(self):
        # The window and the tray draw ui/gridwell_png.inc, which is checked
        # in; the exe's icon is drawn at build time. Both from one picture.
        with open(os.path.join(SOURCE, "ui", "gridwell_png.inc")) as f:
            self.assertEqual(f.read(), make_icon.cpp_array(make_icon.encode_png(
                make_icon.pixels())), "ui/gridwell_png.inc is stale: run tools/make_icon.py")

    def test_properties_carry_the_projects_version_and_names(self):
        version = project_version()
        lines = self.read_resources()
        fixed = [l for l in lines if l[0] == "fixed"]
        self.assertEqual(fixed, [["fixed", f"{version}.0", f"{version}.0"]])
        strings = {l[1]: l[2] for l in lines if l[0] == "string"}
        self.assertEqual(strings, {
            "CompanyName": "Quillimo developers",
            "FileDescription": "Quillimo mouse and keyboard recorder",
            "FileVersion": version,
            "InternalName": "quillimo",
            "LegalCopyright": "Copyright (C) Quillimo developers",
            "OriginalFilename": "quillimo.exe",
            "ProductName": "Quillimo",
            "ProductVersion": version,
        })
        # The program says the same of itself.
        done = self.run_exe("--version")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.splitlines()[1:], [f"quillimo {version}"])


class WineHooksTest(WineTestCase):
    """The hook facility (platform/win32) inside the probe: low-level hooks
    see what wine delivers, with the names the X11 backend gives."""

    def test_injected_and_real_events_with_names_times_and_flags(self):
        probe = self.open_wine_probe(hooks=True)
        script = self.write_script("hooked.txt", [
            *click(120, 130), mouse("mouse right down", 140, 150, WARP_SETTLE_MS),
            mouse("mouse right up", 140, 150),
            *tap(65), key("key down", 164), key("key up", 164), *tap(112),
            key("key down", 161), key("key up", 161)])
        done = self.run_exe(script)
        self.assertEqual(done.returncode, 0, done.stderr)
        # Real X input into the wine window: xdotool clicks the middle button.
        subprocess.run(["xdotool", "mousemove", "500", "400", "click", "2"],
                       env=self.server.env(), check=True)
        lines = probe.lines()
        hooks = [l.split(" ", 5) for l in lines if l.startswith("hook ")]
        events = [(h[5], h[2], h[3], h[4]) for h in hooks if h[5] != "mouse move"]
        self.assertEqual(events, [
            ("mouse left down", "1", "0", "-"), ("mouse left up", "1", "0", "-"),
            ("mouse right down", "1", "0", "-"), ("mouse right up", "1", "0", "-"),
            ("key down", "1", "65", "A"), ("key up", "1", "65", "A"),
            # wine's hook reports the generic Alt code that replay injects.
            ("key down", "1", "18", "Menu"), ("key up", "1", "18", "Menu"),
            ("key down", "1", "112", "F1"), ("key up", "1", "112", "F1"),
            # Right Shift goes out folded: the hook sees the code injected.
            ("key down", "1", "16", "Shift"), ("key up", "1", "16", "Shift"),
            ("mouse middle down", "0", "0", "-"), ("mouse middle up", "0", "0", "-"),
        ])
        # Each hook event carries its event's own time: the window message
        # that follows it has the same.
        windows = [l for l in lines if l.startswith("WM_")]
        hooked = [h for h in hooks if h[5] != "mouse move"]
        self.assertEqual(len(windows), len(hooked), lines)
        for hook, window in zip(hooked, windows):
            self.assertEqual(int(hook[1]), message_time(window), (hook, window))
        # Cursor moves come through as moves.
        self.assertTrue(any(h[5] == "mouse move" for h in hooks), lines)


class WineHookScanAndMotionTest(WineTestCase):
    """The hook facility's key events carry the keys' scan-code form
    (platform/scan_codes.h), and a set that wants the mouse's relative
    motion gets it from raw input."""

    def hook_lines(self, lines, message):
        return [l.split(" ", 5) for l in lines
                if l.startswith("hook ") and l.split(" ", 5)[5].startswith(message)]

    def test_keys_real_and_replayed_carry_their_scan_codes(self):
        probe = self.open_wine_probe(hooks=True, scan=True)
        # Real X keys (Num Lock twice: as it was); Right Shift, which
        # Windows' hook marks extended, is the plain 0x36.
        subprocess.run(["xdotool", "key", "w", "Right", "KP_Enter", "Num_Lock", "Num_Lock",
                        "Print", "Shift_R", "KP_6"], env=self.server.env(), check=True)
        downs = [(int(h[3]), h[5].split()[-1]) for h in self.hook_lines(probe.lines(), "key down")]
        for seen in ((87, "scan=0x11"), (39, "scan=0xe04d"), (13, "scan=0xe01c"),
                     (144, "scan=0xe045"), (44, "scan=0xe037"), (161, "scan=0x36"),
                     (102, "scan=0x4d")):
            self.assertIn(seen, downs)
        # Replayed by their scan codes, they come back as recorded.
        script = self.write_crlf_script("keys.txt", [
            physical_key("key down", 87, "W", 0x11), physical_key("key up", 87, "W", 0x11),
            physical_key("key down", 39, "Right", 0xE04D),
            physical_key("key up", 39, "Right", 0xE04D)])
        done = self.run_exe("--physical", script)
        self.assertEqual(done.returncode, 0, done.stderr)
        keys = [(h[2], int(h[3]), h[5]) for h in self.hook_lines(probe.lines(), "key ")]
        self.assertEqual(keys, [("1", 87, "key down scan=0x11"), ("1", 87, "key up scan=0x11"),
                                ("1", 39, "key down scan=0xe04d"),
                                ("1", 39, "key up scan=0xe04d")])

    def test_relative_motion_reaches_only_a_set_that_wants_it(self):
        script = self.write_crlf_script("motion.txt", MOTION)
        for wants in (True, False):
            with self.subTest(relative=wants):
                probe = WineProbe(self.server, hooks=True, relative=wants)
                try:
                    subprocess.run(["xdotool", "mousemove", *map(str, MOTION_START)],
                                   env=self.server.env(), check=True)
                    probe.lines()
                    done = self.run_exe("--physical", script)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    lines = probe.lines()
                finally:
                    probe.stop()
                moves = [tuple(int(v) for v in h[5].split()[-2:])
                         for h in self.hook_lines(lines, "mouse move relative")]
                if wants:
                    self.assertEqual((sum(x for x, _ in moves), sum(y for _, y in moves)),
                                     MOTION_SUM, lines)
                else:
                    self.assertEqual(moves, [])
                # The cursor's own moves come either way.
                self.assertTrue(self.hook_lines(lines, "mouse move"), lines)


# X keysyms the X11 probe reports, as the virtual-key codes the wine probe
# reports for the same keys.
# Windows folds the right Alt onto Alt (18); X11 presses the right Alt key,
# an Alt on the US map: the same key to a program.
KEYSYM_VK = {"Shift_L": 16, "Control_L": 17, "Alt_L": 18, "Alt_R": 18, "Return": 13, "space": 32,
             "comma": 188, "period": 190, "slash": 191, "F5": 116, "F12": 123, "Tab": 9,
             "BackSpace": 8, "Escape": 27, "Left": 37, "Up": 38, "Right": 39, "Down": 40}
for _c in "abcdefghijklmnopqrstuvwxyz":
    KEYSYM_VK[_c] = ord(_c.upper())
for _d in "0123456789":
    KEYSYM_VK[_d] = ord(_d)


def x11_seen(lines):
    """(what, detail...) from x11_probe lines: buttons with positions,
    keys as virtual-key codes."""
    seen = []
    for line in lines:
        words = line.split()
        if words[0] in ("button_press", "button_release"):
            button = {"1": "left", "3": "right"}.get(words[1], words[1])
            seen.append((words[0].split("_")[1], button, int(words[2]), int(words[3])))
        elif words[0] in ("key_press", "key_release"):
            seen.append((words[0].split("_")[1], "key", KEYSYM_VK.get(words[1], words[1])))
    return seen


def wine_seen(messages):
    """The same from the wine probe's messages."""
    seen = []
    for message in messages:
        words = message.split()
        name = words[0]
        if "BUTTON" in name:
            what = "press" if name.endswith("DOWN") else "release"
            button = {"WM_L": "left", "WM_R": "right"}.get(name[:4], name)
            seen.append((what, button, int(words[1]), int(words[2])))
        elif "KEY" in name:
            what = "press" if name.endswith("DOWN") else "release"
            seen.append((what, "key", int(words[1])))
    return seen


# X buttons as the names the common form gives them; 4-7 are wheel notches:
# 4/5 away from / towards the user, 7/6 right / left.
X11_BUTTONS = {"1": "left", "2": "middle", "3": "right", "8": "x1", "9": "x2"}
X11_NOTCHES = {"4": ("wheel", 1), "5": ("wheel", -1), "7": ("hwheel", 1), "6": ("hwheel", -1)}


def without_repeated_drags(seen):
    return [s for i, s in enumerate(seen) if s[0] != "drag" or i == 0 or s != seen[i - 1]]


def x11_pointer_seen(lines):
    """(what, detail..., x, y) from x11_probe --moves lines: presses and
    releases, one ("wheel" or "hwheel", +1 or -1) a notch, and ("drag", x, y)
    for motion with button 1 held."""
    seen = []
    for line in lines:
        words = line.split()
        if words[0] in ("button_press", "button_release"):
            x, y = int(words[2]), int(words[3])
            if words[1] not in X11_NOTCHES:
                seen.append((words[0].split("_")[1], X11_BUTTONS.get(words[1], words[1]), x, y))
            elif words[0] == "button_press":
                seen.append((*X11_NOTCHES[words[1]], x, y))
        elif words[0] == "motion" and "1" in words[3].split("+"):
            seen.append(("drag", int(words[1]), int(words[2])))
    return without_repeated_drags(seen)


def wine_pointer_seen(messages):
    """The same from the wine probe's messages (--moves): a wheel amount in
    whole notches, what is short of a notch carried to the next."""
    seen = []
    rest = {"wheel": 0, "hwheel": 0}
    for message in messages:
        words = message.split()
        name, x, y = words[0], int(words[1]), int(words[2])
        if name in ("WM_MOUSEWHEEL", "WM_MOUSEHWHEEL"):
            axis = "wheel" if name == "WM_MOUSEWHEEL" else "hwheel"
            rest[axis] += int(words[3])
            while abs(rest[axis]) >= 120:
                step = 1 if rest[axis] > 0 else -1
                seen.append((axis, step, x, y))
                rest[axis] -= step * 120
        elif "BUTTON" in name:
            what = "press" if name.endswith("DOWN") else "release"
            if name.startswith("WM_X"):
                button = {"XBUTTON1": "x1", "XBUTTON2": "x2"}[words[3]]
            else:
                button = {"WM_L": "left", "WM_R": "right", "WM_M": "middle"}[name[:4]]
            seen.append((what, button, x, y))
        elif name == "WM_MOUSEMOVE" and "L" in words[3].split("+"):
            seen.append(("drag", x, y))
    return without_repeated_drags(seen)


class LinuxAndWindowsReplayAlikeTest(WineTestCase):
    """One script file, replayed by the Linux build into the X11 probe and by
    quillimo.exe into the wine probe: the two probes see the same."""

    ENTRIES = [
        *click(100, 150), *click(700, 550, "right", WARP_SETTLE_MS),
        mouse("mouse left down", 200, 200, WARP_SETTLE_MS),
        mouse("mouse left up", 420, 330, WARP_SETTLE_MS),
        mouse("mouse middle down", 10, 20, WARP_SETTLE_MS),  # moves only
        *click(5000, -30, delay=WARP_SETTLE_MS),             # clamped
        key("key down", 161), *tap(65), key("key up", 161),
        key("key down", 163), *tap(67), key("key up", 163),
        key("key down", 165), key("key up", 165),
        *tap(48), *tap(57), *tap(116), *tap(13), *tap(32), *tap(188), *tap(190),
        key("key press", 66),                # nothing
    ]

    def setUp(self):
        super().setUp()
        for variable in ("QUILLIMO_BIN", "QUILLIMO_PROBE"):
            path = os.environ.get(variable, "")
            if not os.access(path, os.X_OK):
                self.skipTest(f"{variable}={path!r}: no Linux build to compare with "
                              "(tools/test.sh builds it first)")

    def test_the_same_script_replays_the_same_on_both(self):
        script = self.write_crlf_script("both.txt", self.ENTRIES)

        x11 = Probe(self.server, "1280x1024+0+0")
        self.addCleanup(x11.stop)
        done = self.run_quillimo(script)
        self.assertEqual(done.returncode, 0, done.stderr)
        linux = x11_seen(x11.events())
        x11.stop()

        wine = self.open_wine_probe("1280x1024+0+0")
        done = self.run_exe(script)
        self.assertEqual(done.returncode, 0, done.stderr)
        windows = wine_seen(wine.messages())

        self.assertEqual(linux, windows)
        # And that is the script, not two alike faults.
        self.assertEqual(linux[:4], [("press", "left", 100, 150), ("release", "left", 100, 150),
                                     ("press", "right", 700, 550), ("release", "right", 700, 550)])
        self.assertIn(("press", "left", 1279, 0), linux)
        self.assertIn(("press", "key", 16), linux)
        self.assertEqual(len(linux), 8 + 24)

    def test_all_buttons_wheels_and_a_drag_replay_the_same_on_both(self):
        script = self.write_crlf_script("all.txt", ALL_BUTTONS_ENTRIES)

        x11 = Probe(self.server, "1280x1024+0+0", moves=True)
        self.addCleanup(x11.stop)
        done = self.run_quillimo("--all-buttons", script)
        self.assertEqual(done.returncode, 0, done.stderr)
        x11_lines = x11.events()
        x11.stop()
        # A notch is a whole click: each press of 4-7 released at once.
        buttons = [l.split()[:2] for l in x11_lines if l.startswith("button_")]
        for i, (what, button) in enumerate(buttons):
            if button in X11_NOTCHES and what == "button_press":
                self.assertEqual(buttons[i + 1], ["button_release", button], x11_lines)

        wine = self.open_wine_probe("1280x1024+0+0", moves=True)
        done = self.run_exe("--all-buttons", script)
        self.assertEqual(done.returncode, 0, done.stderr)
        windows = wine_pointer_seen(wine.messages())

        linux = x11_pointer_seen(x11_lines)
        self.assertEqual(linux, windows)
        # And that is the script, not two alike faults: 120, -240, then half
        # a notch twice, which makes one.
        self.assertEqual(linux, [
            ("wheel", 1, 100, 150), ("wheel", -1, 100, 150), ("wheel", -1, 100, 150),
            ("wheel", 1, 100, 150),
            ("hwheel", 1, 300, 200), *[("hwheel", -1, 300, 200)] * 3,
            ("press", "middle", 400, 300), ("release", "middle", 400, 300),
            ("press", "x1", 500, 350), ("release", "x1", 500, 350),
            ("press", "x2", 600, 400), ("release", "x2", 600, 400),
            ("press", "left", 200, 200), *[("drag", x, y) for x, y in ALL_BUTTONS_DRAG],
            ("release", "left", 420, 330),
        ])


if __name__ == "__main__":
    unittest.main()
