"""X sessions for the end-to-end tests: an Xvfb server on a free display,
optionally a window manager, the probe window that reports what arrived, and
the quillimo binary run in a fresh working directory.

The binaries come from the environment (ctest sets them):
  QUILLIMO_BIN         the quillimo executable
  QUILLIMO_PROBE       tests/probe/x11_probe
  QUILLIMO_HOOK_PROBE  tests/probe/x11_hook_probe

Test classes derive from XTestCase: one X server per class, a fresh working
directory per test, and everything started is stopped in teardown, also when
a test fails.
"""

import json
import os
import queue
import select
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest

SCREEN = (1280, 1024)

# The key the probe barrier types: mapped on Xvfb's default keyboard, and
# none of the keys the tests replay.
BARRIER_KEYSYM = "KP_Equal"


def binary(variable):
    path = os.environ.get(variable)
    if not path:
        raise RuntimeError(f"{variable} is not set: run the end-to-end tests through ctest, "
                           f"or set it to the built binary")
    if not os.access(path, os.X_OK):
        raise RuntimeError(f"{variable}={path} is not an executable")
    return path


def _stop_process(proc, timeout=5):
    """Ends a process we started: SIGTERM, then SIGKILL."""
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(timeout)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def _close_streams(proc):
    for stream in (proc.stdout, proc.stderr):
        if stream is not None:
            stream.close()


class XServer:
    """Xvfb on a display it chooses itself (-displayfd), screen 1280x1024x24."""

    def __init__(self, window_manager=False):
        self.window_manager = window_manager
        self.proc = None
        self.wm = None
        self.display = None
        self._log = None

    def start(self, timeout=20):
        self._log = tempfile.TemporaryFile()
        read_end, write_end = os.pipe()
        try:
            self.proc = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                 f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                stdout=self._log, stderr=self._log)
            os.close(write_end)
            write_end = None
            number = self._read_display_number(read_end, timeout)
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        self.display = f":{number}"
        self._wait_until_answering(timeout)
        if self.window_manager:
            self._start_window_manager(timeout)
        return self

    def _read_display_number(self, fd, timeout):
        deadline = time.monotonic() + timeout
        data = b""
        while not data.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or self.proc.poll() is not None:
                raise RuntimeError(f"Xvfb did not start: {self.log()}")
            ready, _, _ = select.select([fd], [], [], left)
            if ready:
                chunk = os.read(fd, 64)
                if not chunk:
                    raise RuntimeError(f"Xvfb did not report its display: {self.log()}")
                data += chunk
        return int(data.strip())

    def _wait_until_answering(self, timeout):
        deadline = time.monotonic() + timeout
        while True:
            done = subprocess.run(["xdpyinfo"], env=self.env(), capture_output=True)
            if done.returncode == 0:
                return
            if time.monotonic() > deadline or self.proc.poll() is not None:
                raise RuntimeError(f"X server {self.display} does not answer: {self.log()}")
            time.sleep(0.1)

    def _start_window_manager(self, timeout):
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env(),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + timeout
        while True:
            done = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                  env=self.env(), capture_output=True, text=True)
            if "window id" in done.stdout:
                return
            if time.monotonic() > deadline or self.wm.poll() is not None:
                raise RuntimeError(f"openbox did not start on {self.display}")
            time.sleep(0.1)

    def env(self, **extra):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env.update(extra)
        return env

    def log(self):
        if self._log is None:
            return ""
        self._log.seek(0)
        return self._log.read().decode(errors="replace").strip()

    def stop(self):
        _stop_process(self.wm)
        _stop_process(self.proc)
        if self._log is not None:
            self._log.close()
            self._log = None


class LineReader:
    """Collects a process's standard output lines on a thread of its own."""

    def __init__(self, stream):
        self._lines = queue.Queue()
        self._thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self._thread.start()

    def _read(self, stream):
        for line in stream:
            self._lines.put(line.rstrip("\n"))
        self._lines.put(None)

    def close(self, stream):
        """Closes the stream once its process has ended."""
        self._thread.join(5)
        stream.close()

    def next(self, timeout):
        """The next line, or None at the end of the output or after `timeout`."""
        try:
            return self._lines.get(timeout=timeout)
        except queue.Empty:
            return None

    def until(self, stop, timeout, what):
        """The lines as they come until one for which `stop(line)` holds:
        (the lines before it, that line). Within `timeout` seconds in all, or
        an AssertionError that says `what` did not come and what did."""
        lines = []
        deadline = time.monotonic() + timeout
        while True:
            line = self.next(max(0.0, deadline - time.monotonic()))
            if line is None:
                raise AssertionError(f"{what}; it saw {lines}")
            if stop(line):
                return lines, line
            lines.append(line)


