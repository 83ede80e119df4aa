"""The tray icon and the window's visibility, end to end: Xvfb + openbox +
trayer (a notification area), the icon double-clicked and its menu used with
xdotool, the window's state read back with xprop and xwininfo."""

import json
import os
import re
import subprocess
import time
import unittest

import window as w
from xsession import LineReader, XTestCase, _stop_process, key, tap

PROBE_GEOMETRY = "480x600+0+0"  # clear of the window at (506, 283) and of the tray

# The picture as it is meant to be: (ARGB, x from, x to, y from, y to),
# inclusive bounds from the top-left; opaque black elsewhere.
BLACK = 0xFF000000
FIELDS = [
    (0xFFFF0000, 1, 6, 1, 7),
    (0xFFFFFFFF, 8, 30, 1, 7),
    (0xFFFFFFFF, 1, 6, 9, 30),
    (0xFFFFFFFF, 8, 25, 9, 23),
    (0xFF0000FF, 27, 30, 9, 13),
    (0xFFFFFFFF, 27, 30, 15, 30),
    (0xFFFFFF00, 8, 19, 25, 30),
    (0xFF00BF00, 21, 25, 25, 30),
]


def expected_pixel(x, y):
    for argb, x0, x1, y0, y1 in FIELDS:
        if x0 <= x <= x1 and y0 <= y <= y1:
            return argb
    return BLACK


def window_tree(server):
    """[(id, description, [ancestor descriptions])] of every window, from
    `xwininfo -root -tree` (children are indented below their parent)."""
    # xwininfo fails when a window goes away while it walks the tree (an
    # icon being embedded, a menu closing): walk it again.
    for _ in range(20):
        done = subprocess.run(["xwininfo", "-root", "-tree"], env=server.env(),
                              capture_output=True, text=True)
        if done.returncode == 0:
            break
        time.sleep(0.05)
    done.check_returncode()
    out = done.stdout
    nodes, stack = [], []  # stack: (indent, description)
    for line in out.splitlines():
        m = re.match(r"^(\s+)(0x[0-9a-f]+) (.*)$", line)
        if not m:
            continue
        indent = len(m.group(1))
        while stack and stack[-1][0] >= indent:
            stack.pop()
        nodes.append((m.group(2), m.group(3), [d for _, d in stack]))
        stack.append((indent, m.group(3)))
    return nodes


QUILLIMO_CLASS = '("quillimo" "Quillimo")'
TRAYER_PANEL = '"panel": ("panel" "trayer")'


def tray_panel(server):
    return next((i for i, d, _ in window_tree(server) if d.startswith(TRAYER_PANEL)), None)


def icons_in_tray(server):
    """Our windows embedded in the tray (the icon itself, and its children)."""
    return [i for i, d, up in window_tree(server)
            if QUILLIMO_CLASS in d and any(a.startswith(TRAYER_PANEL) for a in up)]


def tray_slots(server):
    """The tray's embedding windows: one per icon, gone with the icon."""
    return [i for i, d, up in window_tree(server)
            if up and up[-1].startswith(TRAYER_PANEL) and not re.search(r"\s1x1\+", d)]


def wm_state(server, window):
    """"Normal", "Iconic", or None when the window manager has withdrawn it."""
    m = re.search(r"window state: (\w+)", w.xprop(server, window, "WM_STATE"))
    return m.group(1) if m else None


def client_list(server):
    out = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST"], env=server.env(),
                         capture_output=True, text=True).stdout
    return [int(x, 16) for x in re.findall(r"0x[0-9a-f]+", out)]


def centre(server, window):
    x, y, width, height = w.geometry(server, window)
    return x + width // 2, y + height // 2


def start_tray(server):
    """trayer at the bottom right of the screen, once its panel is up."""
    proc = subprocess.Popen(
        ["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel",
         "--width", "200", "--height", "32"],
        env=server.env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)
    try:
        w.wait_until(lambda: tray_panel(server), timeout=20, what="trayer's panel")
    except AssertionError:
        _stop_process(proc)
        raise
    return proc


