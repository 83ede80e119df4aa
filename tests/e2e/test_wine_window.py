"""The window of quillimo.exe under wine, end to end: Xvfb + openbox (+ trayer
for the tray), xdotool playing the user, the wine probe window
(tests/win32/win32_probe.cc) reporting what arrived, and win32_peek reading
the window's controls from outside (its state, places and texts).

wine's low-level hooks see real X input only when X delivers it to a wine
window, so every click and key of these tests goes to a wine window: the
quillimo window itself or the probe.

From the environment (ctest sets them):
  QUILLIMO_EXE, QUILLIMO_WIN_PROBE, QUILLIMO_WIN_PEEK, QUILLIMO_WIN_SQUAT,
  QUILLIMO_WINE_RUN
"""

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
from test_tray import TRAYER_PANEL, centre, start_tray, window_tree
from test_wine import SOURCE, WineTestCase, make_icon, windows_path
from xsession import _stop_process, binary, click, key, tap

PROBE_GEOMETRY = "480x600+0+0"  # clear of the window at (506, 283)
# A place in the probe that no script clicks: a real click there makes the
# probe the focused wine window before keys are typed.
PROBE_FOCUS_POINT = (400, 500)

# The controls win32_peek reports, by their place in the window's client
# area: (class, x, y, w, h, text at start); every control of the window.
LABELS = {
    "btrecord": ("Button", 202, 12, 56, 32, "录制"),
    "btrun": ("Button", 274, 12, 56, 32, "启动"),
    "tnumrd": ("Static", 17, 135, 100, 36, "ready.."),
    "staticText2": ("Static", 203, 61, 136, 26, "执行次数(0为无限循环)"),
    "staticText3": ("Static", 17, 20, 40, 32, "脚本"),
    "staticText1": ("Static", 16, 63, 56, 24, "启动热键"),
    "staticText4": ("Static", 16, 102, 56, 32, "终止热键"),
    "tstop": ("Static", 25, 332, 183, 18, "If you want to stop it, Press F12"),
    "textCtrl1": ("Edit", 24, 296, 40, 22, "119"),
    "textCtrl2": ("Edit", 80, 296, 36, 22, "123"),
    # The spin control is two windows, its text and its arrows, side by side
    # within its 45 x 18 (checked together below).
    "stimes": ("Edit", 206, 101, 45, 18, "1"),
    "choice_script": ("ComboBox", 79, 15, 108, 25, ""),
    "choice_start": ("ComboBox", 79, 58, 108, 25, "F8"),
    "choice_stop": ("ComboBox", 79, 98, 108, 25, "F12"),
}
# wx asks a combo box for its height as an item height 6 pixels less (the
# frame Windows draws round it); wine's frame takes 2, so the box comes out
# 4 pixels lower than asked.
WINE_COMBO_SHORTFALL = 4


class Peek:
    """One look at the window: `frame` (visible, iconic, x, y, w, h, title),
    the controls by name (see LABELS; a combo box's list in its "items"), and
    `windows`, how many top-level windows have that title."""

    def __init__(self, output):
        self.children = []
        self.frame = None
        self.windows = None
        for line in output.splitlines():
            words = line.split(" ", 7)
            if words[0] == "windows":
                self.windows = int(words[1])
            elif words[0] == "item" and self.children:
                self.children[-1].setdefault("items", []).append(line[len("item "):])
            elif words[0] == "frame":
                visible, iconic, x, y, width, height = (int(v) for v in words[1:7])
                self.frame = dict(visible=bool(visible), iconic=bool(iconic), x=x, y=y,
                                  width=width, height=height,
                                  title=words[7] if len(words) > 7 else "")
            elif words[0] == "child":
                x, y, width, height = (int(v) for v in words[3:7])
                self.children.append(dict(cls=words[1], visible=words[2] == "1", x=x, y=y,
                                          width=width, height=height,
                                          text=words[7] if len(words) > 7 else ""))

    def at(self, name):
        """The control laid out where `name` belongs, or None."""
        cls, x, y, _, _, _ = LABELS[name]
        for child in self.children:
            if child["cls"].lower() == cls.lower() and (child["x"], child["y"]) == (x, y):
                return child
        return None

    def text(self, name):
        child = self.at(name)
        return None if child is None else child["text"]


def pnm_pixels(data):
    """(width, height, rows of (r, g, b)) of a binary PPM (P6) image."""
    fields, rest = [], data
    while len(fields) < 4:
        rest = rest.lstrip()
        if rest.startswith(b"#"):
            rest = rest.split(b"\n", 1)[1]
            continue
        field, rest = re.match(rb"(\S+)(.*)", rest, re.S).groups()
        fields.append(field)
    rest = rest[1:]
    width, height = int(fields[1]), int(fields[2])
    rows = []
    for y in range(height):
        row = rest[y * width * 3:(y + 1) * width * 3]
        rows.append([tuple(row[i:i + 3]) for i in range(0, len(row), 3)])
    return width, height, rows


def project_web_address():
    """What the About box is to say: kProjectWebAddress of ui/about.h."""
    with open(os.path.join(SOURCE, "ui", "about.h")) as f:
        return re.search(r'kProjectWebAddress\[\] = "([^"]+)"', f.read()).group(1)


def net_wm_icons(server, window):
    """{(width, height): rows of (r, g, b)} of the window's _NET_WM_ICON
    (what the window manager draws in the title bar, the taskbar and
    Alt+Tab), and the set of alphas seen."""
    values = [int(v) for v in re.findall(r"\d+", w.xprop(
        server, window, "-notype", "32c", "_NET_WM_ICON").partition("=")[2])]
    icons, alphas = {}, set()
    while len(values) >= 2:
        width, height = values[0], values[1]
        data, values = values[2:2 + width * height], values[2 + width * height:]
        alphas |= {v >> 24 for v in data}
        icons[(width, height)] = [[((v >> 16) & 255, (v >> 8) & 255, v & 255)
                                   for v in data[y * width:(y + 1) * width]]
                                  for y in range(height)]
    return icons, alphas


