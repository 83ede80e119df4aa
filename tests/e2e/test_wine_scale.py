"""quillimo.exe's window at Windows' display scales (LogPixels 96, 120, 144
and 192, the 100 to 200 % of Windows' settings) under wine, in both
languages: from the window's own report, every text whole inside its
control, no two controls over each other and the window around them; with
a screenshot of each. Its own wine prefix (made once beside the shared one),
so that no other test sees its scale."""

import json
import os
import subprocess
import time
import unittest

import window as w
from test_wine import WineTestCase, wine_prefix, windows_path
from test_window_scale import FRAME, LANGUAGES, SCRIPTS, check_arrangement, overlap
from xsession import _stop_process, binary

LOG_PIXELS = [96, 120, 144, 192]
BELOW = {"tstop", "textCtrl1", "textCtrl2"}


def scale_prefix():
    return wine_prefix() + "-scale"


class WineScaleTest(WineTestCase):
    WINDOW_MANAGER = True

    @classmethod
    def setUpClass(cls):
        subprocess.run(["wineserver", "-w"], env=dict(os.environ, WINEPREFIX=scale_prefix()),
                       timeout=60)
        super().setUpClass()

    def wine_env(self, **extra):
        return self.server.env(WINEPREFIX=scale_prefix(), **extra)

    def set_log_pixels(self, dpi):
        # Read by each wine program at its start; the session's server keeps
        # its own copy until it ends, so it ends first.
        subprocess.run(["wineserver", "-w"], env=self.wine_env(), timeout=60)
        done = subprocess.run([binary("QUILLIMO_WINE_RUN"), "reg", "add",
                               r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t",
                               "REG_DWORD", "/d", str(dpi), "/f"], env=self.wine_env(),
                              capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        subprocess.run(["wineserver", "-w"], env=self.wine_env(), timeout=60)

    def open_window(self, language):
        folder = os.path.join(self.workdir, "scripts")
        os.makedirs(folder, exist_ok=True)
        for name in SCRIPTS:
            with open(os.path.join(folder, name), "w") as f:
                json.dump([], f)
        report = os.path.join(self.workdir, f"ui-{language}.json")
        if os.path.exists(report):
            os.remove(report)
        logs = open(os.path.join(self.workdir, f"out-{language}.txt"), "w")
        self.addCleanup(logs.close)
        proc = subprocess.Popen(
            [binary("QUILLIMO_WINE_RUN"), binary("QUILLIMO_EXE"), "--lang", language],
            cwd=self.workdir, env=self.wine_env(QUILLIMO_UI_REPORT=windows_path(report)),
            stdin=subprocess.DEVNULL, stdout=logs, stderr=logs)
        self.addCleanup(_stop_process, proc)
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
        # The first start in a fresh prefix takes its time.
        w.wait_until(settled, timeout=90, what="the window's report in " + language)
        time.sleep(1)
        return proc, settled()

    def test_every_log_pixels_in_both_languages(self):
        try:
            for dpi in LOG_PIXELS:
                self.set_log_pixels(dpi)
                scale = dpi / 96
                for language in LANGUAGES:
                    what = f"LogPixels {dpi} {language}"
                    with self.subTest(what):
                        proc, report = self.open_window(language)
                        try:
                            shot = w.screenshot(self.server, "root", f"wine-scale-{dpi}-{language}")
                            print(f"{what}: screenshot {shot}")
                            c = report["controls"]
                            win = report["window"]
                            print(f"{what}: scale {win['scale']}, client {win['width']}x"
                                  f"{win['height']}; text widths " + ", ".join(
                                      f"{n} {c[n]['text_width']}/{c[n]['width']}"
                                      for n in ("staticText3", "staticText1", "staticText4",
                                                "staticText2", "btrecord", "btrun")))
                            self.assertAlmostEqual(win["scale"], scale, places=2)
                            self.assertGreaterEqual(win["width"], round(350 * scale))
                            self.assertGreaterEqual(win["height"], round(163 * scale))
                            for name, control in c.items():
                                where = f"{what}: {name} {control}"
                                if name not in BELOW and name != "tnumrd":
                                    self.assertLessEqual(control["x"] + control["width"],
                                                         win["width"], where)
                                    self.assertLessEqual(control["y"] + control["height"],
                                                         win["height"], where)
                                if "text_width" in control and name not in (
                                        "choice_script", "tnumrd"):
                                    frame_x, frame_y = FRAME.get(name, (0, 0))
                                    self.assertLessEqual(control["text_width"],
                                                         control["width"] - frame_x * scale, where)
                                    self.assertLessEqual(control["text_height"],
                                                         control["height"] - frame_y * scale,
                                                         where)
                                for other, d in c.items():
                                    if other != name:
                                        self.assertFalse(overlap(control, d),
                                                         f"{where} over {other} {d}")
                            self.assertEqual(c["choice_script"].get("tooltip"), "c_f8.txt")
                            check_arrangement(self, what, c)
                        finally:
                            proc.terminate()
                            proc.wait(20)
                            subprocess.run(["wineserver", "-w"], env=self.wine_env(), timeout=60)
        finally:
            self.set_log_pixels(96)


if __name__ == "__main__":
    unittest.main()
