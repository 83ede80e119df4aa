"""An xterm that a test types into or replays into, with what it got: its
`cat` writes the terminal's input to a file. For XTestCase classes with a
window manager (the focus moves by it, without input)."""

import json
import os
import subprocess

import window as w
from xsession import _stop_process


class XtermMixin:
    def set_layout(self, layout):
        subprocess.run(["setxkbmap", "-display", self.server.display, layout], check=True)

    def open_xterm(self, name):
        """An xterm whose `cat` writes what the terminal gives it to a file,
        focused; returns (process, file)."""
        out = os.path.join(self.workdir, name + ".txt")
        proc = subprocess.Popen(
            ["xterm", "-u8", "-geometry", "80x10+0+0", "-title", name, "-e", "sh", "-c",
             f"exec cat > '{out}'"], env=self.server.env(LC_ALL="C.UTF-8"),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(_stop_process, proc)
        w.wait_until(lambda: os.path.exists(out), what="cat started")
        self.focus(name)
        return proc, out

    def focus(self, name):
        """The window manager gives `name` the focus: no input."""
        window = w.find_window(self.server, f"^{name}$")
        w.xdotool(self.server, "windowactivate", "--sync", window, check=False)
        w.wait_until(lambda: w.xdotool(self.server, "getwindowfocus",
                                       check=False).stdout.strip() == window,
                     what=f"{name} focused")

    def close_xterm(self, name, proc, out):
        """Ends `cat` with Ctrl+D at the start of a line; what it got."""
        self.focus(name)
        w.xdotool(self.server, "key", "Return", "ctrl+d")
        try:
            proc.wait(15)
        except subprocess.TimeoutExpired:
            raise AssertionError("cat did not end at Ctrl+D")
        with open(out, "rb") as f:
            return f.read().decode("utf-8").rstrip("\n")

    def replay_into_xterm(self, name, script):
        proc, out = self.open_xterm(name)
        done = self.run_quillimo(script)
        self.assertEqual(done.returncode, 0, done.stderr)
        return self.close_xterm(name, proc, out)

    def record_through_the_window(self, actions):
        """Clicks the record button, does `actions`, clicks it again; the
        saved script's name and entries."""
        report = os.path.join(self.workdir, "ui.json")
        proc = self.start_quillimo(env=self.quillimo_env(gui=True, QUILLIMO_UI_REPORT=report))
        window = w.find_window(self.server, proc=proc)
        button = w.ui_report(report)["btrecord"]
        centre = (button["x"] + button["width"] // 2, button["y"] + button["height"] // 2)

        def recording():
            with open(report) as f:
                return json.load(f)["state"]["recording"]

        w.click_control(self.server, window, centre)
        w.wait_until(lambda: recording() == "1", what="the recording started")
        actions()
        w.click_control(self.server, window, centre)
        names = w.wait_until(lambda: w.script_files(self.workdir), what="a saved script")
        self.assertEqual(len(names), 1, names)
        _stop_process(proc)
        path = os.path.join("scripts", names[0])
        with open(os.path.join(self.workdir, path)) as f:
            return path, json.load(f)
