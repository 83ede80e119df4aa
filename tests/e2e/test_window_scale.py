"""The window at the display scales laptops ship with, in both languages:
from the window's own report, every text whole inside its control, no two
controls over each other, the design's arrangement kept and the window
around them; with a screenshot of each for a person to look at."""

import json
import os
import subprocess
import time

import window as w
from xsession import XTestCase

# (name, environment, the text scale the window should lay out for, the
# whole-number scale GTK applies to every pixel itself)
SCALES = [
    ("100", {}, 1.0, 1),
    ("125", {"GDK_DPI_SCALE": "1.25"}, 1.25, 1),
    ("150", {"GDK_DPI_SCALE": "1.5"}, 1.5, 1),
    ("200", {"GDK_SCALE": "2"}, 1.0, 2),
    ("200-text", {"GDK_DPI_SCALE": "2"}, 2.0, 1),
]
LANGUAGES = {"zh": w.CHINESE, "en": w.ENGLISH}
# Below the client area by design: seen only in an enlarged window.
BELOW = {"tstop", "textCtrl1", "textCtrl2"}
# What a control's frame takes around its text, each side together: a
# button's bevel and padding, a list's frame and arrow. At least, at 100 %.
FRAME = {"btrecord": (8, 4), "btrun": (8, 4), "choice_start": (30, 4), "choice_stop": (30, 4),
         "choice_script": (30, 4)}
SCRIPTS = ["c_f8.txt", "1217_200315.txt"]


def overlap(a, b):
    return (a["x"] < b["x"] + b["width"] and b["x"] < a["x"] + a["width"]
            and a["y"] < b["y"] + b["height"] and b["y"] < a["y"] + a["height"])


def check_arrangement(test, what, controls):
    """Whatever the design put right of or below another control still is:
    right of it where their rows meet, and never left of where it starts;
    below it, likewise."""
    def meet(a, b, at, size):
        return a[at] < b[at] + b[size] and b[at] < a[at] + a[size]
    for a, (ax, ay, aw, ah, _) in w.CONTROLS.items():
        ca = controls[a]
        for b, (bx, by, _, _, _) in w.CONTROLS.items():
            cb = controls[b]
            if bx >= ax + aw:
                least = ca["x"] + ca["width"] if meet(ca, cb, "y", "height") else ca["x"]
                test.assertGreaterEqual(cb["x"], least, f"{what}: {b} right of {a}")
            if by >= ay + ah:
                least = ca["y"] + ca["height"] if meet(ca, cb, "x", "width") else ca["y"]
                test.assertGreaterEqual(cb["y"], least, f"{what}: {b} below {a}")


class WindowScaleTest(XTestCase):
    WINDOW_MANAGER = True

    def open_window(self, language, env):
        folder = os.path.join(self.workdir, "scripts")
        os.makedirs(folder, exist_ok=True)
        for name in SCRIPTS:
            with open(os.path.join(folder, name), "w") as f:
                json.dump([], f)
        report = os.path.join(self.workdir, f"ui-{language}.json")
        if os.path.exists(report):
            os.remove(report)
        # --lang keeps its choice: in a configuration of the test's own.
        proc = self.start_quillimo("--lang", language, env=self.quillimo_env(
            gui=True, QUILLIMO_UI_REPORT=report, XDG_CONFIG_HOME=os.path.join(self.workdir, "config"),
            **env))
        window = w.find_window(self.server, proc=proc)
        labels = LANGUAGES[language]

        def settled():
            try:
                with open(report) as f:
                    r = json.load(f)
            except (OSError, ValueError):
                return None
            if all(r["controls"][n].get("label") == t for n, t in labels.items()):
                return r
            return None
        return proc, window, w.wait_until(settled, timeout=20, what="the window in " + language)

    def check(self, what, report, scale, pixel_scale, client):
        controls = report["controls"]
        self.assertAlmostEqual(report["window"]["scale"], scale, places=2, msg=what)
        width, height = report["window"]["width"], report["window"]["height"]
        # The window shows its whole client area; GTK multiplies it itself.
        self.assertEqual(client, (width * pixel_scale, height * pixel_scale), what)
        self.assertGreaterEqual(width, round(350 * scale), what)
        self.assertGreaterEqual(height, round(163 * scale), what)
        for name, c in controls.items():
            where = f"{what}: {name} {c}"
            if name == "tnumrd":
                # Its box reaches below the client area by design; its line
                # of text is within it.
                self.assertLessEqual(c["y"] + c["text_height"], height, where)
            elif name not in BELOW:
                self.assertLessEqual(c["x"] + c["width"], width, where)
                self.assertLessEqual(c["y"] + c["height"], height, where)
            # The status grows with its text.
            if "text_width" in c and name not in ("choice_script", "tnumrd"):
                frame_x, frame_y = FRAME.get(name, (0, 0))
                self.assertLessEqual(c["text_width"], c["width"] - frame_x * scale, where)
                self.assertLessEqual(c["text_height"], c["height"] - frame_y * scale, where)
            for other, d in controls.items():
                if other != name:
                    self.assertFalse(overlap(c, d), f"{where} over {other} {d}")
        # The status: its line whole, its text as long as it likes.
        self.assertLessEqual(controls["tnumrd"]["text_height"], controls["tnumrd"]["height"])
        # The closed list may cut a long name: its tooltip shows it whole,
        # and a line of it fits the list's height.
        script = controls["choice_script"]
        self.assertEqual(script["items"][script["selection"]], "c_f8.txt", what)
        self.assertEqual(script.get("tooltip"), "c_f8.txt", what)
        self.assertLessEqual(script["text_height"], script["height"] - 4 * scale, what)
        check_arrangement(self, what, controls)

    def test_every_scale_in_both_languages(self):
        for name, env, scale, pixel_scale in SCALES:
            for language in LANGUAGES:
                what = f"{name} % {language}"
                with self.subTest(what):
                    proc, window, report = self.open_window(language, env)
                    try:
                        # Settled: the report follows the last layout.
                        time.sleep(0.5)
                        with open(os.path.join(self.workdir, f"ui-{language}.json")) as f:
                            report = json.load(f)
                        _, _, cw, ch = w.geometry(self.server, window)
                        shot = w.screenshot(self.server, "root", f"scale-{name}-{language}")
                        print(f"{what}: screenshot {shot}")
                        c = report["controls"]
                        print(f"{what}: client {report['window']['width']}x"
                              f"{report['window']['height']} (on screen {cw}x{ch}); text widths "
                              + ", ".join(f"{n} {c[n]['text_width']}/{c[n]['width']}"
                                          for n in ("staticText3", "staticText1", "staticText4",
                                                    "staticText2", "btrecord", "btrun",
                                                    "choice_script")))
                        self.check(what, report, scale, pixel_scale, (cw, ch))
                        if name == "100":
                            for n, (x, y, width, height, _) in w.CONTROLS.items():
                                if n == "tstop":
                                    # As wide as its text in GTK's font.
                                    self.assertGreaterEqual(c[n]["width"], width)
                                elif n != "stimes":
                                    self.assertEqual((c[n]["x"], c[n]["y"], c[n]["width"],
                                                      c[n]["height"]), (x, y, width, height), n)
                    finally:
                        proc.terminate()
                        proc.wait(10)


if __name__ == "__main__":
    import unittest
    unittest.main()