class Probe:
    """The probe window (tests/probe/x11_probe.cc): each line it prints is
    one event that really arrived, with root position and server time."""

    def __init__(self, server, geometry="800x600+0+0", timeout=300, moves=False):
        """`moves`: report pointer motion too (with the buttons held)."""
        self.server = server
        self.proc = subprocess.Popen(
            [binary("QUILLIMO_PROBE"), "--geometry", geometry, "--timeout", str(timeout),
             *(["--moves"] if moves else [])],
            env=server.env(), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
        self._reader = LineReader(self.proc.stdout)
        line = self._reader.next(20)
        if line != "ready":
            self.stop()
            raise RuntimeError(f"the probe did not get ready (said {line!r})")

    def events(self, timeout=20):
        """Every event up to now: types a barrier key and returns the lines
        before it. The server handles input in order, so every event injected
        before this call is in the list."""
        subprocess.run(["xdotool", "key", BARRIER_KEYSYM], env=self.server.env(), check=True)
        lines, _ = self._reader.until(
            lambda line: line.startswith("key_press " + BARRIER_KEYSYM + " "), timeout,
            "the probe never saw the barrier")
        line = self._reader.next(timeout)
        if line is None or not line.startswith("key_release " + BARRIER_KEYSYM + " "):
            raise AssertionError(f"barrier key not released: {line!r}")
        return lines

    def wait_for(self, count, timeout=20):
        """The next `count` lines as they come (without a barrier)."""
        got = []

        def enough(line):
            got.append(line)
            return len(got) == count
        self._reader.until(enough, timeout, f"expected {count} probe lines")
        return got

    def stop(self):
        _stop_process(self.proc)
        self._reader.close(self.proc.stdout)


def pressed_now(server):
    """(keycodes, buttons) held down on the server right now."""
    done = subprocess.run([binary("QUILLIMO_PROBE"), "--state"], env=server.env(),
                          capture_output=True, text=True, check=True)
    state = {}
    for line in done.stdout.splitlines():
        name, *values = line.split()
        state[name] = [int(v) for v in values]
    return state["keys"], state["buttons"]


def keymap(server):
    """{keycode: [keysym names by level]} of the server's keyboard map."""
    done = subprocess.run([binary("QUILLIMO_PROBE"), "--keymap"], env=server.env(),
                          capture_output=True, text=True, check=True)
    result = {}
    for line in done.stdout.splitlines():
        _, code, *syms = line.split()
        result[int(code)] = syms
    return result


# Script entries, as the recorder writes them.
def mouse(message, x, y, delay=0):
    return ["EM", message, [x, y], delay]


def key(message, vk, delay=0, name="k"):
    return ["EK", message, [vk, name], delay]


def click(x, y, button="left", delay=0):
    return [mouse(f"mouse {button} down", x, y, delay), mouse(f"mouse {button} up", x, y)]


def tap(vk, delay=0):
    return [key("key down", vk, delay), key("key up", vk)]


class XTestCase(unittest.TestCase):
    """One X server for the class, a fresh working directory for each test."""

    WINDOW_MANAGER = False

    @classmethod
    def setUpClass(cls):
        cls.server = XServer(cls.WINDOW_MANAGER)
        cls.addClassCleanup(cls.server.stop)
        cls.server.start()

    def setUp(self):
        self.workdir = tempfile.mkdtemp(prefix="quillimo-e2e-")
        self.addCleanup(shutil.rmtree, self.workdir, ignore_errors=True)
        # Options of a test's own: a shared file would let a test that sets
        # the language change another's labels when they run side by side.
        self.config_home = tempfile.mkdtemp(prefix="quillimo-e2e-config-")
        self.addCleanup(shutil.rmtree, self.config_home, ignore_errors=True)

    def open_probe(self, geometry="800x600+0+0"):
        probe = Probe(self.server, geometry)
        self.addCleanup(probe.stop)
        return probe

    def write_script(self, name, entries):
        """Writes `entries` (a list, or raw text) into the working directory."""
        text = entries if isinstance(entries, str) else json.dumps(entries)
        with open(os.path.join(self.workdir, name), "w") as f:
            f.write(text)
        return name

    def quillimo_env(self, gui=False, **extra):
        extra.setdefault("XDG_CONFIG_HOME", self.config_home)
        env = self.server.env(**extra)
        if gui:
            # GTK and its libraries keep allocations to the end on purpose.
            env["ASAN_OPTIONS"] = "detect_leaks=0"
        return env

    def run_quillimo(self, *args, env=None, timeout=60):
        """Runs quillimo to its end in the working directory."""
        return subprocess.run([binary("QUILLIMO_BIN"), *args], cwd=self.workdir,
                              env=env if env is not None else self.quillimo_env(),
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=timeout)

    def start_quillimo(self, *args, env=None):
        """Starts quillimo and leaves it running (stopped in teardown)."""
        proc = subprocess.Popen([binary("QUILLIMO_BIN"), *args], cwd=self.workdir,
                                env=env if env is not None else self.quillimo_env(),
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        self.addCleanup(_close_streams, proc)
        self.addCleanup(_stop_process, proc)
        return proc

    def assertNothingHeld(self):
        keys, buttons = pressed_now(self.server)
        self.assertEqual((keys, buttons), ([], []), "keys or buttons left pressed")


def send_signal(proc, sig=signal.SIGTERM):
    proc.send_signal(sig)