class TrayTestCase(XTestCase):
    """openbox, and (TRAY) trayer at the bottom right of the screen."""

    WINDOW_MANAGER = True
    TRAY = True

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        if not cls.TRAY:
            return
        cls.tray = start_tray(cls.server)
        cls.addClassCleanup(_stop_process, cls.tray)

    def start_window(self):
        self.proc = self.start_quillimo(env=self.quillimo_env(gui=True))
        self.out = LineReader(self.proc.stdout)
        self.addCleanup(self.end_window)
        self.window = w.wait_until(lambda: self.our_clients(), timeout=30,
                                   what="the main window")[0]
        return self.window

    def end_window(self):
        _stop_process(self.proc)
        self.out.close(self.proc.stdout)
        self.proc.stderr.close()

    def our_clients(self):
        """Our top-level windows that the window manager manages, as decimal
        ids like xdotool's. (The tray icon is called "quillimo" too, and
        xdotool's name search ignores case: it would find the icon.)"""
        if self.proc.poll() is not None:
            raise AssertionError(f"quillimo ended with {self.proc.returncode}: "
                                 f"{self.proc.stderr.read()}")
        return [str(i) for i in client_list(self.server)
                if '"quillimo", "Quillimo"' in w.xprop(self.server, str(i), "WM_CLASS")]

    def tray_icon(self):
        """Our icon window in the tray, once it is embedded and shown."""
        def find():
            for i in icons_in_tray(self.server):
                if "_XEMBED_INFO(" in w.xprop(self.server, i, "_XEMBED_INFO") and \
                        w.is_viewable(self.server, i):
                    return i
            return None
        return w.wait_until(find, timeout=15, what="the icon in the tray")

    def double_click(self, window):
        x, y = centre(self.server, window)
        w.xdotool(self.server, "mousemove", "--sync", str(x), str(y))
        w.xdotool(self.server, "click", "--repeat", "2", "--delay", "80", "1")

    def tray_menu(self, icon):
        """Right-clicks the icon; the menu's pop-up window."""
        before = set(w.xdotool(self.server, "search", "--onlyvisible", "--class", "quillimo",
                               check=False).stdout.split())
        x, y = centre(self.server, icon)
        w.xdotool(self.server, "mousemove", "--sync", str(x), str(y))
        w.xdotool(self.server, "click", "3")

        def popup():
            ids = w.xdotool(self.server, "search", "--onlyvisible", "--class", "quillimo",
                            check=False).stdout.split()
            for i in set(ids) - before:
                info = subprocess.run(["xwininfo", "-id", i], env=self.server.env(),
                                      capture_output=True, text=True).stdout
                if "Override Redirect State: yes" in info:
                    return i
            return None
        return w.wait_until(popup, timeout=10, what="the tray menu")

    def choose(self, menu, row):
        """Clicks entry `row` (0 "About", 1 "Exit") of the two-entry menu."""
        x, y, width, height = w.geometry(self.server, menu)
        w.click_at(self.server, x + width // 2, y + height * (1 + 2 * row) // 4)

    def exit_from_tray(self):
        """Chooses "Exit"; the seconds from the click to the process's end."""
        menu = self.tray_menu(self.tray_icon())
        clicked = time.monotonic()
        self.choose(menu, 1)
        self.proc.wait(10)
        return time.monotonic() - clicked

    def assertShownOnTop(self, window):
        w.wait_until(lambda: w.is_viewable(self.server, window), what="the window shown")
        self.assertEqual(wm_state(self.server, window), "Normal")
        state = w.net_wm_state(self.server, window)
        self.assertNotIn("_NET_WM_STATE_HIDDEN", state)
        self.assertIn("_NET_WM_STATE_ABOVE", state)


class TrayIconTest(TrayTestCase):
    def test_icon_in_the_tray_and_on_the_window(self):
        window = self.start_window()
        icon = self.tray_icon()
        self.assertEqual(len(tray_slots(self.server)), 1)
        values = [int(v) for v in re.findall(r"\d+", w.xprop(
            self.server, window, "-notype", "32c", "_NET_WM_ICON").partition("=")[2])]
        self.assertEqual(values[:2], [32, 32], "icon size")
        self.assertEqual(len(values), 2 + 32 * 32, "one picture, 32x32")
        wrong = [(i % 32, i // 32, hex(v)) for i, v in enumerate(values[2:])
                 if v != expected_pixel(i % 32, i // 32)]
        self.assertEqual(wrong, [], "pixels (x, y, ARGB) off the picture")
        print("screenshot:", w.screenshot(self.server, icon, "tray-icon"))

    def test_minimise_hides_and_double_click_restores(self):
        window = self.start_window()
        icon = self.tray_icon()
        place = w.geometry(self.server, window)
        for attempt in range(2):  # the second round starts from a restored window
            w.xdotool(self.server, "windowminimize", window)
            w.wait_until(lambda: not w.is_viewable(self.server, window), what="the window hidden")
            # Hidden, not just minimised: withdrawn, out of the taskbar's list.
            w.wait_until(lambda: wm_state(self.server, window) is None, what="withdrawn")
            self.assertNotIn(int(window), client_list(self.server))
            time.sleep(0.5)
            self.assertFalse(w.is_viewable(self.server, window), "came back by itself")

            self.double_click(icon)
            self.assertShownOnTop(window)
            time.sleep(0.5)  # late notifications must not hide it again
            self.assertShownOnTop(window)
            self.assertEqual(w.geometry(self.server, window), place, f"round {attempt}")

    def test_double_click_on_a_shown_window_changes_nothing(self):
        window = self.start_window()
        icon = self.tray_icon()
        place = w.geometry(self.server, window)
        self.double_click(icon)
        time.sleep(0.5)
        self.assertShownOnTop(window)
        self.assertEqual(w.geometry(self.server, window), place)

    def test_about_then_exit_from_the_menu(self):
        window = self.start_window()
        self.choose(self.tray_menu(self.tray_icon()), 0)
        # The About box: a second top-level window with the caption.
        box = w.wait_until(lambda: [i for i in self.our_clients() if i != window],
                           what="the About box")[0]
        self.assertIn('"Quillimo"', w.xprop(self.server, box, "WM_NAME"))
        print("screenshot:", w.screenshot(self.server, box, "about-box"))
        w.xdotool(self.server, "windowactivate", "--sync", box, check=False)
        w.xdotool(self.server, "windowfocus", "--sync", box, check=False)
        w.xdotool(self.server, "key", "Return")  # its OK button
        w.wait_until(lambda: not w.is_viewable(self.server, box), what="the About box closed")
        self.assertIsNone(self.proc.poll(), "About ended the program")

        took = self.exit_from_tray()
        self.assertEqual(self.proc.returncode, 0, self.proc.stderr.read())
        self.assertLess(took, 5)
        # trayer is still there, with no icon of ours left in it.
        self.assertIsNone(self.tray.poll())
        self.assertEqual(icons_in_tray(self.server), [])
        w.wait_until(lambda: tray_slots(self.server) == [], what="the tray slot gone")

    def test_exit_during_a_recording_saves_it_without_the_menus_clicks(self):
        self.open_probe(PROBE_GEOMETRY)
        window = self.start_window()
        icon = self.tray_icon()
        x, y, _, _ = w.geometry(self.server, window)
        w.click_at(self.server, x + w.BTRECORD[0], y + w.BTRECORD[1])
        time.sleep(0.3)
        w.click_at(self.server, 100, 150)
        time.sleep(0.2)
        w.xdotool(self.server, "key", "q")
        time.sleep(0.3)
        self.choose(self.tray_menu(icon), 1)  # right click on the icon, "Exit"
        self.proc.wait(10)
        self.assertEqual(self.proc.returncode, 0, self.proc.stderr.read())
        names = os.listdir(os.path.join(self.workdir, "scripts"))
        self.assertEqual(len(names), 1, names)
        with open(os.path.join(self.workdir, "scripts", names[0])) as f:
            self.assertEqual([e[:3] for e in json.load(f)], [
                ["EM", "mouse left down", [100, 150]], ["EM", "mouse left up", [100, 150]],
                ["EK", "key down", [81, "Q"]], ["EK", "key up", [81, "Q"]]])

    def test_closing_the_window_removes_the_icon(self):
        window = self.start_window()
        self.tray_icon()
        w.xdotool(self.server, "windowactivate", "--sync", window, check=False)
        w.xdotool(self.server, "key", "--clearmodifiers", "alt+F4")  # openbox: close
        self.proc.wait(10)
        self.assertEqual(self.proc.returncode, 0, self.proc.stderr.read())
        self.assertEqual(icons_in_tray(self.server), [])
        w.wait_until(lambda: tray_slots(self.server) == [], what="the tray slot gone")


class ExitDuringRunTest(TrayTestCase):
    # "a" soon, then "b" after a long pause: an exit in the pause keeps "b"
    # from ever arriving.
    SCRIPT = tap(65, delay=300) + [key("key down", 66, 4000), key("key up", 66, 50)]

    def test_exit_ends_the_run_at_once(self):
        probe = self.open_probe(PROBE_GEOMETRY)
        os.makedirs(os.path.join(self.workdir, "scripts"))
        with open(os.path.join(self.workdir, "scripts", "0101_0800.txt"), "w") as f:
            json.dump(self.SCRIPT, f)
        self.start_window()
        self.tray_icon()
        w.focus(self.server, "quillimo-probe")
        w.xdotool(self.server, "key", "F8")
        got = []
        while [l.split()[:2] for l in got if l.split()[1] == "a"] != [["key_press", "a"],
                                                                        ["key_release", "a"]]:
            got += probe.wait_for(1, timeout=15)
        started = time.monotonic()

        took = self.exit_from_tray()
        self.assertEqual(self.proc.returncode, 0, self.proc.stderr.read())
        self.assertLess(took, 2, "the run kept the program alive")
        # Past the moment "b" was due, with the probe focused: it never came.
        time.sleep(max(0.0, started + 4.5 - time.monotonic()))
        w.focus(self.server, "quillimo-probe")
        later = probe.events()
        self.assertEqual([l for l in got + later if l.split()[1] == "b"], [])
        self.assertNothingHeld()


class NoTrayTest(TrayTestCase):
    """openbox alone: no notification area, so minimising must not hide."""

    TRAY = False

    def test_minimise_leaves_the_window_reachable(self):
        window = self.start_window()
        time.sleep(1)  # the icon would have had its time to be shown
        w.xdotool(self.server, "windowminimize", window)
        w.wait_until(lambda: wm_state(self.server, window) == "Iconic", what="iconic")
        # Iconic and still managed: a taskbar lists it and can restore it. Had
        # we hidden it, the window manager would have withdrawn it.
        time.sleep(0.5)
        self.assertEqual(wm_state(self.server, window), "Iconic")
        self.assertIn(int(window), client_list(self.server))
        w.xdotool(self.server, "windowactivate", window, check=False)
        self.assertShownOnTop(window)

    def restore_from_the_taskbar(self, window):
        """Asks the window manager to restore the window, as a taskbar does.
        The request is asked again while the window is not shown (once, under
        load in CI, one request did not show it); a window that went to the
        tray instead (withdrawn) fails at once."""
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            w.xdotool(self.server, "windowactivate", window, check=False)
            asked = time.monotonic()
            while time.monotonic() - asked < 2:
                if w.is_viewable(self.server, window):
                    return
                self.assertIsNotNone(wm_state(self.server, window),
                                     "the restored window went to the tray")
                time.sleep(0.1)
        raise AssertionError("the window was not restored")

    def test_a_restore_is_not_hidden_when_a_tray_comes_later(self):
        window = self.start_window()
        w.xdotool(self.server, "windowminimize", window)
        w.wait_until(lambda: wm_state(self.server, window) == "Iconic", what="iconic")
        tray = start_tray(self.server)
        self.addCleanup(_stop_process, tray)
        icon = self.tray_icon()
        # Restored from the taskbar: it stays shown, it does not go to the tray.
        self.restore_from_the_taskbar(window)
        self.assertShownOnTop(window)
        time.sleep(0.5)
        self.assertShownOnTop(window)
        # With the tray there now, minimising hides.
        w.xdotool(self.server, "windowminimize", window)
        w.wait_until(lambda: wm_state(self.server, window) is None, what="withdrawn")
        self.double_click(icon)
        self.assertShownOnTop(window)


if __name__ == "__main__":
    unittest.main()