class WineWindowTestCase(WineTestCase):
    WINDOW_MANAGER = True

    def peek(self, wait=0):
        done = subprocess.run([binary("QUILLIMO_WINE_RUN"), binary("QUILLIMO_WIN_PEEK"),
                               "--wait", str(wait)], env=self.server.env(),
                              capture_output=True, text=True, timeout=wait + 60)
        if done.returncode != 0:
            return None
        return Peek(done.stdout)

    def wait_for_peek(self, predicate, timeout=15, what="the window's state"):
        """The first look for which `predicate` holds."""
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            last = self.peek()
            if last is not None and predicate(last):
                return last
            time.sleep(0.2)
        raise AssertionError(f"timed out waiting for {what}; last look: "
                             f"{None if last is None else (last.frame, last.children)}")

    def start_window(self, *args, status="ready.."):
        """Starts quillimo.exe with `args` (none: the window; stopped in
        teardown) and waits for its window to show `status` (a text, or a
        test that holds for it). Its output goes to files: wine's helper
        processes may hold on to a pipe after it ends."""
        logs = tempfile.mkdtemp(prefix="quillimo-wine-out-")
        self.addCleanup(shutil.rmtree, logs, ignore_errors=True)
        self.stdout_path = os.path.join(logs, "stdout")
        self.stderr_path = os.path.join(logs, "stderr")
        with open(self.stdout_path, "w") as out, open(self.stderr_path, "w") as err:
            self.proc = subprocess.Popen(
                [binary("QUILLIMO_WINE_RUN"), binary("QUILLIMO_EXE"), *args], cwd=self.workdir,
                env=self.server.env(), stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        self.addCleanup(_stop_process, self.proc)
        # The first start in a fresh prefix takes its time.
        if self.peek(wait=60) is None:
            self.fail("no window titled Quillimo; " + self.start_report())
        self.wait_for_peek(lambda p: p.frame["visible"], what="the window shown")
        self.xwindow = w.find_window(self.server)
        wanted = status if callable(status) else (lambda text: text == status)
        return self.wait_for_peek(lambda p: wanted(p.text("tnumrd") or ""),
                                  what=status if isinstance(status, str) else "its status")

    def start_report(self):
        """What the window said and which wine programs ran, for a start
        that showed nothing."""
        with open(self.stdout_path) as out, open(self.stderr_path) as err:
            said = f"its output: {out.read()!r}, its errors: {err.read()[-2000:]!r}"
        ps = subprocess.run(["ps", "-eo", "pid,stat,etimes,args"], capture_output=True, text=True)
        wine = [l.strip() for l in ps.stdout.splitlines() if ".exe" in l or "wine" in l]
        return f"{said}; running: {wine}"

    def stdout_lines(self):
        with open(self.stdout_path) as f:
            return f.read().splitlines()

    def click_control(self, name):
        look = self.peek()
        _, x, y, width, height, _ = LABELS[name]
        w.click_at(self.server, look.frame["x"] + x + width // 2,
                   look.frame["y"] + y + height // 2)

    def status(self):
        look = self.peek()
        return None if look is None else look.text("tnumrd")

    def wait_for_status(self, text, timeout=15):
        return self.wait_for_peek(lambda p: p.text("tnumrd") == text, timeout,
                                  what=f"status {text!r}")

    def key(self, *keys):
        w.xdotool(self.server, "key", *keys)

    def focus_probe(self, probe):
        """A real click into the probe (an unused place): it becomes the
        focused wine window; returns once the probe has reported it."""
        w.click_at(self.server, *PROBE_FOCUS_POINT)
        probe.lines()

    def put_script(self, name, entries):
        os.makedirs(os.path.join(self.workdir, "scripts"), exist_ok=True)
        self.write_crlf_script(os.path.join("scripts", name), entries)

    def click_arriving(self, x, y, button="1"):
        """A click at (x, y) that the pointer comes to from elsewhere, as a
        mouse does: wine holds back a click that follows an earlier one at
        the same place with no motion in between, until the pointer next
        moves. (No --sync: it waits for motion, and the pointer may be
        there.)"""
        w.xdotool(self.server, "mousemove", str(x - 60), str(y - 60), "sleep", "0.1",
                  "mousemove", str(x), str(y), "sleep", "0.1", "click", button)

    def popups(self):
        """Our visible pop-up windows other than the main window (a menu)."""
        return [i for i, d, _ in window_tree(self.server)
                if '("quillimo.exe" "quillimo.exe")' in d and w.is_viewable(self.server, i)
                and int(i, 16) != int(self.xwindow)]

    def read_probe_until(self, probe, prefix, timeout=15):
        """The probe's lines up to the first that starts with `prefix`."""
        seen = []
        deadline = time.monotonic() + timeout
        while not any(l.startswith(prefix) for l in seen):
            line = probe.next_line(max(0.0, deadline - time.monotonic()))
            self.assertIsNotNone(line, f"{prefix!r} never came: {seen}")
            seen.append(line)
        return seen

    def assertSecondStartBringsItBack(self, place):
        """A second quillimo.exe without a script ends with status 0, and
        the first window is shown, restored, where it was, the only one."""
        done = self.run_exe()
        self.assertEqual(done.returncode, 0, done.stderr)
        look = self.wait_for_peek(lambda p: p.frame["visible"] and not p.frame["iconic"],
                                  what="the window restored")
        self.assertEqual((look.frame["x"], look.frame["y"]), place)
        self.assertEqual(look.windows, 1)
        self.assertIsNone(self.proc.poll(), "the first window ended")
        w.wait_until(lambda: w.is_viewable(self.server, self.xwindow), what="the window mapped")

    def assertEnds(self, timeout=20):
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError("quillimo.exe did not end")


def replayed(messages):
    """The probe's button and key messages, without the hotkeys' own keys
    (F8 = 119, F12 = 123) and the focusing click."""
    focus = f"{PROBE_FOCUS_POINT[0]} {PROBE_FOCUS_POINT[1]}"
    return [m for m in messages
            if not m.endswith(focus) and m.split()[:2] not in
            (["WM_KEYDOWN", "119"], ["WM_KEYUP", "119"], ["WM_KEYDOWN", "123"],
             ["WM_KEYUP", "123"])]


class WindowStartTest(WineWindowTestCase):

    def test_window_opens_with_its_controls_and_chinese_labels(self):
        look = self.start_window()
        self.assertEqual(self.stdout_lines()[0], f"['{windows_path(binary('QUILLIMO_EXE'))}']"
                         .replace("\\", "\\\\"))
        self.assertTrue(os.path.isdir(os.path.join(self.workdir, "scripts")))
        self.assertEqual(look.frame["title"], "Quillimo")
        self.assertEqual((look.frame["width"], look.frame["height"]), (350, 163))
        for name, (cls, x, y, width, height, text) in LABELS.items():
            child = look.at(name)
            self.assertIsNotNone(child, f"{name}: no {cls} at {x}, {y}: {look.children}")
            self.assertEqual(child["text"], text, name)
            self.assertEqual(child["visible"], name != "tstop", name)
            if name == "stimes":
                arrows = [c for c in look.children if c["cls"] == "msctls_updown32"]
                self.assertEqual(len(arrows), 1, look.children)
                right = arrows[0]["x"] + arrows[0]["width"]
                self.assertEqual((right - x, child["height"], arrows[0]["y"], arrows[0]["height"]),
                                 (width, height, y, height), (child, arrows))
                continue
            if cls == "ComboBox":
                height -= WINE_COMBO_SHORTFALL
            self.assertEqual((child["width"], child["height"]), (width, height), name)
        # Always on top: wine asks the window manager for it.
        self.assertIn("_NET_WM_STATE_ABOVE", w.net_wm_state(self.server, self.xwindow))
        print("screenshot:", w.screenshot(self.server, self.xwindow, "wine-window"))

    def test_title_bar_and_taskbar_show_the_program_icon_at_each_size(self):
        """wine hands the window's small and big icons to the window manager;
        each is the generator's picture at its size, not one scaled by
        Windows from the other."""
        self.start_window()
        icons, alphas = w.wait_until(lambda: net_wm_icons(self.server, self.xwindow)[0] and
                                     net_wm_icons(self.server, self.xwindow),
                                     what="the window's icons")
        self.assertEqual(sorted(icons), [(16, 16), (32, 32)])
        self.assertEqual(alphas, {255})
        for (size, _), rows in icons.items():
            self.assertEqual(rows, make_icon.scaled(size), f"{size}x{size}")

    def test_chinese_labels_render_as_glyphs(self):
        """启动热键 and 终止热键 share their last two characters: drawn with
        real glyphs their first halves differ and their second halves match;
        drawn as missing-glyph boxes, all four halves are alike. A label of
        one colour only would be no text at all."""
        look = self.start_window()
        shot = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self.server.env(),
                              capture_output=True, check=True).stdout
        _, _, rows = pnm_pixels(shot)

        def label(name):
            _, x, y, width, height, _ = LABELS[name]
            x += look.frame["x"]
            y += look.frame["y"]
            return [row[x:x + width] for row in rows[y:y + height]]

        def ink(pixels):
            """Columns that hold a pixel darker than the background."""
            background = pixels[0][-1]
            return [i for i in range(len(pixels[0]))
                    if any(sum(row[i]) < sum(background) - 150 for row in pixels)]

        start, stop = label("staticText1"), label("staticText4")
        self.assertTrue(ink(start) and ink(stop), "the labels are blank")
        # Four characters of one width (CJK glyphs are square): the first and
        # the last, each without the columns next to its neighbour, where
        # smoothing may carry over.
        left = min(ink(start) + ink(stop))
        width = (max(ink(start) + ink(stop)) + 1 - left) / 4
        def char(pixels, i):
            x0, x1 = int(left + i * width) + 2, int(left + (i + 1) * width) - 2
            return [row[x0:x1] for row in pixels]
        # Both labels are top-aligned statics of one font: rows line up.
        height = min(len(start), len(stop))
        start, stop = start[:height], stop[:height]
        # (Plain truth tests: a diff of pixel lists would say nothing.)
        self.assertTrue(char(start, 0) != char(stop, 0), "启 drawn like 终: no glyphs")
        self.assertTrue(char(start, 3) == char(stop, 3), "键 drawn differently twice")


class RecordAndReplayTest(WineWindowTestCase):

    def setUp(self):
        super().setUp()
        self.probe = self.open_wine_probe(PROBE_GEOMETRY)

    def saved_scripts(self):
        return w.script_files(self.workdir)

    def test_record_a_click_and_a_key_then_f8_replays_them(self):
        self.start_window()
        self.click_control("btrecord")
        look = self.wait_for_status("0 actions recorded")
        self.assertEqual(look.text("btrecord"), "结束")
        w.click_at(self.server, 100, 150)
        time.sleep(0.2)
        self.key("q")
        self.wait_for_status("4 actions recorded")
        self.click_control("btrecord")
        look = self.wait_for_status("finished")
        self.assertEqual(look.text("btrecord"), "录制")

        names = self.saved_scripts()
        self.assertEqual(len(names), 1, names)
        self.assertRegex(names[0], r"^\d{4}_\d{4}\.txt$")
        with open(os.path.join(self.workdir, "scripts", names[0]), "rb") as f:
            data = f.read()
        text = data.decode("ascii")
        # CR LF line ends and no bare LF.
        self.assertEqual(text.count("\n"), text.count("\r\n"), repr(text))
        lines = text.split("\r\n")
        self.assertEqual((lines[0], lines[-1]), ("[", "]"), repr(text))
        for line in lines[1:-1]:
            self.assertRegex(line, w.ENTRY_LINE)
        entries = json.loads(text)
        self.assertEqual([e[:3] for e in entries], [
            ["EM", "mouse left down", [100, 150]],
            ["EM", "mouse left up", [100, 150]],
            ["EK", "key down", [81, "Q"]],
            ["EK", "key up", [81, "Q"]]])
        self.assertTrue(all(0 <= e[3] < 5000 for e in entries), entries)

        # Saved, selected: F8 into the probe replays it there.
        self.focus_probe(self.probe)
        self.key("F8")
        self.wait_for_status("finished", timeout=20)
        self.assertEqual(replayed(self.probe.messages()), [
            "WM_LBUTTONDOWN 100 150", "WM_LBUTTONUP 100 150", "WM_KEYDOWN 81", "WM_KEYUP 81"])

    def test_alt_f4_during_a_recording_saves_it_without_alt_f4(self):
        self.start_window()
        self.click_control("btrecord")
        self.wait_for_status("0 actions recorded")
        w.click_at(self.server, 100, 150)
        time.sleep(0.2)
        self.key("q")
        self.wait_for_status("4 actions recorded")
        w.xdotool(self.server, "windowactivate", "--sync", self.xwindow, check=False)
        time.sleep(0.3)
        self.key("alt+F4")
        self.assertEnds()
        self.assertEqual(self.proc.returncode, 0)
        names = self.saved_scripts()
        self.assertEqual(len(names), 1, names)
        with open(os.path.join(self.workdir, "scripts", names[0]), "rb") as f:
            entries = json.loads(f.read().decode("ascii"))
        self.assertEqual([e[:3] for e in entries], [
            ["EM", "mouse left down", [100, 150]], ["EM", "mouse left up", [100, 150]],
            ["EK", "key down", [81, "Q"]], ["EK", "key up", [81, "Q"]]])

    def test_f12_stops_a_long_run_at_once(self):
        # A click, then a key after a minute: stopped in the pause, the key
        # never comes, and the next F8 starts again at once.
        self.put_script("0101_0800.txt", [*click(100, 100, delay=100),
                                          key("key down", 65, 60000), key("key up", 65)])
        self.start_window()
        self.focus_probe(self.probe)
        self.key("F8")
        self.wait_for_peek(lambda p: p.text("tnumrd") == "0101_0800.txt runing..",
                           what="the run")
        self.assertClickedBeforeThePause()
        self.key("F12")
        self.wait_for_status("finished", timeout=5)
        # Not busy: F8 starts the script again.
        self.key("F8")
        self.wait_for_peek(lambda p: p.text("tnumrd") == "0101_0800.txt runing..",
                           timeout=5, what="the second run")
        self.assertClickedBeforeThePause()
        self.key("F12")
        self.wait_for_status("finished", timeout=5)
        # Neither run's key came.
        self.assertEqual(replayed(self.probe.messages()), [])

    def test_a_script_ending_with_f8s_release_runs_once(self):
        # The run's own F8 release, its last entry, starts no second run;
        # F8 typed again (xdotool) starts one, and it too ends after a pass.
        self.put_script("0101_0800.txt", [*click(100, 100, delay=100), *tap(119)])
        self.start_window()
        self.focus_probe(self.probe)
        for runs in (1, 2):
            self.key("F8")
            self.wait_for_status("finished", timeout=20)
            time.sleep(2)
            starts = [l for l in self.stdout_lines() if l.endswith("0101_0800.txt")]
            self.assertEqual(len(starts), runs, starts)
            self.assertEqual(self.status(), "finished")
        self.assertEqual([m for m in replayed(self.probe.messages()) if "BUTTON" in m],
                         ["WM_LBUTTONDOWN 100 100", "WM_LBUTTONUP 100 100"] * 2)

    def assertClickedBeforeThePause(self):
        """Reads the probe up to the script's click, which the run sends
        before its long pause; a stop before it would leave no click."""
        seen = self.read_probe_until(self.probe, "WM_LBUTTONUP 100 100 ")
        self.assertEqual(replayed(l.rsplit(" ", 1)[0] for l in seen if l.startswith("WM_")),
                         ["WM_LBUTTONDOWN 100 100", "WM_LBUTTONUP 100 100"])


class TrayTest(WineWindowTestCase):
    """openbox and trayer: wine's explorer docks the program's notification
    icon into the X tray and hands the clicks on it to the program."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.tray = start_tray(cls.server)
        cls.addClassCleanup(_stop_process, cls.tray)

    def icons(self):
        """The icon windows in the tray (wine's explorer draws them)."""
        return [i for i, d, up in window_tree(self.server)
                if '("explorer.exe" "explorer.exe")' in d and
                any(a.startswith(TRAYER_PANEL) for a in up)]

    def tray_icon(self):
        return w.wait_until(lambda: self.icons(), timeout=15, what="the icon in the tray")[0]

    def click_icon(self, *click):
        # The pointer comes to the icon from elsewhere, as a mouse does: wine
        # holds back a click on its tray icon that follows an earlier click
        # there with no motion in between, until the pointer next moves
        # (seen in 1 of 5 runs, for 10 s and more, after a restore).
        # (No --sync: it waits for motion, and the pointer may be there.)
        x, y = centre(self.server, self.tray_icon())
        w.xdotool(self.server, "mousemove", str(x - 100), str(y - 100), "sleep", "0.1",
                  "mousemove", str(x), str(y), "sleep", "0.1", "click", *click)

    def assertShownInPlace(self, look):
        self.assertTrue(look.frame["visible"] and not look.frame["iconic"], look.frame)
        self.assertEqual((look.frame["x"], look.frame["y"]), self.place)
        self.assertTrue(w.is_viewable(self.server, self.xwindow))
        self.assertIn("_NET_WM_STATE_ABOVE", w.net_wm_state(self.server, self.xwindow))

    def about_box(self):
        """(frame, [children]) of the message box (the dialog class), or
        None when there is none."""
        done = subprocess.run([binary("QUILLIMO_WINE_RUN"), binary("QUILLIMO_WIN_PEEK"),
                               "--class", "#32770"], env=self.server.env(), capture_output=True,
                              text=True, timeout=60)
        if done.returncode != 0:
            return None
        look = Peek(done.stdout)
        return look if look.frame["visible"] else None

    def test_about_in_the_tray_menu_shows_the_project_address_and_closes(self):
        self.start_window()
        self.click_icon("3")
        menu = w.wait_until(lambda: self.popups(), what="the tray menu")[0]
        mx, my, width, height = w.geometry(self.server, menu)
        # The first of its two entries.
        w.click_at(self.server, mx + width // 2, my + height // 4)
        box = w.wait_until(self.about_box, timeout=15, what="the About box")
        print("screenshot:", w.screenshot(self.server, "root", "wine-about"))
        self.assertEqual(box.frame["title"], "Quillimo")
        texts = [(c["cls"], c["text"]) for c in box.children if c["visible"] and c["text"]]
        self.assertEqual(texts, [("Static", project_web_address()), ("Button", "OK")])
        # Its OK button closes it, and only it.
        ok = next(c for c in box.children if c["cls"] == "Button")
        w.click_at(self.server, box.frame["x"] + ok["x"] + ok["width"] // 2,
                   box.frame["y"] + ok["y"] + ok["height"] // 2)
        w.wait_until(lambda: self.about_box() is None, timeout=15, what="the About box closed")
        self.assertIsNone(self.proc.poll(), "About ended the program")
        look = self.peek()
        self.assertTrue(look.frame["visible"] and not look.frame["iconic"], look.frame)
        self.assertEqual(look.text("tnumrd"), "ready..")

    def test_a_second_start_brings_the_window_back_from_the_tray(self):
        look = self.start_window()
        place = (look.frame["x"], look.frame["y"])
        icon = self.tray_icon()
        w.xdotool(self.server, "windowminimize", self.xwindow)
        self.wait_for_peek(lambda p: not p.frame["visible"], what="the window hidden")
        self.assertSecondStartBringsItBack(place)
        self.assertEqual(self.icons(), [icon])

    def test_minimise_hides_the_tray_brings_it_back_and_exit_ends(self):
        self.assertEqual(self.icons(), [], "an icon in the tray before the start")
        look = self.start_window()
        self.place = (look.frame["x"], look.frame["y"])
        icon = self.tray_icon()
        self.assertEqual(len(self.icons()), 1)

        # A double-click while shown changes nothing.
        self.click_icon("--repeat", "2", "--delay", "80", "1")
        time.sleep(0.5)
        self.assertShownInPlace(self.peek())

        # Minimised: gone from the screen (and the taskbar), the icon stays.
        w.xdotool(self.server, "windowminimize", self.xwindow)
        self.wait_for_peek(lambda p: not p.frame["visible"], what="the window hidden")
        self.assertFalse(w.is_viewable(self.server, self.xwindow))
        self.assertEqual(self.icons(), [icon])

        # The double-click brings it back where it was, restored, on top.
        self.click_icon("--repeat", "2", "--delay", "80", "1")
        look = self.wait_for_peek(lambda p: p.frame["visible"] and not p.frame["iconic"],
                                  what="the window back")
        w.wait_until(lambda: w.is_viewable(self.server, self.xwindow), what="the window mapped")
        self.assertShownInPlace(look)

        # The menu's second entry, "Exit", ends the program and its icon.
        self.click_icon("3")
        menu = w.wait_until(lambda: self.popups(), what="the tray menu")[0]
        mx, my, width, height = w.geometry(self.server, menu)
        print("screenshot:", w.screenshot(self.server, menu, "wine-tray-menu"))
        w.click_at(self.server, mx + width // 2, my + height * 3 // 4)
        try:
            self.assertEqual(self.proc.wait(20), 0)
        except subprocess.TimeoutExpired:
            raise AssertionError("quillimo.exe did not end after Exit")
        w.wait_until(lambda: not self.icons(), what="the icon gone from the tray")


class Utf8FolderTest(WineWindowTestCase):
    """Started in a folder with a Chinese name, holding scripts with Chinese
    and accented names: the window lists and runs them and saves a
    recording there, and each replays windowless."""

    def setUp(self):
        super().setUp()
        self.workdir = os.path.join(self.workdir, "工作 dir")
        os.makedirs(self.workdir)
        self.probe = self.open_wine_probe(PROBE_GEOMETRY)

    def test_scripts_named_beyond_ascii_list_run_record_and_replay(self):
        # A click into the probe, then a pause the run is stopped in.
        self.put_script("测试.txt", [*click(200, 300, delay=100), key("key down", 65, 60000),
                                    key("key up", 65)])
        self.put_script("café.txt", click(220, 320))
        look = self.start_window()
        # Newest first, by their UTF-8 bytes: 测 (E6 B5 8B) after c.
        self.assertEqual(look.at("choice_script").get("items"), ["测试.txt", "café.txt"])
        self.assertEqual(look.text("choice_script"), "测试.txt")

        # 启动 runs the selected one; the status names it; F12 stops it.
        self.click_control("btrun")
        self.wait_for_status("测试.txt runing..")
        self.read_probe_until(self.probe, "WM_LBUTTONUP 200 300 ")
        self.key("F12")
        self.wait_for_status("finished")

        # A recording is saved in this folder, listed first and selected.
        self.click_control("btrecord")
        self.wait_for_status("0 actions recorded")
        w.click_at(self.server, 100, 150)
        time.sleep(0.2)
        self.key("q")
        self.wait_for_status("4 actions recorded")
        self.click_control("btrecord")
        look = self.wait_for_status("finished")
        names = w.script_files(self.workdir)
        recorded = [n for n in names if n not in ("测试.txt", "café.txt")]
        self.assertEqual(len(recorded), 1, names)
        self.assertEqual(look.at("choice_script").get("items"),
                         [recorded[0], "测试.txt", "café.txt"])
        self.assertEqual(look.text("choice_script"), recorded[0])

        # F8 plays it into the probe.
        self.focus_probe(self.probe)
        self.key("F8")
        self.wait_for_status("finished", timeout=20)
        self.assertEqual(replayed(self.probe.messages()), [
            "WM_LBUTTONDOWN 100 150", "WM_LBUTTONUP 100 150", "WM_KEYDOWN 81", "WM_KEYUP 81"])

        # Each replays windowless, named on the command line.
        self.put_script("测试.txt", click(300, 200))
        for name, expected in (("测试.txt", ["WM_LBUTTONDOWN 300 200", "WM_LBUTTONUP 300 200"]),
                               ("café.txt", ["WM_LBUTTONDOWN 220 320", "WM_LBUTTONUP 220 320"]),
                               (recorded[0], ["WM_LBUTTONDOWN 100 150", "WM_LBUTTONUP 100 150",
                                              "WM_KEYDOWN 81", "WM_KEYUP 81"])):
            done = self.run_exe(f"scripts\\{name}")
            self.assertEqual((done.returncode, done.stderr), (0, ""), name)
            # The argument line shows the name as typed (its list form
            # doubles the backslash).
            self.assertTrue(done.stdout.splitlines()[0].endswith(f"'scripts\\\\{name}']"),
                            done.stdout)
            self.assertEqual(replayed(self.probe.messages()), expected, name)
        self.assertIsNone(self.proc.poll())


def wine_reg(server, *args):
    return subprocess.run([binary("QUILLIMO_WINE_RUN"), "reg", *args], env=server.env(),
                          capture_output=True, text=True, timeout=60)


class RegistryOptionsTestCase(WineWindowTestCase):
    """The window's options in the registry (HKCU\\Software\\quillimo),
    and its menu (a right click on the window's background)."""

    KEY = "HKCU\\Software\\quillimo"
    # A place on the window's background, clear of every control.
    BACKGROUND = (150, 150)

    def setUp(self):
        super().setUp()
        # The prefix is shared: the window's options start at their defaults
        # and are left so.
        wine_reg(self.server, "delete", self.KEY, "/f")
        self.addCleanup(wine_reg, self.server, "delete", self.KEY, "/f")

    def stored(self, name):
        done = wine_reg(self.server, "query", self.KEY, "/v", name)
        m = re.search(rf"^\s*{name}\s+REG_SZ\s+(\S*)\s*$", done.stdout, re.M)
        return m.group(1) if m else None

    def alerts(self):
        """How many of the toolkit's debug alerts (message boxes) exist."""
        done = subprocess.run([binary("QUILLIMO_WINE_RUN"), binary("QUILLIMO_WIN_PEEK"),
                               "--title", "wxWidgets Debug Alert"], env=self.server.env(),
                              capture_output=True, text=True, timeout=60)
        return 0 if done.returncode != 0 else Peek(done.stdout).windows

    def open_menu(self):
        look = self.peek()
        self.click_arriving(look.frame["x"] + self.BACKGROUND[0],
                            look.frame["y"] + self.BACKGROUND[1], "3")
        return w.wait_until(lambda: self.popups(), timeout=15, what="the options menu")[0]

    def choose_first_item(self, menu):
        """录制鼠标移动, the first of the menu's four entries."""
        mx, my, width, height = w.geometry(self.server, menu)
        self.click_arriving(mx + width // 2, my + height // 8)
        w.wait_until(lambda: not self.popups(), timeout=15, what="the menu closed")

class OptionsMenuTest(RegistryOptionsTestCase):
    """The options menu under wine: used again and again, it never brings up
    a toolkit alert, and what is chosen is kept."""

    def test_the_menu_used_again_and_again_shows_no_alert_and_keeps_the_choice(self):
        self.start_window()
        self.choose_first_item(self.open_menu())
        w.wait_until(lambda: self.stored("record_moves") == "1", timeout=15,
                     what="record_moves stored as 1")
        # Escape closes it with nothing chosen.
        self.open_menu()
        self.key("Escape")
        w.wait_until(lambda: not self.popups(), timeout=15, what="the menu closed by Escape")
        self.choose_first_item(self.open_menu())
        w.wait_until(lambda: self.stored("record_moves") == "0", timeout=15,
                     what="record_moves stored as 0")
        # The window still answers: no alert holds it either.
        self.assertEqual(self.status(), "ready..")
        self.assertEqual(self.alerts(), 0)
        self.assertIsNone(self.proc.poll())
        with open(self.stderr_path) as f:
            self.assertNotIn("assert", f.read())


class LanguageTest(RegistryOptionsTestCase):
    """English through the menu's last item (Language / 语言) and --lang,
    applied at once and kept in the registry with the other options; every
    control in its place in both languages. A damaged value there is
    reported once and replaced by the defaults."""

    ENGLISH = {"btrecord": "Record", "btrun": "Start", "staticText2": "Times (0: endless)",
               "staticText3": "Script", "staticText1": "Start on", "staticText4": "Stop on"}

    def assert_window_in(self, labels):
        look = self.wait_for_peek(lambda p: all(p.text(n) == t for n, t in labels.items()),
                                  what=f"the labels {labels}")
        for name, (cls, x, y, width, height, _) in LABELS.items():
            if name == "stimes":
                continue
            child = look.at(name)
            self.assertIsNotNone(child, f"{name}: no {cls} at {x}, {y}: {look.children}")
            if cls == "ComboBox":
                height -= WINE_COMBO_SHORTFALL
            self.assertEqual((child["width"], child["height"]), (width, height), name)

    def close(self):
        w.xdotool(self.server, "windowactivate", "--sync", self.xwindow, check=False)
        time.sleep(0.3)
        self.key("alt+F4")
        self.assertEnds()
        self.assertEqual(self.proc.returncode, 0)
        with open(self.stderr_path) as f:
            return f.read()

    def test_the_menu_and_the_command_line_choose_the_language_and_it_is_kept(self):
        chinese = {name: LABELS[name][5] for name in self.ENGLISH}
        self.start_window()
        self.assert_window_in(chinese)
        # The first item (record mouse movement), then the language: the
        # fifth item here (no backend item on Windows), its second entry.
        self.choose_first_item(self.open_menu())
        self.open_menu()
        self.key(*["Down"] * 5, "Right", "Down", "Return")
        self.assert_window_in(self.ENGLISH)
        self.assertEqual((self.stored("language"), self.stored("record_moves")), ("en", "1"))
        self.close()
        self.start_window()
        self.assert_window_in(self.ENGLISH)
        self.assertNotIn("damaged", self.close())
        self.start_window("--lang", "zh")
        self.assert_window_in(chinese)
        self.assertEqual((self.stored("language"), self.stored("record_moves")), (None, "1"))
        self.close()

    def test_a_damaged_value_is_reported_once_and_replaced(self):
        wine_reg(self.server, "add", self.KEY, "/v", "language", "/d", "en", "/f")
        wine_reg(self.server, "add", self.KEY, "/v", "speed", "/d", "fast", "/f")
        self.start_window()
        # The damaged value alone takes its default: the language is kept.
        self.assert_window_in(self.ENGLISH)
        self.assertEqual(self.close().count("is damaged"), 1)
        self.assertEqual((self.stored("speed"), self.stored("language")), ("1", "en"))
        self.start_window()
        self.assert_window_in(self.ENGLISH)
        self.assertNotIn("damaged", self.close())


class PhysicalRecordingTest(RegistryOptionsTestCase):
    """物理按键与相对移动 on (physical = 1): a recording through the window
    keeps each typed key's scan code as data element 2 and the mouse's own
    motion as "ER" entries; F8 replays the keys by those scan codes."""

    # Typed into the probe: (keysym, virtual-key code, scan-code form).
    KEYS = [("q", 81, 0x10), ("Right", 39, 0xE04D),
            # Enter of the keypad: the same code as the main one, in the
            # extended block.
            ("KP_Enter", 13, 0xE01C)]

    def setUp(self):
        super().setUp()
        wine_reg(self.server, "add", self.KEY, "/v", "physical", "/d", "1", "/f")
        self.probe = self.open_wine_probe(PROBE_GEOMETRY, scan=True)

    def recorded_count(self, look):
        m = re.fullmatch(r"(\d+) actions recorded", look.text("tnumrd") or "")
        return int(m.group(1)) if m else -1

    def test_typed_keys_are_saved_with_their_scan_codes_and_replayed_by_them(self):
        look = self.start_window()
        _, x, y, width, height, _ = LABELS["btrecord"]
        start = (look.frame["x"] + x + width // 2, look.frame["y"] + y + height // 2)
        self.click_control("btrecord")
        self.wait_for_status("0 actions recorded")
        # From the button to the probe: the mouse's own motion, then a click.
        w.click_at(self.server, 100, 150)
        time.sleep(0.2)
        self.key(*[k for k, _, _ in self.KEYS])
        self.wait_for_peek(lambda p: self.recorded_count(p) >= 2 + 2 * len(self.KEYS),
                           what="the keys recorded")
        self.click_control("btrecord")
        self.wait_for_status("finished")

        names = w.script_files(self.workdir)
        self.assertEqual(len(names), 1, names)
        with open(os.path.join(self.workdir, "scripts", names[0]), "rb") as f:
            entries = json.loads(f.read().decode("ascii"))
        keys = [e[:3] for e in entries if e[0] == "EK"]
        self.assertEqual(keys, [["EK", f"key {what}", [vk, name, scan]]
                                for (_, vk, scan), name in zip(self.KEYS, ("Q", "Right", "Return"))
                                for what in ("down", "up")])
        # The motion before the click: as far as the pointer went.
        down = next(i for i, e in enumerate(entries) if e[1] == "mouse left down")
        self.assertEqual(entries[down][2], [100, 150])
        motion = [e[2] for e in entries[:down] if e[0] == "ER"]
        self.assertTrue(motion, entries)
        self.assertTrue(all(e[1] == "mouse move relative" for e in entries if e[0] == "ER"))
        self.assertEqual([sum(d[0] for d in motion), sum(d[1] for d in motion)],
                         [100 - start[0], 150 - start[1]], entries)

        # F8 into the probe: the keys by their scan codes (the keypad's
        # Enter extended, which its code alone would not make it).
        self.focus_probe(self.probe)
        self.key("F8")
        self.wait_for_status("finished", timeout=20)
        self.assertEqual([m for m in replayed(self.probe.messages()) if m.startswith("WM_KEY")],
                         [f"WM_KEY{what} {vk} scan=0x{scan & 0xff:x} ext={int(scan > 0xff)}"
                          for _, vk, scan in self.KEYS for what in ("DOWN", "UP")])


class OneWindowTest(WineWindowTestCase):
    """A second start without a script brings the open window back and
    ends: one window per desktop (openbox, no tray: minimising iconifies)."""

    def test_a_second_start_restores_the_minimised_window_and_ends(self):
        look = self.start_window()
        place = (look.frame["x"], look.frame["y"])
        w.xdotool(self.server, "windowminimize", self.xwindow)
        self.wait_for_peek(lambda p: p.frame["iconic"], what="the window minimised")
        self.assertSecondStartBringsItBack(place)
        # Shown already, it stays as it is.
        self.assertSecondStartBringsItBack(place)


class DamagedJournalTest(WineWindowTestCase):
    """A journal whose header is no time (bit rot) never stops the start:
    the window shows, its entries are recovered under the name for now, and
    the journal is kept beside them."""

    def test_a_header_that_is_no_time_is_recovered_and_kept(self):
        scripts = os.path.join(self.workdir, "scripts")
        os.makedirs(scripts)
        journal = (b"quillimo journal 1 99999999999999999\r\n"
                   b'["EK", "key down", [72, "H"], 20]\r\n')
        with open(os.path.join(scripts, ".recording.journal"), "wb") as f:
            f.write(journal)
        look = self.start_window(status=lambda text: text.startswith("recovered "))
        names = sorted(n for n in os.listdir(scripts) if n.endswith(".txt"))
        self.assertEqual(len(names), 1, os.listdir(scripts))
        self.assertEqual(look.text("tnumrd"),
                         f"recovered {names[0]}; 1 line of the journal could not be read; it is "
                         f"kept as {names[0]}.journal")
        with open(os.path.join(scripts, names[0] + ".journal"), "rb") as f:
            self.assertEqual(f.read(), journal)
        with open(os.path.join(scripts, names[0])) as f:
            self.assertEqual(json.load(f), [["EK", "key down", [72, "H"], 20]])
        self.assertFalse(os.path.exists(os.path.join(scripts, ".recording.journal")))
        self.assertIsNone(self.proc.poll(), "the window ended")


class NameTakenFirstTest(WineWindowTestCase):
    """Any program of the session may make the window's names (Local\\...)
    before the first window does: the start says so and ends with an error,
    rather than reporting a window brought to the front that is not there
    (or opening one without its claim)."""

    def squat(self, *args):
        """win32_squat holding a name until the test ends."""
        proc = subprocess.Popen([binary("QUILLIMO_WINE_RUN"), binary("QUILLIMO_WIN_SQUAT"), *args],
                                env=self.server.env(), stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)

        def end():
            proc.stdin.close()
            _stop_process(proc, timeout=10)
            proc.stdout.close()
        self.addCleanup(end)
        line = proc.stdout.readline().strip()
        self.assertEqual(line, "ready", f"win32_squat {' '.join(args)}")
        return end

    def test_a_start_does_not_take_another_programs_name_for_its_window(self):
        not_ours = "was not made by a Quillimo window of this user's"
        cases = [
            # Windows makes this user its owner: the start asks, and no
            # window answers. wine gives such an object no owner at all.
            ("made with this user's default security", ["quillimo-window"],
             ("a Quillimo window is open on this desktop but does not answer",
              f"Local\\quillimo-window {not_ours} (it has no owner)")),
            ("owned by another user", ["quillimo-window", "--owner", "S-1-5-18"],
             (f"Local\\quillimo-window {not_ours} (its owner is S-1-5-18)",)),
            ("keeping this user out", ["quillimo-window", "--deny"],
             (f"Local\\quillimo-window {not_ours} (it keeps this user out)",)),
            ("the request's name, as another kind of object",
             ["quillimo-window-ask", "--event"],
             (f"Local\\quillimo-window-ask {not_ours} (it is not what the window makes)",)),
        ]
        for what, args, said in cases:
            with self.subTest(what):
                end = self.squat(*args)
                try:
                    done = self.run_exe(timeout=40)
                except subprocess.TimeoutExpired:
                    self.fail("the start opened a window without its claim")
                finally:
                    end()
                    w.wait_until(lambda: not w.xdotool(
                        self.server, "search", "--onlyvisible", "--name", "^Quillimo$",
                        check=False).stdout.strip(), timeout=20, what="no window left")
                self.assertNotIn("brought it to the front", done.stdout)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertTrue(any(s in done.stderr for s in said), done.stderr)
        # The names free again: the window opens, and is the one a later
        # start brings back.
        look = self.start_window()
        self.assertSecondStartBringsItBack((look.frame["x"], look.frame["y"]))


class ScriptsFolderTest(WineWindowTestCase):
    """A scripts folder every user may write (a 0777 folder, which wine shows
    Windows as one that Everyone may write): nothing is listed, F8 runs
    nothing, and the status says which folder and why."""

    def test_a_folder_everyone_may_write_is_refused(self):
        probe = self.open_wine_probe(PROBE_GEOMETRY)
        self.put_script("0101_0800.txt", click(100, 100))
        os.chmod(os.path.join(self.workdir, "scripts"), 0o777)
        said = ("Z:" + os.path.join(self.workdir, "scripts").replace("/", "\\") +
                ": writable by Everyone; its scripts are not listed, run or recovered")
        look = self.start_window(status=said)
        self.assertFalse(look.at("choice_script").get("items"))  # nothing listed
        self.focus_probe(probe)
        self.key("F8")
        time.sleep(1.5)
        self.assertEqual(replayed(probe.messages()), [])
        self.assertEqual(self.status(), said)


class EndSessionTest(WineWindowTestCase):
    """The session ending (wineboot --end-session sends the window
    WM_QUERYENDSESSION, then WM_ENDSESSION) ends the window as a
    termination request does: status 128 + SIGTERM, the recording saved,
    what a run held let go."""

    def setUp(self):
        super().setUp()
        self.probe = self.open_wine_probe(PROBE_GEOMETRY)

    def end_session(self):
        done = subprocess.run([binary("QUILLIMO_WINE_RUN"), "wineboot", "--end-session"],
                              env=self.server.env(), capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEnds()
        self.assertEqual(self.proc.returncode, 128 + signal.SIGTERM)

    def test_a_recording_is_saved(self):
        self.start_window()
        self.click_control("btrecord")
        self.wait_for_status("0 actions recorded")
        w.click_at(self.server, 100, 150)
        time.sleep(0.2)
        self.key("q")
        self.wait_for_status("4 actions recorded")
        self.end_session()
        names = w.script_files(self.workdir)
        self.assertEqual(len(names), 1, names)
        with open(os.path.join(self.workdir, "scripts", names[0]), "rb") as f:
            entries = json.loads(f.read().decode("ascii"))
        self.assertEqual([e[:3] for e in entries], [
            ["EM", "mouse left down", [100, 150]], ["EM", "mouse left up", [100, 150]],
            ["EK", "key down", [81, "Q"]], ["EK", "key up", [81, "Q"]]])

    def test_a_run_lets_go_of_what_it_held(self):
        # The session's end ends the probe too, before or after the window:
        # a second one, with no window to be ended, sees what is injected.
        hooks = self.open_wine_probe(hooks=True, hidden=True)
        # Control held through a minute's pause.
        self.put_script("0101_0800.txt", [key("key down", 17), *click(100, 100, delay=100),
                                          key("key up", 17, 60000)])
        self.start_window()
        self.focus_probe(self.probe)
        self.key("F8")
        self.read_probe_until(self.probe, "WM_LBUTTONUP 100 100 ")
        self.end_session()
        seen = []
        while not any(l.split()[2:4] == ["1", "17"] and l.endswith(" key up") for l in seen):
            line = hooks.next_line(15)
            self.assertIsNotNone(line, f"Control was not let go: {seen}")
            seen.append(line)


if __name__ == "__main__":
    unittest.main()
