"""An xterm that a test types into or replays into, with what it got: its
`cat` writes the terminal's input to a file. For XTestCase classes with a
window manager (the focus moves by it, without input)."""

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
