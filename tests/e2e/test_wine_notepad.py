"""A program nobody here wrote: wine's own Notepad. Typing into it is
recorded through quillimo.exe's window, the saved script is replayed
windowless into a fresh Notepad, and by the Linux build into an xterm running
`cat`: each time the text that comes out is the text typed.

Notepad's text is read back from its edit control by win32_peek (WM_GETTEXT
from outside). The keyboard focus is given by the window manager (xdotool
windowactivate), which is not input: the recording holds the keys alone.

From the environment (ctest sets them):
  QUILLIMO_EXE, QUILLIMO_WIN_PEEK, QUILLIMO_WINE_RUN
  QUILLIMO_BIN        the Linux quillimo, for the xterm half (skipped
                      without it)
"""

import json
import os
import subprocess
import time
import unittest

import window as w
from test_wine_window import WineWindowTestCase
from xsession import _stop_process, binary

# What the user types, as xdotool commands: letters, capitals, digits,
# punctuation with and without Shift, Enter and Backspace.
TYPING = [
    ("type", "Quick brown Fox, 42 jumps!"),
    ("key", "Return"),
    ("type", "a-b=c;d'e/f.g?\"h:[i]"),
    ("key", "BackSpace"),
    ("key", "BackSpace"),
    ("type", "Zz 0189"),
    ("key", "Return"),
]
# xdotool's pause between keys: a typist's pace, well apart for the hooks.
TYPING_DELAY_MS = "40"


def typed_text(steps):
    """The text the steps leave in an editor, lines ended by "\\n"."""
    text = ""
    for command, argument in steps:
        if command == "type":
            text += argument
        elif argument == "Return":
            text += "\n"
        elif argument == "BackSpace":
            text = text[:-1]
    return text


class NotepadTest(WineWindowTestCase):

    def start_notepad(self):
        """Starts a fresh Notepad (stopped in teardown) and gives it the
        keyboard; returns its process."""
        proc = subprocess.Popen([binary("QUILLIMO_WINE_RUN"), "notepad"], cwd=self.workdir,
                                env=self.server.env(), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(_stop_process, proc)
        self.assertIsNotNone(self.notepad(wait=60), "Notepad did not open")
        self.focus_notepad()
        return proc

    def focus_notepad(self):
        """Asks the window manager to activate Notepad until wine says it is
        the foreground window."""
        def focused():
            look = self.notepad()
            if look is not None and look["foreground"]:
                return True
            windows = w.xdotool(self.server, "search", "--onlyvisible", "--class",
                                "notepad.exe", check=False).stdout.split()
            if windows:
                w.xdotool(self.server, "windowactivate", "--sync", windows[-1], check=False)
            return False
        w.wait_until(focused, timeout=20, interval=0.2, what="Notepad in the foreground")

    def notepad(self, wait=0):
        """{"foreground": bool, "text": the edit control's text} of the
        Notepad window, or None when there is none."""
        done = subprocess.run([binary("QUILLIMO_WINE_RUN"), binary("QUILLIMO_WIN_PEEK"),
                               "--class", "Notepad", "--wait", str(wait)], env=self.server.env(),
                              capture_output=True, text=True, timeout=wait + 60)
        if done.returncode != 0:
            return None
        look = {"foreground": False, "text": None}
        for line in done.stdout.splitlines():
            words = line.split(" ", 7)
            if words[0] == "foreground":
                look["foreground"] = words[1] == "1"
            elif words[0] == "child" and words[1] == "Edit":
                # (win32_peek drops CR and writes LF as \n; nothing typed
                # here holds a backslash.)
                look["text"] = (words[7] if len(words) > 7 else "").replace("\\n", "\n")
        return look

    def wait_for_notepad_text(self, text, timeout=15):
        deadline = time.monotonic() + timeout
        while True:
            look = self.notepad()
            seen = None if look is None else look["text"]
            if seen == text or time.monotonic() > deadline:
                return seen
            time.sleep(0.2)

    def test_typing_recorded_in_notepad_replays_the_same_text_on_windows_and_linux(self):
        expected = typed_text(TYPING)
        self.start_window()
        first = self.start_notepad()

        # Record: the window's record button, then typing into Notepad.
        self.click_control("btrecord")
        self.wait_for_status("0 actions recorded")
        self.focus_notepad()
        for command, argument in TYPING:
            if command == "type":
                w.xdotool(self.server, "type", "--delay", TYPING_DELAY_MS, argument)
            else:
                w.xdotool(self.server, "key", "--delay", TYPING_DELAY_MS, argument)
        self.assertEqual(self.wait_for_notepad_text(expected), expected, "typing into Notepad")
        self.click_control("btrecord")
        self.wait_for_status("finished")
        names = w.script_files(self.workdir)
        self.assertEqual(len(names), 1, names)
        script = os.path.join(self.workdir, "scripts", names[0])
        with open(script, "rb") as f:
            entries = json.loads(f.read().decode("ascii"))
        # Keys only (the click that ended the recording is not in it), each
        # pressed and released.
        self.assertEqual({e[0] for e in entries}, {"EK"}, entries)
        self.assertEqual(sum(e[1] == "key down" for e in entries),
                         sum(e[1] == "key up" for e in entries), entries)
        _stop_process(self.proc)
        _stop_process(first)

        # Windowless, into a fresh Notepad with the keyboard.
        self.start_notepad()
        done = self.run_exe(script)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.wait_for_notepad_text(expected), expected, "replayed into Notepad")

        # The same file, by the Linux build, into an X program.
        path = os.environ.get("QUILLIMO_BIN", "")
        if not os.access(path, os.X_OK):
            self.skipTest(f"QUILLIMO_BIN={path!r}: no Linux build for the xterm half "
                          "(tools/test.sh builds it first)")
        self.assertEqual(self.replay_into_xterm(script), expected, "replayed into xterm")

    def replay_into_xterm(self, script):
        """The Linux quillimo replays `script` into an xterm whose `cat`
        writes what the terminal gives it to a file; returns the file's text
        once Ctrl+D has ended `cat`."""
        out = os.path.join(self.workdir, "xterm.txt")
        xterm = subprocess.Popen(
            ["xterm", "-geometry", "80x10+0+0", "-title", "quillimo-cat", "-e", "sh", "-c",
             f"exec cat > '{out}'"], env=self.server.env(), stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(_stop_process, xterm)
        window = w.find_window(self.server, "^quillimo-cat$")
        w.wait_until(lambda: os.path.exists(out), what="cat started")
        w.xdotool(self.server, "windowactivate", "--sync", window, check=False)
        w.wait_until(lambda: w.xdotool(self.server, "getwindowfocus",
                                       check=False).stdout.strip() == window,
                     what="the xterm focused")
        done = self.run_quillimo(script)
        self.assertEqual(done.returncode, 0, done.stderr)
        # The typed text ends with Enter, so cat has every line: Ctrl+D at the
        # start of a line ends it.
        w.xdotool(self.server, "key", "ctrl+d")
        try:
            xterm.wait(15)
        except subprocess.TimeoutExpired:
            raise AssertionError("cat did not end at Ctrl+D")
        with open(out, "rb") as f:
            return f.read().decode("ascii")


if __name__ == "__main__":
    unittest.main()
